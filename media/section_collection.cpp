/*
 * Maintains a time line of sections in which cuts are derived data: they are removed, the other
 * sections are tidied, and the gaps left over are filled with cuts again. FullConsolidation drives
 * that cycle by calling a replaceable function on each section until none reports a change, then
 * restores the selection. AddSection, AddCut and the setters of the minimum size and the function
 * end in it. Moving a single section's times only applies the owner's bounds and conflict rule, so
 * neighbours are not adjusted until the next consolidation.
 */
#include "media/section_collection.h"

#include <algorithm>

namespace pelvor {

const PropertyTable& TZelSection::Table() {
    static const PropertyTable table(
        "TZelSection", {
                           Prop("name", &TZelSection::name, &TZelSection::Setname),
                           Prop("Kind", &TZelSection::Kind, &TZelSection::SetKind),
                           Prop("TimeIn", &TZelSection::TimeIn, &TZelSection::SetTimeIn),
                           Prop("TimeOut", &TZelSection::TimeOut, &TZelSection::SetTimeOut),
                       });
    return table;
}

// The default name follows the position, so it changes when the section moves: index 0 reads
// "Section #1".
std::string TZelSection::name() const {
    if (!Fname.empty()) return Fname;
    return "Section #" + std::to_string(Index() + 1);
}

// Null when the section has no collection or sits in one of another type; the time setters then
// store values without limits.
TZelSectionCollection* TZelSection::SectionCollection() const {
    return dynamic_cast<TZelSectionCollection*>(Collection());
}

// A start after the end is resolved by the owner's rule. With 10..20 in bounds 0..100, a start of
// 25 gives 25..20 for bcrInvert, 19..20 for bcrBlock, 25..26 for bcrPush and 25..20 for bcrIgnore,
// which alone skips the bounds.
void TZelSection::SetTimeIn(double value) {
    if (value == FTimeIn) return;
    const TZelSectionCollection* owner = SectionCollection();
    if (!owner) {
        FTimeIn = value;
        return;
    }
    const double lower = owner->LowerBound();
    const double upper = owner->UpperBound();
    if (value <= FTimeOut) {
        FTimeIn = owner->Limit(value, lower, upper);
        return;
    }
    switch (owner->BoundaryConflictResolution()) {
    case bcrInvert:
        FTimeIn = owner->unbounded() ? value : std::min(value, upper);
        break;
    case bcrBlock:
        FTimeIn = owner->Limit(FTimeOut - 1, lower, upper);
        break;
    case bcrPush:
        // Limiting to upper - 1 leaves room for the end, which is placed one unit later.
        FTimeIn = owner->Limit(value, lower, upper - 1);
        FTimeOut = FTimeIn + 1;
        break;
    case bcrIgnore:
        FTimeIn = value;
        break;
    }
}

// Mirrors SetTimeIn for an end before the start. With 10..20 in bounds 0..100, an end of 5 gives
// 10..11 for bcrBlock and 4..5 for bcrPush.
void TZelSection::SetTimeOut(double value) {
    if (value == FTimeOut) return;
    const TZelSectionCollection* owner = SectionCollection();
    if (!owner) {
        FTimeOut = value;
        return;
    }
    const double lower = owner->LowerBound();
    const double upper = owner->UpperBound();
    if (value >= FTimeIn) {
        FTimeOut = owner->Limit(value, lower, upper);
        return;
    }
    switch (owner->BoundaryConflictResolution()) {
    case bcrInvert:
        FTimeOut = owner->unbounded() ? value : std::min(value, upper);
        break;
    case bcrBlock:
        FTimeOut = owner->Limit(FTimeIn + 1, lower, upper);
        break;
    case bcrPush:
        // Staying at or above lower + 1 keeps the start, one unit earlier, within the lower bound.
        FTimeOut = owner->unbounded() ? value : std::max(value, lower + 1);
        FTimeIn = FTimeOut - 1;
        break;
    case bcrIgnore:
        FTimeOut = value;
        break;
    }
}

// Stores both ends as given, without bounds or conflict rule, so callers limit the values
// themselves where that matters.
void TZelSection::SetTime(double time_in, double time_out) {
    FTimeIn = time_in;
    FTimeOut = time_out;
}

void TZelSection::SetCenter(double value) {
    const double shift = Center() - value;
    const TZelSectionCollection* owner = SectionCollection();
    if (!owner) {
        SetTime(FTimeIn - shift, FTimeOut - shift);
        return;
    }
    const double lower = owner->LowerBound();
    const double upper = owner->UpperBound();
    // Each end is limited separately, so a section moved against a bound gets shorter, unlike in
    // Translate: 10..20 shifted by 13 in bounds 0..100 becomes 0..7.
    FTimeIn = owner->Limit(FTimeIn - shift, lower, upper - 1);
    FTimeOut = owner->Limit(FTimeOut - shift, lower + 1, upper);
}

TZelSection* TZelSection::NextSection() const {
    TSelectableCollectionItem* item = nullptr;
    return TSelectableCollectionItem::Next(item) ? static_cast<TZelSection*>(item) : nullptr;
}

TZelSection* TZelSection::PreviousSection() const {
    TSelectableCollectionItem* item = nullptr;
    return TSelectableCollectionItem::Prev(item) ? static_cast<TZelSection*>(item) : nullptr;
}

// Both ends count as inside, so a time on the border of two touching sections compares as 0 with
// either.
int TZelSection::Compare(double time) const {
    if (time < FTimeIn) return -1;
    return time > FTimeOut ? 1 : 0;
}

bool TZelSection::Inside(const TZelSection* other) const {
    return other && Inside(other->FTimeIn, other->FTimeOut);
}

bool TZelSection::Intersects(const TZelSection* other) const {
    return other && Intersects(other->FTimeIn, other->FTimeOut);
}

// The search starts after this section, and `section` keeps its old value when the answer is
// false.
bool TZelSection::Next(ESectionKind kind, TZelSection*& section) const {
    for (TZelSection* s = NextSection(); s; s = s->NextSection())
        if (s->FKind == kind) {
            section = s;
            return true;
        }
    return false;
}

bool TZelSection::Prev(ESectionKind kind, TZelSection*& section) const {
    for (TZelSection* s = PreviousSection(); s; s = s->PreviousSection())
        if (s->FKind == kind) {
            section = s;
            return true;
        }
    return false;
}

// Sums the earlier sections of the kind. With keeps at 0..10 and 30..50, the second has a keep
// offset of 10, its start once the keeps are joined.
double TZelSection::GetOffset(ESectionKind kind) const {
    double offset = 0;
    for (const TZelSection* s = PreviousSection(); s; s = s->PreviousSection())
        if (s->FKind == kind) offset += s->Duration();
    return offset;
}

// The collection supplies only the bounds, and the section's own one is used when none is given.
// The edge that leads the movement is limited and the other rebuilt from the duration, so the
// length survives: 10..20 moved by 8 under an upper bound of 25 becomes 15..25.
void TZelSection::Translate(double delta, const TZelSectionCollection* collection) {
    if (!collection) collection = SectionCollection();
    const double duration = Duration();
    if (!collection || collection->unbounded()) {
        SetTime(FTimeIn + delta, FTimeOut + delta);
    } else if (delta > 0) {
        FTimeOut = std::min(FTimeOut + delta, collection->UpperBound());
        FTimeIn = FTimeOut - duration;
    } else if (delta < 0) {
        FTimeIn = std::max(FTimeIn + delta, collection->LowerBound());
        FTimeOut = FTimeIn + duration;
    }
}

std::string TZelSection::Desc() const {
    switch (FKind) {
    case skOther:
        return name() + " is of other type.";
    case skKeep:
        return name() + " is keep kind";
    case skCut:
        return name() + " is cut kind";
    }
    return name() + " UNKNOWN kind";
}

void TZelSection::AssignTo(TZelSection& target) const {
    // Copies the stored name rather than name(), so an unnamed section stays unnamed and shows the
    // target's own number.
    target.Fname = Fname;
    target.FKind = FKind;
    target.SetTime(FTimeIn, FTimeOut);
}

namespace {

// Bubbles sections one place down while the next starts earlier, until a pass moves none.
void OrderByTimeIn(TZelSectionCollection& sections) {
    for (bool moved = true; moved;) {
        moved = false;
        // The strict comparison leaves sections with equal starts in their order, which also lets
        // the passes come to an end.
        for (std::size_t i = 0; i + 1 < sections.Count(); ++i)
            if (sections.Items(static_cast<int>(i) + 1)->TimeIn() <
                sections.Items(static_cast<int>(i))->TimeIn()) {
                sections.Move(i, i + 1);
                moved = true;
            }
    }
}

void DeleteSection(TZelSection& section) {
    section.Collection()->Delete(static_cast<std::size_t>(section.Index()));
}

} // namespace

// Answers true when the section needed no change and false after a merge or deletion, which tells
// FullConsolidation to start over. Reordering alone does not count as a change. The section itself
// may be deleted here, so a caller must not use it after false.
bool DefaultSectionConsolidation(TZelSection& section) {
    TZelSectionCollection* sections = section.SectionCollection();
    if (!sections) return true;
    OrderByTimeIn(*sections);
    // The comparison includes equality, so a minimum of 0 still removes sections of zero length.
    if (section.Duration() <= sections->MinSectionSize()) {
        DeleteSection(section);
        return false;
    }

    TZelSection* previous = section.PreviousSection();
    // Only exactly equal border times count as touching. This section absorbs the neighbour: 0..10
    // and 10..20 of one kind become 0..20.
    if (previous && previous->Kind() == section.Kind() && previous->TimeOut() == section.TimeIn()) {
        section.SetTime(previous->TimeIn(), section.TimeOut());
        DeleteSection(*previous);
        return false;
    }
    TZelSection* next = section.NextSection();
    if (next && next->Kind() == section.Kind() && next->TimeIn() == section.TimeOut()) {
        section.SetTime(section.TimeIn(), next->TimeOut());
        DeleteSection(*next);
        return false;
    }

    bool unchanged = true;
    // Overlaps are merged whatever the kind, and the result keeps this section's kind. A previous
    // 0..10 and this 5..15 become 0..15. The neighbour is fetched again on each pass because the
    // last one was deleted.
    while ((previous = section.PreviousSection()) && previous->TimeOut() > section.TimeIn()) {
        section.SetTimeIn(std::min(previous->TimeIn(), section.TimeIn()));
        section.SetTimeOut(std::max(previous->TimeOut(), section.TimeOut()));
        DeleteSection(*previous);
        unchanged = false;
    }
    while ((next = section.NextSection()) && next->TimeIn() < section.TimeOut()) {
        section.SetTimeIn(std::min(next->TimeIn(), section.TimeIn()));
        section.SetTimeOut(std::max(next->TimeOut(), section.TimeOut()));
        DeleteSection(*next);
        unchanged = false;
    }
    return unchanged;
}

TZelSectionCollection::TZelSectionCollection(double lower_bound, double upper_bound)
    : FLowerBound(lower_bound), FUpperBound(upper_bound) {}

const PropertyTable& TZelSectionCollection::Table() {
    using C = TZelSectionCollection;
    static const PropertyTable table(
        "TZelSectionCollection",
        {
            Prop("LowerBound", &C::LowerBound, &C::SetLowerBound),
            Prop("UpperBound", &C::UpperBound, &C::SetUpperBound),
            Prop("NeedSeekThreshold", &C::NeedSeekThreshold, &C::SetNeedSeekThreshold),
            Prop("BoundaryConflictResolution", &C::BoundaryConflictResolution,
                 &C::SetBoundaryConflictResolution),
            Prop("MinSectionSize", &C::MinSectionSize, &C::SetMinSectionSize),
        });
    return table;
}

// The bounds and the minimum size are written straight to the fields, so the old sections are not
// trimmed or consolidated before Clear drops them. The consolidation function is not copied.
void TZelSectionCollection::Assign(const TZelSectionCollection& source) {
    FLowerBound = source.FLowerBound;
    FUpperBound = source.FUpperBound;
    FNeedSeekThreshold = source.FNeedSeekThreshold;
    FBoundaryConflictResolution = source.FBoundaryConflictResolution;
    FMinSectionSize = source.FMinSectionSize;
    Clear();
    for (std::size_t i = 0; i < source.Count(); ++i)
        source.Items(static_cast<int>(i))->AssignTo(Add());
}

double TZelSectionCollection::Limit(double value, double lower, double upper) const {
    if (unbounded()) return value;
    return std::max(lower, std::min(value, upper));
}

// Raising the bound deletes sections that end before it and trims the one lying across it: with
// 0..10, 10..20 and 20..30, a bound of 15 leaves 15..20 and 20..30. Lowering it only stores the
// value; the new space gets its cut at the next consolidation.
void TZelSectionCollection::SetLowerBound(double value) {
    if (value > FLowerBound) {
        // Running backwards keeps the indices still to be visited valid after a deletion.
        for (std::size_t i = Count(); i-- > 0;)
            if (Items(static_cast<int>(i))->TimeOut() < value) Delete(i);
        if (TZelSection* first = FindFromPosition(value); first && first->TimeIn() < value)
            first->SetTime(value, first->TimeOut());
    }
    FLowerBound = value;
}

void TZelSectionCollection::SetUpperBound(double value) {
    if (value < FUpperBound) {
        for (std::size_t i = Count(); i-- > 0;)
            if (Items(static_cast<int>(i))->TimeIn() > value) Delete(i);
        // The search runs from the end and stops at the first section lying across the new bound,
        // as ordered sections without overlap have only one.
        for (std::size_t i = Count(); i-- > 0;) {
            TZelSection* section = Items(static_cast<int>(i));
            if (section->TimeOut() > value && section->TimeIn() <= value) {
                section->SetTime(section->TimeIn(), value);
                break;
            }
        }
    }
    FUpperBound = value;
}

void TZelSectionCollection::SetMinSectionSize(double value) {
    if (value == FMinSectionSize) return;
    FMinSectionSize = value;
    FullConsolidation();
}

// The function must answer true once a section needs no more work; each false restarts the pass,
// so one that keeps answering false would never let it finish.
void TZelSectionCollection::SetConsolidate(TConsolidationFunction function) {
    FConsolidationFunction = std::move(function);
    FullConsolidation();
}

TZelSection* TZelSectionCollection::AddSection(double time_in, double time_out, ESectionKind kind) {
    if (kind == skCut) return AddCut(time_in, time_out);
    RemoveSections(skCut);
    TZelSection& section = Add();
    section.SetTime(Limit(time_in, FLowerBound, FUpperBound),
                    Limit(time_out, FLowerBound, FUpperBound));
    section.SetKind(kind);
    // Consolidation may merge or delete the new section, so its centre is noted and whatever lies
    // there afterwards is returned. That can be a wider merged section.
    const double center = section.Center();
    FullConsolidation();
    return FindFromPosition(center);
}

// Clears the range of other sections and lets the gap filler create the cut itself. A keep of
// 0..100 with a cut of 40..60 becomes keep 0..40, cut 40..60 and keep 60..100.
TZelSection* TZelSectionCollection::AddCut(double time_in, double time_out) {
    RemoveSections(skCut);
    for (std::size_t i = 0; i < Count();) {
        TZelSection& section = *Items(static_cast<int>(i));
        if (!section.Intersects(time_in, time_out)) {
            ++i;
            continue;
        }
        if (section.TimeIn() < time_in && section.TimeOut() > time_out) {
            // The old end is saved because SetTimeOut overwrites it, and the second half still
            // needs it.
            const double old_end = section.TimeOut();
            section.SetTimeOut(time_in);
            InsertSection(time_out, old_end, i + 1, section.Kind());
            // A section reaching past both ends of the range leaves no room for another inside it,
            // given that sections do not overlap.
            break;
        }
        if (section.Inside(time_in, time_out)) {
            // The next section slides into index i, so i is not advanced.
            Delete(i);
            continue;
        }
        if (section.TimeIn() < time_in)
            section.SetTimeOut(time_in);
        else
            section.SetTimeIn(time_out);
        ++i;
    }
    FillGapsWith(skCut);
    // FullConsolidation calls AddCut when a cut is selected. Clearing the selection first keeps
    // the two from calling each other endlessly.
    SetSelected(nullptr);
    FullConsolidation();
    for (std::size_t i = 0; i < Count(); ++i) {
        TZelSection* section = Items(static_cast<int>(i));
        if (section->Kind() == skCut && section->Intersects(time_in, time_out)) return section;
    }
    return nullptr;
}

TZelSection& TZelSectionCollection::InsertSection(double time_in, double time_out,
                                                  std::size_t index, ESectionKind kind) {
    TZelSection& section = Insert(index);
    section.SetTime(Limit(time_in, FLowerBound, FUpperBound),
                    Limit(time_out, FLowerBound, FUpperBound));
    section.SetKind(kind);
    return section;
}

bool TZelSectionCollection::FullConsolidation() {
    // Removes sections whose end lies before their start, a state that bcrInvert and bcrIgnore
    // allow.
    for (std::size_t i = Count(); i-- > 0;)
        if (Items(static_cast<int>(i))->TimeOut() < Items(static_cast<int>(i))->TimeIn()) Delete(i);

    // Note the selection, so it can be found again after the sections change.
    const TZelSection* selected = TypedSelected();
    const bool had_selection = selected != nullptr;
    double selected_in = 0, selected_out = 0;
    int selected_index = -1;
    const std::size_t count_before = Count();
    if (selected) {
        // Times and index are copied because the selected section may be gone once AddCut or the
        // steps below have run.
        selected_in = selected->TimeIn();
        selected_out = selected->TimeOut();
        selected_index = selected->Index();
        if (selected->Kind() == skCut) {
            // A selected cut takes every cut it touches.
            double cut_in = selected_in, cut_out = selected_out;
            for (std::size_t i = 0; i < Count(); ++i) {
                const TZelSection* s = Items(static_cast<int>(i));
                if (s->Kind() == skCut && s->Intersects(selected)) {
                    cut_in = std::min(cut_in, s->TimeIn());
                    cut_out = std::max(cut_out, s->TimeOut());
                }
            }
            AddCut(cut_in, cut_out);
        }
    }

    // The cuts go first so that the function sees only the other kinds and can merge neighbours
    // once a cut between them has vanished.
    RemoveSections(skCut);
    bool unchanged = true;
    for (std::size_t i = 0; i < Count();) {
        if (FConsolidationFunction(*Items(static_cast<int>(i)))) {
            ++i;
        } else {
            unchanged = false;
            // A change may have shifted or removed sections on either side, so the pass starts
            // again from the first.
            i = 0;
        }
    }
    FillGapsWith(skCut);

    if (had_selection && !Selected()) {
        // An equal count is taken to mean that positions still match; otherwise the first section
        // meeting the old time range is selected.
        if (Count() == count_before) {
            SetSelected(Items(selected_index));
        } else {
            for (std::size_t i = 0; i < Count(); ++i)
                if (Items(static_cast<int>(i))->Intersects(selected_in, selected_out)) {
                    SetSelected(Items(static_cast<int>(i)));
                    break;
                }
        }
    }
    return unchanged;
}

int TZelSectionCollection::FillGapsWith(ESectionKind kind) {
    TZelSection* last_added = nullptr;
    return FillGapsWith(kind, last_added);
}

// Expects sections in time order. With bounds 0..100 and sections 10..20 and 30..40 it adds 0..10,
// 20..30 and 40..100 and answers 3. `last_added` ends as the latest addition and is left alone
// when there is no gap.
int TZelSectionCollection::FillGapsWith(ESectionKind kind, TZelSection*& last_added) {
    const auto add_gap = [&](double from, double to, std::size_t index) {
        last_added = &Insert(index);
        last_added->SetTime(from, to);
        last_added->SetKind(kind);
    };
    if (Count() == 0) {
        // Without sections the whole range between the bounds is one gap.
        add_gap(FLowerBound, FUpperBound, 0);
        return 0;
    }
    int added = 0;
    if (First()->TimeIn() > FLowerBound) {
        add_gap(FLowerBound, First()->TimeIn(), 0);
        ++added;
    }
    for (std::size_t i = 0; i + 1 < Count(); ++i) {
        const double end = Items(static_cast<int>(i))->TimeOut();
        const double next_start = Items(static_cast<int>(i) + 1)->TimeIn();
        if (next_start > end) {
            add_gap(end, next_start, i + 1);
            ++added;
            // Steps over the section just inserted, so the next pass begins with the one that
            // followed the gap.
            ++i;
        }
    }
    if (Last()->TimeOut() < FUpperBound) {
        add_gap(Last()->TimeOut(), FUpperBound, Count());
        ++added;
    }
    return added;
}

double TZelSectionCollection::Duration(ESectionKind kind) const {
    double total = 0;
    for (std::size_t i = 0; i < Count(); ++i)
        if (Items(static_cast<int>(i))->Kind() == kind)
            total += Items(static_cast<int>(i))->Duration();
    return total;
}

int TZelSectionCollection::KindCount(ESectionKind kind) const {
    int count = 0;
    for (std::size_t i = 0; i < Count(); ++i)
        if (Items(static_cast<int>(i))->Kind() == kind) ++count;
    return count;
}

int TZelSectionCollection::RemoveSections(ESectionKind kind) {
    int removed = 0;
    for (std::size_t i = Count(); i-- > 0;)
        if (Items(static_cast<int>(i))->Kind() == kind) {
            Delete(i);
            ++removed;
        }
    return removed;
}

// Where several sections contain the position, the first in collection order wins.
TZelSection* TZelSectionCollection::FindFromPosition(double position) const {
    for (std::size_t i = 0; i < Count(); ++i)
        if (Items(static_cast<int>(i))->Contains(position)) return Items(static_cast<int>(i));
    return nullptr;
}

// Converts a position counted in keep time alone to a time on the full line, written back to
// `position`. With keeps 0..10 and 30..50, position 15 uses up 10 in the first and becomes 30 + 5
// = 35. An empty collection gives null and leaves `position` unchanged.
TZelSection* TZelSectionCollection::FindFromZeroBasedPosition(double& position) const {
    TZelSection* section = nullptr;
    double remaining = position;
    for (std::size_t i = 0; i < Count(); ++i) {
        section = Items(static_cast<int>(i));
        if (section->Kind() != skKeep) continue;
        // The strict comparison sends a position on a border to the next keep: 10 becomes 30 in
        // that example, not 10.
        if (section->Duration() > remaining) break;
        remaining -= section->Duration();
    }
    if (section) position = remaining + section->TimeIn();
    return section;
}

TZelSection* TZelSectionCollection::GetSectionKindNumber(ESectionKind kind, int number) const {
    for (std::size_t i = 0; i < Count(); ++i) {
        TZelSection* section = Items(static_cast<int>(i));
        // The number counts from 0 and drops only on sections of the kind, since && skips the
        // decrement for others. In keep, cut, keep, number 1 is the third section.
        if (section->Kind() == kind && number-- == 0) return section;
    }
    return nullptr;
}

void TZelSectionCollection::SetSectionKindNumber(ESectionKind kind, int number,
                                                 const TZelSection& value) {
    // Copies name, kind and times without limits or consolidation, and does nothing when no such
    // section exists. A different kind in `value` changes the numbering of later lookups.
    if (TZelSection* section = GetSectionKindNumber(kind, number)) value.AssignTo(*section);
}

} // namespace pelvor
