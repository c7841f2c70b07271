/*
 * Splits a source's packets into sections wherever a stream's time leaves its accepted window, and
 * lays the sections end to end on one timeline that starts at zero. A section either records a
 * packet or answers that it lies before or after; the monotonizer then tries a neighbouring
 * section and at last appends a new one. A section's place on the joined timeline is the sum of
 * the durations before it, so an earlier section that grows moves the later ones. Seeking goes the
 * other way, from joined time back to source time, and leaves the sections' current times ready
 * for the packets that follow.
 */
#include "media/monotonizer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "media/rational.h"

namespace pelvor {
namespace {

constexpr double kMicrosecondsPerSecond = 1000000.0;

// A missing time becomes 0, so the sums below need no test for it; 1500000 gives 1.5.
double SecondsOrZero(std::int64_t microseconds) {
    return microseconds == kNoTimestamp ? 0 : microseconds / kMicrosecondsPerSecond;
}

bool HasTimestampRange(const TMonotonicStreamBound& b) {
    return b.ts_initialized;
}
bool IsContinuousRange(const TMonotonicStreamBound& b) {
    return b.ts_initialized && b.continuous;
}
// Asks for a known last timestamp, not for a range: current_ts_to_start and current_ts_to_end
// clear ts_defined, so the bounds they move drop out of min_ts_cur until a timed packet or
// set_zerobased_time defines them again.
bool HasContinuousCurrent(const TMonotonicStreamBound& b) {
    return b.ts_defined && b.continuous;
}
bool HasPositions(const TMonotonicStreamBound& b) {
    return b.pos_initialized;
}

// The smallest or largest value of `field` among the bounds `counts` selects; none when it
// selects none.
template <typename T, typename Better>
std::optional<T> Extreme(const std::vector<TMonotonicStreamBound>& bounds,
                         bool (*counts)(const TMonotonicStreamBound&),
                         T TMonotonicStreamBound::*field, Better better) {
    std::optional<T> extreme;
    for (const TMonotonicStreamBound& b : bounds)
        if (counts(b) && (!extreme || better(b.*field, *extreme))) extreme = b.*field;
    return extreme;
}

template <typename T>
std::optional<T> Lowest(const std::vector<TMonotonicStreamBound>& bounds,
                        bool (*counts)(const TMonotonicStreamBound&),
                        T TMonotonicStreamBound::*field) {
    return Extreme(bounds, counts, field, std::less<T>());
}

template <typename T>
std::optional<T> Highest(const std::vector<TMonotonicStreamBound>& bounds,
                         bool (*counts)(const TMonotonicStreamBound&),
                         T TMonotonicStreamBound::*field) {
    return Extreme(bounds, counts, field, std::greater<T>());
}

} // namespace

// ---------------------------------------------------------------------------------------
// Sections

const PropertyTable& TMonotonicSection::Table() {
    static const PropertyTable table(
        "TMonotonicSection", {Prop("name", &TMonotonicSection::name, &TMonotonicSection::Setname)});
    return table;
}

// Null when the section's collection is no TMonotonizer; callers then do without an owner's
// thresholds and offset.
TMonotonizer* TMonotonicSection::Monotonizer() const {
    return dynamic_cast<TMonotonizer*>(Collection());
}

// Looks at timestamps only: a section whose bounds hold nothing but positions still counts as
// empty.
bool TMonotonicSection::empty() const {
    return std::none_of(FStream_Bounds.begin(), FStream_Bounds.end(),
                        [](const TMonotonicStreamBound& b) { return b.ts_initialized; });
}

// The blank bounds that BoundFor adds for lower stream indexes count too, so a section stays
// incomplete until those are marked as well.
bool TMonotonicSection::complete() const {
    return !FStream_Bounds.empty() &&
           std::all_of(FStream_Bounds.begin(), FStream_Bounds.end(),
                       [](const TMonotonicStreamBound& b) { return b.complete; });
}

// The first section starts at the earliest time read ahead when the file opened: a stream
// whose first packet comes before that of a stream starting earlier (the sound of a program
// stream ahead of its first picture) takes its time on that timeline from the start, not
// from a zero that moves once the earlier stream shows up. Packets before that time are
// ones an edit list cuts away, which show nothing. A zero the source declared holds however
// late the first packet read comes: what lies before it was lost.
double TMonotonicSection::ts_min() const {
    // Only continuous streams set the start; a sparse stream's early or late packet does not move
    // it.
    const std::optional<double> lowest =
        Lowest(FStream_Bounds, IsContinuousRange, &TMonotonicStreamBound::timestamp_min);
    if (!lowest) return 0;
    const TMonotonizer* owner = Monotonizer();
    if (!owner || owner->First() != this)
        return std::isfinite(Fstart_read_ahead) ? std::min(*lowest, Fstart_read_ahead) : *lowest;
    // With a zero of 10 and a backward threshold of 3, a lowest time of 12 still starts at 10,
    // while 14 starts at 14 unless the zero was declared. An unset zero is NaN, which fails both
    // tests and leaves the lowest time.
    const double lead = *lowest - owner->timeline_zero();
    const bool declared_before = owner->zero_declared() && lead >= 0;
    return declared_before || std::abs(lead) <= owner->thresold_rev() ? owner->timeline_zero()
                                                                      : *lowest;
}

double TMonotonicSection::ts_max() const {
    // NaN rather than 0 without a range: comparisons with it come out false, so an unstarted
    // section neither adds a gap nor counts as regressing.
    return Highest(FStream_Bounds, HasTimestampRange, &TMonotonicStreamBound::timestamp_max)
        .value_or(kNaN);
}

// Counted by index: a file may hold thousands of sections, and each packet asks.
double TMonotonicSection::ts_offset() const {
    // Sections of 10 and 5 seconds give the third an offset of 15. Without an owner the loop does
    // not run and the offset is 0.
    const TMonotonizer* owner = Monotonizer();
    double offset = 0;
    for (int i = 0, index = owner ? Index() : 0; i < index; ++i)
        offset += owner->Items(i)->ts_duration();
    return offset;
}

// The continuous stream that is furthest behind tells how far the section has been read.
double TMonotonicSection::min_ts_cur() const {
    return Lowest(FStream_Bounds, HasContinuousCurrent, &TMonotonicStreamBound::timestamp_cur)
        .value_or(0);
}

std::int64_t TMonotonicSection::pos_min() const {
    return Lowest(FStream_Bounds, HasPositions, &TMonotonicStreamBound::pos_min).value_or(0);
}

std::int64_t TMonotonicSection::pos_max() const {
    return Highest(FStream_Bounds, HasPositions, &TMonotonicStreamBound::pos_max).value_or(0);
}

std::int64_t TMonotonicSection::pos_cur() const {
    // Estimates the byte position by the share of the duration already passed: bytes 1000 to 5000
    // over 20 seconds, read 5 seconds in, give 1000 + 4000 * 5 / 20 = 2000.
    const double duration = ts_duration();
    const std::int64_t lowest = pos_min();
    const std::int64_t highest = pos_max();
    // Without a usable duration there is nothing to interpolate by.
    if (!(std::isfinite(duration) && duration != 0)) return lowest;
    // In doubles: stored ranges may be anything, and the answer stays within them.
    const double span = static_cast<double>(highest) - static_cast<double>(lowest);
    const double reached =
        static_cast<double>(lowest) + span * (min_ts_cur() - ts_min()) / duration;
    // Both tests are negated so that a NaN estimate returns here too, and the clamping comes
    // before the rounding, which must not meet a value outside the 64-bit range.
    if (!(reached > static_cast<double>(lowest))) return lowest;
    if (!(reached < static_cast<double>(highest))) return highest;
    return static_cast<std::int64_t>(std::llround(reached));
}

// The index must not be negative, since the cast would turn it into a huge size. Growing the
// vector may move its elements, so a reference or pointer to a bound taken earlier must not be
// used after this call.
TMonotonicStreamBound& TMonotonicSection::BoundFor(int stream_index) {
    const auto index = static_cast<std::size_t>(stream_index);
    if (index >= FStream_Bounds.size()) FStream_Bounds.resize(index + 1);
    return FStream_Bounds[index];
}

const TMonotonicStreamBound* TMonotonicSection::GetBoundRec(int stream_index) const {
    if (stream_index < 0 || static_cast<std::size_t>(stream_index) >= FStream_Bounds.size())
        return nullptr;
    return &FStream_Bounds[static_cast<std::size_t>(stream_index)];
}

// Announces a stream before its first packet and reopens a bound that was complete. A NaN start
// leaves the range as it was; a stream that is not continuous is marked as started without its
// range being set.
void TMonotonicSection::init_ts(int stream_index, bool continuous_stream, double start_time) {
    if (stream_index < 0) return;
    TMonotonicStreamBound& bound = BoundFor(stream_index);
    bound.continuous = continuous_stream;
    bound.complete = false;
    if (std::isnan(start_time)) return;
    bound.ts_initialized = true;
    if (continuous_stream) bound.timestamp_min = bound.timestamp_max = start_time;
}

// Records the packet without comparing its time to any window. A complete bound can still grow at
// its end in time, but its byte range stays final.
void TMonotonicSection::store_ts(int stream_index, bool continuous_stream, double timestamp,
                                 double duration, std::int64_t position, std::int64_t data_size) {
    if (stream_index < 0) return;
    TMonotonicStreamBound& bound = BoundFor(stream_index);
    bound.continuous = continuous_stream;
    bound.update_timestamp(duration, timestamp);
    if (!bound.complete) bound.update_position(data_size, position);
}

// Answers 0 when the packet belongs here and has been recorded, -1 when it lies before the section
// and 1 when it lies after. A refused packet leaves the ranges alone, so the caller may offer it
// to another section.
int TMonotonicSection::update_ts(int stream_index, bool continuous_stream, double timestamp,
                                 double duration, std::int64_t position, std::int64_t data_size) {
    if (stream_index < 0) return 0;
    const bool was_empty = empty();
    TMonotonicStreamBound& bound = BoundFor(stream_index);
    bound.continuous = continuous_stream;
    if (bound.complete) {
        // A final byte range decides more surely than a time, which may recur after the clock
        // jumps; the time decides only when the position is unknown.
        const int answer = position > 0 ? bound.compare_position(position)
                                        : bound.compare_timestamp(0, 0, timestamp);
        if (answer == 0) bound.update_timestamp(duration, timestamp);
        return answer;
    }

    const TMonotonizer* owner = Monotonizer();
    // With thresholds of 3 and 25, a stream last at 100 and expected at 100.04 is accepted from 97
    // to 125.
    const double rev = owner ? owner->backward_threshold(stream_index) : 3.0;
    const double fwd = owner ? owner->forward_threshold(stream_index) : 25.0;
    int answer = 0;
    // In an empty section an unstarted bound answers 0 to whatever time comes. That is how a newly
    // appended section takes the very packet that its predecessor refused.
    if (continuous_stream && (bound.ts_initialized || was_empty)) {
        answer = bound.compare_timestamp(fwd, rev, timestamp);
    } else if (continuous_stream && !std::isnan(timestamp)) {
        // A continuous stream new to a section that others have started: a clock that jumped
        // back is measured against its own line, never against the section it joins.
        if (timestamp < ts_min() - (owner ? owner->thresold_rev() : 3.0))
            answer = -1;
        else if (timestamp > ts_max() + fwd)
            answer = 1;
    }
    // A stream that is not continuous gets here with 0 whatever its time, so it cannot split the
    // timeline by itself.
    if (answer == 0) {
        bound.update_timestamp(duration, timestamp);
        bound.update_position(data_size, position);
        if (Fts_count < INT32_MAX) ++Fts_count; // a stored count may already be at the top
    }
    return answer;
}

// An index without a bound, such as the -1 that mark_complete passes, completes every bound of the
// section.
void TMonotonicSection::complete_stream(int stream_index) {
    if (stream_index >= 0 && static_cast<std::size_t>(stream_index) < FStream_Bounds.size()) {
        FStream_Bounds[static_cast<std::size_t>(stream_index)].complete = true;
        return;
    }
    for (TMonotonicStreamBound& bound : FStream_Bounds)
        bound.complete = true;
}

double TMonotonicSection::Getts_cur(int stream_index) const {
    const TMonotonicStreamBound* bound = GetBoundRec(stream_index);
    return bound && bound->ts_initialized ? bound->timestamp_cur : kNaN;
}

// In a section that starts at 100 behind 60 seconds of earlier sections, a current time of 110
// gives 110 + 60 - 100 = 70. The two unknown values pass through unchanged, since arithmetic would
// disguise kNoTime as a real time.
double TMonotonicSection::getzerobased_ts(int stream_index) const {
    const double current = Getts_cur(stream_index);
    if (std::isnan(current) || current == kNoTime) return current;
    return current + ts_offset() - ts_min();
}

// Takes seconds from this section's own start, not from the file's; Find_Section has already
// subtracted the sections before.
double TMonotonicSection::set_zerobased_time(double zerobased_time) {
    const double time = ts_min() + zerobased_time;
    for (TMonotonicStreamBound& bound : FStream_Bounds) {
        if (!(bound.ts_initialized && bound.continuous)) continue;
        // The last packet's length is taken before the current time is overwritten, so the
        // expected next time keeps its distance.
        const double step = bound.timestamp_next - bound.timestamp_cur;
        bound.timestamp_cur = time;
        bound.timestamp_next = time + step;
        // Centres the accepted window on the target, so the first packet after a seek is judged
        // against the place asked for.
        bound.ts_defined = true;
    }
    return time;
}

void TMonotonicSection::current_ts_to_start() {
    for (TMonotonicStreamBound& bound : FStream_Bounds) {
        if (!bound.ts_initialized) continue;
        const double step = bound.timestamp_next - bound.timestamp_cur;
        bound.timestamp_cur = bound.timestamp_min;
        bound.timestamp_next = bound.timestamp_min + step;
        // Without a defined current time compare_timestamp falls back to the whole range widened
        // by the thresholds, so reading may resume anywhere within it.
        bound.ts_defined = false;
    }
}

void TMonotonicSection::current_ts_to_end() {
    for (TMonotonicStreamBound& bound : FStream_Bounds) {
        if (!bound.ts_initialized) continue;
        const double step = bound.timestamp_next - bound.timestamp_cur;
        // The expected next time lands on the range's end and the current one a packet before it:
        // an end of 50 and a step of 0.04 give 49.96 and 50.
        bound.timestamp_next = bound.timestamp_max;
        bound.timestamp_cur = bound.timestamp_max - step;
        bound.ts_defined = false;
    }
}

// The argument is written only on success, so callers that start it as null can read null as no
// neighbour.
bool TMonotonicSection::next(TMonotonicSection*& section) const {
    TSelectableCollectionItem* item = nullptr;
    if (!TSelectableCollectionItem::Next(item)) return false;
    section = static_cast<TMonotonicSection*>(item);
    return true;
}

bool TMonotonicSection::prev(TMonotonicSection*& section) const {
    TSelectableCollectionItem* item = nullptr;
    if (!TSelectableCollectionItem::Prev(item)) return false;
    section = static_cast<TMonotonicSection*>(item);
    return true;
}

// ---------------------------------------------------------------------------------------
// The monotonizer

const PropertyTable& TMonotonizer::Table() {
    using M = TMonotonizer;
    static const PropertyTable table(
        "TMonotonizer", {
                            Prop("thresold_rev", &M::thresold_rev, &M::Setthresold_rev, 3.0f),
                            Prop("thresold_fwd", &M::thresold_fwd, &M::Setthresold_fwd, 25.0f),
                            Prop("start_ts", &M::start_ts, &M::Setstart_ts),
                            Prop("quick_duration", &M::quick_duration, &M::Setquick_duration),
                        });
    return table;
}

void TMonotonizer::Clear() {
    TGenericCollection<TMonotonicSection>::Clear();
    // These point at sections of the list just cleared, so they must go with it. The thresholds,
    // longest pauses and clock-jump marks are not reset here.
    FCur_Sections.clear();
    Fstart_ts = 0;
    Ftimeline_zero = kNaN;
    Fzero_declared = false;
    Fduration = 0;
    Fseeked = false;
}

// Both times come in microseconds. A missing duration becomes 0, which DeclaredShift takes as none
// declared.
void TMonotonizer::avinit(std::int64_t avstart_time, std::int64_t avduration,
                          std::int64_t file_size, bool ts_discont) {
    Fstart_ts = SecondsOrZero(avstart_time);
    Fduration = SecondsOrZero(avduration);
    FDiscont = ts_discont;
    FFile_size = file_size;
}

TMonotonicSection& TMonotonizer::AppendSection() {
    TMonotonicSection& section = Add();
    // The count is read after the section was added, so names start at #1.
    section.Setname("Section #" + std::to_string(Count()));
    return section;
}

// Each stream keeps its own current section, because interleaved streams cross a jump at different
// packets.
TMonotonicSection* TMonotonizer::GetOrCreateCurrentSection(int stream_index) {
    if (stream_index < 0) return nullptr;
    const auto index = static_cast<std::size_t>(stream_index);
    if (index >= FCur_Sections.size()) FCur_Sections.resize(index + 1, nullptr);
    if (!FCur_Sections[index]) {
        // A stream without a section yet starts in the selected one, where update_ts put the
        // latest packet, then in the first, and only in an empty list in a new one.
        TMonotonicSection* section = TypedSelected();
        if (!section && (section = First())) SetTypedSelected(section);
        if (!section) section = &AppendSection();
        FCur_Sections[index] = section;
    }
    return FCur_Sections[index];
}

// The longest pause can only widen the common threshold: with 25, a pause of 40 gives 40 and one
// of 10 still gives 25.
double TMonotonizer::forward_threshold(int stream_index) const {
    const auto slot = static_cast<std::size_t>(stream_index);
    const double pause =
        stream_index >= 0 && slot < FLongest_pause.size() ? FLongest_pause[slot] : 0;
    return std::max(double(Fthresold_fwd), pause);
}

void TMonotonizer::Setlongest_pause(int stream_index, double seconds) {
    // An infinite pause would let every forward leap pass, so a value that is not finite leaves
    // the earlier one in place.
    if (stream_index < 0 || !std::isfinite(seconds)) return;
    const auto slot = static_cast<std::size_t>(stream_index);
    if (slot >= FLongest_pause.size()) FLongest_pause.resize(slot + 1, 0);
    FLongest_pause[slot] = seconds;
}

double TMonotonizer::backward_threshold(int stream_index) const {
    const auto slot = static_cast<std::size_t>(stream_index);
    // Minus infinity moves the window's lower edge to plus infinity, so a started, incomplete
    // bound answers -1 to every known time, even one that went forward.
    const bool jumped =
        stream_index >= 0 && slot < FClock_jumped_back.size() && FClock_jumped_back[slot];
    // The clock's step back is judged against where the stream goes on, not where it stands:
    // a joined recording's first picture may carry its predecessor's last time.
    return jumped ? -std::numeric_limits<double>::infinity() : double(Fthresold_rev);
}

// The mark holds for every later packet of the stream until it is set to false; update_ts does not
// reset it.
void TMonotonizer::Setclock_jumped_back(int stream_index, bool jumped) {
    if (stream_index < 0) return;
    const auto slot = static_cast<std::size_t>(stream_index);
    if (slot >= FClock_jumped_back.size()) FClock_jumped_back.resize(slot + 1, false);
    FClock_jumped_back[slot] = jumped;
}

// Finds the packet's section, records it there and makes that section current for the stream. Null
// is returned only for a negative stream index.
TMonotonicSection* TMonotonizer::update_ts(int stream_index, bool continuous_stream,
                                           double timestamp, double duration, std::int64_t position,
                                           std::int64_t data_size) {
    TMonotonicSection* section = GetOrCreateCurrentSection(stream_index);
    if (!section) return nullptr;
    // Asking a section is also giving it the packet: an answer of 0 means it has recorded it, so
    // no further section may be asked after that.
    const auto takes = [&](TMonotonicSection* candidate) {
        return candidate && candidate->update_ts(stream_index, continuous_stream, timestamp,
                                                 duration, position, data_size) == 0;
    };
    const auto open_new_section = [&](TMonotonicSection* left) {
        // The range left behind becomes final, so the stream's later packets are matched to it
        // exactly, without thresholds. The new section goes to the end of the list, whichever
        // section was left.
        left->complete_stream(stream_index);
        TMonotonicSection& fresh = AppendSection();
        fresh.update_ts(stream_index, continuous_stream, timestamp, duration, position, data_size);
        return &fresh;
    };

    // A source without discontinuities is never split: its packets stay in the stream's current
    // section however far their times leap.
    if (!FDiscont) {
        section->store_ts(stream_index, continuous_stream, timestamp, duration, position,
                          data_size);
    } else {
        TMonotonicSection* previous = nullptr;
        TMonotonicSection* next = nullptr;
        section->prev(previous);
        section->next(next);
        switch (section->update_ts(stream_index, continuous_stream, timestamp, duration, position,
                                   data_size)) {
        case -1:
            // A time behind the window may be a straggler from before the last split, so the
            // earlier section is asked first. The next one may have been opened by another stream
            // at the same jump, and joining it keeps both streams in one section.
            if (takes(previous)) {
                section = previous;
            } else if (takes(next)) {
                section->complete_stream(stream_index);
                section = next;
            } else {
                section = open_new_section(section);
            }
            break;
        case 1:
            // At 100 with a forward threshold of 25, a packet at 200 comes here. Moving on to the
            // next section does not finish this one; the default case does so when a later packet
            // is taken there.
            section = takes(next) ? next : open_new_section(section);
            break;
        default:
            // A packet taken here shows that the stream has moved past the earlier section, whose
            // range is then final.
            if (previous) previous->complete_stream(stream_index);
            break;
        }
    }
    // Selecting the section makes streams that have not been seen yet start beside this packet.
    SetTypedSelected(section);
    FCur_Sections[static_cast<std::size_t>(stream_index)] = section;
    return section;
}

// Records in the stream's current section without looking for a better one, so it opens a section
// only when the list is empty.
TMonotonicSection* TMonotonizer::store_ts(int stream_index, bool continuous_stream,
                                          double timestamp, double duration, std::int64_t position,
                                          std::int64_t data_size) {
    TMonotonicSection* section = GetOrCreateCurrentSection(stream_index);
    if (section)
        section->store_ts(stream_index, continuous_stream, timestamp, duration, position,
                          data_size);
    return section;
}

// Positions of 0 and below count as unknown, as they do in update_position. Both ends are included
// and the first match wins: with ranges 1 to 1000 and 1000 to 2000, position 1000 belongs to the
// first.
TMonotonicSection* TMonotonizer::find_position(std::int64_t position) const {
    if (position <= 0) return nullptr;
    for (int i = 0; i < static_cast<int>(Count()); ++i) {
        TMonotonicSection* section = Items(i);
        if (section->pos_min() <= position && position <= section->pos_max()) return section;
    }
    return nullptr;
}

bool TMonotonizer::Completed() const {
    if (Count() == 0) return false;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (!Items(i)->complete()) return false;
    return true;
}

// Completion alone is not enough: at least one continuous stream must span more than its last
// packet for the duration to mean anything.
bool TMonotonizer::Measured() const {
    if (!Completed()) return false;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        for (const TMonotonicStreamBound& bound : Items(i)->Bounds())
            if (bound.measured_time()) return true;
    return false;
}

// One NaN duration makes the whole sum NaN, which ts_duration and Setts_duration test for.
double TMonotonizer::total_ts_duration() const {
    double total = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        total += Items(i)->ts_duration();
    return total;
}

double TMonotonizer::total_ts_gaps() const {
    double gaps = 0;
    for (int i = 1; i < static_cast<int>(Count()); ++i) {
        const double gap = Items(i)->ts_min() - Items(i - 1)->ts_max();
        // Overlaps are left out rather than set against the gaps: a section that ends at 100
        // before one that starts at 160 adds 60, one that starts at 90 adds nothing.
        if (gap > 0) gaps += gap;
    }
    return gaps;
}

bool TMonotonizer::have_regressing_section() const {
    for (int i = 1; i < static_cast<int>(Count()); ++i)
        if (Items(i)->ts_min() < Items(i - 1)->ts_max()) return true;
    return false;
}

// The container measures its duration from its start, the timeline from the first timestamp:
// how much later the container's end lies on the timeline. Never shortened, so nothing read is
// cut off; a first timestamp further back than a jump is no decoding delay and moves nothing.
double TMonotonizer::DeclaredShift() const {
    // A container start of 1.4 over a timeline zero of 1.0 adds 0.4 second. An unset zero makes
    // the shift NaN, which fails the tests and gives 0.
    const double shift = Fstart_ts - Ftimeline_zero;
    return Fduration > 0 && shift > 0 && shift <= Fthresold_rev ? shift : 0;
}

double TMonotonizer::ts_duration() const {
    const double total = total_ts_duration();
    if (Completed()) return total;
    // The declared duration may include leaps of the clock that the joined timeline closes up: 160
    // seconds declared with a gap of 60 leave 100. What was already read still wins when it is
    // longer.
    const double declared = Fduration + DeclaredShift() - total_ts_gaps();
    return std::isnan(total) ? declared : std::max(total, declared);
}

void TMonotonizer::Setts_duration(double value) {
    // Once every section is final their sum is the duration, and a declared value no longer
    // counts.
    if (Completed()) return;
    const double total = total_ts_duration();
    Fduration = std::isnan(total) ? value : std::max(total, value);
}

void TMonotonizer::mark_complete() {
    // After a seek the ranges may miss what was skipped, so they must not be declared final.
    if (Fseeked) return;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        Items(i)->complete_stream(-1);
    Fduration = total_ts_duration();
}

// Turns a time on the joined timeline into the source's own. With sections of 60 and 30 seconds,
// the second starting at 200, a request for 75 leaves 15 in the second and returns 215.
double TMonotonizer::Find_Section(double zerobased_time, bool /*AutoExtend*/) {
    // A time past the known end is refused only when no further section can appear, that is, when
    // the list is complete or the source has no discontinuities.
    if (!(zerobased_time <= ts_duration() || (!Completed() && FDiscont))) return kNoTime;
    TMonotonicSection* section = First();
    if (!section) section = &AppendSection();
    TMonotonicSection* next = nullptr;
    // The comparison is strict, so a time exactly at a section's end stays in that section. In the
    // last section the remainder may run past what was read.
    while (section->ts_duration() < zerobased_time && section->next(next)) {
        section->current_ts_to_end();
        zerobased_time -= section->ts_duration();
        section = next;
    }
    SetTypedSelected(section);
    // All streams seek together; one left in its old section would have its next packets judged
    // there.
    std::fill(FCur_Sections.begin(), FCur_Sections.end(), section);
    const double source_time = section->set_zerobased_time(zerobased_time);
    for (TMonotonicSection* later = section; later->next(next);) {
        // Sections behind the target may have been read before the seek, so their current times go
        // back to the start and reading can enter them again.
        next->current_ts_to_start();
        later = next;
    }
    return source_time;
}

} // namespace pelvor
