// The steps the write set-ups are made of: readiness, the state of the last session, the
// start of the track to write, the cache flush, the write parameters page, the time stamp
// and the reserved track. Each logs its failure with the texts of the routine using it.
#include <array>

#include "drives/device/abstract_device.h"
#include "drives/device/device_wait_services.h"
#include "drives/pages/disc_information.h"
#include "drives/pages/dvd_structure_senders.h"
#include "drives/pages/mode_page_5.h"
#include "drives/pages/track_information.h"
#include "drives/writing/write_engine.h"
#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"
#include "platform/mmc_profiles.h"

namespace pelvor {
namespace {

constexpr std::uint32_t kLongCommandTimeOutMs = 360000;
constexpr std::uint8_t kLastSessionIncomplete = 1, kLastSessionDamaged = 2;

} // namespace

bool TWriteEngine::SendCommand(std::span<const std::uint8_t> cdb, std::uint32_t timeOutMs,
                               bool dataOut, std::uint8_t* data, std::uint32_t length) {
    FLastCmd = cdb.empty() ? 0 : cdb[0];
    FSenseData.fill(0);
    return FDev->FastSendCommand(cdb, timeOutMs, dataOut, data, length, FSenseData);
}

void TWriteEngine::Log(TLog_Kind kind, const SetupTexts& texts, std::string_view text,
                       std::span<const FormatArg> params) {
    const std::string line = std::string(texts.prefix) + std::string(text);
    DoLog(kind, line, params);
}

void TWriteEngine::LogSense(TLog_Kind kind, const SetupTexts& texts, std::string_view text) {
    const FormatArg details[] = {FormatArg(FDev->GetSenseDetails())};
    Log(kind, texts, text, details);
}

bool TWriteEngine::WaitReady(std::int32_t seconds, const SetupTexts& texts,
                             std::string_view notReady) {
    if (FDev->Ready(seconds)) return true;
    LogSense(LK_ERROR, texts, notReady);
    return false;
}

// A last session left incomplete or damaged takes no new track: the refusal names which.
bool TWriteEngine::CheckLastSession(const SetupTexts& texts) {
    TDiscInformation info(FDev);
    if (!ReadLastSession(info, texts)) return false;
    switch (info.StateOfLastSession()) {
    case kLastSessionIncomplete:
        Log(LK_ERROR, texts, "Can't write on that media - The last session is incomplete.");
        return false;
    case kLastSessionDamaged:
        Log(LK_ERROR, texts, "Can't write on that media - The last session is damaged.");
        return false;
    default:
        return true;
    }
}

// The sessions on the disc and the first track of the last one, where writing goes on.
bool TWriteEngine::ReadLastSession(TDiscInformation& info, const SetupTexts& texts) {
    if (!ReadDiscInformation(info)) {
        LogSense(LK_ERROR, texts, "Can't read Disc information. %s");
        return false;
    }
    FSessionCount = info.NumberOfSessions();
    FLastTrackNumber = info.FirstTrackNumberInLastSession();
    return true;
}

// Track 255 is asked first: some drives answer the last track only after it.
bool TWriteEngine::ReadTrackStart(TTrackInformation& track) {
    TTrackInformation invisible(FDev);
    ReadTrack(invisible, 255);
    if (!ReadTrack(track, FLastTrackNumber)) return false;
    FFirstSectorIndex = track.TrackStartAddress();
    return true;
}

void TWriteEngine::FlushCache(const SetupTexts& texts) {
    const std::array<std::uint8_t, 10> cdb{mmc::kSynchronizeCache};
    if (!SendCommand(cdb, kLongCommandTimeOutMs, false, nullptr, 0))
        LogSense(LK_WARNING, texts, "synchronizing cache failed. %s");
}

bool TWriteEngine::ReadWriteParameters(TModePage5& page, const SetupTexts& texts) {
    FLastCmd = mmc::kModeSense10;
    if (page.ReadPage(FSenseData)) return true;
    LogSense(LK_ERROR, texts, "Can't read write parameters mode page. %s");
    return false;
}

bool TWriteEngine::WriteWriteParameters(TModePage5& page) {
    FLastCmd = mmc::kModeSelect10;
    if (!page.WritePage(FSenseData)) return false;
    FBurnProofOk = page.BurnProof();
    return true;
}

void TWriteEngine::LogPageRefused(const SetupTexts& texts) {
    LogSense(LK_ERROR, texts, "Can't set write parameters mode page. %s");
}

// Packet writing and DVD-RAM: the drive gets a moment around the page reading and must
// still be ready after it.
bool TWriteEngine::ReadWriteParametersSettled(TModePage5& page, const SetupTexts& texts) {
    FDev->Wait().SleepMs(100);
    if (!ReadWriteParameters(page, texts)) return false;
    FDev->Wait().SleepMs(100);
    return WaitReady(5, texts, "Drive is not ready to write after mp 5. %s");
}

void TWriteEngine::ApplySpeed() {
    if (FLastMediaType == MT_CD)
        ApplyCdSpeedSetting();
    else
        ApplyDVDSpeedSetting(-1);
}

// A medium that takes no time stamp is still written: the refusal is only reported.
void TWriteEngine::SendTimeStamp(TDateTime stamp, const SetupTexts& texts) {
    TDvdSetTimeStamp timeStamp(FDev);
    timeStamp.SetTimeStamp(stamp);
    FLastCmd = mmc::kSendDiscStructure;
    if (!timeStamp.SendTimeStamp()) LogSense(LK_WARNING, texts, "Can't set the time stamp. %s");
}

bool TWriteEngine::ReserveTrack(std::int32_t sectors) {
    std::array<std::uint8_t, 10> cdb{mmc::kReserveTrack};
    StoreBE32(&cdb[5], static_cast<std::uint32_t>(sectors));
    return SendCommand(cdb, kLongCommandTimeOutMs, false, nullptr, 0);
}

// Packet writing goes on in a track reserved before, when it is still empty and large
// enough.
bool TWriteEngine::ReserveOrAcceptTrack(const TrackRoom& room, const SetupTexts& texts) {
    if (ReserveTrack(FBlockCount)) return true;
    if (room.freeBlocks < FBlockCount) {
        LogSense(LK_ERROR, texts, "Can't reserve track for writing. %s");
        return false;
    }
    if (room.nextWritable != room.start) {
        const FormatArg written[] = {FormatArg(room.nextWritable - room.start)};
        Log(LK_ERROR, texts,
            "Track reserved and partially written (%d sectors). This media can't be used.",
            written);
        return false;
    }
    const FormatArg reserved[] = {FormatArg(room.freeBlocks), FormatArg(room.nextWritable)};
    Log(LK_INFO, texts, "Track reserved, %d sectors available. Write start at %d", reserved);
    return true;
}

void TWriteEngine::Succeed(TWriteMethod method, std::int32_t lastSector, std::string_view text) {
    FLastSectorIndex = lastSector;
    FWriteSectorSize = mmc::kDataSectorSize;
    FWriteMethod = method;
    if (!text.empty()) DoLog(LK_INFO, text);
}

// The multi-session field of page 05h for DVD and BD media: "next session allowed" (3)
// while sessions remain, else "no further session" (1) once the disc holds some.
std::uint8_t TWriteEngine::MultisessionRule() const {
    if (FMultisession) return FSessionCount > 98 ? 1 : 3;
    return FSessionCount < 2 ? 0 : 1;
}

std::uint8_t TWriteEngine::CdMultisessionRule() const {
    if (FMultisession) return 3;
    return FSessionCount < 2 ? 0 : 1;
}

} // namespace pelvor
