// One program chain: the 236-byte header (time, user-operation mask, stream control,
// links, palette, sub-table offsets) and its command table, program map, cell playback
// and cell position tables.
#pragma once

#include <array>
#include <cstdint>

#include "dvd/ifo/ifo_part.h"

namespace pelvor {

// The last header field, at 0xEA, is two bytes long and ends here; LayOutChain places the first
// sub-table at this offset.
constexpr std::size_t PgcHeaderSize = 236;

// Bytes a chain with these counts takes when laid out by the chain table writers.
std::uint32_t PgcByteSize(unsigned Programs, unsigned Cells, unsigned Commands);

// Palette conversions, BT.601 studio range. Colours are R + 256 G + 65536 B.
void RgbToYCrCb(std::uint32_t Colour, std::uint8_t* Entry);
// Entry is four bytes, of which the first is ignored; Out receives three, red first.
void YCrCbToRgb(const std::uint8_t* Entry, std::uint8_t* Out);
// Same conversion with blue first.
void YCrCbToBgr(const std::uint8_t* Entry, std::uint8_t* Out);

// A view of one chain's bytes: the accessors work on the image through fixed header places or
// through the stored sub-table offsets, and no field is kept in a separate member here. Cell
// indexes are checked against the cell count, but stream, palette, program and most command
// indexes are not, so callers keep those in range.
class TPGC_Table : public TIfoPart {
public:
    using TIfoPart::TIfoPart;

    // Gives the chain its bytes, then sets its table size and frame rate from them; an empty chain
    // gets size 0.
    void SetTableBase(std::uint8_t* Value, std::size_t Available) override;
    // An empty chain counts as fitting, so its owner must note separately that an offset was bad.
    bool Fits() const override;

    std::uint8_t NumberOfPrograms() const { return GetBytes(0x02); }
    // Stores the count alone; room for the map has to be arranged by whoever lays out the chain.
    void SetNumberOfPrograms(std::uint8_t v) { setBytes(0x02, v); }
    std::uint8_t NumberOfCells() const { return GetBytes(0x03); }
    // This count also decides which cell entries can be reached, so it must be set before cell
    // fields are written.
    void SetNumberOfCells(std::uint8_t v) { setBytes(0x03, v); }
    // The cells the chain's tables have room for: its count, unless at that count its cell
    // playback and cell position tables would run into each other (a damaged count), then
    // the whole entries that lie before the table that follows.
    int CellsWithRoom() const;
    std::uint32_t PlaybackTime() { return GetFrame(0x04); }
    void SetPlaybackTime(std::uint32_t v) { setFrame(0x04, v); }
    std::uint32_t PUOPs() const { return GetDWords(0x08); }
    void SetPUOPs(std::uint32_t v) { setDWords(0x08, v); }
    // Eight entries of two bytes fill 0x0C to 0x1B; index 8 would already be the first sub-stream
    // entry.
    std::uint16_t GetAudioStreamControl(int i) const { return GetWords(0x0C + 2 * i); }
    void SetAudioStreamControl(int i, std::uint16_t v) { setWords(0x0C + 2 * i, v); }
    // Thirty-two entries of four bytes fill 0x1C to 0x9B; index 32 would reach NextPGCN.
    std::uint32_t GetSubStreamControl(int i) const { return GetDWords(0x1C + 4 * i); }
    void SetSubStreamControl(int i, std::uint32_t v) { setDWords(0x1C + 4 * i, v); }
    std::uint16_t NextPGCN() const { return GetWords(0x9C); }
    void SetNextPGCN(std::uint16_t v) { setWords(0x9C, v); }
    std::uint16_t PreviousPGCN() const { return GetWords(0x9E); }
    void SetPreviousPGCN(std::uint16_t v) { setWords(0x9E, v); }
    std::uint16_t GroupPGCN() const { return GetWords(0xA0); }
    void SetGroupPGCN(std::uint16_t v) { setWords(0xA0, v); }
    std::uint8_t PGPlaybackMode() const { return GetBytes(0xA2); }
    void SetPGPlaybackMode(std::uint8_t v) { setBytes(0xA2, v); }
    std::uint8_t PGCStillTime() const { return GetBytes(0xA3); }
    void SetPGCStillTime(std::uint8_t v) { setBytes(0xA3, v); }
    // Sixteen entries, each holding zero, Y, Cr and Cb from the highest byte down. Index 16 would
    // hit the sub-table offsets.
    std::uint32_t GetColorLookupTable(int i) const { return GetDWords(0xA4 + 4 * i); }
    void SetColorLookupTable(int i, std::uint32_t v) { setDWords(0xA4 + 4 * i, v); }
    // The four sub-table offsets count from the start of the chain, and 0 means that the table is
    // absent.
    std::uint16_t OffsetToCommand() const { return GetWords(0xE4); }
    void SetOffsetToCommand(std::uint16_t v) { setWords(0xE4, v); }
    std::uint16_t OffsetToProgramMap() const { return GetWords(0xE6); }
    void SetOffsetToProgramMap(std::uint16_t v) { setWords(0xE6, v); }
    std::uint16_t OffsetToCellPlaybackInfoTable() const { return GetWords(0xE8); }
    void SetOffsetToCellPlaybackInfoTable(std::uint16_t v) { setWords(0xE8, v); }
    std::uint16_t OffsetToCellPositionInfoTable() const { return GetWords(0xEA); }
    void SetOffsetToCellPositionInfoTable(std::uint16_t v) { setWords(0xEA, v); }

