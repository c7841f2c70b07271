// What one stream's packets covered within one monotonic section: the timestamp range, the
// byte range and the current timestamp. Times are seconds; NaN means "unknown".
#pragma once

#include <cstdint>

#include "foundation/byte_order.h"

namespace pelvor {

struct TMonotonicStreamBound {
    bool ts_initialized = false;  // a timestamp range exists
    bool pos_initialized = false; // a byte-position range exists
    bool ts_defined = false;      // the last timestamp was known
    bool continuous = false;      // the stream's timestamps are meant to be continuous
    bool complete = false;        // the range is final
    std::int64_t pos_min = 0;     // smallest packet position
    std::int64_t pos_max = 0;     // largest packet end (position + size)
    std::int64_t data_size = 0;   // packet bytes counted while not complete
    double timestamp_min = 0;
    double timestamp_cur = 0;
    double timestamp_next = 0; // current + duration: the expected next timestamp
    double timestamp_max = 0;  // largest expected next timestamp

    // The stored image: 64 bytes, little-endian, the five flags then three zero bytes, the
    // three positions, the four times.
    static constexpr std::size_t kImageSize = 64;
    void WriteImage(ByteWriter& out) const;
    static TMonotonicStreamBound ReadImage(ByteReader& in);

    // The packets of a continuous stream told time: its range spans more than its last packet.
    // Packets all stamped alike, or without time and duration, collapse onto one packet's
    // span, which is no length.
    bool measured_time() const;
    // -1 below the byte range, 1 above it, 0 inside or without positions.
    int compare_position(std::int64_t position) const;
    // -1 below the accepted window, 1 above it, 0 inside, uninitialised or unknown. The window
    // is the final range of a complete bound, else [current - rev, max(current + fwd, next +
    // rev)] after a known timestamp, else [min - rev, max + fwd].
    int compare_timestamp(double fwd, double rev, double timestamp) const;
    // Only positions above 0 widen the byte range; sizes count until complete.
    void update_position(std::int64_t packet_size, std::int64_t position);
    // An unknown timestamp advances the current one by the duration (at least 0.0001 s). A
    // complete range only grows at its end, when a packet passes it.
    void update_timestamp(double duration, double timestamp);

    friend bool operator==(const TMonotonicStreamBound&, const TMonotonicStreamBound&) = default;
};

} // namespace pelvor
