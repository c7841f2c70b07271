#include "media/demux/mp4/mp4_index_repair.h"

#include <algorithm>
#include <optional>

#include "foundation/log.h"
#include "media/demux/mp4/byte_patched_stream.h"
#include "media/demux/mp4/mp4_sample_tables.h"
#include "media/demux/mp4/mp4_time_tables_check.h"

namespace pelvor {

namespace {

// A movie box larger than this is not read for the check (hours of samples hold a few MiB).
constexpr std::int64_t kLargestCheckedMovie = 256 << 20;

// The movie box's bytes, or none when it is missing or too large to check.
std::optional<TMp4MovieBytes> ReadMovieBox(TStream& file, const TMp4TopBoxes& top) {
    if (!top.movie || top.movie->size > kLargestCheckedMovie) return std::nullopt;
    TMp4MovieBytes bytes{top.movie->at, std::vector<std::uint8_t>(std::size_t(top.movie->size))};
    file.Seek(top.movie->at, TSeekOrigin::soBeginning);
    file.ReadBuffer(bytes.bytes.data(), std::int32_t(bytes.bytes.size()));
    return bytes;
}

TMp4Patches FindRepairs(TStream& file, TMp4TimeChecks checks,
                        std::vector<std::uint32_t>& damaged_offset_tracks) {
    TMp4Patches patches;
    const std::int64_t file_size = file.GetSize();
    if (file_size <= 0) return patches;
    const TMp4TopBoxes top = ReadMp4TopBoxes(file, file_size, patches);
    std::optional<TMp4MovieBytes> movie = ReadMovieBox(file, top);
    if (!movie) return patches;
    const TMp4MovieTables tables = ReadMp4TrackTables(*movie, patches);
    RepairMp4SampleTables(*movie, tables.tracks, top, file_size, patches);
    damaged_offset_tracks =
        MendMp4TimeTables(*movie, tables, std::uint64_t(file_size), patches, checks);
    return patches;
}

} // namespace

TMp4IndexRepair CheckMp4Index(TStream& file, TMp4TimeChecks checks) {
    TMp4IndexRepair repair;
    try {
        repair.patches = FindRepairs(file, checks, repair.damaged_offset_tracks);
    } catch (const std::exception&) {
        repair = {}; // unread, the file goes to the reader as it is
    }
    file.Seek(0, TSeekOrigin::soBeginning);
    return repair;
}

void SayMp4IndexRepair(const TMp4IndexRepair& repair) {
    for (const std::string& line : repair.patches.said)
        AddLog(LK_WARNING, line);
}

std::unique_ptr<TStream> ApplyMp4IndexRepair(std::unique_ptr<TStream> file,
                                             std::shared_ptr<const TMp4IndexRepair> repair) {
    if (repair->patches.empty()) return file;
    // The view shares the repair's ranges, which live as long as it does.
    const TMp4Patches& patches = repair->patches;
    auto view = std::make_unique<TBytePatchedStream>(
        std::move(file),
        std::shared_ptr<const TMp4PatchRanges>(std::move(repair), &patches.ranges));
    for (const TMp4TailFill& stretch : patches.tail)
        view->AddTail(stretch.length, stretch.fill);
    return view;
}

} // namespace pelvor