    // Stream control.
    bool GetAscStreamAvailable(int i) const { return GetBytes(0x0C + 2 * i) & 0x80; }
    void SetAscStreamAvailable(int i, bool v) { SetBits(0x0C + 2 * i, 0x80, v ? 0x80 : 0); }
    unsigned GetAscSubStreamNumber(int i) const { return GetBytes(0x0C + 2 * i) & 7; }
    // The value is cut to three bits, so 9 is stored as 1; the available bit in the same byte is
    // kept.
    void SetAscSubStreamNumber(int i, unsigned v) { SetBits(0x0C + 2 * i, 7, v); }
    bool GetSscStreamAvailable(int i) const { return GetBytes(0x1C + 4 * i) & 0x80; }
    void SetSscStreamAvailable(int i, bool v) {
        // Switching on touches only bit 7, while switching off also clears bit 6. The stream
        // number in the low five bits stays either way.
        SetBits(0x1C + 4 * i, v ? 0x80 : 0xC0, v ? 0x80 : 0);
    }
    unsigned GetSscStreamNumberFor43(int i) const { return GetBytes(0x1C + 4 * i) & 0x1F; }
    // This number shares its byte with the available bit, which is kept. The other three display
    // modes use the next three bytes of the entry.
    void SetSscStreamNumberFor43(int i, unsigned v) { SetBits(0x1C + 4 * i, 0x1F, v); }
    unsigned GetSscStreamNumberForWide(int i) const { return GetBytes(0x1D + 4 * i) & 0x1F; }
    void SetSscStreamNumberForWide(int i, unsigned v) { SetBits(0x1D + 4 * i, 0x1F, v); }
    unsigned GetSscStreamNumberForLetterbox(int i) const { return GetBytes(0x1E + 4 * i) & 0x1F; }
    void SetSscStreamNumberForLetterbox(int i, unsigned v) { SetBits(0x1E + 4 * i, 0x1F, v); }
    unsigned GetSscStreamNumberForPanScan(int i) const { return GetBytes(0x1F + 4 * i) & 0x1F; }
    void SetSscStreamNumberForPanScan(int i, unsigned v) { SetBits(0x1F + 4 * i, 0x1F, v); }

    // Command table.
    std::uint16_t CtNumberOfPreCommands() const { return GetWords(OffsetToCommand()); }
    // The three count setters also rewrite the table's end address from the new total.
    void SetCtNumberOfPreCommands(std::uint16_t v) { SetCommandCount(0, v); }
    // The command table opens with three counts, at 0, 2 and 4, and the end address at 6; commands
    // follow from 8.
    std::uint16_t CtNumberOfPostCommands() const { return GetWords(OffsetToCommand() + 2); }
    void SetCtNumberOfPostCommands(std::uint16_t v) { SetCommandCount(2, v); }
    std::uint16_t CtNumberOfCellCommands() const { return GetWords(OffsetToCommand() + 4); }
    void SetCtNumberOfCellCommands(std::uint16_t v) { SetCommandCount(4, v); }
    std::uint16_t CtEndAddress() const { return GetWords(OffsetToCommand() + 6); }
    // A value set here lasts until the next change of a command count.
    void SetCtEndAddress(std::uint16_t v) { setWords(OffsetToCommand() + 6, v); }
    // A command as a 64-bit number whose lowest byte is the command's first byte.
    std::uint64_t GetCtPreCommands(int i) const { return GetCommand(PreCommand(i)); }
    // The index is not held to the pre count: an index equal to it addresses the first
    // post-command.
    void SetCtPreCommands(int i, std::uint64_t v) { SetCommand(PreCommand(i), v); }
    std::uint64_t GetCtPostCommands(int i) const { return GetCommand(PostCommand(i)); }
    void SetCtPostCommands(int i, std::uint64_t v) { SetCommand(PostCommand(i), v); }
    std::uint64_t GetCtCellCommands(int i) const { return GetCommand(CellCommand(i)); }
    void SetCtCellCommands(int i, std::uint64_t v) { SetCommand(CellCommand(i), v); }
    // The address of a command's 8 bytes; null when they lie outside the image.
    std::uint8_t* GetCtPreCommandsbytes(int i) const;
    // Unlike the pre-command version, this one does not clamp the index.
    std::uint8_t* GetCtPostCommandsbytes(int i) const { return BytesAt(PostCommand(i), 8); }
    std::uint8_t* GetCtCellCommandsbytes(int i) const { return BytesAt(CellCommand(i), 8); }

