/*
 * Works on a single program chain held as raw bytes: it measures the chain, checks its sub-tables
 * against the image, and converts palette entries, commands and BCD times to and from usable
 * values. SetTableBase derives the size and frame rate from the header, and Fits then tells
 * whether the promised tables really lie in the image. Palette access goes through the YCrCb
 * helpers, and the time methods share SplitBcd and TimeRate. A first-play chain is built by
 * storing the command table's offset, then its count, then the command itself, since each step is
 * located through the one before.
 */
#include "dvd/ifo/pgc_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dvd/mux/vm_command.h"
#include "foundation/byte_order.h"
#include "foundation/format.h"

namespace pelvor {
namespace {

// Bytes of an entry of the cell playback and of the cell position table.
constexpr std::size_t kCellPlaybackEntrySize = 24;
constexpr std::size_t kCellPositionEntrySize = 4;

// Rounds halves to even, as the palette conversions are specified, then clamps.
std::uint8_t RoundClamp(double v, int lo, int hi) {
    // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    const double r = std::nearbyint(v);
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(r), lo, hi));
}

// Hours, minutes, seconds and frames of a BCD time, the frame tens digit from bits 5-4.
struct BcdParts {
    unsigned h, m, s, f;
};
BcdParts SplitBcd(const TIfoPart& part, std::size_t at) {
    // The top two bits of the fourth byte are not part of the frame count: 0xE5 is masked to 0x25,
    // which is 25 frames.
    return {BcdToByte(part.GetBytes(at)), BcdToByte(part.GetBytes(at + 1)),
            BcdToByte(part.GetBytes(at + 2)),
            BcdToByte(static_cast<std::uint8_t>(part.GetBytes(at + 3) & 0x3F))};
}

constexpr std::array<std::uint32_t, 16> DefaultClut{
    0x004C8080, 0x00E1807F, 0x002B8080, 0x00108080, 0x00108080, 0x00108080, 0x00108080, 0x00108080,
    0x00BC981C, 0x00B29F22, 0x00919835, 0x00108080, 0x0066984E, 0x00528E59, 0x00EA8080, 0x00A39B2A,
};

} // namespace

std::uint32_t PgcByteSize(unsigned Programs, unsigned Cells, unsigned Commands) {
    // This must match what LayOutChain places. The map is padded to an even length and a cell
    // takes 24 + 4 bytes: 3 programs, 2 cells and 1 command need 236 + 4 + 56 + 16 = 312.
    return static_cast<std::uint32_t>(PgcHeaderSize + ((Programs + 1) & ~1u) + 28 * Cells +
                                      (Commands > 0 ? 8 * Commands + 8 : 0));
}

void RgbToYCrCb(std::uint32_t Colour, std::uint8_t* Entry) {
    // Red is the lowest byte. Pure red, 255, gives Y 82, Cr 239 and Cb 90; its Cr rounds to 240
    // and is clamped.
    const double R = Colour & 0xFF, G = (Colour >> 8) & 0xFF, B = (Colour >> 16) & 0xFF;
    Entry[0] = 0;
    Entry[1] = RoundClamp(0.257 * R + 0.504 * G + 0.098 * B + 16, 16, 235);
    Entry[2] = RoundClamp(0.439 * R - 0.368 * G - 0.071 * B + 128, 16, 239);
    Entry[3] = RoundClamp(-0.148 * R - 0.291 * G + 0.439 * B + 128, 16, 239);
}

void YCrCbToRgb(const std::uint8_t* Entry, std::uint8_t* Out) {
    // The way back is not exact: the 82, 239, 90 made from pure red returns as 254, 1, 0.
    const double a = (Entry[1] - 16) * 1.164;
    const double cr = Entry[2] - 128.0, cb = Entry[3] - 128.0;
    Out[0] = RoundClamp(a + 1.596 * cr, 0, 255);
    Out[1] = RoundClamp(a - 0.813 * cr - 0.392 * cb, 0, 255);
    Out[2] = RoundClamp(a + 2.017 * cb, 0, 255);
}

