/*
 * Works out times and angle positions for the cells and chapters of one title, and copies, logs
 * and publishes their fields. An item reaches its title through the owner of its collection,
 * because the title has the frame rate and the cell list. A chapter's start is summed from the
 * title's cells on each call, so the cells and Fps have to be filled before a mark time is asked
 * for. Without a title a chapter's time is 0 and a cell counts its playback frames alone.
 */
#include "dvd/ifo/source_dvd_cells.h"

#include "bluray/database/hd_errors.h"
#include "bluray/database/hd_texts.h"
#include "dvd/ifo/source_dvd_title.h"
#include "foundation/debug_out.h"

namespace pelvor {
namespace {

// The cast gives null for a missing owner and for an owner that is not a title, so callers test
// the result before using it.
TVscDvdVtst* TitleOwning(const THDProjectCollectionItem& item) {
    return dynamic_cast<TVscDvdVtst*>(item.CollectionOwner());
}

// The decimal text of a published value: ordinal values and Booleans as numbers.
std::string CellValueText(const PropValue& value) {
    if (const bool* flag = std::get_if<bool>(&value)) return *flag ? "1" : "0";
    if (const std::int64_t* number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    if (const std::string* text = std::get_if<std::string>(&value)) return *text;
    // Any other kind of value gives an empty text; MuxMetaData() then still writes the name and
    // the equals sign.
    return {};
}

} // namespace

EVscDvdAngleBlockPosition TVscDvdCell::AnglePosition() const {
    // Bits 7-6 mean a position only while bit 0x10 is set. For example 0x90 shifts down to 2,
    // abpMiddle, while 0x80 lacks the block bit and gives abpNone.
    if (!AngleBlock()) return EVscDvdAngleBlockPosition::abpNone;
    return static_cast<EVscDvdAngleBlockPosition>(CellType >> 6);
}

void TVscDvdCell::SetAnglePosition(EVscDvdAngleBlockPosition value) {
    // 0xD0 covers bits 7, 6 and 4. With CellType 0x52 and abpLast the mask leaves 0x02 and the
    // shift adds 0xC0, giving 0xC2; AnglePosition() reports the position once SetAngleBlock(true)
    // has followed.
    CellType = static_cast<std::uint8_t>((CellType & ~0xD0) | (static_cast<unsigned>(value) << 6));
}

TVscDvdVtst* TVscDvdCell::Playlist() const {
    return TitleOwning(*this);
}

std::int64_t TVscDvdCell::FullPlaybackTime() const {
    const TVscDvdVtst* title = Playlist();
    // The still time is widened first so that the arithmetic runs in 64 bits. A still of 5 seconds
    // at 25 frames a second with 100 frames of playback gives 5 * 25 + 100 = 225.
    return std::int64_t{HeldSeconds()} * (title ? title->Fps : 0) + PlayBackTime;
}

std::string TVscDvdCell::MuxMetaData() const {
    std::string text;
    // Names and order come from Table(), so a change there changes this text too.
    for (const PropertyInfo& property : Table().All()) {
        if (!text.empty()) text += ", ";
        text += property.name + "=" + CellValueText(property.Get(*this));
    }
    return text;
}

void TVscDvdCell::AssignTo(THDProjectCollectionItem& destination) const {
    // Only an item of exactly this class is accepted. The raise must not return, since the copies
    // below use the pointer. A new cell field needs a line here as well as one in Table().
    auto* same = ExactlyA<TVscDvdCell>(destination);
    if (!same) RaiseCannotAssign(ClassName(), destination.ClassName());
    same->BlockType = BlockType;
    same->CellNumber = CellNumber;
    same->CellId = CellId;
    same->CellType = CellType;
    same->CommandNumber = CommandNumber;
    same->EndTime = EndTime;
    same->EntryVobuSector = EntryVobuSector;
    same->FirstIlvuEnd = FirstIlvuEnd;
    same->LastVobuEnd = LastVobuEnd;
    same->LastVobuStart = LastVobuStart;
    same->PlayBackTime = PlayBackTime;
    same->Restricted = Restricted;
    same->StillTime = StillTime;
    same->VobId = VobId;
}

const PropertyTable& TVscDvdCell::Table() {
    static const PropertyTable table(
        "TVscDvdCell",
        {Prop("BlockType", &TVscDvdCell::BlockType), Prop("CellNumber", &TVscDvdCell::CellNumber),
         Prop("CellId", &TVscDvdCell::CellId), Prop("CellType", &TVscDvdCell::CellType),
         Prop("CommandNumber", &TVscDvdCell::CommandNumber), Prop("EndTime", &TVscDvdCell::EndTime),
         Prop("EntryVobuSector", &TVscDvdCell::EntryVobuSector),
         Prop("FirstIlvuEnd", &TVscDvdCell::FirstIlvuEnd),
         Prop("LastVobuEnd", &TVscDvdCell::LastVobuEnd),
         Prop("LastVobuStart", &TVscDvdCell::LastVobuStart),
         Prop("PlayBackTime", &TVscDvdCell::PlayBackTime),
         Prop("Restricted", &TVscDvdCell::Restricted), Prop("StillTime", &TVscDvdCell::StillTime),
         Prop("VobId", &TVscDvdCell::VobId)});
    return table;
}

TVscDvdVtst* TVscDvdChapter::Playlist() const {
    return TitleOwning(*this);
}

std::int64_t TVscDvdChapter::MarkTime() const {
    const TVscDvdVtst* title = Playlist();
    if (!title) return 0;
    std::int64_t frames = 0;
    for (std::size_t i = 0; i < title->Cells.Count(); ++i) {
        const TVscDvdCell& cell = title->Cells.Items(i);
        // Stopping here relies on the cells standing in ascending CellNumber order, as ReadCells()
        // adds them. For a chapter at cell 3 behind cells of 250 and 500 frames the result is 750;
        // a chapter at cell 1 gives 0.
        if (cell.CellNumber >= CellNumber) break;
        frames += cell.FullPlaybackTime();
    }
    return frames;
}

float TVscDvdChapter::MarkTimeAsSeconds() const {
    const TVscDvdVtst* title = Playlist();
    // A missing title or a zero rate gives 0 instead of a division by zero; 750 frames at 25 give
    // 30 seconds.
    return title && title->Fps ? static_cast<float>(MarkTime()) / title->Fps : 0.0f;
}

void TVscDvdChapter::LogChapter() const {
    DebugOutFmt("Program number: %d; Cell number: %d; MarkTimeAsSeconds: %s", ProgramNumber,
                CellNumber, HdDurationToString(MarkTimeAsSeconds()));
}

void TVscDvdChapter::AssignTo(THDProjectCollectionItem& destination) const {
    auto* same = ExactlyA<TVscDvdChapter>(destination);
    if (!same) RaiseCannotAssign(ClassName(), destination.ClassName());
    same->CellNumber = CellNumber;
    same->ProgramNumber = ProgramNumber;
}

const PropertyTable& TVscDvdChapter::Table() {
    // The table is empty, so the two numbers are not published, though AssignTo() copies them.
    static const PropertyTable table("TVscDvdChapter", {});
    return table;
}

TVscDvdCell& TVscDvdCellsCollection::Add(const TVscDvdCell& item) {
    TVscDvdCell& cell = Add();
    cell.Assign(item);
    return cell;
}

const PropertyTable& TVscDvdCellsCollection::Table() {
    static const PropertyTable table("TVscDvdCellsCollection", {});
    return table;
}

TVscDvdChapter& TVscDvdChaptersOverview::Add(std::int32_t iProgramNumber,
                                             std::int32_t iCellNumber) {
    // The numbers are stored unchecked. A cell number past the title's last cell makes MarkTime()
    // the length of the whole cell list.
    TVscDvdChapter& chapter = Add();
    chapter.ProgramNumber = iProgramNumber;
    chapter.CellNumber = iCellNumber;
    return chapter;
}

void TVscDvdChaptersOverview::LogChapters() const {
    for (std::size_t i = 0; i < Count(); ++i)
        Items(i).LogChapter();
}

const PropertyTable& TVscDvdChaptersOverview::Table() {
    static const PropertyTable table("TVscDvdChaptersOverview", {});
    return table;
}

} // namespace pelvor
