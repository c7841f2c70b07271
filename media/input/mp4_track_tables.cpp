/*
 * Loads the body of a file's movie box into memory and turns its time tables into plain runs,
 * edits and clocks. The stream is read only while the top-level boxes are walked; after that,
 * boxes are spans into that one buffer, split level by level, and each table reader copies its
 * values out, so the result does not depend on the buffer. Boxes that are absent leave a track's
 * fields at zero or empty, while a top-level walk that fails gives no movie at all.
 */
#include "media/input/mp4_track_tables.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "foundation/byte_order.h"
#include "storage/stream.h"

namespace pelvor {
namespace {

// A movie box larger than this is no table a healthy file needs: its times are left to FFmpeg.
constexpr std::uint64_t kLargestMovieBox = 64u << 20;
// A file of more top-level boxes than this is not walked to its end.
constexpr int kMostTopLevelBoxes = 4096;

// A view of a box without its header. The body points into the buffer held by ReadMp4Movie and
// must not outlive it.
struct TBox {
    std::uint32_t type = 0;
    std::span<const std::uint8_t> body;
};

// Packs four characters with the first in the highest byte, as BE32 reads a type from the file:
// "moov" becomes 0x6D6F6F76. The name must hold at least four characters.
constexpr std::uint32_t BoxType(std::string_view name) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

// The boxes inside `data`, each held to it; a box that passes its end ends the walk.
std::vector<TBox> Children(std::span<const std::uint8_t> data) {
    std::vector<TBox> boxes;
    ByteReader reader(data);
    while (reader.Remaining() >= 8) {
        const std::size_t start = reader.Position();
        std::uint64_t size = reader.BE32();
        const std::uint32_t type = reader.BE32();
        // A 32-bit size of 1 says that the real size follows the type in 64 bits, which makes the
        // header 16 bytes instead of 8. A size of 0 says that the box runs to the end of its
        // parent.
        if (size == 1) size = reader.BE64();
        if (size == 0) size = data.size() - start;
        const std::size_t header = reader.Position() - start;
        // A size below the header's would make the body length wrap around and could keep the walk
        // from moving forward. Boxes found before the bad one are still returned.
        if (!reader.ok() || size < header || size > data.size() - start) break;
        boxes.push_back({type, data.subspan(reader.Position(), std::size_t(size) - header)});
        reader.Seek(start + std::size_t(size));
    }
    return boxes;
}

// The pointer goes into `boxes`, so it holds only while that vector lives unchanged.
const TBox* Child(const std::vector<TBox>& boxes, std::string_view name) {
    const auto found = std::find_if(boxes.begin(), boxes.end(),
                                    [&](const TBox& box) { return box.type == BoxType(name); });
    return found != boxes.end() ? &*found : nullptr;
}

// The box at `path` under `boxes`, each step the first child of its type.
std::optional<TBox> Descend(std::vector<TBox> boxes, std::initializer_list<std::string_view> path) {
    std::optional<TBox> box;
    for (const std::string_view name : path) {
        const TBox* child = Child(boxes, name);
        if (!child) return std::nullopt;
        // Copied before `boxes` is replaced on the next line, which destroys the element `child`
        // points to.
        box = *child;
        boxes = Children(box->body);
    }
    return box;
}

// A full box's version, and the reader past its flags.
int Version(ByteReader& reader) {
    const int version = reader.U8();
    reader.Skip(3);
    return version;
}

// Time scale and duration of an mvhd or mdhd box.
void ReadClock(const TBox& box, std::uint32_t& time_scale, std::uint64_t& duration) {
    ByteReader reader(box.body);
    const bool wide = Version(reader) == 1;
    // Version 1 stores the two dates in 8 bytes each, version 0 in 4 bytes each.
    reader.Skip(wide ? 16 : 8); // creation and modification times
    time_scale = reader.BE32();
    duration = wide ? reader.BE64() : reader.BE32();
    // A clock cut short is dropped whole, so no scale is left standing beside a duration that was
    // not fully read.
    if (!reader.ok()) time_scale = 0, duration = 0;
}

// The entries of an stts or ctts box (ctts offsets signed as version 1 tells, and as
// writers of version 0 mean them).
std::vector<TMp4Run> ReadRuns(const TBox& box) {
    ByteReader reader(box.body);
    Version(reader);
    const std::uint32_t declared = reader.BE32();
    // The declared count is trusted only as far as the bytes reach: 1000 declared entries with 80
    // bytes left give 10, and a damaged count cannot make the reserve huge.
    const std::size_t fit = std::min<std::size_t>(declared, reader.Remaining() / 8);
    std::vector<TMp4Run> runs;
    runs.reserve(fit);
    for (std::size_t i = 0; i < fit; ++i) {
        const std::uint32_t count = reader.BE32();
        runs.push_back({count, std::int64_t(reader.BE32())});
    }
    return runs;
}

std::vector<TMp4Run> ReadOffsets(const TBox& box) {
    std::vector<TMp4Run> runs = ReadRuns(box);
    // ReadRuns widens the values unsigned, so an offset of -1 arrives as 4294967295; narrowing to
    // 32 bits and reading it as signed restores -1.
    for (TMp4Run& run : runs)
        run.value = std::int32_t(std::uint32_t(run.value));
    return runs;
}

std::vector<TMp4Edit> ReadEdits(const TBox& box) {
    ByteReader reader(box.body);
    const bool wide = Version(reader) == 1;
    const std::uint32_t declared = reader.BE32();
    // Duration, media time and a 4-byte rate: 8 + 8 + 4 bytes in version 1, 4 + 4 + 4 in version
    // 0.
    const std::size_t entry = wide ? 20 : 12;
    const std::size_t fit = std::min<std::size_t>(declared, reader.Remaining() / entry);
    std::vector<TMp4Edit> edits;
    for (std::size_t i = 0; i < fit; ++i) {
        const std::uint64_t duration = wide ? reader.BE64() : reader.BE32();
        // The 32-bit form is made signed before it widens, so that 0xFFFFFFFF becomes the -1 that
        // marks an empty edit.
        const std::int64_t media_time =
            wide ? std::int64_t(reader.BE64()) : std::int32_t(reader.BE32());
        reader.Skip(4); // rate
        edits.push_back({duration, media_time});
    }
    return edits;
}

TMp4Track ReadTrack(const TBox& trak) {
    TMp4Track track;
    const std::vector<TBox> boxes = Children(trak.body);
    if (const TBox* tkhd = Child(boxes, "tkhd")) {
        ByteReader reader(tkhd->body);
        // The track id follows the two dates, whose width depends on the version.
        reader.Skip(Version(reader) == 1 ? 16 : 8);
        track.id = reader.BE32();
    }
    if (const auto mdhd = Descend(boxes, {"mdia", "mdhd"}))
        ReadClock(*mdhd, track.time_scale, track.duration);
    if (const auto stts = Descend(boxes, {"mdia", "minf", "stbl", "stts"}))
        track.durations = ReadRuns(*stts);
    if (const auto ctts = Descend(boxes, {"mdia", "minf", "stbl", "ctts"}))
        track.offsets = ReadOffsets(*ctts);
    if (const auto elst = Descend(boxes, {"edts", "elst"})) track.edits = ReadEdits(*elst);
    return track;
}

// The movie box's body, found among the top-level boxes.
std::optional<std::vector<std::uint8_t>> ReadMovieBoxBody(TStream& stream) {
    const std::int64_t file_size = stream.GetSize();
    std::int64_t at = 0;
    // Each step needs room for a plain 8-byte header. Since a size below the header's is refused,
    // `at` moves on by at least 8 bytes each time.
    for (int boxes = 0; boxes < kMostTopLevelBoxes && at + 8 <= file_size; ++boxes) {
        std::uint8_t header[16];
        stream.SetPosition(at);
        if (stream.Read(header, 8) != 8) return std::nullopt;
        std::uint64_t size = LoadBE32(header);
        std::int64_t header_size = 8;
        if (size == 1) {
            if (stream.Read(header + 8, 8) != 8) return std::nullopt;
            size = LoadBE64(header + 8);
            header_size = 16;
        }
        if (size == 0) size = std::uint64_t(file_size - at);
        // Unlike Children, which keeps the boxes before a bad one, this gives up: without a valid
        // size the next box cannot be found. The check also keeps the subtraction of the header
        // size below from wrapping.
        if (size < std::uint64_t(header_size) || size > std::uint64_t(file_size - at))
            return std::nullopt;
        if (LoadBE32(header + 4) == BoxType("moov")) {
            // The bound is tested before the buffer is allocated, and it keeps the length within
            // the 32-bit count that Read takes.
            if (size - header_size > kLargestMovieBox) return std::nullopt;
            std::vector<std::uint8_t> body(std::size_t(size) - std::size_t(header_size));
            if (stream.Read(body.data(), std::int32_t(body.size())) != std::int32_t(body.size()))
                return std::nullopt;
            return body;
        }
        at += std::int64_t(size);
    }
    return std::nullopt;
}

} // namespace

// An exception while reading the stream counts as no movie. A movie box without tracks still gives
// a movie, with an empty track list.
std::optional<TMp4Movie> ReadMp4Movie(TStream& stream) {
    std::optional<std::vector<std::uint8_t>> body;
    try {
        body = ReadMovieBoxBody(stream);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!body) return std::nullopt;
    TMp4Movie movie;
    const std::vector<TBox> boxes = Children(*body);
    if (const TBox* mvhd = Child(boxes, "mvhd")) ReadClock(*mvhd, movie.time_scale, movie.duration);
    // Tracks keep the order of their boxes in the file; other boxes between them are passed over.
    for (const TBox& box : boxes)
        if (box.type == BoxType("trak")) movie.tracks.push_back(ReadTrack(box));
    return movie;
}

} // namespace pelvor
