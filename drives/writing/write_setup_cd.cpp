// The write set-ups of CD media: track-at-once for data, the HD-burn kind, and
// session-at-once with a cue sheet for audio and for data.
#include <array>

#include "drives/device/abstract_device.h"
#include "drives/pages/get_performance.h"
#include "drives/pages/mode_page_5.h"
#include "drives/pages/toc_atip.h"
#include "drives/writing/cue_sheet.h"
#include "drives/writing/write_engine.h"
#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"
#include "platform/mmc_profiles.h"

namespace pelvor {
namespace {

// Prepares a CD for writing: it fills mode page 5, has the drive accept it, then notes the method,
// sector range and sector size in the engine's fields. Data without a cue sheet goes from InitCd
// through InitCdMode to InitCdTao, and the HD-burn kind also reserves its track. The audio and
// data cue routines share one path: profile check, sheet check, page, then the sheet itself, sent
// first for a start at -150 and again for 0 if refused. The page has to be accepted before a sheet
// is sent.
constexpr std::uint8_t kTrackAudio = 0, kTrackData = 4;
constexpr std::uint8_t kSessionCdRom = 0x00, kSessionCdRomXa = 0x20;
constexpr std::uint8_t kHdBurnPerformance = 0x83;
constexpr std::int32_t kRawSectorSize = 2352;
constexpr std::int32_t kPregap = 150;
constexpr std::uint32_t kCueTimeOutMs = 360000;

} // namespace

// Track-at-once is the only CD mode data is written in without a cue sheet; the others
// are tried in their turn and say that they cannot serve.
bool TWriteEngine::InitCd() {
    using Mode = CdMode;
    // Only Tao can succeed in InitCdMode, so the multisession order merely lets SaoCooked log its
    // refusal first. Both arrays need the same length, because the conditional in the loop wants
    // one common type.
    constexpr std::array kSingle{Mode::Tao, Mode::SaoCooked, Mode::SaoRaw, Mode::DaoPq,
                                 Mode::DaoPw};
    constexpr std::array kMulti{Mode::SaoCooked, Mode::Tao, Mode::SaoRaw, Mode::DaoPq, Mode::DaoPw};
    for (const Mode mode : FMultisession ? kMulti : kSingle)
        if (InitCdMode(mode)) return true;
    DoLog(LK_ERROR, "Init failure: no CD write mode could be set up.");
    return false;
}

bool TWriteEngine::InitCdMode(CdMode mode) {
    struct ModeRow {
        CdMode mode;
        // A pointer to member lets the constant table name a flag whose value is read from this
        // engine at each call.
        bool TWriteEngine::*excluded;
        TWriteMethod method;
    };
    static constexpr std::array kModes{
        ModeRow{CdMode::Tao, &TWriteEngine::FExcludeTao, WRM_TAO},
        ModeRow{CdMode::SaoCooked, &TWriteEngine::FExcludeSaoCooked, WRM_SAOCOOKED},
        ModeRow{CdMode::SaoRaw, &TWriteEngine::FExcludeSaoRaw, WRM_SAORAW},
        ModeRow{CdMode::DaoPq, &TWriteEngine::FExcludeDaoPq, WRM_DAOPQ},
        ModeRow{CdMode::DaoPw, &TWriteEngine::FExcludeDaoPw, WRM_DAOPW},
    };
    for (const ModeRow& row : kModes) {
        if (row.mode != mode) continue;
        // An excluded mode is passed over without a log line of its own.
        if (this->*row.excluded) return false;
        if (mode == CdMode::Tao) return InitCdTao();
        const FormatArg name[] = {FormatArg(WriteMethodName(row.method))};
        DoLog(LK_INFO, "Init %s: data is written in this mode only with a cue sheet.", name);
        return false;
    }
    return false;
}

// FCdXa decides the session format, the block type and the sector size together; changing one of
// them alone would make the page disagree with the sectors sent.
bool TWriteEngine::InitCdTao() {
    ApplyCdSpeedSetting();
    TModePage5 page(FDev);
    if (!ReadWriteParameters(page, kPlain)) return false;
    page.SetSessionFormat(FCdXa ? kSessionCdRomXa : kSessionCdRom);
    page.SetWriteType(kWriteTao);
    page.SetMultisession(CdMultisessionRule());
    page.SetTrackMode(kTrackData);
    page.SetDataBlockType(FCdXa ? kBlockRaw : kBlockMode1);
    page.SetBurnProof(true);
    if (!WriteWriteParameters(page)) return LogPageRefused(kPlain), false;
    Succeed(WRM_TAO, FFirstSectorIndex + FBlockCount, {});
    // Succeed has just stored the plain data sector size, so the raw size has to be set after it.
    if (FCdXa) FWriteSectorSize = kRawSectorSize;
    return true;
}

// HD burn needs the ATIP and the drive's vendor performance page to tell the medium's
// doubled capacity.
bool TWriteEngine::SetUpHdBurnPage(std::uint8_t multisession) {
    const SetupTexts texts{"Init CD HD-Burn: "};
    TATIPReader atip(FDev);
    TGetPerformance performance(FDev);
    performance.SetPerfType(kHdBurnPerformance);
    // Only the success of both reads counts here, and the performance page is not asked for when
    // the ATIP fails.
    if (!atip.ReadPage(FSenseData) || !performance.ReadPage(FSenseData)) {
        LogSense(LK_ERROR, texts, "The drive gives no HD-burn information. %s");
        return false;
    }
    TModePage5 page(FDev);
    if (!ReadWriteParameters(page, texts)) return false;
    page.SetSessionFormat(kSessionCdRom);
    page.SetWriteType(kWriteTao);
    page.SetMultisession(multisession);
    page.SetHDBurn(true);
    page.SetTrackMode(kTrackData);
    page.SetDataBlockType(kBlockMode1);
    page.SetBurnProof(true);
    if (!WriteWriteParameters(page)) return LogPageRefused(texts), false;
    return true;
}

bool TWriteEngine::InitCdHdBurn() {
    const SetupTexts texts{"Init CD HD-Burn: "};
    // The HD-burn page asks for track-at-once, a plain CD-ROM session and mode 1 blocks, so an
    // excluded TAO or an XA disc is turned away before any command is sent from here.
    if (FExcludeTao || FCdXa) {
        Log(LK_ERROR, texts, "HD burn writes track-at-once without CD-ROM XA only.");
        return false;
    }
    if (!SetUpHdBurnPage(CdMultisessionRule())) return false;
    ApplyCdSpeedSetting();
    SendTimeStamp(FTimeStamp, texts);
    // Unlike a refused time stamp, which only gives a warning, a refused reservation ends the
    // set-up.
    if (!ReserveTrack(FBlockCount)) {
        LogSense(LK_ERROR, texts, "Can't reserve track for writing. %s");
        return false;
    }
    Succeed(WRM_TAO, FFirstSectorIndex + FBlockCount, {});
    return true;
}

// Accepts CD-R and CD-RW only. The caller's two texts tell read-only media from writable media of
// the wrong kind; a profile in neither group is logged as unknown.
bool TWriteEngine::CueProfileAccepted(std::string_view readOnlyText,
                                      std::string_view incompatibleText) {
    const std::uint16_t profile = GetProfile();
    if (ProfileIsOneOf(profile, {mmc::kCdR, mmc::kCdRw})) return true;
    if (ProfileIsOneOf(profile, {mmc::kCdRom, mmc::kDvdRom, mmc::kDdcdRom}))
        DoLog(LK_ERROR, readOnlyText);
    else if (ProfileIsOneOf(profile, {mmc::kDvdMinusR, mmc::kDvdRam, mmc::kDvdMinusRwRestricted,
                                      mmc::kDvdMinusRwSequential, mmc::kDvdPlusRw, mmc::kDvdPlusR,
                                      mmc::kDdcdR, mmc::kDdcdRw}))
        DoLog(LK_ERROR, incompatibleText);
    else
        DoLog(LK_ERROR, "This media type is unknown");
    return false;
}

// The page of session-at-once writing; the drive must be ready again after it.
bool TWriteEngine::SetUpCuePage(std::uint8_t trackMode, std::uint8_t multisession,
                                std::uint16_t pause, std::uint8_t sessionFormat) {
    if (!WaitReady(5, kPlain)) return false;
    ApplyCdSpeedSetting();
    TModePage5 page(FDev);
    if (!ReadWriteParameters(page, kPlain)) return false;
    page.SetWriteType(kWriteSao);
    page.SetMultisession(multisession);
    page.SetTrackMode(trackMode);
    page.SetDataBlockType(kBlockRaw);
    page.SetAudioPauseLen(pause);
    page.SetSessionFormat(sessionFormat);
    page.SetBurnProof(true);
    if (!WriteWriteParameters(page)) return LogPageRefused(kPlain), false;
    // The callers send the cue sheet next, so the drive gets up to 10 seconds to settle after the
    // page.
    return WaitReady(10, kPlain);
}

bool TWriteEngine::SendCueSheet(const std::vector<std::uint8_t>& sheet) {
    std::array<std::uint8_t, 10> cdb{mmc::kSendCueSheet};
    const auto length = static_cast<std::uint32_t>(sheet.size());
    // The length fills three bytes, high byte first: 300 bytes is 0x00012C, which puts 00 in byte
    // 6 and 01 2C in bytes 7 and 8.
    cdb[6] = static_cast<std::uint8_t>(length >> 16);
    StoreBE16(&cdb[7], static_cast<std::uint16_t>(length));
    // SendCommand takes a pointer to writable bytes, so the const sheet is copied.
    std::vector<std::uint8_t> data = sheet;
    return SendCommand(cdb, kCueTimeOutMs, true, data.data(), length);
}

// A cue sheet is built only from track starts that fit on a CD.
bool TWriteEngine::CueSheetBuilt(const std::vector<std::uint8_t>& sheet) {
    if (!sheet.empty()) return true;
    DoLog(LK_ERROR, "Can't build the CUE sheet: the track list does not fit on a CD.");
    return false;
}

// The last sector is FBlockCount whether writing starts at -150 or at 0. The sector size comes
// from the accepted sheet and must follow Succeed, which stores its own default.
void TWriteEngine::SucceedWithCue(TWriteMethod method, const std::vector<std::uint8_t>& sheet) {
    Succeed(method, FBlockCount, {});
    FWriteSectorSize = static_cast<std::int32_t>(CueSheetSectorSize(sheet));
}

bool TWriteEngine::InitAudioWrite(const std::vector<std::int32_t>& TrackList) {
    if (!FDev || !CueProfileAccepted("This Media is read-only",
                                     "This media is not CD-DA (Audio CD) compatible"))
        return false;
    const auto sheetFor = [&](bool secondTry) {
        return AudioCueSheet({TrackList, FBlockCount, secondTry}, FNo_Audio_Gap);
    };
    // Checked before the page is written, so a track list that does not fit leaves the drive's
    // write parameters alone.
    if (!CueSheetBuilt(sheetFor(false))) return false;
    if (!SetUpCuePage(kTrackAudio, 0, 0, kSessionCdRom)) return false;

    FFirstSectorIndex = -kPregap;
    if (SendCueSheet(sheetFor(false)))
        return SucceedWithCue(WRM_SAORAWAUDIO, sheetFor(false)), true;
    // The sense text is kept now, because the second attempt has its own and both are logged if
    // both fail.
    const std::string firstTry = "1st try  " + FDev->GetSenseDetails();
    FFirstSectorIndex = 0;
    if (SendCueSheet(sheetFor(true))) return SucceedWithCue(WRM_SAORAWAUDIO, sheetFor(true)), true;
    const FormatArg first[] = {FormatArg(firstTry)};
    DoLog(LK_ERROR, "Can't send audio CUE sheet. %s", first);
    LogSense(LK_ERROR, kPlain, "Second attempt. %s");
    return false;
}

// Raw sectors first, at the start of the pregap and then at 0; then cooked sectors the
// same way.
bool TWriteEngine::InitDataWriteWithCue(const std::vector<std::int32_t>& TrackList) {
    if (!FDev ||
        !CueProfileAccepted("This media is read-only", "This media is not CUE SHEET compatible"))
        return false;
    const TCueLayout cooked = FCdXa ? TCueLayout::CookedXa : TCueLayout::CookedMode1;
    if (!CueSheetBuilt(DataCueSheet({TrackList, FBlockCount, false}, cooked))) return false;
    // Multisession is 3 or 0 here; the value 1 that CdMultisessionRule can give for a disc with
    // sessions is not used.
    if (!SetUpCuePage(kTrackData, FMultisession ? 3 : 0, kDataPause,
                      FCdXa ? kSessionCdRomXa : kSessionCdRom))
        return false;

    struct Try {
        TCueLayout layout;
        bool secondTry;
    };
    const std::array kTries{Try{TCueLayout::Raw, false}, Try{TCueLayout::Raw, true},
                            Try{cooked, false}, Try{cooked, true}};
    for (const Try& attempt : kTries) {
        const bool raw = attempt.layout == TCueLayout::Raw;
        FFirstSectorIndex = attempt.secondTry ? 0 : -kPregap;
        // Set before each attempt, together with the first sector, so that after success both
        // fields describe the sheet the drive took. If the third try is accepted, the engine holds
        // false and -150.
        FRawData = raw;
        const auto sheet =
            DataCueSheet({TrackList, FBlockCount, attempt.secondTry}, attempt.layout);
        if (SendCueSheet(sheet)) {
            SucceedWithCue(raw ? WRM_SAORAW : WRM_SAOCOOKED, sheet);
            return true;
        }
    }
    FRawData = false;
    // Refusals of the first three tries are not logged; only the sense of the cooked sheet
    // starting at 0 is reported.
    LogSense(LK_ERROR, kPlain, "Can't send data CUE. Last try: %s");
    return false;
}

} // namespace pelvor
