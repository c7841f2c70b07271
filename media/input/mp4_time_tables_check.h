// Damage in an MP4 track's time tables that FFmpeg's reader would apply as it finds it.
//
// Sample durations: a track's samples last as long as its media header says (the header's
// duration is the sum of the samples'). While the header agrees with the movie, durations
// that cannot be a sample's (0, or longer than the whole track) are damaged: they share the
// length the others leave, when they leave any. Only the decoding times move: the
// composition offsets stay on the track's own clock, so pictures keep their order.
//
// Edit lists: an edit that lasts nothing, or whose media time no picture shows at (each
// from its composition time for its own duration), cannot be the writer's cut (a healthy one
// cuts the encoder's delay, a copy's start or starts a track late, where a picture shows),
// nor can edits that are all empty. Applied, they cut away pictures; the file is read without edit
// lists instead.
//
// Composition offsets: every picture shows at a time of its own. Offsets that give two
// pictures one time are the writer's fault (one entry's count damaged moves every offset
// after it onto the picture before): the stream's pictures show in the order they decode to,
// each placed by its decoding time as a decoder hands it out. Streams of the codecs whose
// stamps TPresentationStampCheck reads are left to it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "media/input/mp4_track_tables.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace pelvor {

struct TMp4TimeMends {
    // Mended sample durations, by track id.
    std::map<std::uint32_t, std::vector<TMp4Run>> durations;
    // The track ids whose edit lists cannot be the writer's cut.
    std::vector<std::uint32_t> implausible_edits;
    // The track ids whose composition offsets are damaged.
    std::vector<std::uint32_t> damaged_offsets;
    // Whether the file must be read without edit lists: FFmpeg applies an edit on the
    // track's damaged clock too, cutting away nearly every sample.
    bool unedited() const { return !durations.empty() || !implausible_edits.empty(); }
};

TMp4TimeMends CheckMp4TimeTables(const TMp4Movie& movie);

// The indexes of the streams whose composition offsets are damaged, said once each.
std::vector<int> StreamsShownInDecodingOrder(const TMp4TimeMends& mends,
                                             const AVFormatContext& context);

// Gives the samples of each mended track in FFmpeg's index (opened without edit lists)
// their mended decoding times, and says each mend once. Whether any index changed: the
// packets FFmpeg read ahead while probing still hold the old times.
bool ApplyMp4TimeMends(const TMp4TimeMends& mends, AVFormatContext& context);

} // namespace pelvor
