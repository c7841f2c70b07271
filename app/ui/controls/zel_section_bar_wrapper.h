// The section being edited in a section bar: the collection's selection, reached through the
// bar so that every edit keeps the sections contiguous. Moving an end moves the neighbour's
// end along with it; an end without a neighbour leaves a gap that is filled at once with a
// section of the opposite kind.
#pragma once

#include <string>

#include "app/ui/controls/change_notification.h"
#include "media/section_collection.h"

namespace pelvor {

class TZelSectionBarBase;

class TZelSectionWrapper {
public:
    explicit TZelSectionWrapper(TZelSectionBarBase& owner) : Owner_(owner) {}

    TChangeNotification OnChange;

    // The edited section, none without one. Setting a different one selects it in the
    // collection and raises OnSectionSelected.
    TZelSection* Section() const;
    void SetSection(TZelSection* value);
    // -1 without a section; setting moves the section within the collection.
    int index() const;
    void Setindex(int value);
    ESectionKind Kind() const;
    void SetKind(ESectionKind value);
    // "No section" without a section.
    std::string name() const;
    void Setname(const std::string& value);
    // Both read as the bar's Min without a section.
    double TimeIn() const;
    double TimeOut() const;
    void SetTimeIn(double value);
    // Clamped to the bar's range first.
    void SetTimeOut(double value);
    std::string StrTimeIn() const;
    std::string StrTimeOut() const;
    // -1 without a section; setting moves the section keeping its length.
    double Center() const;
    void SetCenter(double value);
    TZelSection* NextSection() const;
    TZelSection* PreviousSection() const;

    // Copies `source` into the edited section / the edited section into `target`.
    void GetFrom(const TZelSection& source);
    void PutIn(TZelSection& target) const;

    // Swaps the section's ends, then joins or fills both sides.
    void Switch();
    // Moves an edited cut over [TimeIn, TimeOut] (either order), shortening or deleting the
    // sections it now covers, then consolidates and raises OnSectionChanged.
    void HardCutSet(double TimeIn, double TimeOut);

private:
    // The section before / after `section` follows its end, or the gap up to the bar's
    // bound is filled; answers the edited section afterwards.
    TZelSection* JoinOrFillBefore(TZelSection* section);
    TZelSection* JoinOrFillAfter(TZelSection* section);
    // Fills [from, to] with the kind opposite to `kind` and re-selects the section holding
    // `centre`; answers it.
    TZelSection* FillGap(double from, double to, ESectionKind kind, double centre);
    void Notify() {
        if (OnChange) OnChange(nullptr);
    }

    TZelSectionBarBase& Owner_;
};

} // namespace pelvor