void YCrCbToBgr(const std::uint8_t* Entry, std::uint8_t* Out) {
    std::uint8_t rgb[3];
    YCrCbToRgb(Entry, rgb);
    Out[0] = rgb[2];
    Out[1] = rgb[1];
    Out[2] = rgb[0];
}

void TPGC_Table::SetTableBase(std::uint8_t* Value, std::size_t Available) {
    TIfoPart::SetTableBase(Value, Available);
    if (Empty()) {
        SetTableSizeField(0);
        return;
    }
    // The size is what the counts promise for sub-tables with a nonzero offset, whether or not
    // they lie in the image. One program and one cell without commands give 266.
    std::int64_t size = PgcHeaderSize;
    if (OffsetToCellPositionInfoTable() != 0) size += 4 * NumberOfCells();
    if (OffsetToCellPlaybackInfoTable() != 0) size += 24 * NumberOfCells();
    if (OffsetToProgramMap() != 0) size += (NumberOfPrograms() + 1) & ~1;
    if (OffsetToCommand() != 0) size += 8 * CommandCount() + 8;
    SetTableSizeField(size);
    SetFps(GetBytes(0x07) & 0x80 ? 30 : 25);
}

int TPGC_Table::CellsWithRoom() const {
    const std::size_t playback = OffsetToCellPlaybackInfoTable();
    const std::size_t position = OffsetToCellPositionInfoTable();
    const std::size_t count = NumberOfCells();
    // Without two distinct tables there is no gap to measure, so the count stands. With playback
    // at 238, positions at 262 and a count of 5, the gap holds 24 / 24 = 1 cell.
    if (playback == 0 || position == 0 || playback == position) return int(count);
    const std::size_t room = playback < position ? (position - playback) / kCellPlaybackEntrySize
                                                 : (playback - position) / kCellPositionEntrySize;
    return int(std::min(count, room));
}

bool TPGC_Table::Fits() const {
    if (Empty()) return true;
    if (!InImage(0, PgcHeaderSize)) return false;
    const auto fits = [this](std::uint16_t offset, std::uint64_t length) {
        return offset == 0 || InImage(offset, length);
    };
    // The 8-byte command header is checked first because the second check takes its length from
    // the counts stored there.
    return fits(OffsetToCommand(), 8) &&
           fits(OffsetToCommand(), OffsetToCommand() ? 8 + 8 * CommandCount() : 0) &&
           fits(OffsetToProgramMap(), NumberOfPrograms()) &&
           fits(OffsetToCellPlaybackInfoTable(), 24 * std::uint64_t{NumberOfCells()}) &&
           fits(OffsetToCellPositionInfoTable(), 4 * std::uint64_t{NumberOfCells()});
}

std::uint64_t TPGC_Table::GetCommand(std::size_t At) const {
    // Outside the image a command reads as 0, and SetCommand drops the write.
    const std::uint8_t* p = BytesAt(At, 8);
    return p ? LoadLE64(p) : 0;
}

void TPGC_Table::SetCommand(std::size_t At, std::uint64_t v) {
    if (std::uint8_t* p = BytesAt(At, 8)) StoreLE64(p, v);
}

void TPGC_Table::SetCommandCount(std::size_t Field, std::uint16_t v) {
    // OffsetToCommand must be set beforehand, as the count is stored relative to it. The end
    // address is that of the last byte: one command gives 15. Commands are not moved, so changing
    // the pre count shifts where post and cell commands are found.
    setWords(OffsetToCommand() + Field, v);
    SetCtEndAddress(static_cast<std::uint16_t>(CommandCount() * 8 + 7));
}

std::uint8_t* TPGC_Table::GetCtPreCommandsbytes(int i) const {
    // The index is clamped to the existing pre-commands; with none, the result is the address of
    // the first slot.
    const int last = std::max(0, int{CtNumberOfPreCommands()} - 1);
    return BytesAt(PreCommand(std::clamp(i, 0, last)), 8);
}

void TPGC_Table::CopyClut(std::uint8_t* buf) const {
    // The buffer must hold 64 bytes; it is zeroed when the palette lies outside the image.
    if (const std::uint8_t* p = ClutAddress())
        std::memcpy(buf, p, 64);
    else
        std::memset(buf, 0, 64);
}

