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

#include "storage/stream.h"

namespace pelvor {

// `file` itself when its index agrees with it; else a view of it in which each damaged
// field reads repaired (mp4_top_boxes.h, mp4_table_boxes.h, mp4_sample_tables.h), each
// repair said once. A stream that cannot be read is handed back as it is.
// `damaged_offset_tracks`: the ids of the tracks whose composition offsets give two pictures
// one time, which the view cannot mend; their pictures are shown in decoding order.
std::unique_ptr<TStream> RepairMp4Index(std::unique_ptr<TStream> file,
                                        std::vector<std::uint32_t>& damaged_offset_tracks);

} // namespace pelvor
