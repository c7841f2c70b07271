// The source time ranges a customised video plays one after another, looping.
#pragma once

#include "foundation/selectable_collection.h"

namespace pelvor {

class TTime_Slices;

class TTime_Slice : public TSelectableCollectionItem {
public:
    double start_time() const { return Fstart_time; }
    void Setstart_time(double value) { Fstart_time = value; }
    double end_time() const { return Fend_time; }
    void Setend_time(double value) { Fend_time = value; }
    double Duration() const { return Fend_time - Fstart_time; }
    void SetDuration(double value) { Fend_time = Fstart_time + value; }
    // The play time at which this slice starts: the durations of the slices before it.
    double time_offset() const;
    bool InOffset(double TimeStamp) const;
    TTime_Slices* Slices() const;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    double Fend_time = 0;
    double Fstart_time = 0;
};

class TTime_Slices : public TGenericCollection<TTime_Slice> {
public:
    TTime_Slice* Fragments(int index) const { return Items(index); }

    double start_time() const;
    // Shifts every slice.
    void Setstart_time(double value);
    double end_time() const;
    double duration() const;

    void Build_time_slices(double from_time, double Slice_duration, int NFragment,
                           double Each_time);
    // The slice that plays at time_offset: loop_count receives the number of whole passes
    // (only when the slices last at all) and time_offset the time inside the slice. None for
    // an empty list; past the end, the last slice.
    TTime_Slice* find_offset(double& time_offset, int& loop_count) const;
    bool In_Time_Slice(double timestamp) const;
    void offset_time_slices(double timestamp);
    // By start time; stable.
    void Sort();

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

} // namespace pelvor