    // Program map.
    std::uint8_t GetPmEntryCellNumber(int i) const { return GetBytes(OffsetToProgramMap() + i); }
    // The map must have an offset, since with 0 this would write into the header. Cells are
    // numbered from 1: the one-chain AllocFor stores 1 for the first cell.
    void SetPmEntryCellNumber(int i, std::uint8_t v) { setBytes(OffsetToProgramMap() + i, v); }

    // Cell playback entries.
    std::uint8_t GetCpiCellType(int i) const { return GetBytes(Cpi(i)); }
    // Replaces the whole byte, including the block type and the four flags below; set it before
    // them.
    void SetCpiCellType(int i, std::uint8_t v) { setBytes(Cpi(i), v); }
    unsigned GetCpiBlockType(int i) const { return (GetBytes(Cpi(i)) >> 4) & 3; }
    // The block type is bits 5 and 4: type 1 is stored as 0x10, and bits of the value above the
    // lowest two are dropped.
    void SetCpiBlockType(int i, unsigned v) { SetBits(Cpi(i), 0x30, v << 4); }
    bool GetCpiSeamlessPlayback(int i) const { return GetBytes(Cpi(i)) & 0x08; }
    void SetCpiSeamlessPlayback(int i, bool v) { SetBits(Cpi(i), 0x08, v ? 0x08 : 0); }
    bool GetCpiInterleaved(int i) const { return GetBytes(Cpi(i)) & 0x04; }
    void SetCpiInterleaved(int i, bool v) { SetBits(Cpi(i), 0x04, v ? 0x04 : 0); }
    bool GetCpiScrDiscontinuity(int i) const { return GetBytes(Cpi(i)) & 0x02; }
    void SetCpiScrDiscontinuity(int i, bool v) { SetBits(Cpi(i), 0x02, v ? 0x02 : 0); }
    bool GetCpiSeamlessAngleLinkedInDsi(int i) const { return GetBytes(Cpi(i)) & 0x01; }
    void SetCpiSeamlessAngleLinkedInDsi(int i, bool v) { SetBits(Cpi(i), 0x01, v ? 1 : 0); }
    bool GetCpiRestricted(int i) const { return GetBytes(Cpi(i) + 1) & 0x40; }
    // This flag lives in the entry's second byte, so SetCpiCellType leaves it alone.
    void SetCpiRestricted(int i, bool v) { SetBits(Cpi(i) + 1, 0x40, v ? 0x40 : 0); }
    std::uint8_t GetCpiCellStillTime(int i) const { return GetBytes(Cpi(i) + 2); }
    void SetCpiCellStillTime(int i, std::uint8_t v) { setBytes(Cpi(i) + 2, v); }
    std::uint8_t GetCpiCellCommandNumber(int i) const { return GetBytes(Cpi(i) + 3); }
    void SetCpiCellCommandNumber(int i, std::uint8_t v) { setBytes(Cpi(i) + 3, v); }
    std::uint32_t GetCpiCellPlaybackTime(int i) { return GetFrame(Cpi(i) + 4); }
    void SetCpiCellPlaybackTime(int i, std::uint32_t v) { setFrame(Cpi(i) + 4, v); }
    std::uint32_t GetCpiFirstVOBUStartSector(int i) const { return GetDWords(Cpi(i) + 8); }
    void SetCpiFirstVOBUStartSector(int i, std::uint32_t v) { setDWords(Cpi(i) + 8, v); }
    std::uint32_t GetCpiFirstILVUEndSector(int i) const { return GetDWords(Cpi(i) + 12); }
    void SetCpiFirstILVUEndSector(int i, std::uint32_t v) { setDWords(Cpi(i) + 12, v); }
    std::uint32_t GetCpiLastVOBUStartSector(int i) const { return GetDWords(Cpi(i) + 16); }
    void SetCpiLastVOBUStartSector(int i, std::uint32_t v) { setDWords(Cpi(i) + 16, v); }
    // Inclusive: CellIndexOfSector counts this sector as part of the cell.
    std::uint32_t GetCpiLastVOBUEndSector(int i) const { return GetDWords(Cpi(i) + 20); }
    void SetCpiLastVOBUEndSector(int i, std::uint32_t v) { setDWords(Cpi(i) + 20, v); }

