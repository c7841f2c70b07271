/*
 * Reads CD sectors through one of many read commands, chosen by a method value that a table turns
 * into a sector size, a command and a block format. SetRead_Method must come first: it installs
 * the two read functions, one addressed by LBA and one by MSF, and may switch the drive's block
 * size. Read then cuts a request into chunks and passes each to ReadChunk, which retries and, once
 * a sync offset is set, goes through ReadRealigned. That path keeps the start of the following
 * sector in FStoredData between calls, so FSyncOfs, FDiffLba, FStorageFull and that buffer belong
 * together.
 */
#include "drives/reading/read_method_driver.h"

#include <algorithm>
#include <array>

#include "drives/device/abstract_device.h"
#include "drives/media/cd_address.h"
#include "drives/reading/cd_raw_sector.h"
#include "drives/transport/abstract_aspi.h"
#include "foundation/byte_order.h"
#include "foundation/debug_out.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {

namespace read_methods {

enum class ReadCommand : std::uint8_t {
    None,
    ReadCd,
    Read10,
    Read6,
    Read12,
    VendorD8,
    VendorD4,
    VendorD5,
    Cdda96,
};

} // namespace read_methods

// One read method: bytes delivered, the LBA read command with its flags (READ CD) or
// subcode (vendor reads) and sub-channel, and the block format the drive is switched to.
struct TReadMethodRow {
    TREAD_METHOD method;
    std::int32_t bytes;
    read_methods::ReadCommand command;
    std::uint8_t flags;
    std::uint8_t subchannel;
    std::int32_t blockSize; // 0: no switch
    std::uint8_t density;
    bool scrambled;
};

