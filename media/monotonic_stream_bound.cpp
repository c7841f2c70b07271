#include "media/monotonic_stream_bound.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

namespace pelvor {
namespace {

// Positions and sizes may come from a damaged side file: sums stop at the 64-bit limits.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

constexpr double kShortestDuration = 0.0001;
constexpr std::size_t kFlagBytes = 8; // five flags and three padding bytes

} // namespace

void TMonotonicStreamBound::WriteImage(ByteWriter& out) const {
    for (const bool flag : {ts_initialized, pos_initialized, ts_defined, continuous, complete})
        out.U8(flag ? 1 : 0);
    out.Fill(0, kFlagBytes - 5);
    for (const std::int64_t value : {pos_min, pos_max, data_size})
        out.LE64(static_cast<std::uint64_t>(value));
    for (const double value : {timestamp_min, timestamp_cur, timestamp_next, timestamp_max})
        out.LE64(std::bit_cast<std::uint64_t>(value));
}

TMonotonicStreamBound TMonotonicStreamBound::ReadImage(ByteReader& in) {
    TMonotonicStreamBound bound;
    for (bool* flag : {&bound.ts_initialized, &bound.pos_initialized, &bound.ts_defined,
                       &bound.continuous, &bound.complete})
        *flag = in.U8() != 0;
    in.Skip(kFlagBytes - 5);
    for (std::int64_t* value : {&bound.pos_min, &bound.pos_max, &bound.data_size})
        *value = static_cast<std::int64_t>(in.LE64());
    for (double* value :
         {&bound.timestamp_min, &bound.timestamp_cur, &bound.timestamp_next, &bound.timestamp_max})
        *value = std::bit_cast<double>(in.LE64());
    return bound;
}

bool TMonotonicStreamBound::measured_time() const {
    return ts_initialized && continuous &&
           timestamp_max - timestamp_min > timestamp_next - timestamp_cur;
}

int TMonotonicStreamBound::compare_position(std::int64_t position) const {
    if (!pos_initialized) return 0;
    if (position < pos_min) return -1;
    return position > pos_max ? 1 : 0;
}

int TMonotonicStreamBound::compare_timestamp(double fwd, double rev, double timestamp) const {
    if (!ts_initialized || std::isnan(timestamp)) return 0;
    double lowest = timestamp_min - rev;
    double highest = timestamp_max + fwd;
    if (complete) {
        lowest = timestamp_min;
        highest = timestamp_max;
    } else if (ts_defined) {
        // A packet that starts where the one before says it ends (give or take the backward
        // threshold) continues the stream, however long that one lasts (a time base of one
        // tick in decades).
        lowest = timestamp_cur - rev;
        highest = std::max(timestamp_cur + fwd, timestamp_next + rev);
    }
    if (timestamp < lowest) return -1;
    return timestamp > highest ? 1 : 0;
}

void TMonotonicStreamBound::update_position(std::int64_t packet_size, std::int64_t position) {
    if (position > 0) {
        if (pos_initialized) {
            pos_min = std::min(pos_min, position);
            pos_max = std::max(pos_max, SaturatingAdd(position, packet_size));
        } else {
            pos_min = position;
            pos_max = SaturatingAdd(position, packet_size);
            pos_initialized = true;
        }
    }
    if (!complete) data_size = SaturatingAdd(data_size, packet_size);
}

void TMonotonicStreamBound::update_timestamp(double duration, double timestamp) {
    // Written so that a NaN duration also takes the shortest one.
    const double step = duration > kShortestDuration ? duration : kShortestDuration;
    ts_defined = !std::isnan(timestamp);
    if (!ts_defined) {
        timestamp_cur = timestamp_next;
        timestamp_next += step;
        if (ts_initialized) timestamp_max = std::max(timestamp_max, timestamp_next);
        return;
    }
    timestamp_cur = timestamp;
    timestamp_next = timestamp + step;
    // A final range that a packet passes fell short (a side file's length): it ends later.
    if (complete) {
        timestamp_max = std::max(timestamp_max, timestamp_next);
        return;
    }
    if (ts_initialized) {
        timestamp_min = std::min(timestamp_min, timestamp);
        timestamp_max = std::max(timestamp_max, timestamp_next);
    } else {
        timestamp_min = timestamp;
        timestamp_max = timestamp_next;
        ts_initialized = true;
    }
}

} // namespace pelvor
