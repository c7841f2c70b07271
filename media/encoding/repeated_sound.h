// Sound a source gives twice. A file cut by a stream copy out of a program stream holds, at
// the cut, a few audio frames whose times lie over those of the frames before them (FFmpeg's
// reader, started inside a PES, times what it finds from the packets around it), and a
// copy of such a file into any container keeps them. A player would hear that sound twice
// and everything after it late; a muxer refuses a copy whose times go back. An output
// stream keeps its sound at the source's times instead: decoded sound loses what it repeats,
// a copied packet that is mostly a repeat is left out, and one line says how much.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace pelvor {

class TRepeatedSound {
public:
    // Containers round times to a millisecond: an overlap up to this is no repeat.
    static constexpr double kRoundingSeconds = 0.002;

    // Whether a unit `length` long lying `overlap` over the sound before it repeats that
    // sound: beyond rounding, and over more than half of it, as a copied packet is judged. A
    // join of two recordings lays the second's first frame a few milliseconds over the
    // first's last; FFmpeg plays both whole, and so does the output.
    static bool Repeats(double overlap, double length) {
        return overlap > kRoundingSeconds && overlap > length / 2;
    }

    // Decoded sound from `start` lasting `length` (seconds of the output), the output's sound
    // ending at `held_end`: how much of its beginning lies over the sound given before it, to
    // be cut away (all of it when it lies wholly there; none for a unit stamped like the one
    // before it, which tells no time of its own, nor for one that Repeats nothing). Only what also
    // lies over the sound held is a repeat: times that ran ahead of their samples (LPCM's PES
    // times) and fall back are not. The unit is given from then on.
    double Trim(double start, double length, double held_end);
    // A copied packet, timed in `time_base`: false when it is to be left out, more than half
    // of it lying over the sound given before it (without a duration: starting before the
    // packet before it; times are the output's, where a repeat may round to the time of the
    // packet it repeats). A packet kept that would start before the one before it, which a
    // muxer refuses, is moved to where the sound given ends. As for decoded sound, a repeat
    // also lies over the packets' lengths laid end to end from the last stretch the source
    // lacks (a gap of a packet's length or more).
    bool Place(AVPacket& pkt, ::AVRational time_base);
    // Where the source declares that one part ends and the next follows (seconds of the
    // output): a part's last unit may run past its end, and the next part's sound that lies
    // over it repeats nothing (it is still given once).
    void SetSeams(std::vector<double> seams) { Fseams = std::move(seams); }
    // One line for the stream named when anything repeated.
    void Report(const std::string& stream) const;

private:
    // Where a packet starting at `start` ticks lasting `length` (0: unknown) is given, or
    // kNoTick when it is left out.
    std::int64_t PlaceTicks(std::int64_t start, std::int64_t length, double tick);
    void Count(double at, double seconds);
    bool AtSeam(double start, double length, double given_end) const;

    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    static constexpr std::int64_t kNoTick = std::numeric_limits<std::int64_t>::min();
    // Where the sound given so far ends and the last unit started: decoded sound in seconds,
    // copied sound in ticks.
    double Fgiven_end = kNone;
    double Flast_start = kNone;
    std::int64_t Fgiven_end_ticks = kNoTick;
    std::int64_t Fheld_end_ticks = kNoTick;
    std::int64_t Flast_start_ticks = kNoTick;
    // The last unit's length given, seconds (0: unknown), and the parts' seams.
    double Flast_length = 0;
    std::vector<double> Fseams;
    int Frepeats = 0;
    double Frepeated_seconds = 0;
    double Ffirst_at = kNone;
};

} // namespace pelvor
