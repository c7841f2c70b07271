// The times of a video stream's pictures, learnt as cheaply as its container allows, so that
// an encode reads its source once: nothing where the format fixes the rate (a DVD title), the
// container's index where it holds every picture (MP4/MOV, AVI), and a read of the whole
// stream only where nothing else tells them (Matroska, transport and program streams). That
// read takes the times the file's reader hands out after its timing rules (the encode's own
// timeline, not the container's raw times), reports how far it got and stops when the encode
// is cancelled.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "media/streams/multimedia_interfaces.h"

namespace pelvor {

enum class EPictureTimesRoad {
    FixedRate, // the format fixes the rate: the stream's stated rate is the one
    Index,     // the container's index, made when the file opened
    WholeRead, // the file read again from its start through a reader of its own, its timing
               // rules applied, so that the times are the ones the encode is handed
};

// What a whole read reports to and asks of the encode it prepares.
struct TPictureTimesWatch {
    // Asked at every packet: true ends the read.
    std::function<bool()> cancelled;
    // Bytes read so far of `size` (0 when the size is unknown).
    std::function<void(std::int64_t read, std::int64_t size)> progress;
};

struct TPictureTimes {
    EPictureTimesRoad road = EPictureTimesRoad::WholeRead;
    // Seconds, in any order; empty where the road is the fixed rate, the stream could not be
    // read again, too few packets tell their time, or the read was cancelled.
    std::vector<double> times;
    bool cancelled = false;
};

// The stream's picture times by the road its file's format allows (the index only where it
// runs to the stream's end): presentation times where (nearly) every packet tells one, else
// decoding times.
TPictureTimes ReadPictureTimes(const TExtAvStream& stream, const TPictureTimesWatch& watch = {});

} // namespace pelvor