    // Cell position entries.
    std::uint16_t GetCpoVobID(int i) const { return GetWords(Cpo(i)); }
    void SetCpoVobID(int i, std::uint16_t v) { setWords(Cpo(i), v); }
    std::uint8_t GetCpoCellID(int i) const { return GetBytes(Cpo(i) + 3); }
    // The ID is the entry's fourth byte; the third is not touched.
    void SetCpoCellID(int i, std::uint8_t v) { setBytes(Cpo(i) + 3, v); }

    // Palette.
    std::uint8_t* ClutAddress() const { return BytesAt(0xA4, 64); }
    void CopyClut(std::uint8_t* buf) const;
    std::uint32_t GetCLUTAsRGB(int i) const;
    // The fourth byte is 0 in the result, not an opacity.
    std::uint32_t GetCLUTAsRGBA(int i) const { return GetCLUTAsRGB(i) & 0xFFFFFF; }
    // Blue is in the lowest byte and red in the third; the highest is 0.
    std::uint32_t GetCLUTAsBGRA(int i) const;
    void SetCLUTAsRGB(int i, std::uint32_t Colour);
    // The highest byte of the value is dropped.
    void SetCLUTAsRGBA(int i, std::uint32_t Value) { SetCLUTAsRGB(i, Value & 0xFFFFFF); }
    void SetDefaultClut();

    // Times.
    std::string PlaybackTimeAsText() const;
    TDateTime PlaybackTimeAsTime() const;
    std::int64_t CellPlaybackTimeAsAVTimeStamp(int i) const;
    // Sum of the playback times of the cells before i, in microseconds; 0 for the first cell.
    std::int64_t CellStartTimeAsAvTimeStamp(int i) const;
    // Index of the first cell whose sector range holds aSector, or -1 if none does.
    int CellIndexOfSector(std::uint32_t aSector) const;

    // Builders.
    void BuildInPlaceFirstPlayPGC(std::uint16_t nCmd);
    // Allocates one sector for the chain and gives it a single command.
    void BuildNewFirstPlayPGC();

private:
    // A cell beyond the chain's count lies in whatever table follows: its offset is one no
    // image holds, even with a field's place added, so it reads as 0 and takes no write.
    static constexpr std::size_t kNoCell = ~std::size_t{0} / 2;
    bool IsCell(int i) const { return i >= 0 && i < NumberOfCells(); }
    std::size_t Cpi(int i) const {
        // With the table at 238, cell 0 is at 238 and cell 1 at 262.
        return IsCell(i) ? OffsetToCellPlaybackInfoTable() + 24 * std::size_t(i) : kNoCell;
    }
    std::size_t Cpo(int i) const {
        return IsCell(i) ? OffsetToCellPositionInfoTable() + 4 * std::size_t(i) : kNoCell;
    }
    // The 8 skipped bytes are the command table's header: with the table at 236, command 0 is at
    // 244 and command 1 at 252.
    std::size_t PreCommand(int i) const { return OffsetToCommand() + 8 + 8 * std::size_t(i); }
    // Pre, post and cell commands form one run in that order, so a post-command is found by
    // skipping the pre-commands.
    std::size_t PostCommand(int i) const { return PreCommand(CtNumberOfPreCommands() + i); }
    std::size_t CellCommand(int i) const {
        return PreCommand(CtNumberOfPreCommands() + CtNumberOfPostCommands() + i);
    }
    std::size_t CommandCount() const {
        // Widened first, so that three 16-bit counts, up to 196605 together, cannot wrap.
        return std::size_t{CtNumberOfPreCommands()} + CtNumberOfPostCommands() +
               CtNumberOfCellCommands();
    }
    std::uint64_t GetCommand(std::size_t At) const;
    void SetCommand(std::size_t At, std::uint64_t v);
    void SetCommandCount(std::size_t Field, std::uint16_t v);
    void SetBits(std::size_t Byte, std::uint8_t Mask, std::uint8_t Value) {
        // Bits outside the mask are kept, and value bits outside it are dropped: 0x85 with mask 7
        // and value 2 becomes 0x82.
        setBytes(Byte, static_cast<std::uint8_t>((GetBytes(Byte) & ~Mask) | (Value & Mask)));
    }
    // The rate of the BCD time at ByteIndex as the microsecond conversions take it.
    unsigned TimeRate(std::size_t ByteIndex) const {
        // ByteIndex is the first of the time's four bytes; the top bit of the last one selects the
        // rate, so 0xE5 means 30 and 0x65 means 25.
        return GetBytes(ByteIndex + 3) & 0x80 ? 30 : 25;
    }
};

} // namespace pelvor