namespace {

using Cmd = read_methods::ReadCommand;

constexpr std::int32_t kChunkSectors = 16;
constexpr std::int32_t kRawSize = static_cast<std::int32_t>(kRawSectorSize);

// The READ(10) rows; READ(6) and READ(12) rows are the same with their command.
constexpr std::array<TReadMethodRow, 27> kMethods{{
    {RM_Unsupported, 0, Cmd::None, 0, 0, 0, 0, false},
    {RM_MMC, 2352, Cmd::ReadCd, 0xF8, 0, 0, 0, false},
    {RM_MMC_PQ, 2368, Cmd::ReadCd, 0xF8, 2, 0, 0, false},
    {RM_MMC_PW, 2448, Cmd::ReadCd, 0xF8, 1, 0, 0, false},
    {RM_SCSI_2048_00, 2048, Cmd::Read10, 0, 0, 0, 0, false},
    {RM_SCSI_2336_00, 2336, Cmd::Read10, 0, 0, 2336, 0x00, false},
    {RM_SCSI_2352_00, 2352, Cmd::Read10, 0, 0, 2352, 0x00, false},
    {RM_SCSI_2368_00, 2368, Cmd::Read10, 0, 0, 2368, 0x00, false},
    {RM_SCSI_2448_00, 2448, Cmd::Read10, 0, 0, 2448, 0x00, false},
    {RM_SCSI_2352_04, 2352, Cmd::Read10, 0, 0, 2352, 0x04, true},
    {RM_SCSI_2368_04, 2368, Cmd::Read10, 0, 0, 2368, 0x04, true},
    {RM_SCSI_2448_04, 2448, Cmd::Read10, 0, 0, 2448, 0x04, true},
    {RM_SCSI_2352_82, 2352, Cmd::Read10, 0, 0, 2352, 0x82, true},
    {RM_SCSI_2368_82, 2368, Cmd::Read10, 0, 0, 2368, 0x82, true},
    {RM_SCSI_2448_82, 2448, Cmd::Read10, 0, 0, 2448, 0x82, true},
    {RM_CDDA_2352, 2352, Cmd::VendorD8, 0, 0, 0, 0, true},
    {RM_CDDA_2368, 2368, Cmd::VendorD8, 1, 0, 0, 0, true},
    {RM_CDDA_2448, 2448, Cmd::VendorD8, 2, 0, 0, 0, true},
    {RM_CDDA_96_2352, 2448, Cmd::Cdda96, 3, 0, 0, 0, false},
    {RM_NEC_2352, 2352, Cmd::VendorD4, 0, 0, 0, 0, true},
    {RM_NEC_2368, 2368, Cmd::VendorD4, 1, 0, 0, 0, true},
    {RM_NEC_2448, 2448, Cmd::VendorD4, 2, 0, 0, 0, true},
    {RM_C2_2352, 2352, Cmd::VendorD5, 0, 0, 0, 0, true},
    {RM_C2_2368, 2368, Cmd::VendorD5, 1, 0, 0, 0, true},
    {RM_C2_2448, 2448, Cmd::VendorD5, 2, 0, 0, 0, true},
    {RM_MMC_2048, 2048, Cmd::ReadCd, 0x10, 0, 0, 0, true},
    {RM_MMC_2336, 2336, Cmd::ReadCd, 0x18, 0, 0, 0, true},
}};

constexpr std::uint8_t kRead6First = RM_SCSI_06_2048_00;
constexpr std::uint8_t kRead12First = RM_SCSI_12_2048_00;
// The mapping in FindReadMethodRow needs the READ(6), READ(10) and READ(12) values to form three
// unbroken runs of this length, in the same order of size and density.
constexpr std::uint8_t kScsiCount = RM_SCSI_2448_82 - RM_SCSI_2048_00 + 1;

// The row of a method; READ(6) and READ(12) methods take the READ(10) row of the same
// size and density. None for a value outside the list.
std::optional<TReadMethodRow> FindReadMethodRow(TREAD_METHOD m) {
    if (m == RM_Unknown) return TReadMethodRow{RM_Unknown, 0, Cmd::None, 0, 0, 0, 0, false};
    std::uint8_t base = m;
    Cmd command = Cmd::None;
    if (m >= kRead6First && m < kRead6First + kScsiCount) {
        // The distance from the first READ(6) value picks the READ(10) row: kRead6First + 2
        // becomes RM_SCSI_2048_00 + 2, whose size and density are then used with the READ(6)
        // command.
        base = static_cast<std::uint8_t>(RM_SCSI_2048_00 + (m - kRead6First));
        command = Cmd::Read6;
    } else if (m >= kRead12First && m < kRead12First + kScsiCount) {
        base = static_cast<std::uint8_t>(RM_SCSI_2048_00 + (m - kRead12First));
        command = Cmd::Read12;
    }
    for (TReadMethodRow row : kMethods) {
        if (row.method != base) continue;
        row.method = m;
        if (command != Cmd::None) row.command = command;
        return row;
    }
    return std::nullopt;
}

// READ CD flags and sub-channel of the MSF read, by bytes per sector.
struct MsfShape {
    std::int32_t bytes;
    std::uint8_t flags;
    std::uint8_t subchannel;
};
constexpr std::array<MsfShape, 5> kMsfShapes{
    {{2048, 0x10, 0}, {2336, 0x18, 0}, {2352, 0xF8, 0}, {2368, 0xF8, 2}, {2448, 0xF8, 1}}};

void StoreMsfOf(std::uint8_t* at, std::int32_t frames) {
    // Addresses before 00:00:00 wrap to the top of a 100-minute clock (100 * 4500 = 450000
    // frames): -1 becomes 449999, which is 99:59:74.
    if (frames < 0) frames += 450000;
    std::uint8_t m = 0, s = 0, f = 0;
    FrameToMsf(frames, m, s, f);
    at[0] = m;
    at[1] = s;
    at[2] = f;
}

} // namespace

TReadMethodDriver::TReadMethodDriver(TAbstractDevice* aDev) : FDev(aDev) {}

TReadMethodDriver::TReadMethodDriver(TAbstractAspi* aAspi) : Faspi(aAspi) {
    RefreshDevice();
}

TReadMethodDriver::~TReadMethodDriver() {
    RestoreBlockSize();
}

bool TReadMethodDriver::RefreshDevice() {
    if (Faspi) FDev = Faspi->GetSelectedDevice();
    return FDev != nullptr;
}

void TReadMethodDriver::SetRead_Method(TREAD_METHOD m) {
    if (!RefreshDevice()) return;
    // The alignment state is dropped even when the method stays the same, so reads go the plain
    // way until a sync offset is set again.
    FSyncOfs = 0;
    FDiffLba = 0;
    FStorageFull = false;
    // A method whose last command timed out is configured again even if it is already the current
    // one.
    if (m != FRead_Method || FTimedOut) {
        const auto row = FindReadMethodRow(m);
        if (!row) throw EReadMethodError("Unknown Read method");
        if (m != RM_Unknown) {
            Configure(*row);
            FRead_Method = m;
            ResetReadRate();
        }
    }
    FTimedOut = false;
}

