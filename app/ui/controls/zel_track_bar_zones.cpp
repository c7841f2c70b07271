/*
 * Keeps the zones' settings and hands the zones out in priority order for painting. Zones store
 * changes through setters that report to the collection's OnChange, while the collection gives new
 * zones their priority and colours by writing the fields directly. A walk starts with Vip and goes
 * on with NextByPriority; its progress lives in the collection and in a flag on each zone, so one
 * collection supports one walk at a time.
 */
#include "app/ui/controls/zel_track_bar_zones.h"

namespace pelvor {
namespace {

// The names stand in enumerator order, so the index of a name equals its value: tskFree is 3 in
// both. A new enumerator needs its name at the same place, here and in the two tables below.
constexpr std::string_view kKindNames[] = {"tskLeft", "tskRight", "tskBoth", "tskFree",
                                           "tskCursorToMouse"};
constexpr std::string_view kDrawKindNames[] = {
    "tsdkInherited",   "tsdkNone",       "tsdkFlat",      "tsdkHorGradient",
    "tsdkVerGradient", "tsdkHorizontal", "tsdkVertical",  "tsdkFDiagonal",
    "tsdkBDiagonal",   "tsdkCross",      "tsdkDiagCross",
};
constexpr std::string_view kAlignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};

} // namespace

// The argument's value is ignored; its type picks the overload.
std::span<const std::string_view> EnumNames(ETrckSectionKind) {
    return kKindNames;
}
std::span<const std::string_view> EnumNames(EtrckSectionDrawKind) {
    return kDrawKindNames;
}
std::span<const std::string_view> EnumNames(TAlignment) {
    return kAlignmentNames;
}

// The open side of tskLeft and tskRight is closed with max or min. A tskFree zone from 20 to 60
// gives 40.
double TZelTrackBarZone::Center(double min, double max) const {
    switch (Kind_) {
    case tskLeft:
        return (max + LeftBound_) / 2;
    case tskRight:
        return (min + RightBound_) / 2;
    case tskBoth:
    case tskFree:
        return (LeftBound_ + RightBound_) / 2;
    case tskCursorToMouse:
        break;
    }
    return -1;
}

// Going through the setters means one call can notify several times; EndColor is written directly
// and reports nothing. Text, font colour, visibility and the hint flag keep the target's values.
void TZelTrackBarZone::Assign(const TZelTrackBarZone& source) {
    SetColor(source.Color_);
    SetDrawKind(source.DrawKind_);
    EndColor = source.EndColor;
    SetLeftBound(source.LeftBound_);
    SetRightBound(source.RightBound_);
    SetKind(source.Kind_);
    SetPriority(source.Priority_);
}

const PropertyTable& TZelTrackBarZone::Table() {
    using Z = TZelTrackBarZone;
    // Built on the first call and shared by all zones. The defaults listed here equal the fields'
    // initial values, so the two must change together.
    static const PropertyTable table(
        "TZelTrackBarZone",
        {
            Prop("LeftBound", &Z::LeftBound, &Z::SetLeftBound, 0.0),
            Prop("RightBound", &Z::RightBound, &Z::SetRightBound, 0.0),
            Prop("Kind", &Z::Kind, &Z::SetKind, tskFree),
            Prop("Priority", &Z::Priority, &Z::SetPriority),
            Prop("Color", &Z::Color, &Z::SetColor),
            Prop("FontColor", &Z::FontColor, &Z::SetFontColor),
            Prop("Text", &Z::Text, &Z::SetText),
            Prop("ShowText", &Z::ShowText, &Z::SetShowText, false),
            Prop("TextAlignment", &Z::TextAlignment, &Z::SetTextAlignment, taCenter),
            Prop("Visible", &Z::Visible, &Z::SetVisible, false),
            Prop("DrawKind", &Z::DrawKind, &Z::SetDrawKind, tsdkInherited),
            Prop("EndColor", &Z::EndColor),
            Prop("HintSensitive", &Z::HintSensitive, false),
        });
    return table;
}

TZelTrackBarZoneCollection::~TZelTrackBarZoneCollection() {
    // Dropped before Clear, so that removing the zones cannot call a listener during destruction.
    OnChange = nullptr;
    Clear();
}

TSelectableCollectionItem& TZelTrackBarZoneCollection::AddItem() {
    return Initialised(static_cast<TZelTrackBarZone&>(InsertItem(Count())));
}

TZelTrackBarZone& TZelTrackBarZoneCollection::Insert(std::size_t index) {
    return Initialised(static_cast<TZelTrackBarZone&>(InsertItem(index)));
}

TZelTrackBarZone& TZelTrackBarZoneCollection::Initialised(TZelTrackBarZone& zone) {
    // The first zone gets priority 0 with table entries 0 and 1, the second priority 1 with
    // entries 1 and 2, and the 22nd entry 21 with an end colour from entry 0. Priorities follow
    // creation, not index, and removing a zone does not free its number.
    zone.Priority_ = FLastPriorityIndex++;
    zone.Color_ = ZoneColorTable[static_cast<std::size_t>(FLastColorIndex)];
    FLastColorIndex = (FLastColorIndex + 1) % static_cast<std::int32_t>(ZoneColorTable.size());
    zone.EndColor = ZoneColorTable[static_cast<std::size_t>(FLastColorIndex)];
    if (DefaultFontColor) zone.FontColor_ = DefaultFontColor();
    return zone;
}

TZelTrackBarZone* TZelTrackBarZoneCollection::LowestUnparsed() const {
    TZelTrackBarZone* lowest = nullptr;
    for (int i = 0; i < static_cast<int>(Count()); ++i) {
        TZelTrackBarZone* zone = Items(i);
        // The strict comparison keeps the earlier zone when priorities are equal.
        if (!zone->Parsed_ && (!lowest || zone->Priority_ < lowest->Priority_)) lowest = zone;
    }
    return lowest;
}

bool TZelTrackBarZoneCollection::Vip(TZelTrackBarZone*& zone) {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        Items(i)->Parsed_ = false;
    FSectionsGiven = 0;
    FLastGivenSectionPriority = -1;
    return NextByPriority(zone);
}

// At the end `zone` keeps its last value, so callers must go by the result.
bool TZelTrackBarZoneCollection::NextByPriority(TZelTrackBarZone*& zone) {
    TZelTrackBarZone* next =
        FSectionsGiven < static_cast<std::int32_t>(Count()) ? LowestUnparsed() : nullptr;
    if (!next) {
        FLastGivenSectionPriority = -1;
        return false;
    }
    next->Parsed_ = true;
    ++FSectionsGiven;
    FLastGivenSectionPriority = next->Priority_;
    zone = next;
    return true;
}

// Searching from the back finds, among equal priorities, the zone that the walk hands out last and
// that is therefore painted on top.
TZelTrackBarZone* TZelTrackBarZoneCollection::GetFindByPriority(std::int32_t p) const {
    for (int i = static_cast<int>(Count()) - 1; i >= 0; --i)
        if (Items(i)->Priority() == p) return Items(i);
    return nullptr;
}

} // namespace pelvor