std::uint32_t TPGC_Table::GetCLUTAsRGB(int i) const {
    std::uint8_t entry[4];
    // Big-endian storing restores the entry's byte order, which puts Y, Cr and Cb at indexes 1 to
    // 3 as the converter expects.
    StoreBE32(entry, GetColorLookupTable(i));
    std::uint8_t rgb[3];
    YCrCbToRgb(entry, rgb);
    return rgb[0] + 256u * rgb[1] + 65536u * rgb[2];
}

std::uint32_t TPGC_Table::GetCLUTAsBGRA(int i) const {
    std::uint8_t entry[4];
    StoreBE32(entry, GetColorLookupTable(i));
    std::uint8_t bgr[3];
    YCrCbToBgr(entry, bgr);
    return bgr[0] + 256u * bgr[1] + 65536u * bgr[2];
}

void TPGC_Table::SetCLUTAsRGB(int i, std::uint32_t Colour) {
    std::uint8_t entry[4];
    RgbToYCrCb(Colour, entry);
    SetColorLookupTable(i, LoadBE32(entry));
}

void TPGC_Table::SetDefaultClut() {
    for (int i = 0; i < 16; ++i)
        SetColorLookupTable(i, DefaultClut[i]);
}

std::string TPGC_Table::PlaybackTimeAsText() const {
    // BCD digits print correctly as hexadecimal: byte 0x12 shows as 12.
    return Format("%.2x:%.2x:%.2x.%.2x / (%d fps)", unsigned{GetBytes(4)}, unsigned{GetBytes(5)},
                  unsigned{GetBytes(6)}, unsigned(GetBytes(7) & 0x3F), TimeRate(4));
}

TDateTime TPGC_Table::PlaybackTimeAsTime() const {
    const BcdParts t = SplitBcd(*this, 4);
    // The result is a fraction of a day, so 12 hours give 0.5.
    return t.h / 24.0 + t.m / 1440.0 + t.s / 86400.0 + (t.f * 1000.0 / TimeRate(4)) / 86400000.0;
}

std::int64_t TPGC_Table::CellPlaybackTimeAsAVTimeStamp(int i) const {
    const std::size_t at = Cpi(i) + 4;
    const BcdParts t = SplitBcd(*this, at);
    // Microseconds, with the frame part rounded down: one frame at 30 fps is 33333, and 1 min 2 s
    // 15 frames is 62500000.
    return std::int64_t{t.h} * 3600000000LL + std::int64_t{t.m} * 60000000LL +
           std::int64_t{t.s} * 1000000LL + (std::int64_t{t.f} * 1000000LL) / TimeRate(at);
}

std::int64_t TPGC_Table::CellStartTimeAsAvTimeStamp(int i) const {
    std::int64_t start = 0;
    // Cells past the count add 0, so a larger index yields the length of the whole chain.
    for (int k = 0; k < i; ++k)
        start += CellPlaybackTimeAsAVTimeStamp(k);
    return start;
}

int TPGC_Table::CellIndexOfSector(std::uint32_t aSector) const {
    for (int i = 0; i < NumberOfCells(); ++i)
        if (GetCpiFirstVOBUStartSector(i) <= aSector &&
            std::uint64_t{aSector} < std::uint64_t{GetCpiLastVOBUEndSector(i)} + 1)
            return i;
    return -1;
}

void TPGC_Table::BuildInPlaceFirstPlayPGC(std::uint16_t nCmd) {
    SetPlaybackTime(0);
    SetOffsetToCommand(PgcHeaderSize);
    SetCtNumberOfPreCommands(nCmd);
    // The disc starts with its first title.
    TVmCommand jumpToTitle1;
    VmJumpTT(jumpToTitle1, 1, 0, CMP_NONE, 0);
    // Only the first of the nCmd slots is filled, and it is skipped if it lies outside the image.
    if (std::uint8_t* p = BytesAt(PreCommand(0), 8)) std::memcpy(p, jumpToTitle1.data(), 8);
}

void TPGC_Table::BuildNewFirstPlayPGC() {
    AllocTable(DvdSectorSize);
    BuildInPlaceFirstPlayPGC(1);
}

} // namespace pelvor
