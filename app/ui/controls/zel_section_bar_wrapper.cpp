/*
 * Edits whichever section is selected in the bar's collection, holding no copy of it: each getter
 * and setter asks Section() again. Changes to the section's ends go through JoinOrFillBefore and
 * JoinOrFillAfter, which either pull the neighbour's end along or hand the open stretch to
 * FillGap. FillGap may select anew, so code that goes on afterwards has to use the returned
 * section. Notify tells listeners of a change, while selection, creation and cut events are raised
 * through the owner's own callbacks.
 */
#include "app/ui/controls/zel_section_bar_wrapper.h"

#include <algorithm>

#include "app/ui/controls/zel_section_bar.h"

namespace pelvor {

TZelSection* TZelSectionWrapper::Section() const {
    return Owner_.Sections().TypedSelected();
}

// The callback receives Section() read back from the collection after the change, and Notify
// follows it. Selecting the section that is already selected raises nothing.
void TZelSectionWrapper::SetSection(TZelSection* value) {
    if (value == Section()) return;
    Owner_.Sections().SetTypedSelected(value);
    if (Owner_.OnSectionSelected) Owner_.OnSectionSelected(&Owner_, Section());
    Notify();
}

int TZelSectionWrapper::index() const {
    const TZelSection* section = Section();
    return section ? section->Index() : -1;
}

// A negative value is refused before the casts, because -1 as std::size_t would become a huge
// index.
void TZelSectionWrapper::Setindex(int value) {
    const TZelSection* section = Section();
    if (!section || value < 0) return;
    Owner_.Sections().Move(static_cast<std::size_t>(section->Index()),
                           static_cast<std::size_t>(value));
    Notify();
}

ESectionKind TZelSectionWrapper::Kind() const {
    const TZelSection* section = Section();
    return section ? section->Kind() : skOther;
}

void TZelSectionWrapper::SetKind(ESectionKind value) {
    TZelSection* section = Section();
    if (!section || section->Kind() == value) return;
    section->SetKind(value);
    Notify();
}

std::string TZelSectionWrapper::name() const {
    const TZelSection* section = Section();
    return section ? section->name() : "No section";
}

void TZelSectionWrapper::Setname(const std::string& value) {
    TZelSection* section = Section();
    if (!section || section->name() == value) return;
    section->Setname(value);
    Notify();
}

double TZelSectionWrapper::TimeIn() const {
    const TZelSection* section = Section();
    return section ? section->TimeIn() : Owner_.Min();
}

double TZelSectionWrapper::TimeOut() const {
    const TZelSection* section = Section();
    return section ? section->TimeOut() : Owner_.Min();
}

// Goes through TimeIn(), so without a section it formats the bar's Min rather than returning an
// empty text.
std::string TZelSectionWrapper::StrTimeIn() const {
    return Owner_.GetStrTime(TimeIn());
}

std::string TZelSectionWrapper::StrTimeOut() const {
    return Owner_.GetStrTime(TimeOut());
}

double TZelSectionWrapper::Center() const {
    const TZelSection* section = Section();
    return section ? section->Center() : -1;
}

void TZelSectionWrapper::SetCenter(double value) {
    TZelSection* section = Section();
    if (!section) return;
    section->SetCenter(value);
    Notify();
}

TZelSection* TZelSectionWrapper::NextSection() const {
    const TZelSection* section = Section();
    return section ? section->NextSection() : nullptr;
}

TZelSection* TZelSectionWrapper::PreviousSection() const {
    const TZelSection* section = Section();
    return section ? section->PreviousSection() : nullptr;
}

void TZelSectionWrapper::GetFrom(const TZelSection& source) {
    if (TZelSection* section = Section()) source.AssignTo(*section);
}

void TZelSectionWrapper::PutIn(TZelSection& target) const {
    if (const TZelSection* section = Section()) section->AssignTo(target);
}

// A keep section gets a cut beside it and a cut gets a keep section; for other kinds nothing is
// added and the current section is returned. `centre` comes by value from before the insertion, so
// it still identifies the edited section once the collection has changed. For a keep section of 4
// to 20 with Min 0, the call adds a cut from 0 to 4 and selects again at 12.
TZelSection* TZelSectionWrapper::FillGap(double from, double to, ESectionKind kind, double centre) {
    TZelSection* added = nullptr;
    if (kind == skKeep)
        added = Owner_.AddCut(from, to);
    else if (kind == skCut)
        added = Owner_.AddSection(from, to);
    else
        return Section();
    // AddSection announces an editable keep section itself; the fill is announced once.
    const bool announced = kind == skCut && Owner_.EditKeepSections();
    if (!announced && Owner_.OnSectionCreated) Owner_.OnSectionCreated(&Owner_, added);
    // SetSection raises its events only if the lookup finds a section other than the one selected
    // now.
    SetSection(Owner_.Sections().FindFromPosition(centre));
    return Section();
}

// With sections 0 to 10 and 10 to 20, moving the second one's start to 12 makes the first 0 to 12.
// Only the first section can leave a gap, and none is filled when it starts at or before Min.
TZelSection* TZelSectionWrapper::JoinOrFillBefore(TZelSection* section) {
    const double time_in = section->TimeIn();
    if (TZelSection* previous = section->PreviousSection()) {
        previous->SetTimeOut(time_in);
        return section;
    }
    if (time_in <= Owner_.Min()) return section;
    return FillGap(Owner_.Min(), time_in, section->Kind(), section->Center());
}

// The mirror of JoinOrFillBefore: the next section's start follows this end, and the last section
// has the stretch up to Max filled.
TZelSection* TZelSectionWrapper::JoinOrFillAfter(TZelSection* section) {
    const double time_out = section->TimeOut();
    if (TZelSection* next = section->NextSection()) {
        next->SetTimeIn(time_out);
        return section;
    }
    if (time_out >= Owner_.Max()) return section;
    return FillGap(time_out, Owner_.Max(), section->Kind(), section->Center());
}

void TZelSectionWrapper::SetTimeIn(double value) {
    TZelSection* section = Section();
    if (!section || section->TimeIn() == value) return;
    section->SetTimeIn(value);
    JoinOrFillBefore(section);
    Notify();
}

void TZelSectionWrapper::SetTimeOut(double value) {
    TZelSection* section = Section();
    // Clamping comes before the comparison, so with Max 100 and the end already at 100, a request
    // for 120 returns without a notification. std::clamp requires that Min is not above Max.
    value = std::clamp(value, Owner_.Min(), Owner_.Max());
    if (!section || section->TimeOut() == value) return;
    section->SetTimeOut(value);
    JoinOrFillAfter(section);
    Notify();
}

void TZelSectionWrapper::Switch() {
    TZelSection* section = Section();
    if (!section) return;
    section->SetTime(section->TimeOut(), section->TimeIn());
    // Filling the front may change the selection or find no section, so the back is handled with
    // the returned pointer and only if it is not null.
    section = JoinOrFillBefore(section);
    if (section) JoinOrFillAfter(section);
}

// Works only on a selected cut, and ignores unchanged ends and a range of zero length. The new
// range is written first, then the other sections give way to it, then the ends are joined or
// filled, and the events come last.
void TZelSectionWrapper::HardCutSet(double TimeIn, double TimeOut) {
    TZelSection* section = Section();
    if (!section || section->Kind() != skCut) return;
    if ((TimeIn == section->TimeIn() && TimeOut == section->TimeOut()) || TimeIn == TimeOut) return;
    const bool in_changes = TimeIn != section->TimeIn();
    const bool out_changes = TimeOut != section->TimeOut();
    // Tells the handler which drag this edit equals: for a cut of 10 to 20, a call with 15 and 20
    // counts as a left drag, 10 and 25 as a right drag, and 12 and 22 as moving the whole section.
    EMouseDragState state = mdsDragRight;
    if (in_changes && out_changes)
        state = mdsDragSection;
    else if (in_changes)
        state = mdsDragLeft;
    const double centre = section->Center();
    const double lower = std::clamp(std::min(TimeIn, TimeOut), Owner_.Min(), Owner_.Max());
    const double upper = std::clamp(std::max(TimeIn, TimeOut), Owner_.Min(), Owner_.Max());
    section->SetTime(lower, upper);

    TZelSectionCollection& sections = Owner_.Sections();
    for (std::size_t i = 0; i < sections.Count();) {
        TZelSection* other = sections.Items(static_cast<int>(i));
        if (other == section || !other->Intersects(lower, upper)) {
            ++i;
            continue;
        }
        if (other->Inside(lower, upper)) {
            // The index stays where it is after a deletion, because the next section has moved
            // into this slot.
            sections.Delete(i);
            continue;
        }
        // With a new cut of 8 to 20, a section of 18 to 30 is cut down to 20 to 30, and one of 5
        // to 12 to 5 to 8.
        if (other->TimeIn() >= lower)
            other->SetTime(upper, other->TimeOut());
        else if (other->TimeOut() <= upper)
            other->SetTime(other->TimeIn(), lower);
        ++i;
    }
    section = JoinOrFillBefore(section);
    if (section) JoinOrFillAfter(section);
    if (Owner_.AutoConsolidate) sections.FullConsolidation();
    SetSection(sections.FindFromPosition(centre));
    if (Owner_.OnSectionChanged) Owner_.OnSectionChanged(&Owner_, Section(), state);
    Notify();
}

} // namespace pelvor