void TReadMethodDriver::Configure(const TReadMethodRow& row) {
    FOutputSectorSize = row.bytes;
    FReadScrambled = row.scrambled;
    if (row.command == Cmd::None) {
        FReadCd = [](std::span<std::uint8_t>, std::int32_t, std::int32_t) { return false; };
        FReadCdMSF = FReadCd;
        FRead_Ready = false;
        return;
    }
    // These functions run after Configure has returned. The general one captures the row by value,
    // because the reference points at a local variable of SetRead_Method that is gone by then.
    if (row.command == Cmd::Cdda96)
        FReadCd = [this](std::span<std::uint8_t> d, std::int32_t s, std::int32_t n) {
            return ReadCdda96(d, s, n);
        };
    else
        FReadCd = [this, row](std::span<std::uint8_t> d, std::int32_t s, std::int32_t n) {
            return ReadLba(row, d, s, n);
        };
    FReadCdMSF = [this](std::span<std::uint8_t> d, std::int32_t s, std::int32_t n) {
        return ReadMsf(d, s, n);
    };
    // A method without a block format of its own needs the drive back as it was found, so an
    // earlier switch is undone before reading.
    if (row.blockSize == 0) {
        RestoreBlockSize();
        FRead_Ready = true;
    } else {
        FRead_Ready = SwitchBlockSize(row.blockSize, row.density);
    }
}

// A method that switches the block size leaves the drive switched, for as long as this
// driver uses it; the first switch remembers what to give back.
bool TReadMethodDriver::SwitchBlockSize(std::int32_t size, std::uint8_t density) {
    // Only the first switch asks the drive: going from 2352 to 2448 must not record 2352 as the
    // size to restore. If the drive gives no usable size, 2048 with density 0 stands in.
    if (!FOriginalBlockFormat) {
        std::int32_t original = 0;
        std::uint8_t originalDensity = 0;
        if (FDev->Sense_sSize(original, originalDensity) && original > 0)
            FOriginalBlockFormat = std::pair{original, originalDensity};
        else
            FOriginalBlockFormat = std::pair{std::int32_t{2048}, std::uint8_t{0}};
    }
    return FDev->Select_sSize(size, density);
}

void TReadMethodDriver::RestoreBlockSize() {
    if (!FOriginalBlockFormat || !FDev) return;
    FDev->Select_sSize(FOriginalBlockFormat->first, FOriginalBlockFormat->second);
    FOriginalBlockFormat.reset();
}

bool TReadMethodDriver::Read_Ready() {
    return FRead_Ready && FDev && FDev->Ready(0);
}

bool TReadMethodDriver::SendRead(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) {
    const bool ok = FDev->FastSendCommand(cdb, static_cast<std::uint32_t>(FReadTimeOut), false,
                                          data.data(), static_cast<std::uint32_t>(data.size()));
    FTimedOut = FDev->LastCmdTimedOut();
    return ok;
}

bool TReadMethodDriver::ReadLba(const TReadMethodRow& row, std::span<std::uint8_t> Data,
                                std::int32_t Sector, std::int32_t SectorCount) {
    const std::size_t length = static_cast<std::size_t>(SectorCount) * row.bytes;
    if (!FDev || SectorCount <= 0 || Data.size() < length) return false;
    std::array<std::uint8_t, 12> cdb{};
    std::size_t cdbLength = 12;
    const auto lba = static_cast<std::uint32_t>(Sector);
    const auto count = static_cast<std::uint32_t>(SectorCount);
    switch (row.command) {
    case Cmd::ReadCd:
        cdb[0] = mmc::kReadCd;
        StoreBE32(&cdb[2], lba);
        StoreBE24(&cdb[6], count);
        cdb[9] = row.flags;
        cdb[10] = row.subchannel;
        break;
    case Cmd::Read10:
        cdb[0] = mmc::kRead10;
        StoreBE32(&cdb[2], lba);
        StoreBE16(&cdb[7], static_cast<std::uint16_t>(count));
        cdbLength = 10;
        break;
    case Cmd::Read6:
        cdb[0] = mmc::kRead6;
        StoreBE24(&cdb[1], lba & 0x1FFFFF);
        cdb[4] = static_cast<std::uint8_t>(count);
        cdbLength = 6;
        break;
    case Cmd::Read12:
        cdb[0] = mmc::kRead12;
        StoreBE32(&cdb[2], lba);
        StoreBE32(&cdb[6], count);
        break;
    case Cmd::VendorD8:
    case Cmd::VendorD4:
    case Cmd::VendorD5:
        cdb[0] = row.command == Cmd::VendorD8 ? 0xD8 : row.command == Cmd::VendorD4 ? 0xD4 : 0xD5;
        StoreBE32(&cdb[2], lba);
        StoreBE32(&cdb[6], count);
        cdb[10] = row.flags;
        break;
    default:
        return false;
    }
    if (!SendRead(std::span(cdb).first(cdbLength), Data.first(length))) return false;
    // Each 2448-byte slot ends with 96 interleaved sub-channel bytes: for sector 1 they start at
    // 2448 + 2352 = 4800. They are unpacked in place; the extra bytes of 2368-byte reads are left
    // as delivered.
    if (row.bytes == 2448)
        for (std::int32_t i = 0; i < SectorCount; ++i) {
            const auto sub =
                Data.subspan(static_cast<std::size_t>(i) * 2448 + kRawSectorSize).first<96>();
            DeinterleaveSubchannel(sub, sub);
        }
    return true;
}

