// A check of an MP4 or MOV file's index against the file before FFmpeg's reader opens it.
// FFmpeg refuses a file whose media data box claims the movie box after it, or whose sample
// table has one size past the file, and loses every picture to a table count or box size of
// 0: one bad field costs the whole file. The check reads the box headers at the top of the
// file and the movie box (which the reader reads anyway), never the media data of a healthy
// file, and hands a healthy file's stream back as it is. The same movie box's time tables
// are checked (mp4_time_tables_check.h) and mended in the same view.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/demux/mp4/mp4_patches.h"
#include "media/demux/mp4/mp4_time_tables_check.h"
#include "storage/stream.h"

namespace pelvor {

// What the check found in one file: the repaired bytes of its view, and the ids of the tracks
// whose composition offsets give two pictures one time, which the view cannot mend (their
// pictures are shown in decoding order).
struct TMp4IndexRepair {
    TMp4Patches patches;
    std::vector<std::uint32_t> damaged_offset_tracks;
};

// Checks the file's index (mp4_top_boxes.h, mp4_table_boxes.h, mp4_sample_tables.h); nothing
// found in a stream that cannot be read. The file is left at its start.
TMp4IndexRepair CheckMp4Index(TStream& file, TMp4TimeChecks checks = {});

// Says each repair the check found, once each, as warnings.
void SayMp4IndexRepair(const TMp4IndexRepair& repair);

// `file` itself when the check found its index agrees with it; else a view of it in which
// each damaged field reads repaired. A file opened again takes its first check's findings.
std::unique_ptr<TStream> ApplyMp4IndexRepair(std::unique_ptr<TStream> file,
                                             std::shared_ptr<const TMp4IndexRepair> repair);

} // namespace pelvor
