// The write set-ups of DVD, BD and HD DVD media, and the choice of set-up by profile.
#include <array>

#include "drives/device/abstract_device.h"
#include "drives/pages/disc_information.h"
#include "drives/pages/disc_structures.h"
#include "drives/pages/dvd_structure_senders.h"
#include "drives/pages/mode_page_5.h"
#include "drives/pages/track_information.h"
#include "drives/writing/write_engine.h"
#include "foundation/date_time.h"
#include "foundation/size_texts.h"
#include "platform/mmc_opcodes.h"
#include "platform/mmc_profiles.h"

namespace pelvor {
namespace {

// Write parameters page values.
constexpr std::uint8_t kTrackDataUninterrupted = 4, kTrackDataIncremental = 5;
// Sequential DVD-RW asks for this size at once; DVD-RAM and the DVD-R packet set-up turn to it
// only after the drive has refused a packet size of 0.
constexpr std::uint32_t kRetryPacketSize = 16;

} // namespace

// Picks the set-up by looking FLastProfile up in a table of member functions, and returns that
// set-up's result. A profile without a row ends in the general error.
bool TWriteEngine::InitDataWrite() {
    // A cue set-up may have left this true; it is cleared even when there is no device.
    FRawData = false;
    if (!FDev) return false;
    using Setup = bool (TWriteEngine::*)();
    struct SetupRow {
        std::uint16_t profile;
        Setup setup;
    };
    static constexpr std::array kSetups{
        SetupRow{mmc::kCdR, &TWriteEngine::InitCd},
        SetupRow{mmc::kCdRw, &TWriteEngine::InitCd},
        SetupRow{mmc::kDvdMinusR, &TWriteEngine::InitDvdMinusR},
        SetupRow{mmc::kDvdRam, &TWriteEngine::InitDvdRam},
        SetupRow{mmc::kDvdMinusRwRestricted, &TWriteEngine::InitDvdRw},
        SetupRow{mmc::kDvdMinusRwSequential, &TWriteEngine::InitDvdRwSequential},
        SetupRow{mmc::kDvdMinusRDualLayer, &TWriteEngine::InitDvdMinusRDualLayer},
        SetupRow{mmc::kDvdMinusRDualLayerJump, &TWriteEngine::RefuseJumpRecording},
        SetupRow{mmc::kDvdPlusRw, &TWriteEngine::InitDvdPlusRw},
        SetupRow{mmc::kDvdPlusR, &TWriteEngine::InitDvdPlusR},
        SetupRow{mmc::kDvdPlusRwDualLayer, &TWriteEngine::RefuseDvdPlusRwDualLayer},
        SetupRow{mmc::kDvdPlusRDualLayer, &TWriteEngine::InitDvdPlusRDualLayer},
        SetupRow{mmc::kBdRSequential, &TWriteEngine::InitBdR},
        SetupRow{mmc::kBdRRandom, &TWriteEngine::InitBdR},
        SetupRow{mmc::kBdRe, &TWriteEngine::InitBdRe},
        SetupRow{mmc::kHdDvdR, &TWriteEngine::InitHdDvdR},
        SetupRow{mmc::kCdAtipR, &TWriteEngine::InitCdHdBurn},
        SetupRow{mmc::kCdAtipRw, &TWriteEngine::InitCdHdBurn},
    };
    for (const SetupRow& row : kSetups)
        if (row.profile == FLastProfile) return (this->*row.setup)();
    DoLog(LK_ERROR, "Init failure: this media type can't be written.");
    return false;
}

// This profile has a row of its own so that the log gives the precise reason instead of the
// general "can't be written" text.
bool TWriteEngine::RefuseJumpRecording() {
    DoLog(LK_ERROR, "Init failure: DVD-R DL Jump Recording not supported");
    return false;
}

bool TWriteEngine::RefuseDvdPlusRwDualLayer() {
    DoLog(LK_ERROR, "Init Failed: DVD+RW Dual Layer is not supported");
    return false;
}

// Works on the last track of the last session, while the other set-ups that read the session state
// take its first track. The track's start becomes the first sector.
bool TWriteEngine::InitDvdRam() {
    const SetupTexts texts{"Init DVD-RAM: "};
    TDiscInformation info(FDev);
    if (!ReadDiscInformation(info)) {
        LogSense(LK_ERROR, texts, "Can't read Disc information. %s");
        return false;
    }
    TakeDiscState(info);
    FLastTrackNumber = info.LastTrackNumberInLastSession();
    TTrackInformation invisible(FDev);
    // Here an answer for track 255 is the failure: it means a track still has to be closed.
    // ReadTrackStart asks the same question but ignores the reply.
    if (ReadTrack(invisible, 255)) {
        Log(LK_ERROR, texts, "Last DVD Track need to be closed before write.");
        return false;
    }
    TTrackInformation track(FDev);
    if (!ReadTrack(track, FLastTrackNumber)) {
        LogSense(LK_ERROR, texts, "Can't read Track information. %s");
        return false;
    }
    FFirstSectorIndex = track.TrackStartAddress();
    if (!WaitReady(5, texts)) return false;
    ApplySpeed();
    TModePage5 page(FDev);
    if (!ReadWriteParametersSettled(page, texts)) return false;
    // The first attempt sends the packet size as the drive reported it, and the retry switches to
    // the other kind. A reported 32 is retried with 0, a reported 0 with 16.
    const bool hadPacketSize = page.PacketSize() != 0;
    page.SetWriteType(kWritePacket);
    page.SetMultisession(MultisessionRule());
    page.SetDataBlockType(kBlockMode1);
    page.SetAudioPauseLen(kDataPause);
    page.SetBurnProof(true);
    if (!WriteWriteParameters(page)) {
        page.SetPacketSize(hadPacketSize ? 0 : kRetryPacketSize);
        if (!WriteWriteParameters(page)) return LogPageRefused(texts), false;
    }
    Succeed(WRM_DVDRAM, FFirstSectorIndex + FBlockCount, "Init success: DVD-RAM");
    return true;
}

bool TWriteEngine::InitDvdRw() {
    TDiscInformation info(FDev);
    if (!ReadLastSession(info, kPlain)) return false;
    TTrackInformation track(FDev);
    ReadTrackStart(track);
    if (!WaitReady(5, kPlain)) return false;
    // ReadTrackStart may have stored the track's start, so this reset has to come after it; this
    // kind of disc is written from sector 0.
    FFirstSectorIndex = 0;
    ApplySpeed();
    TModePage5 page(FDev);
    if (!ReadWriteParameters(page, kPlain)) return false;
    page.SetWriteType(kWritePacket);
    page.SetMultisession(MultisessionRule());
    page.SetTrackMode(kTrackDataIncremental);
    page.SetDataBlockType(kBlockMode1);
    page.SetAudioPauseLen(kDataPause);
    page.SetBurnProof(true);
    // If packet writing is refused, the same page is offered again with session-at-once as the
    // only change. The method is recorded as WRM_DVDRW either way.
    if (!WriteWriteParameters(page)) {
        page.SetWriteType(kWriteSao);
        if (!WriteWriteParameters(page)) return LogPageRefused(kPlain), false;
    }
    SendTimeStamp(FTimeStamp, kPlain);
    Succeed(WRM_DVDRW, FBlockCount, "Init success: DVD-RW");
    return true;
}

// Reads the session state before the page is built, because ReadTrackStart needs FLastTrackNumber
// and MultisessionRule needs FSessionCount. There is no second attempt with another write type or
// packet size.
bool TWriteEngine::InitDvdRwSequential() {
    if (!WaitReady(2, kPlain)) return false;
    TDiscInformation info(FDev);
    if (!ReadLastSession(info, kPlain)) return false;
    TTrackInformation track(FDev);
    ReadTrackStart(track);
    if (!WaitReady(5, kPlain)) return false;
    TModePage5 page(FDev);
    if (!ReadWriteParameters(page, kPlain)) return false;
    page.SetWriteType(kWritePacket);
    page.SetMultisession(MultisessionRule());
    page.SetPacketSize(kRetryPacketSize);
    page.SetSessionFormat(0);
    page.SetTrackMode(kTrackDataIncremental);
    page.SetDataBlockType(kBlockMode1);
    page.SetAudioPauseLen(kDataPause);
    page.SetBurnProof(true);
    if (!WriteWriteParameters(page)) return LogPageRefused(kPlain), false;
    ApplySpeed();
    SendTimeStamp(Now(), kPlain);
    Succeed(WRM_DVDRWSEQ, FFirstSectorIndex + FBlockCount, "Init success: DVD-RW Sequential");
    return true;
}

// DVD-R: session-at-once or packets, in the order the write affinity and the
// multi-session wish give; the failure names what was tried.
bool TWriteEngine::InitDvdMinusR() {
    const SetupTexts sao{"Init DVD-R SAO "};
    const SetupTexts packet{"Init DVD-R Packet: "};
    const auto trySao = [&] { return InitDvdMinusRDao(sao, WRM_DVDRDAO, true); };
    const auto tryPacket = [&] { return InitDvdMinusRPacket(packet, WRM_DVDRPACKET); };
    // Returns whether multisession was switched off here, so that a caller going on to packets can
    // switch it back on.
    const auto singleSessionForSao = [&] {
        if (!FMultisession) return false;
        DoLog(LK_WARNING, "Setting conflict: When DVD-R SAO is set, multisession can't be ON. "
                          "DVD will be burned as single session.");
        FMultisession = false;
        return true;
    };
    // Returns false so that it can close a chain of attempts joined by ||: its text is logged only
    // when each attempt before it has failed.
    const auto fail = [&](std::string_view text) {
        DoLog(LK_ERROR, text);
        return false;
    };
    constexpr std::string_view kSaoFailed =
        "Attempt to start DVD-R SAO has failed. Burning failed, your disc has been untouched.";
    constexpr std::string_view kPacketFailed =
        "Attempt to start DVD-R TAO has failed. Burning failed, your disc has been untouched.";
    constexpr std::string_view kSaoThenPacketFailed =
        "Attempt to start DVD-R SAO then DVD-R TAO has failed. Burning failed, your disc has "
        "been untouched.";
    constexpr std::string_view kPacketThenSaoFailed =
        "Attempt to start DVD-R TAO then DVD-R SAO has failed. Burning failed, your disc has "
        "been untouched.";

    // Packets can keep multisession, session-at-once cannot. The wish is therefore dropped only
    // once packets have failed, and it stays dropped afterwards.
    const auto packetThenSao = [&] {
        if (tryPacket()) return true;
        if (FMultisession) {
            DoLog(LK_WARNING, "Setting conflict: DVD-R TAO has failed, to try DVD-R SAO, "
                              "multisession has disabled. DVD will be burned as single session");
            FMultisession = false;
        }
        return trySao() || fail(kPacketThenSaoFailed);
    };
    switch (FDVDRWriteAffinity) {
    case WRITE_AFFINITY_FORCE_DAO:
        // The returned value is not needed, since no packet attempt follows that would want
        // multisession back.
        singleSessionForSao();
        return trySao() || fail(kSaoFailed);
    case WRITE_AFFINITY_FORCE_PACKET:
        return tryPacket() || fail(kPacketFailed);
    case WRITE_AFFINITY_PREFER_DAO: {
        const bool wantedMultisession = singleSessionForSao();
        if (trySao()) return true;
        // Gives the packet attempt the user's wish again. With multisession on at entry, it is
        // false during the SAO attempt and true here, so MultisessionRule can return 3 for
        // packets.
        FMultisession = wantedMultisession || FMultisession;
        return tryPacket() || fail(kSaoThenPacketFailed);
    }
    case WRITE_AFFINITY_PREFER_PACKET:
        return packetThenSao();
    case WRITE_AFFINITY_AUTOMATIC:
        break;
    }
    // Automatic affinity puts packets first when multisession is wanted and SAO first otherwise. A
    // value outside the enumerators also arrives here, as the switch has no default.
    if (FMultisession) return packetThenSao();
    return trySao() || tryPacket() || fail(kSaoThenPacketFailed);
}

// Passes false for the packet test, so FMediaIsPacketFormatted does not stop a dual-layer disc.
bool TWriteEngine::InitDvdMinusRDualLayer() {
    FMultisession = false;
    return InitDvdMinusRDao(SetupTexts{"Init DVD-R Dual Layer SAO: "}, WRM_DLDVDR, false);
}

// Serves single-layer and dual-layer DVD-R; the method given only selects what is recorded and
// logged on success. The page, the speed, the time stamp and the reservation follow in that order,
// and only the time stamp may fail without ending the set-up.
bool TWriteEngine::InitDvdMinusRDao(const SetupTexts& texts, TWriteMethod method, bool packetTest) {
    if (packetTest && FMediaIsPacketFormatted) {
        Log(LK_ERROR, texts,
            "Media is formatted for Packet Writing, impossible to use in SAO mode.");
        return false;
    }
    // Cleared after the packet test, so a disc refused by that test leaves the caller's
    // multisession wish as it was.
    FMultisession = false;
    // CheckLastSession also fills FLastTrackNumber, which ReadTrackStart uses to choose its track,
    // so it has to run first.
    if (!WaitReady(5, texts) || !CheckLastSession(texts)) return false;
    TTrackInformation track(FDev);
    ReadTrackStart(track);
    if (!WaitReady(5, texts,
                   "Device is not ready to write after getting disc/track information - %s"))
        return false;
    TModePage5 page(FDev);
    if (!ReadWriteParameters(page, texts)) return false;
    page.SetWriteType(kWriteSao);
    page.SetTrackMode(kTrackDataIncremental);
    page.SetDataBlockType(kBlockMode1);
    page.SetMultisession(0);
    page.SetBurnProof(true);
    if (!WriteWriteParameters(page)) return LogPageRefused(texts), false;
    ApplySpeed();
    SendTimeStamp(Now(), texts);
    // No existing reservation is accepted in its place, unlike in packet writing.
    if (!ReserveTrack(FBlockCount)) {
        LogSense(LK_ERROR, texts, "Can't reserve track for writing. %s");
        return false;
    }
    Succeed(method, FFirstSectorIndex + FBlockCount,
            method == WRM_DLDVDR ? "Init success: DVD-R dual Layer SAO"
                                 : "Init success: DVD-R SAO");
    return true;
}

// HD DVD-R has the packet route only; no session-at-once attempt follows a failure.
bool TWriteEngine::InitHdDvdR() {
    return InitDvdMinusRPacket(SetupTexts{"Init HD DVD-R Packet: "}, WRM_HDDVD);
}

// Shared by DVD-R and HD DVD-R. The room of the track is read before the page is changed, because
// ReserveOrAcceptTrack needs it at the end if the drive refuses a new reservation.
bool TWriteEngine::InitDvdMinusRPacket(const SetupTexts& texts, TWriteMethod method) {
    if (!WaitReady(5, texts) || !CheckLastSession(texts)) return false;
    TTrackInformation track(FDev);
    // Start, free blocks and next writable sector. These defaults stand when the track can't be
    // read and count as an empty track that is just large enough. With real values, a start of 0
    // and a next writable sector of 32 mean 32 sectors are already written, and a refused
    // reservation is then final.
    TrackRoom room{0, FBlockCount, 0};
    if (ReadTrackStart(track))
        room = {track.TrackStartAddress(), track.FreeBlocks(), track.NewWritableAddress()};
    if (!WaitReady(5, texts)) return false;
    TModePage5 page(FDev);
    if (!ReadWriteParametersSettled(page, texts)) return false;
    page.SetWriteType(kWritePacket);
    page.SetCopyBit(false);
    page.SetFixedPacket(true);
    page.SetPacketSize(0);
    page.SetTrackMode(kTrackDataIncremental);
    page.SetDataBlockType(kBlockMode1);
    page.SetAudioPauseLen(kDataPause);
    page.SetMultisession(MultisessionRule());
    page.SetBurnProof(true);
    // Fixed packets are first asked for with size 0; a drive that refuses this gets the same page
    // with size 16, and a second refusal ends the set-up.
    if (!WriteWriteParameters(page)) {
        page.SetPacketSize(kRetryPacketSize);
        if (!WriteWriteParameters(page)) return LogPageRefused(texts), false;
    }
    ApplySpeed();
    TDvdStructure00h physical(FDev);
    physical.ReadPage();
    SendTimeStamp(Now(), texts);
    if (!WaitReady(1, texts) || !ReserveOrAcceptTrack(room, texts)) return false;
    Succeed(method, FFirstSectorIndex + FBlockCount,
            method == WRM_HDDVD ? "Init success: HD DVD-R packet writing"
                                : "Init success: DVD-R packet writing");
    return true;
}

// Writing starts at sector 0 as one session, so neither session nor track information is read and
// no track is reserved.
bool TWriteEngine::InitDvdPlusRw() {
    if (!WaitReady(8, kPlain)) return false;
    FFirstSectorIndex = 0;
    ApplySpeed();
    TModePage5 page(FDev);
    if (!ReadWriteParameters(page, kPlain) || !WaitReady(5, kPlain)) return false;
    page.SetMultisession(0);
    page.SetWriteType(kWriteSao);
    page.SetTrackMode(kTrackDataUninterrupted);
    page.SetDataBlockType(kBlockMode1);
    page.SetAudioPauseLen(kDataPause);
    page.SetBurnProof(true);
    if (!WriteWriteParameters(page)) return LogPageRefused(kPlain), false;
    Succeed(WRM_DVDPLUSRW, FBlockCount, "Init success: DVD+RW");
    return true;
}

// DVD+R, its dual-layer kind and BD-R share the start: the disc must take a new session,
// which starts at the first track of the last session.
bool TWriteEngine::PrepareAppendableDisc(const SetupTexts& texts) {
    if (!WaitReady(0, texts)) return false;
    FFirstSectorIndex = 0;
    if (!CheckLastSession(texts)) return false;
    // CheckLastSession has just set both the count and the track number. A disc with at most one
    // session keeps the start at 0; with three sessions, the start is that of the first track of
    // the third.
    if (FSessionCount > 1) {
        TTrackInformation track(FDev);
        if (ReadTrack(track, FLastTrackNumber)) FFirstSectorIndex = track.TrackStartAddress();
    }
    // A failed flush is logged as a warning and does not stop the set-up.
    FlushCache(texts);
    return true;
}

bool TWriteEngine::InitDvdPlusR() {
    if (!PrepareAppendableDisc(kPlain)) return false;
    TModePage5 page(FDev);
    if (!ReadWriteParameters(page, kPlain)) return false;
    page.SetWriteType(kWriteSao);
    page.SetTrackMode(kTrackDataUninterrupted);
    page.SetDataBlockType(kBlockMode1);
    page.SetAudioPauseLen(kDataPause);
    // Depends on the session count read by PrepareAppendableDisc: without the multisession wish, a
    // disc with one session gets 0 and a disc with two gets 1.
    page.SetMultisession(MultisessionRule());
    page.SetBurnProof(true);
    if (!WriteWriteParameters(page)) return LogPageRefused(kPlain), false;
    ApplySpeed();
    Succeed(WRM_DVDPLUSR, FFirstSectorIndex + FBlockCount, "Init success: DVD+R");
    return true;
}

bool TWriteEngine::InitDvdPlusRDualLayer() {
    const SetupTexts texts{"Init DVD+R Dual Layer: "};
    if (!PrepareAppendableDisc(texts)) return false;
    ApplySpeed();
    // The layer break is set only for a single-session disc. If the drive refuses it, the set-up
    // ends before a method is recorded.
    if (!FMultisession && !SetLayerBreak()) return false;
    // No write parameters page is sent on this route, so the flag WriteWriteParameters would take
    // from the page is set by hand.
    FBurnProofOk = true;
    Succeed(WRM_DLDVDPLUSR, FFirstSectorIndex + FBlockCount, "Init success: DVD+R Dual Layer");
    return true;
}

// Layer 0 takes the recommended size, or half of what is written.
bool TWriteEngine::SetLayerBreak() {
    TDvdSetL0Size layerZero(FDev);
    // A recommended break above 0 is taken as it is. Otherwise 32 is added before halving, so
    // 4000000 blocks ask for 2000016 sectors on layer 0.
    layerZero.SetOptimalL0Size(static_cast<std::uint32_t>(
        FRecommendedLayerBreak > 0 ? FRecommendedLayerBreak : (FBlockCount + 32) / 2));
    // Read back from the object, so the log shows the size it holds for sending, not the value
    // passed in.
    const std::int64_t sectors = layerZero.OptimalL0Size();
    const std::string size = SizeToText(sectors * mmc::kDataSectorSize);
    // This command does not go through SendCommand, which would record the opcode itself.
    FLastCmd = mmc::kSendDiscStructure;
    if (layerZero.SendOptimalL0Size()) {
        const FormatArg args[] = {FormatArg(sectors), FormatArg(size)};
        DoLog(LK_INFO, "Init DVD+R Dual Layer: Layer change set to LBA %d (%s)", args);
        return true;
    }
    const FormatArg args[] = {FormatArg(sectors), FormatArg(size),
                              FormatArg(FDev->GetSenseDetails())};
    DoLog(LK_ERROR, "Init DVD+R Dual Layer: Failed to set layer change to LBA %d (%s) - %s", args);
    DoLog(LK_ERROR, "Init DVD+R Dual Layer: Write cancelled, Your media is still usable.");
    return false;
}

// BD media keep the drive's write type; only the sessions and burn-proof are asked for.
bool TWriteEngine::WriteBdParameters() {
    TModePage5 page(FDev);
    if (!ReadWriteParameters(page, kPlain)) return false;
    page.SetMultisession(MultisessionRule());
    page.SetBurnProof(true);
    // Success also updates FBurnProofOk from the page.
    if (WriteWriteParameters(page)) return true;
    LogPageRefused(kPlain);
    return false;
}

// The session state is read before the parameters are written, because WriteBdParameters takes its
// multisession value from the session count.
bool TWriteEngine::InitBdR() {
    if (!PrepareAppendableDisc(kPlain)) return false;
    if (!WriteBdParameters()) return false;
    ApplySpeed();
    Succeed(WRM_BDR, FFirstSectorIndex + FBlockCount, {});
    return true;
}

// Always starts at sector 0 and does not call CheckLastSession, so the multisession value rests on
// the session count the engine already holds. The cache is flushed before the page is changed.
bool TWriteEngine::InitBdRe() {
    if (!WaitReady(0, kPlain)) return false;
    FFirstSectorIndex = 0;
    FlushCache(kPlain);
    if (!WriteBdParameters()) return false;
    ApplySpeed();
    Succeed(WRM_BDRE, FBlockCount, {});
    return true;
}

} // namespace pelvor