bool TReadMethodDriver::ReadCdda96(std::span<std::uint8_t> Data, std::int32_t Sector,
                                   std::int32_t SectorCount) {
    if (!FDev || SectorCount <= 0 || Data.size() < static_cast<std::size_t>(SectorCount) * 2448)
        return false;
    // Main data and sub-channel come from separate commands, one sector at a time: READ(10) fills
    // bytes 0 to 2351 of the slot, then the second command fills 2352 to 2447. A failure of either
    // ends the read, with earlier slots already filled.
    for (std::int32_t i = 0; i < SectorCount; ++i) {
        const auto slot = Data.subspan(static_cast<std::size_t>(i) * 2448, 2448);
        const auto lba = static_cast<std::uint32_t>(Sector + i);
        std::array<std::uint8_t, 10> read10{0x28};
        StoreBE32(&read10[2], lba);
        StoreBE16(&read10[7], 1);
        if (!SendRead(read10, slot.first(kRawSectorSize))) return false;
        std::array<std::uint8_t, 12> d8{0xD8};
        StoreBE32(&d8[2], lba);
        StoreBE32(&d8[6], 1);
        d8[10] = 3;
        const auto sub = slot.subspan(kRawSectorSize).first<96>();
        if (!SendRead(d8, sub)) return false;
        DeinterleaveSubchannel(sub, sub);
    }
    return true;
}

bool TReadMethodDriver::ReadMsf(std::span<std::uint8_t> Data, std::int32_t Sector,
                                std::int32_t SectorCount) {
    // Only the sector size selects the command here, so a 2352-byte vendor method also reads with
    // READ CD MSF when addressed this way. A size missing from the list is refused.
    const auto shape = std::find_if(kMsfShapes.begin(), kMsfShapes.end(), [&](const MsfShape& s) {
        return s.bytes == FOutputSectorSize;
    });
    const std::size_t length = static_cast<std::size_t>(SectorCount) * FOutputSectorSize;
    if (!FDev || shape == kMsfShapes.end() || SectorCount <= 0 || Data.size() < length)
        return false;
    std::array<std::uint8_t, 12> cdb{mmc::kReadCdMsf};
    // Sector 0 lies at 00:02:00, hence the 150 frames. The end address is the first frame not
    // read: sector 16 with a count of 16 gives frames 166 and 182.
    StoreMsfOf(&cdb[3], Sector + 150);
    StoreMsfOf(&cdb[6], Sector + 150 + SectorCount);
    cdb[9] = shape->flags;
    cdb[10] = shape->subchannel;
    return SendRead(cdb, Data.first(length));
}

bool TReadMethodDriver::Read(std::span<std::uint8_t> Data, std::int32_t Sector,
                             std::int32_t SectorCount) {
    if (!FReadCd || FOutputSectorSize <= 0 || SectorCount < 0 ||
        Data.size() < static_cast<std::size_t>(SectorCount) * FOutputSectorSize)
        return false;
    while (SectorCount > 0) {
        // A request for 40 sectors goes out as 16, 16 and 8. The chunks run in rising order, which
        // the carry-over of ReadRealigned relies on.
        const std::int32_t n = std::min(SectorCount, kChunkSectors);
        const auto chunk = Data.first(static_cast<std::size_t>(n) * FOutputSectorSize);
        // A chunk that no attempt could read ends the read: its bytes are not data.
        if (!ReadChunk(chunk, Sector, n)) return false;
        Sector += n;
        SectorCount -= n;
        Data = Data.subspan(chunk.size());
    }
    return true;
}

