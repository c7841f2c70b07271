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
// nor can edits that are all empty. Applied, they cut away pictures; that track's edit list is
// set aside (its box read as free space), the other tracks keep their edits.
//
// Composition offsets: one picture's offset farther from its decoding time than the whole
// track lasts cannot be the writer's, and FFmpeg would show it an hour off or move every
// decoding time by it: alone among healthy pictures, it is given the time no other shows at.
// Every picture shows at a time of its own. Offsets that give two pictures one time are the
// writer's fault (one entry's count damaged moves every offset after it onto the picture
// before): the stream's pictures show in the order they decode to, each placed by its
// decoding time as a decoder hands it out; the input learns of them from the demux source
// (TDemuxSource::damaged_offset_tracks).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "media/demux/mp4/mp4_time_tables.h"

namespace pelvor {

struct TMp4OffsetMend {
    std::size_t entry;  // the composition offset table's entry
    std::int64_t value; // its offset mended
};

// The checks made, each on unless a test leaves it out to show the file that needs it.
struct TMp4TimeChecks {
    bool lone_far_offset = true;
};

struct TMp4TimeMends {
    // Mended sample durations, by track place.
    std::map<int, std::vector<TMp4Run>> durations;
    // A lone far composition offset mended, by track place.
    std::map<int, TMp4OffsetMend> lone_offsets;
    // The track places whose edit lists cannot be the writer's cut.
    std::vector<int> implausible_edits;
    // The track ids whose composition offsets are damaged.
    std::vector<std::uint32_t> damaged_offsets;
};

// `file_size` bounds the samples walked one by one over all tracks (a sample takes a byte of
// the file at least): a track of more samples than the file can hold is checked run by run.
TMp4TimeMends CheckMp4TimeTables(const TMp4Movie& movie, std::uint64_t file_size,
                                 TMp4TimeChecks checks = {});

// Checks the movie's time tables and writes each mend into the movie's bytes and `patches`,
// said once: healed sample durations (FFmpeg computes the decoding times from them, the
// composition offsets untouched), a lone far composition offset, an implausible edit list's box
// read as free space. The ids of the tracks whose composition offsets are damaged, for the reader
// of the packets.
std::vector<std::uint32_t> MendMp4TimeTables(TMp4MovieBytes& movie, const TMp4MovieTables& tables,
                                             std::uint64_t file_size, TMp4Patches& patches,
                                             TMp4TimeChecks checks = {});

} // namespace pelvor
