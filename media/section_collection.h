// A timeline cut into ordered sections: parts to keep, parts to cut and parts of another kind.
//
// The section bar edits one; the input cluster maps positions on the kept timeline back to
// the source through one; DVD titles keep one each. After every edit the collection
// consolidates itself: sections are ordered by TimeIn, none is as short as MinSectionSize,
// none overlaps another, two of the same kind never touch, and every gap between the bounds
// and the sections is a cut. Times are in the owner's unit; "1" below is one such unit.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/selectable_collection.h"

namespace pelvor {

enum ESectionKind : std::uint8_t { skOther, skKeep, skCut };

// What a section does when TimeIn is set beyond its TimeOut, or TimeOut before its TimeIn.
enum EBoundaryConflictResolution : std::uint8_t {
    bcrInvert, // takes the value (within the upper bound); the section stays inverted
    bcrBlock,  // stops one unit short of the other end
    bcrPush,   // moves the other end along, one unit away
    bcrIgnore, // takes the value as given
};

inline constexpr std::string_view kSectionKindNames[] = {"skOther", "skKeep", "skCut"};
constexpr std::span<const std::string_view> EnumNames(ESectionKind) {
    return kSectionKindNames;
}
inline constexpr std::string_view kBoundaryConflictNames[] = {"bcrInvert", "bcrBlock", "bcrPush",
                                                              "bcrIgnore"};
constexpr std::span<const std::string_view> EnumNames(EBoundaryConflictResolution) {
    return kBoundaryConflictNames;
}

class TZelSectionCollection;

class TZelSection : public TSelectableCollectionItem {
public:
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    // "Section #" and the 1-based index while no name was given.
    std::string name() const;
    void Setname(const std::string& value) { Fname = value; }
    ESectionKind Kind() const { return FKind; }
    void SetKind(ESectionKind value) { FKind = value; }
    double TimeIn() const { return FTimeIn; }
    double TimeOut() const { return FTimeOut; }
    // Within the collection's bounds; a value beyond the other end follows the collection's
    // BoundaryConflictResolution. A section outside any collection takes the value as given.
    void SetTimeIn(double value);
    void SetTimeOut(double value);
    // Both times, without any check.
    void SetTime(double time_in, double time_out);

    double Duration() const { return FTimeOut - FTimeIn; }
    double Center() const { return (FTimeIn + FTimeOut) / 2; }
    // Moves the section so its centre is `value`, each end kept within the bounds.
    void SetCenter(double value);

    TZelSectionCollection* SectionCollection() const;
    TZelSection* NextSection() const;
    TZelSection* PreviousSection() const;

    bool Contains(double time) const { return FTimeIn <= time && time <= FTimeOut; }
    // -1 when `time` is before the section, 0 inside, 1 after.
    int Compare(double time) const;
    bool Inside(double lower, double upper) const { return FTimeIn >= lower && FTimeOut <= upper; }
    bool Inside(const TZelSection* other) const;
    // Touching counts as intersecting.
    bool Intersects(double lower, double upper) const {
        return FTimeIn <= upper && FTimeOut >= lower;
    }
    bool Intersects(const TZelSection* other) const;
    // The next / previous section of `kind`.
    bool Next(ESectionKind kind, TZelSection*& section) const;
    bool Prev(ESectionKind kind, TZelSection*& section) const;
    // The total duration of the sections of `kind` before this one.
    double GetOffset(ESectionKind kind) const;
    // Moves by `delta` within the bounds of `collection` (none: its own), keeping the duration.
    void Translate(double delta, const TZelSectionCollection* collection = nullptr);
    std::string Desc() const;
    // Copies name, kind and times.
    virtual void AssignTo(TZelSection& target) const;

private:
    double FTimeIn = 0;
    double FTimeOut = 0;
    ESectionKind FKind = skKeep;
    std::string Fname;
};

// Answers true when the section needed no change.
using TConsolidationFunction = std::function<bool(TZelSection& section)>;

// The default consolidation of one section: orders the collection, drops the section when it
// is not longer than MinSectionSize, merges it with touching neighbours of its kind and with
// every overlapping neighbour.
bool DefaultSectionConsolidation(TZelSection& section);

class TZelSectionCollection : public TGenericCollection<TZelSection> {
public:
    TZelSectionCollection(double lower_bound = 0, double upper_bound = 0);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    // Bounds, NeedSeekThreshold, BoundaryConflictResolution, MinSectionSize, then the sections.
    void Assign(const TZelSectionCollection& source);

