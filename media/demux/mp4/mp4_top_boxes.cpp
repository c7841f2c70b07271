#include "media/demux/mp4/mp4_top_boxes.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/format.h"

namespace pelvor {

namespace {

constexpr std::uint32_t kTopMovieBox = Mp4BoxType("moov");
constexpr std::int64_t kMovieSearchBlock = 1 << 20;
// A movie box found inside swallowed data is the real one only when the boxes after it lead
// to the end of the file; writers put few there.
constexpr int kBoxesAfterMovie = 64;

struct TTopBoxHeader {
    bool read = false;
    std::uint32_t size32 = 0;
    std::uint32_t type = 0;
    std::int64_t size = 0; // the 64-bit size of a box whose 32-bit size is 1
    int length = 8;
};

// The bytes from `at` on, as many as `count` and the file hold; answers how many. A stream
// that fails to give them raises EReadError, which ends the check.
std::int64_t ReadTopBytesAt(TStream& file, std::int64_t at, std::int64_t file_size,
                            std::uint8_t* buffer, std::int32_t count) {
    const auto taken = std::int32_t(std::clamp<std::int64_t>(file_size - at, 0, count));
    file.Seek(at, TSeekOrigin::soBeginning);
    file.ReadBuffer(buffer, taken);
    return taken;
}

TTopBoxHeader ReadTopBoxHeader(TStream& file, std::int64_t at, std::int64_t file_size) {
    std::uint8_t bytes[16] = {};
    const std::int64_t got = ReadTopBytesAt(file, at, file_size, bytes, sizeof bytes);
    TTopBoxHeader header;
    if (got < 8) return header;
    header.size32 = LoadBE32(bytes);
    header.type = LoadBE32(bytes + 4);
    header.size = header.size32;
    if (header.size32 == 1) {
        if (got < 16) return header;
        header.size = std::int64_t(
            std::min<std::uint64_t>(LoadBE64(bytes + 8), std::numeric_limits<std::int64_t>::max()));
        header.length = 16;
    }
    header.read = true;
    return header;
}

bool FitsInFile(const TTopBoxHeader& header, std::int64_t at, std::int64_t file_size) {
    return header.read && header.size >= header.length && header.size <= file_size - at;
}

// Whether the boxes from `at` on lead exactly to the end of the file (the last may claim
// the rest of it with a size of 0).
bool BoxesLeadToEnd(TStream& file, std::int64_t at, std::int64_t file_size) {
    for (int n = 0; n < kBoxesAfterMovie; ++n) {
        if (at == file_size) return true;
        const TTopBoxHeader header = ReadTopBoxHeader(file, at, file_size);
        if (!header.read || !PlausibleMp4BoxType(header.type)) return false;
        if (header.size32 == 0) return true;
        if (!FitsInFile(header, at, file_size)) return false;
        at += header.size;
    }
    return false;
}

// Whether a movie box starts at `at`: it fits in the file, a box fits in it first, and the
// boxes after it lead to the end of the file.
bool MovieBoxAt(TStream& file, std::int64_t at, std::int64_t file_size) {
    TTopBoxHeader movie = ReadTopBoxHeader(file, at, file_size);
    if (movie.type != kTopMovieBox) return false;
    if (movie.size32 == 0) movie.size = file_size - at;
    if (!FitsInFile(movie, at, file_size)) return false;
    const TTopBoxHeader child = ReadTopBoxHeader(file, at + movie.length, file_size);
    if (!child.read || !PlausibleMp4BoxType(child.type) || child.size < child.length ||
        child.size > movie.size - movie.length)
        return false;
    return movie.size32 == 0 || BoxesLeadToEnd(file, at + movie.size, file_size);
}

// The last movie box starting at or after `from`, searched from the end of the file
// backwards, where writers put it; -1 when there is none.
std::int64_t FindMovieBoxAfter(TStream& file, std::int64_t from, std::int64_t file_size) {
    std::vector<std::uint8_t> block;
    const std::int64_t first_type = from + 4; // a box's type follows its size
    for (std::int64_t end = file_size; end - first_type >= 4;) {
        const std::int64_t start = std::max(first_type, end - kMovieSearchBlock);
        block.resize(std::size_t(end - start));
        ReadTopBytesAt(file, start, file_size, block.data(), std::int32_t(block.size()));
        for (std::size_t i = block.size() - 4 + 1; i-- > 0;)
            if (std::memcmp(&block[i], "moov", 4) == 0 &&
                MovieBoxAt(file, start + std::int64_t(i) - 4, file_size))
                return start + std::int64_t(i) - 4;
        if (start == first_type) break;
        end = start + 3; // a type may straddle two blocks
    }
    return -1;
}

// Gives the box at `at` the size that ends it at `end`; false when its size field cannot
// hold that.
bool SetTopBoxEnd(const TTopBoxHeader& header, std::int64_t at, std::int64_t end,
                  TMp4Patches& patches) {
    const auto size = std::uint64_t(end - at);
    if (header.length == 16) {
        patches.Put64(at + 8, size);
        return true;
    }
    if (size > std::numeric_limits<std::uint32_t>::max()) return false;
    patches.Put32(at, std::uint32_t(size));
    return true;
}

// A box whose size is 0 or leads past the file, with no movie box before it: the movie box
// its writer put after it is what it swallowed. Answers where the box now ends, or -1.
std::int64_t BoundSwallowingBox(TStream& file, const TTopBoxHeader& header, std::int64_t at,
                                std::int64_t file_size, TMp4Patches& patches) {
    const std::int64_t movie = FindMovieBoxAfter(file, at + header.length, file_size);
    if (movie < 0 || !SetTopBoxEnd(header, at, movie, patches)) return -1;
    const std::string claim = header.size32 == 0 ? std::string("the rest of the file")
                                                 : Format("%u bytes", std::uint64_t(header.size));
    patches.Say("Damaged box size in the MP4 file: box %s at byte %d claims %s, holding the "
                "movie box; taken up to the movie box at byte %d",
                Mp4BoxTypeText(header.type), at, claim, movie);
    return movie;
}

} // namespace

std::vector<TMp4TopBox> ReadMp4TopBoxes(TStream& file, std::int64_t file_size,
                                        TMp4Patches& patches) {
    std::vector<TMp4TopBox> boxes;
    bool movie_seen = false;
    for (std::int64_t at = 0; at + 8 <= file_size;) {
        const TTopBoxHeader header = ReadTopBoxHeader(file, at, file_size);
        if (!header.read) break;
        const bool open_ended = header.size32 == 0 || !FitsInFile(header, at, file_size);
        if (open_ended && !movie_seen && header.type != kTopMovieBox) {
            const std::int64_t end = BoundSwallowingBox(file, header, at, file_size, patches);
            if (end >= 0) {
                boxes.push_back({at, end - at, header.type});
                at = end;
                continue;
            }
        }
        movie_seen = movie_seen || header.type == kTopMovieBox;
        const std::int64_t size = open_ended ? file_size - at : header.size;
        boxes.push_back({at, size, header.type});
        if (open_ended) break;
        at += size;
    }
    return boxes;
}

} // namespace pelvor