bool TReadMethodDriver::ReadChunk(std::span<std::uint8_t> Data, std::int32_t Sector,
                                  std::int32_t Count) {
    // FLogicalReadRetry counts all attempts, the first included, so 0 means that nothing is read.
    for (std::uint8_t attempt = 0; attempt < FLogicalReadRetry; ++attempt) {
        if (FSyncOfs != 0) {
            if (ReadRealigned(Data, Sector, Count)) return true;
            continue;
        }
        if (FReadCd(Data, Sector, Count)) return true;
        const std::uint8_t key = FDev->SenseKey(), asc = FDev->Asc(), ascq = FDev->AscQ();
        if (key == 2 && asc == 0x3A) return false;
        // These answers end the attempts, as a missing medium does above: key 3 with 10 or 11
        // reports a sector the drive could not read. Other errors are logged and tried again until
        // the attempts are used up.
        if ((key == 5 && asc == 0x6F && ascq == 0x03) ||
            (key == 3 && (asc == 0x10 || asc == 0x11))) {
            DebugOutFmt("Read error: %s", FDev->GetSenseDetails());
            return false;
        }
        DebugOutFmt("Unhandled read error at sector %d %s", Sector, FDev->GetSenseDetails());
    }
    return false;
}

// Takes up the carry-over: the sector before `Sector` as the drive delivers it, moved so
// that its sync stands at the start.
bool TReadMethodDriver::Realign(std::int32_t Sector) {
    // Set again only at the very end, so a failure on the way leaves no half-built carry-over
    // marked as valid.
    FStorageFull = false;
    if (!FDev->Ready(10)) return false;
    const auto stored = std::span(FStoredData).first(static_cast<std::size_t>(FOutputSectorSize));
    // The first read feeds CheckRawHeader; the second, moved by FDiffLba, overwrites it with the
    // slot whose bytes from FSyncOfs on are kept.
    if (!FReadCd(stored, Sector, 1) || !CheckRawHeader(stored, Sector)) return false;
    if (!FReadCd(stored, Sector - FDiffLba, 1)) return false;
    std::copy(stored.begin() + FSyncOfs, stored.begin() + kRawSize, stored.begin());
    FStorageFull = true;
    return true;
}

bool TReadMethodDriver::ReadRealigned(std::span<std::uint8_t> Data, std::int32_t Sector,
                                      std::int32_t Count) {
    static constexpr std::array<std::uint8_t, 12> kSync{0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    const bool held = FStorageFull;
    if (!held && !Realign(Sector)) return false;
    // This starts one slot after the carry-over: the requested sectors straddle slots, so the
    // first slot read here brings the end of `Sector` and the last one the start of the sector
    // after the chunk.
    if (!FReadCd(Data, Sector - FDiffLba + 1, Count)) return false;
    // A carry-over from an earlier call is used only while a sync still stands at the same offset;
    // otherwise it is taken up again and the data reread.
    if (held && !std::equal(kSync.begin(), kSync.end(), Data.begin() + FSyncOfs)) {
        if (!Realign(Sector) || !FReadCd(Data, Sector - FDiffLba + 1, Count)) return false;
    }
    const std::size_t stride = static_cast<std::size_t>(FOutputSectorSize);
    const std::size_t ofs = static_cast<std::size_t>(FSyncOfs);
    const std::size_t tail = kRawSectorSize - ofs;
    const auto delivered = [&](std::int32_t i) { return Data.data() + i * stride; };
    std::array<std::uint8_t, kRawSectorSize> setAside{};
    // Saved before the moves below overwrite it: the end of the last slot is the start of the
    // sector following the chunk and becomes the next carry-over.
    std::copy_n(delivered(Count - 1) + ofs, tail, setAside.begin());
    // Runs downwards because sector i takes its start from slot i - 1, which must still be as
    // delivered. With an offset of 100, bytes 0 to 99 of the slot move to 2252 to 2351, and the
    // 2252 bytes before them come from the slot below.
    for (std::int32_t i = Count - 1; i >= 1; --i) {
        std::uint8_t* sector = delivered(i);
        // The head of sector i stays in place; its start comes from sector i - 1.
        std::copy_backward(sector, sector + ofs, sector + tail + ofs);
        std::copy_n(delivered(i - 1) + ofs, tail, sector);
    }
    std::uint8_t* first = delivered(0);
    std::copy_backward(first, first + ofs, first + tail + ofs);
    // The first sector has no slot below it, so its start comes from the carry-over.
    std::copy_n(FStoredData.begin(), tail, first);
    std::copy_n(setAside.begin(), tail, FStoredData.begin());
    // Descrambling waits until each sector starts at its sync, since the scrambler counts from
    // byte 12 of a sector. Bytes past the first 2352 of a slot are not touched.
    for (std::int32_t i = 0; i < Count; ++i)
        DescrambleRawSector(std::span(delivered(i), kRawSectorSize));
    return true;
}

} // namespace pelvor
