/*
 * Keeps a list of time slices, each a start and end in source time, and maps between that time and
 * the play time got by laying the slices end to end. A slice's play position is not stored but
 * summed from the durations before it, so it follows list order and changes when slices are
 * edited, sorted or moved.
 */
#include "dvd/menu/time_slices.h"

#include <cmath>

namespace pelvor {

TTime_Slices* TTime_Slice::Slices() const {
    return static_cast<TTime_Slices*>(Collection());
}

double TTime_Slice::time_offset() const {
    const TTime_Slices* slices = Slices();
    double offset = 0;
    // A slice outside a list has no slices before it, so its offset is 0.
    for (int i = 0; slices && i < Index(); ++i)
        offset += slices->Fragments(i)->Duration();
    return offset;
}

bool TTime_Slice::InOffset(double TimeStamp) const {
    const double t = TimeStamp - time_offset();
    // The end is exclusive, so a time on the border belongs to the next slice only.
    return t >= 0 && t < Duration();
}

namespace {

// A time of 0 is left out of what is stored.
bool SliceTimeStored(double value) {
    return value != 0;
}
bool SliceStartStored(const TTime_Slice& s) {
    return SliceTimeStored(s.start_time());
}
bool SliceEndStored(const TTime_Slice& s) {
    return SliceTimeStored(s.end_time());
}

} // namespace

const PropertyTable& TTime_Slice::Table() {
    using S = TTime_Slice;
    static const PropertyTable table(
        "TTime_Slice",
        {
            StoredWhen(Prop("start_time", &S::start_time, &S::Setstart_time), &SliceStartStored),
            StoredWhen(Prop("end_time", &S::end_time, &S::Setend_time), &SliceEndStored),
        });
    return table;
}

double TTime_Slices::start_time() const {
    return Count() ? First()->start_time() : 0;
}

// Shifts all slices alike, keeping their lengths and gaps. An empty list stays empty.
void TTime_Slices::Setstart_time(double value) {
    offset_time_slices(value - start_time());
}

double TTime_Slices::end_time() const {
    return Count() ? Last()->end_time() : 0;
}

double TTime_Slices::duration() const {
    double sum = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        sum += Fragments(i)->Duration();
    return sum;
}

// Replaces the list. From 10, with slices of 2, a count of 3 and a step of 5, it gives 10-12,
// 15-17 and 20-22.
void TTime_Slices::Build_time_slices(double from_time, double Slice_duration, int NFragment,
                                     double Each_time) {
    Clear();
    for (int k = 0; k < NFragment; ++k) {
        TTime_Slice& slice = Add();
        slice.Setstart_time(from_time + k * Each_time);
        slice.Setend_time(slice.start_time() + Slice_duration);
    }
}

// Turns a play time into a slice, the offset inside it and the whole loops passed. With durations
// 2 and 3, an offset of 12 gives loop 2, rest 2, and so the second slice at offset 0.
TTime_Slice* TTime_Slices::find_offset(double& time_offset, int& loop_count) const {
    if (Count() == 0) return nullptr;
    const double total = duration();
    // Without a positive total there is no division, and loop_count keeps the caller's value.
    if (total > 0) {
        loop_count = static_cast<int>(std::trunc(time_offset / total));
        time_offset -= total * loop_count;
    }
    for (int i = 0; i < static_cast<int>(Count()); ++i) {
        TTime_Slice* slice = Fragments(i);
        if (time_offset < slice->Duration()) return slice;
        // The last slice's duration is not taken off, so the offset stays relative to the slice
        // that Last() answers.
        if (i + 1 < static_cast<int>(Count())) time_offset -= slice->Duration();
    }
    return Last();
}

// Tests source time, unlike InOffset, which tests play time.
bool TTime_Slices::In_Time_Slice(double timestamp) const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (Fragments(i)->start_time() <= timestamp && timestamp < Fragments(i)->end_time())
            return true;
    return false;
}

void TTime_Slices::offset_time_slices(double timestamp) {
    if (timestamp == 0) return;
    for (int i = 0; i < static_cast<int>(Count()); ++i) {
        TTime_Slice& slice = *Fragments(i);
        slice.Setstart_time(slice.start_time() + timestamp);
        slice.Setend_time(slice.end_time() + timestamp);
    }
}

// An insertion sort by start time. The strict compare keeps slices with equal starts in their
// order.
void TTime_Slices::Sort() {
    for (std::size_t i = 1; i < Count(); ++i) {
        std::size_t j = i;
        const double start = Fragments(static_cast<int>(i))->start_time();
        while (j > 0 && start < Fragments(static_cast<int>(j - 1))->start_time())
            --j;
        if (j != i) Move(i, j);
    }
}

const PropertyTable& TTime_Slices::Table() {
    static const PropertyTable table("TTime_Slices", {});
    return table;
}

} // namespace pelvor