    double LowerBound() const { return FLowerBound; }
    double UpperBound() const { return FUpperBound; }
    // Raising the lower bound drops the sections that end before it and starts the one that
    // crosses it at the bound; lowering changes no section. The upper bound likewise.
    void SetLowerBound(double value);
    void SetUpperBound(double value);
    // Equal bounds: the timeline has no bounds, and times are never limited.
    bool unbounded() const { return FLowerBound == FUpperBound; }
    // `value` limited to [lower, upper], or unchanged on an unbounded timeline.
    double Limit(double value, double lower, double upper) const;

    double NeedSeekThreshold() const { return FNeedSeekThreshold; }
    void SetNeedSeekThreshold(double value) { FNeedSeekThreshold = value; }
    EBoundaryConflictResolution BoundaryConflictResolution() const {
        return FBoundaryConflictResolution;
    }
    void SetBoundaryConflictResolution(EBoundaryConflictResolution value) {
        FBoundaryConflictResolution = value;
    }
    double MinSectionSize() const { return FMinSectionSize; }
    // A different size consolidates the collection at once.
    void SetMinSectionSize(double value);
    // Kept for the owner.
    bool Enabled = true;
    std::function<void()> OnChange;

    const TConsolidationFunction& Consolidate() const { return FConsolidationFunction; }
    // Consolidates the collection with the new function at once.
    void SetConsolidate(TConsolidationFunction function);

    // A keep or other section, consolidated with the rest; answers the section that holds its
    // centre afterwards. A cut goes to AddCut.
    TZelSection* AddSection(double time_in, double time_out, ESectionKind kind);
    // Cuts [time_in, time_out] out of the sections (splitting one that holds it) and
    // consolidates; answers the cut section over that range, or none when consolidation
    // left none (a cut not longer than MinSectionSize).
    TZelSection* AddCut(double time_in, double time_out);
    // A section of `kind` at `index`, its range limited to the bounds; no consolidation.
    TZelSection& InsertSection(double time_in, double time_out, std::size_t index,
                               ESectionKind kind);
    // Runs the consolidation function over the sections until none changes, then fills the
    // gaps with cuts; keeps a selection where it can. True when nothing had to change.
    bool FullConsolidation();
    // Fills every gap (bounds included) with a section of `kind`; answers the number added (0
    // for an empty collection, which gets one section over the whole timeline).
    int FillGapsWith(ESectionKind kind);
    int FillGapsWith(ESectionKind kind, TZelSection*& last_added);

    double Duration(ESectionKind kind) const;
    int KindCount(ESectionKind kind) const;
    int RemoveSections(ESectionKind kind);
    // The first section holding `position`, or none.
    TZelSection* FindFromPosition(double position) const;
    // `position` counts time on the kept timeline (keep sections only): answers the section
    // it falls in and turns `position` into a source time. None, and `position` unchanged,
    // without sections.
    TZelSection* FindFromZeroBasedPosition(double& position) const;
    // The number-th (from 0) section of `kind`, or none; setting assigns into it.
    TZelSection* GetSectionKindNumber(ESectionKind kind, int number) const;
    void SetSectionKindNumber(ESectionKind kind, int number, const TZelSection& value);

private:
    double FLowerBound;
    double FUpperBound;
    double FNeedSeekThreshold = 0;
    EBoundaryConflictResolution FBoundaryConflictResolution = bcrIgnore;
    double FMinSectionSize = 0;
    TConsolidationFunction FConsolidationFunction = DefaultSectionConsolidation;
};

} // namespace pelvor
