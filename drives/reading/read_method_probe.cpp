// Probing a drive for a read method of a kind: each candidate of the kind is configured,
// two sectors (sixteen for DVD) are read and the sample is checked.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "drives/device/abstract_device.h"
#include "drives/media/cd_address.h"
#include "drives/reading/cd_raw_sector.h"
#include "drives/reading/read_method_driver.h"
#include "drives/transport/abstract_aspi.h"

namespace pelvor {
namespace {

// A raw sector opens with these twelve bytes, and its BCD address follows directly at byte 12.
constexpr std::array<std::uint8_t, 12> kSync{0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
// The greatest distance in frames, either way, between the address found and the one asked for.
// CheckSyncAndHeader does not use it, since it wants an exact match.
constexpr std::int32_t kTolerance = 8;

// A BCD address in frames; the lead-in range counts back from 100 minutes.
std::int32_t BcdFrames(const std::uint8_t* at) {
    std::int32_t frames = BcdMsfToFrame(at[0], at[1], at[2]);
    // 450000 frames are 100 minutes of 60 seconds of 75 frames. Frame 449999 becomes -1, while
    // 405000 stays as it is.
    if (frames >= 405001) frames -= 450000;
    return frames;
}

// Order matters in all these lists: Probe keeps the first candidate that passes, so an earlier
// entry wins over a later one that would work too.
constexpr std::array kSafe{RM_MMC, RM_SCSI_2352_00, RM_SCSI_06_2352_00, RM_SCSI_12_2352_00};
constexpr std::array kSafePq{RM_MMC_PQ, RM_SCSI_2368_00, RM_SCSI_06_2368_00, RM_SCSI_12_2368_00};
constexpr std::array kSafePw{RM_MMC_PW, RM_SCSI_2448_00, RM_SCSI_06_2448_00, RM_SCSI_12_2448_00};
constexpr std::array kFast{RM_SCSI_12_2352_82, RM_SCSI_12_2352_04, RM_SCSI_2352_82,
                           RM_SCSI_2352_04,    RM_SCSI_06_2352_82, RM_SCSI_06_2352_04,
                           RM_CDDA_2352,       RM_NEC_2352,        RM_C2_2352};
constexpr std::array kFastPq{RM_SCSI_12_2368_82, RM_SCSI_12_2368_04, RM_SCSI_2368_82,
                             RM_SCSI_2368_04,    RM_SCSI_06_2368_82, RM_SCSI_06_2368_04,
                             RM_CDDA_2368,       RM_NEC_2368,        RM_C2_2368};
constexpr std::array kFastPw{RM_SCSI_12_2448_82, RM_SCSI_12_2448_04, RM_SCSI_2448_82,
                             RM_SCSI_2448_04,    RM_SCSI_06_2448_82, RM_SCSI_06_2448_04,
                             RM_CDDA_2448,       RM_NEC_2448,        RM_C2_2448};
constexpr std::array kDvd{RM_SCSI_2048_00, RM_MMC_2048, RM_SCSI_12_2048_00, RM_SCSI_06_2048_00};

// Puts one method ahead of a fast list, so that the audio probes try it first.
template <std::size_t N>
std::vector<TREAD_METHOD> AfterMmc(TREAD_METHOD first, const std::array<TREAD_METHOD, N>& rest) {
    std::vector<TREAD_METHOD> list{first};
    list.insert(list.end(), rest.begin(), rest.end());
    return list;
}

} // namespace

// Tries the candidates in order and returns true at the first that reads and passes every check.
// That candidate is then still configured, so the caller can go on reading with it and with the
// FOutputSectorSize it set.
bool TReadMethodDriver::Probe(TREAD_TYPE type, std::span<const TREAD_METHOD> candidates,
                              std::int32_t FromSector, std::int32_t sectors,
                              std::vector<SampleCheck> checks) {
    if (!RefreshDevice()) return false;
    // Cleared once per probe, not per candidate, so afterwards it tells whether any candidate
    // tried so far failed on its sub-channel.
    FSubCheckFailed = false;
    for (const TREAD_METHOD candidate : candidates) {
        if (OnTestProgress) OnTestProgress(*this, type, candidate);
        SetRead_Method(candidate);
        if (!FRead_Ready) continue;
        // A drive that is not ready ends the whole probe instead of costing a wait for each
        // remaining candidate. The break still passes through RestoreBlockSize below.
        if (!FDev->Ready(10)) break;
        // Sized after SetRead_Method, because the sector size belongs to the candidate: two
        // sectors of 2448 bytes take 4896 bytes, sixteen of 2048 take 32768.
        std::vector<std::uint8_t> sample(static_cast<std::size_t>(sectors) *
                                         std::max(FOutputSectorSize, std::int32_t{2048}));
        if (!FReadCd(sample, FromSector, sectors)) continue;
        // The checks run in the order given and stop at the first failure. An empty list passes,
        // so for plain audio and DVD a successful read is enough.
        const bool passed = std::all_of(checks.begin(), checks.end(), [&](SampleCheck check) {
            return (this->*check)(sample, FromSector);
        });
        if (passed) return true;
    }
    // No candidate works: the drive gets its own block size back.
    RestoreBlockSize();
    return false;
}

// Strict check for methods that must deliver aligned sectors: the sync has to be at byte 0 and the
// header address has to match exactly. For FromSector 16 the two headers must give frames 166 and
// 167, that is 00:02:16 and 00:02:17, because addresses run 150 frames ahead of sector numbers.
bool TReadMethodDriver::CheckSyncAndHeader(std::span<const std::uint8_t> data,
                                           std::int32_t FromSector) {
    for (std::int32_t c = 0; c < 2; ++c) {
        const std::uint8_t* sector = data.data() + c * FOutputSectorSize;
        if (!std::equal(kSync.begin(), kSync.end(), sector)) return false;
        if (BcdFrames(sector + 12) != FromSector + c + 150) return false;
    }
    return true;
}

// Checks the position told by the Q sub-channel, which here follows the raw sector data directly.
// Bytes 7 to 9 of Q hold the absolute address in BCD. A miss also sets FSubCheckFailed, which
// separates a sub-channel problem from a bad main channel.
bool TReadMethodDriver::CheckQ(std::span<const std::uint8_t> data, std::int32_t FromSector) {
    for (std::int32_t c = 0; c < 2; ++c) {
        const std::uint8_t* q = data.data() + c * FOutputSectorSize + kRawSectorSize;
        if (std::abs(BcdFrames(q + 7) - 150 - FromSector) > kTolerance) {
            FSubCheckFailed = true;
            return false;
        }
    }
    return true;
}

// The same test for the layout with the full sub-channel: the 12 bytes of P come first, so Q
// starts 12 bytes after the raw data. With FromSector 1000 the second sector should give frame
// 1151, and 1143 to 1159 are accepted.
bool TReadMethodDriver::CheckPW(std::span<const std::uint8_t> data, std::int32_t FromSector) {
    for (std::int32_t c = 0; c < 2; ++c) {
        const std::uint8_t* q = data.data() + c * FOutputSectorSize + kRawSectorSize + 12;
        if (std::abs(BcdFrames(q + 7) - (FromSector + c + 150)) > kTolerance) {
            FSubCheckFailed = true;
            return false;
        }
    }
    return true;
}

// Looser check for methods whose data may start off the sector boundary. The sync is searched for
// within the raw sector and the address may be off by up to kTolerance. What it finds stays in
// FSyncOfs and FDiffLba, where the last sector examined overwrites the one before.
bool TReadMethodDriver::CheckRawHeader(std::span<const std::uint8_t> data,
                                       std::int32_t FromSector) {
    const std::size_t sectors = data.size() / static_cast<std::size_t>(FOutputSectorSize);
    for (std::size_t c = 0; c < std::min<std::size_t>(sectors, 2); ++c) {
        const auto sector =
            data.subspan(c * static_cast<std::size_t>(FOutputSectorSize), kRawSectorSize);
        std::uint32_t offset = 0;
        std::int32_t frame = 0;
        std::uint8_t mode = 0;
        if (!FindSectorSync(sector, offset, frame, mode)) return false;
        // FindSectorSync delivers a frame number rather than BCD bytes, so the lead-in folding of
        // BcdFrames is repeated here.
        if (frame >= 405001) frame -= 450000;
        FSyncOfs = static_cast<std::int32_t>(offset);
        // Against the address this very sector should have.
        FDiffLba = frame - (FromSector + static_cast<std::int32_t>(c)) - 150;
        // With FromSector 1000, a frame of 1153 in the second sector gives 1153 - 1001 - 150 = 2
        // and passes. Both fields are stored before this test, so a rejected candidate leaves its
        // values behind as well.
        if (std::abs(FDiffLba) > kTolerance) return false;
    }
    return true;
}

// With a Range the whole candidate list is probed at up to five places, so one unreadable spot
// does not rule out the drive.
bool TReadMethodDriver::FindSafeReadMethod(std::int32_t FromSector, std::int32_t Range) {
    if (Range > 0) {
        // Both ends are included: FromSector 0 with Range 1000 probes sectors 0, 250, 500, 750 and
        // 1000. The inner call passes Range 0, which ends the recursion.
        for (std::int32_t i = 0; i <= 4; ++i)
            if (FindSafeReadMethod(FromSector + Range * i / 4, 0)) return true;
        return false;
    }
    return Probe(RT_SAFE, kSafe, FromSector, 2, {&TReadMethodDriver::CheckSyncAndHeader});
}

// The header check comes first, so FSubCheckFailed can only be set by a candidate whose main data
// was already right.
bool TReadMethodDriver::FindSafeReadPQMethod(std::int32_t FromSector) {
    return Probe(RT_SAFE_PQ, kSafePq, FromSector, 2,
                 {&TReadMethodDriver::CheckSyncAndHeader, &TReadMethodDriver::CheckQ});
}

bool TReadMethodDriver::FindSafeReadPWMethod(std::int32_t FromSector) {
    return Probe(RT_SAFE_PW, kSafePw, FromSector, 2,
                 {&TReadMethodDriver::CheckSyncAndHeader, &TReadMethodDriver::CheckPW});
}

// Uses the tolerant header check, so a method that returns shifted data can still be chosen. The
// shift found is then available from SyncOfs and DiffLba.
bool TReadMethodDriver::FindFastReadMethod(std::int32_t FromSector) {
    return Probe(RT_FAST, kFast, FromSector, 2, {&TReadMethodDriver::CheckRawHeader});
}

bool TReadMethodDriver::FindFastReadPQMethod(std::int32_t FromSector) {
    return Probe(RT_FAST_PQ, kFastPq, FromSector, 2,
                 {&TReadMethodDriver::CheckRawHeader, &TReadMethodDriver::CheckQ});
}

bool TReadMethodDriver::FindFastReadPWMethod(std::int32_t FromSector) {
    return Probe(RT_FAST_PW, kFastPw, FromSector, 2,
                 {&TReadMethodDriver::CheckRawHeader, &TReadMethodDriver::CheckPW});
}

// Audio sectors carry neither sync nor header, so there is nothing in the sample to compare and
// the first candidate that reads is taken.
bool TReadMethodDriver::FindAudioReadMethod(std::int32_t FromSector) {
    return Probe(RT_AUDIO, AfterMmc(RM_MMC, kFast), FromSector, 2, {});
}

// The main data of an audio sector cannot be checked, but its Q address can, so that alone
// decides.
bool TReadMethodDriver::FindAudioReadPQMethod(std::int32_t FromSector) {
    return Probe(RT_AUDIO_PQ, AfterMmc(RM_MMC_PQ, kFastPq), FromSector, 2,
                 {&TReadMethodDriver::CheckQ});
}

bool TReadMethodDriver::FindAudioReadPWMethod(std::int32_t FromSector) {
    return Probe(RT_AUDIO_PW, AfterMmc(RM_MMC_PW, kFastPw), FromSector, 2,
                 {&TReadMethodDriver::CheckPW});
}

// Sectors of 2048 bytes hold user data without an address, so the read of sixteen sectors must
// succeed but its content is not examined.
bool TReadMethodDriver::FindDvdReadMethod(std::int32_t FromSector) {
    return Probe(RT_DVD, kDvd, FromSector, 16, {});
}

} // namespace pelvor
