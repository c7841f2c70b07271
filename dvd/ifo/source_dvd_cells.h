// The cells and chapters of one title of a source DVD. Times are frames at the title's
// frame rate, sizes sectors; a cell keeps the whole type byte of its IFO playback entry and
// answers its flags from it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bluray/project/hd_project_base.h"

namespace pelvor {

class TVscDvdVtst;

// Where a cell sits in an angle block.
enum class EVscDvdAngleBlockPosition { abpNone, abpFirst, abpMiddle, abpLast };
inline std::span<const std::string_view> EnumNames(EVscDvdAngleBlockPosition) {
    static constexpr std::string_view names[] = {"abpNone", "abpFirst", "abpMiddle", "abpLast"};
    return names;
}

class TVscDvdCell : public THDProjectCollectionItem {
public:
    using THDProjectCollectionItem::THDProjectCollectionItem;

    std::uint8_t BlockType = 0;
    std::int32_t CellNumber = 0; // 1-based position in the title's chain
    std::uint8_t CellId = 0;
    std::uint8_t CellType = 0;
    std::uint8_t CommandNumber = 0;
    std::uint32_t EndTime = 0;
    std::uint32_t EntryVobuSector = 0;
    std::uint32_t FirstIlvuEnd = 0;
    std::uint32_t LastVobuEnd = 0;
    std::uint32_t LastVobuStart = 0;
    std::uint32_t PlayBackTime = 0; // frames
    bool Restricted = false;
    static constexpr std::uint8_t kInfiniteStill = 0xFF;
    std::uint8_t StillTime = 0; // seconds, or kInfiniteStill
    std::uint16_t VobId = 0;

    // The flags of CellType; setting one sets or clears its bit.
    bool AngleBlock() const { return CellType & 0x10; }
    void SetAngleBlock(bool value) { SetCellTypeBit(0x10, value); }
    bool InterleavedAllocation() const { return CellType & 0x04; }
    void SetInterleavedAllocation(bool value) { SetCellTypeBit(0x04, value); }
    bool SeamlessPlaybackJoint() const { return CellType & 0x08; }
    void SetSeamlessPlaybackJoint(bool value) { SetCellTypeBit(0x08, value); }
    bool StcDiscontinuity() const { return CellType & 0x02; }
    void SetStcDiscontinuity(bool value) { SetCellTypeBit(0x02, value); }
    bool SeamlessAngleChange() const { return CellType & 0x01; }
    void SetSeamlessAngleChange(bool value) { SetCellTypeBit(0x01, value); }
    // Bits 7-6 of CellType, for a cell of an angle block.
    EVscDvdAngleBlockPosition AnglePosition() const;
    // Clears the block bit and bits 7-6, then sets bits 7-6 for a position in a block.
    void SetAnglePosition(EVscDvdAngleBlockPosition value);
    // Whether the cell adds to the time a player plays the title: a player plays one angle of
    // a block, whose cells last alike, so a block counts once, by its first cell.
    bool AddsToPlayedTime() const {
        const EVscDvdAngleBlockPosition position = AnglePosition();
        return position == EVscDvdAngleBlockPosition::abpNone ||
               position == EVscDvdAngleBlockPosition::abpFirst;
    }

    // Seconds the cell's last picture is held: an infinite still (255) waits for the viewer
    // and so adds no time to the title.
    int HeldSeconds() const { return StillTime == kInfiniteStill ? 0 : StillTime; }
    // The title owning the cell list; none for a list of its own.
    TVscDvdVtst* Playlist() const;
    // Held still time and playback time, frames at the title's rate (the still time counts 0
    // without a title).
    std::int64_t FullPlaybackTime() const;
    std::int64_t Size() const {
        return static_cast<std::int64_t>(LastVobuEnd) - static_cast<std::int64_t>(EntryVobuSector);
    }
    // "BlockType=0, CellNumber=1, ...": the published fields in order.
    std::string MuxMetaData() const;

    void AssignTo(THDProjectCollectionItem& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    void SetCellTypeBit(std::uint8_t bit, bool value) {
        CellType = static_cast<std::uint8_t>(value ? CellType | bit : CellType & ~bit);
    }
};

// A chapter: the program and the cell it starts at.
class TVscDvdChapter : public THDProjectCollectionItem {
public:
    using THDProjectCollectionItem::THDProjectCollectionItem;

    std::int32_t CellNumber = 0;
    std::int32_t ProgramNumber = 0;

    TVscDvdVtst* Playlist() const;
    // Frames of the cells before the chapter's cell, still times included; 0 without a title.
    std::int64_t MarkTime() const;
    float MarkTimeAsSeconds() const;
    void LogChapter() const;

    void AssignTo(THDProjectCollectionItem& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscDvdCellsCollection : public THDProjectCollectionOf<TVscDvdCell> {
public:
    using THDProjectCollectionOf::Add;
    using THDProjectCollectionOf::THDProjectCollectionOf;
    // Adds a copy of item.
    TVscDvdCell& Add(const TVscDvdCell& item);
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscDvdChaptersOverview : public THDProjectCollectionOf<TVscDvdChapter> {
public:
    using THDProjectCollectionOf::Add;
    using THDProjectCollectionOf::THDProjectCollectionOf;
    TVscDvdChapter& Add(std::int32_t iProgramNumber, std::int32_t iCellNumber);
    void LogChapters() const;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

} // namespace pelvor
