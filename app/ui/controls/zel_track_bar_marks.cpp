/*
 * Carries changes of marks to the collection's single OnChange handler and names, orders and finds
 * the marks. A mark looks up its collection at each change instead of holding a handler itself, so
 * a mark without one changes silently. Setters leave the order alone: after positions change,
 * index order matches time order again only once Sort has run.
 */
#include "app/ui/controls/zel_track_bar_marks.h"

namespace pelvor {
namespace {

// Resource paths in the order of EPinPicture.
constexpr const char* kPinResources[] = {
    ":/pelvor/pins/pin_disabled.png", ":/pelvor/pins/pin_enabled.png",
    ":/pelvor/pins/pin_move.png",     ":/pelvor/pins/pin_hover.png",
    ":/pelvor/pins/pin_selected.png",
};

// Null when the item has no collection or one of another kind, so callers test the result.
TZelTrackBarMarkCollection* MarkCollection(const TSelectableCollectionItem& item) {
    return dynamic_cast<TZelTrackBarMarkCollection*>(item.Collection());
}

} // namespace

// The handler gets a pointer to a mark that is being destroyed and must not keep it.
TZelTrackBarMark::~TZelTrackBarMark() {
    if (auto* marks = MarkCollection(*this)) marks->Notify(this);
}

void TZelTrackBarMark::SetName(const std::string& value) {
    if (Name_ == value) return;
    Name_ = value;
    Changed();
}

void TZelTrackBarMark::SetPosition(double value) {
    if (Position_ == value) return;
    Position_ = value;
    Changed();
}

// Bypasses Changed(), so the chapter data's parties hear nothing of this switch.
void TZelTrackBarMark::SetEnabled(bool value) {
    if (Enabled_ == value) return;
    Enabled_ = value;
    if (auto* marks = MarkCollection(*this)) marks->Notify(this);
}

void TZelTrackBarMark::Changed() {
    ChapterData_.NotifyChange(this);
    if (auto* marks = MarkCollection(*this)) marks->Notify(this);
}

// Returns false and leaves s untouched when there is no next mark.
bool TZelTrackBarMark::next(TZelTrackBarMark*& s) const {
    TSelectableCollectionItem* item = nullptr;
    if (!Next(item)) return false;
    s = static_cast<TZelTrackBarMark*>(item);
    return true;
}

bool TZelTrackBarMark::prev(TZelTrackBarMark*& s) const {
    TSelectableCollectionItem* item = nullptr;
    if (!Prev(item)) return false;
    s = static_cast<TZelTrackBarMark*>(item);
    return true;
}

const PropertyTable& TZelTrackBarMark::Table() {
    using M = TZelTrackBarMark;
    static const PropertyTable table("TZelTrackBarMark",
                                     {
                                         Prop("Name", &M::Name, &M::SetName),
                                         Prop("Position", &M::Position, &M::SetPosition),
                                         Prop("Enabled", &M::Enabled, &M::SetEnabled, true),
                                     });
    return table;
}

TZelTrackBarMarkCollection::TZelTrackBarMarkCollection() {
    // The order must match EPinPicture, since Pin() uses the enum value as the index.
    for (int i = 0; i < 5; ++i)
        Pins_[i].load(kPinResources[i]);
}

TZelTrackBarMarkCollection::~TZelTrackBarMarkCollection() {
    // The marks announce their end; nobody listens once the collection goes.
    OnChange = nullptr;
    // Clearing here, while the object is still a TZelTrackBarMarkCollection, lets the destructors
    // of the marks reach Notify, which finds no handler.
    Clear();
}

TSelectableCollectionItem& TZelTrackBarMarkCollection::AddItem() {
    return Named(static_cast<TZelTrackBarMark&>(InsertItem(Count())));
}

TZelTrackBarMark& TZelTrackBarMarkCollection::Insert(std::size_t index) {
    return Named(static_cast<TZelTrackBarMark&>(InsertItem(index)));
}

// Sets Name_ directly so that a new mark is announced once, already named. With the default name,
// a mark at index 2 becomes "Chapter 3"; marks behind it keep their names, so numbers can repeat.
TZelTrackBarMark& TZelTrackBarMarkCollection::Named(TZelTrackBarMark& mark) {
    mark.Name_ = DefaultMarkName + " " + std::to_string(mark.Index() + 1);
    Notify(&mark);
    return mark;
}

void TZelTrackBarMarkCollection::Notify(const TPersistent* sender) const {
    if (OnChange) OnChange(sender);
}

// Swaps neighbours until a pass moves nothing: 30, 10, 20 becomes 10, 30, 20, then 10, 20, 30, and
// a second pass ends it. The strict comparison keeps equal positions in order and lets the loop
// finish.
void TZelTrackBarMarkCollection::Sort() {
    bool moved = true;
    while (moved) {
        moved = false;
        for (int i = 0; i + 1 < static_cast<int>(Count()); ++i) {
            if (Items(i + 1)->Position() < Items(i)->Position()) {
                Move(static_cast<std::size_t>(i), static_cast<std::size_t>(i) + 1);
                moved = true;
            }
        }
    }
}

TZelTrackBarMark* TZelTrackBarMarkCollection::FindByTime(double time) const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (Items(i)->Position() == time) return Items(i);
    return nullptr;
}

const PropertyTable& TZelTrackBarMarkCollection::Table() {
    using C = TZelTrackBarMarkCollection;
    // DefaultMarkName is bound as a plain field without a setter, and a new value affects only
    // marks named later.
    static const PropertyTable table(
        "TZelTrackBarMarkCollection",
        {
            Prop("BindCursor", &C::BindCursor, &C::SetBindCursor, false),
            Prop("RestrictToAdjacent", &C::RestrictToAdjacent, &C::SetRestrictToAdjacent, false),
            Prop("Visible", &C::Visible, &C::SetVisible, false),
            Prop("Offset", &C::Offset, &C::SetOffset, 0),
            Prop("DefaultMarkName", &C::DefaultMarkName, std::string("Chapter")),
        });
    return table;
}

} // namespace pelvor
