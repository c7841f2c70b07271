#include "media/demux/mp4/mp4_index_repair.h"

#include <algorithm>
#include <optional>

#include "foundation/log.h"
#include "media/demux/mp4/byte_patched_stream.h"
#include "media/demux/mp4/mp4_sample_tables.h"
#include "media/demux/mp4/mp4_time_tables_check.h"
#include "media/ffmpeg_log.h"

namespace pelvor {

namespace {

constexpr std::uint32_t kIndexMovieBox = Mp4BoxType("moov");
// A movie box larger than this is not read for the check (hours of samples hold a few MiB).
constexpr std::int64_t kLargestCheckedMovie = 256 << 20;

// The movie box's bytes, or none when it is missing or too large to check.
std::optional<TMp4MovieBytes> ReadMovieBox(TStream& file, const std::vector<TMp4TopBox>& top) {
    const auto movie = std::ranges::find(top, kIndexMovieBox, &TMp4TopBox::type);
    if (movie == top.end() || movie->size > kLargestCheckedMovie) return std::nullopt;
    TMp4MovieBytes bytes{movie->at, std::vector<std::uint8_t>(std::size_t(movie->size))};
    file.Seek(movie->at, TSeekOrigin::soBeginning);
    file.ReadBuffer(bytes.bytes.data(), std::int32_t(bytes.bytes.size()));
    return bytes;
}

TMp4Patches FindRepairs(TStream& file, std::vector<std::uint32_t>& damaged_offset_tracks) {
    TMp4Patches patches;
    const std::int64_t file_size = file.GetSize();
    if (file_size <= 0) return patches;
    const std::vector<TMp4TopBox> top = ReadMp4TopBoxes(file, file_size, patches);
    std::optional<TMp4MovieBytes> movie = ReadMovieBox(file, top);
    if (!movie) return patches;
    const TMp4MovieTables tables = ReadMp4TrackTables(*movie, patches);
    RepairMp4SampleTables(*movie, tables.tracks, top, file_size, patches);
    damaged_offset_tracks = MendMp4TimeTables(*movie, tables, patches);
    return patches;
}

} // namespace

TMp4IndexRepair CheckMp4Index(TStream& file) {
    TMp4IndexRepair repair;
    try {
        repair.patches = FindRepairs(file, repair.damaged_offset_tracks);
    } catch (const std::exception&) {
        repair = {}; // unread, the file goes to the reader as it is
    }
    file.Seek(0, TSeekOrigin::soBeginning);
    if (!FFmpegThreadQuiet())
        for (const std::string& line : repair.patches.said)
            AddLog(LK_WARNING, line);
    return repair;
}

std::unique_ptr<TStream> ApplyMp4IndexRepair(std::unique_ptr<TStream> file,
                                             const TMp4IndexRepair& repair) {
    if (repair.patches.empty()) return file;
    auto view = std::make_unique<TBytePatchedStream>(std::move(file));
    for (const auto& [at, value] : repair.patches.bytes)
        view->Patch(at, value);
    for (const TMp4TailFill& stretch : repair.patches.tail)
        view->AddTail(stretch.length, stretch.fill);
    return view;
}

} // namespace pelvor
