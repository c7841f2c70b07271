#include "media/demux/mp4/mp4_top_boxes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "foundation/format.h"

namespace pelvor {

namespace {

constexpr std::uint32_t kTopMovieBox = Mp4BoxType("moov");
constexpr std::uint32_t kTopMediaData = Mp4BoxType("mdat");
// Box headers are read through a window of this many bytes.
constexpr std::int64_t kHeaderWindow = 16 << 10;
constexpr std::int64_t kMovieSearchBlock = 1 << 20;
// A swallowed movie box is searched for in this much of the file's end, where writers put
// it; a movie box of hours of samples holds a few MiB.
constexpr std::int64_t kMovieSearchTail = 16 << 20;
// A movie box found inside swallowed data is the real one only when the boxes after it lead
// to the end of the file; writers put few there.
constexpr int kBoxesAfterMovie = 64;
// The box headers the whole search may read to check its candidates.
constexpr int kSearchHeaders = 4096;
// The search reads the tail it searches, then its candidates' headers: all told at most this
// many times the tail (and a few windows for a tail smaller than one), however many candidates
// lead far off.
constexpr std::int64_t kSearchReadsPerTailByte = 4;
// Media data boxes kept; a file of more tiny ones keeps the first (one data box is usual).
constexpr std::size_t kMostDataBoxes = 1 << 16;

// The file's bytes through two windows: headers that lie close together cost one read, and a
// search stepping back through candidates keeps its place while it looks far ahead.
class TTopBytes {
public:
    TTopBytes(TStream& file, std::int64_t file_size) : FFile(file), FFileSize(file_size) {}

    std::int64_t file_size() const { return FFileSize; }
    std::int64_t bytes_read() const { return FBytesRead; }
    // Up to `count` (at most the window) bytes from `at`, as many as the file holds; a window
    // read for them holds `behind` bytes before `at`. A stream that fails to give them raises
    // EReadError, which ends the check.
    std::span<const std::uint8_t> At(std::int64_t at, std::int64_t count, std::int64_t behind) {
        const std::int64_t wanted = std::clamp<std::int64_t>(FFileSize - at, 0, count);
        TWindow* window = Holding(at, wanted);
        if (!window) {
            window = &FWindows[FOlder];
            FOlder = 1 - FOlder;
            window->at = std::max<std::int64_t>(0, at - behind);
            Read(window->at,
                 window->at + std::clamp<std::int64_t>(FFileSize - window->at, 0, kHeaderWindow),
                 window->bytes);
        }
        return std::span(window->bytes).subspan(std::size_t(at - window->at), std::size_t(wanted));
    }
    // The bytes from `at` to `end` in one read, past the windows.
    void Block(std::int64_t at, std::int64_t end, std::vector<std::uint8_t>& block) {
        Read(at, end, block);
    }

private:
    struct TWindow {
        std::int64_t at = 0;
        std::vector<std::uint8_t> bytes;
    };

    TWindow* Holding(std::int64_t at, std::int64_t count) {
        for (TWindow& window : FWindows)
            if (at >= window.at && at + count <= window.at + std::int64_t(window.bytes.size()))
                return &window;
        return nullptr;
    }
    void Read(std::int64_t at, std::int64_t end, std::vector<std::uint8_t>& bytes) {
        bytes.resize(std::size_t(end - at));
        FFile.Seek(at, TSeekOrigin::soBeginning);
        FFile.ReadBuffer(bytes.data(), std::int32_t(bytes.size()));
        FBytesRead += end - at;
    }

    TStream& FFile;
    std::int64_t FFileSize;
    TWindow FWindows[2];
    int FOlder = 0; // the window the next read replaces
    std::int64_t FBytesRead = 0;
};

struct TTopBoxHeader {
    bool read = false;
    std::uint32_t size32 = 0;
    std::uint32_t type = 0;
    std::int64_t size = 0; // the 64-bit size of a box whose 32-bit size is 1
    int length = 8;
};

// How much of a window read for a header lies before it: a little for the walk ahead, most
// of it for the search for a movie box, which steps back from candidate to candidate.
constexpr std::int64_t kWalkBehind = kHeaderWindow / 4;
constexpr std::int64_t kSearchBehind = kHeaderWindow - 64;

TTopBoxHeader ReadTopBoxHeader(TTopBytes& file, std::int64_t at,
                               std::int64_t behind = kWalkBehind) {
    const std::span<const std::uint8_t> bytes = file.At(at, 16, behind);
    TTopBoxHeader header;
    if (bytes.size() < 8) return header;
    header.size32 = LoadBE32(bytes.data());
    header.type = LoadBE32(bytes.data() + 4);
    header.size = header.size32;
    if (header.size32 == 1) {
        if (bytes.size() < 16) return header;
        header.size = std::int64_t(std::min<std::uint64_t>(
            LoadBE64(bytes.data() + 8), std::numeric_limits<std::int64_t>::max()));
        header.length = 16;
    }
    header.read = true;
    return header;
}

bool FitsInFile(const TTopBoxHeader& header, std::int64_t at, std::int64_t file_size) {
    return header.read && header.size >= header.length && header.size <= file_size - at;
}

// The search for a swallowed movie box: candidates checked within a bound of box headers.
class TMovieSearch {
public:
    explicit TMovieSearch(TTopBytes& file) : FFile(file) {}

    // The last movie box starting at or after `from` in the file's tail, searched backwards
    // from its end, where writers put it; -1 when there is none.
    std::int64_t FindAfter(std::int64_t from) {
        const std::int64_t file_size = FFile.file_size();
        // A box's type follows its size.
        const std::int64_t first_type = std::max(from, file_size - kMovieSearchTail) + 4;
        FReadBound = FFile.bytes_read() +
                     kSearchReadsPerTailByte * std::max<std::int64_t>(file_size - first_type, 0) +
                     2 * kHeaderWindow;
        std::vector<std::uint8_t> block;
        for (std::int64_t end = file_size; end - first_type >= 4 && Searching();) {
            const std::int64_t start = std::max(first_type, end - kMovieSearchBlock);
            FFile.Block(start, end, block);
            for (std::size_t i = block.size() - 4 + 1; i-- > 0 && Searching();)
                if (std::memcmp(&block[i], "moov", 4) == 0 &&
                    MovieBoxAt(start + std::int64_t(i) - 4))
                    return start + std::int64_t(i) - 4;
            if (start == first_type) break;
            end = start + 3; // a type may straddle two blocks
        }
        return -1;
    }

private:
    bool Searching() const { return FHeadersLeft > 0 && FFile.bytes_read() <= FReadBound; }

    TTopBoxHeader Header(std::int64_t at, std::int64_t behind = kWalkBehind) {
        --FHeadersLeft;
        return ReadTopBoxHeader(FFile, at, behind);
    }

    // Whether the boxes from `at` on lead exactly to the end of the file (the last may claim
    // the rest of it with a size of 0).
    bool BoxesLeadToEnd(std::int64_t at) {
        const std::int64_t file_size = FFile.file_size();
        for (int n = 0; n < kBoxesAfterMovie && Searching(); ++n) {
            if (at == file_size) return true;
            const TTopBoxHeader header = Header(at);
            if (!header.read || !PlausibleMp4BoxType(header.type)) return false;
            if (header.size32 == 0) return true;
            if (!FitsInFile(header, at, file_size)) return false;
            at += header.size;
        }
        return false;
    }

    // Whether a movie box starts at `at`: it fits in the file, a box fits in it first, and
    // the boxes after it lead to the end of the file.
    bool MovieBoxAt(std::int64_t at) {
        const std::int64_t file_size = FFile.file_size();
        TTopBoxHeader movie = Header(at, kSearchBehind);
        if (movie.type != kTopMovieBox) return false;
        if (movie.size32 == 0) movie.size = file_size - at;
        if (!FitsInFile(movie, at, file_size)) return false;
        const TTopBoxHeader child = Header(at + movie.length);
        if (!child.read || !PlausibleMp4BoxType(child.type) || child.size < child.length ||
            child.size > movie.size - movie.length)
            return false;
        return movie.size32 == 0 || BoxesLeadToEnd(at + movie.size);
    }

    TTopBytes& FFile;
    int FHeadersLeft = kSearchHeaders;
    std::int64_t FReadBound = 0;
};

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
std::int64_t BoundSwallowingBox(TTopBytes& file, const TTopBoxHeader& header, std::int64_t at,
                                TMp4Patches& patches) {
    const std::int64_t movie = TMovieSearch(file).FindAfter(at + header.length);
    if (movie < 0 || !SetTopBoxEnd(header, at, movie, patches)) return -1;
    const std::string claim = header.size32 == 0 ? std::string("the rest of the file")
                                                 : Format("%u bytes", std::uint64_t(header.size));
    patches.Say("Damaged box size in the MP4 file: box %s at byte %d claims %s, holding the "
                "movie box; taken up to the movie box at byte %d",
                Mp4BoxTypeText(header.type), at, claim, movie);
    return movie;
}

// Keeps the box if the check uses it.
void Keep(TMp4TopBoxes& boxes, std::uint32_t type, const TMp4TopBox& box) {
    if (type == kTopMovieBox && !boxes.movie) boxes.movie = box;
    if (boxes.data_known_to != box.at) return; // past a data box not kept, nothing is known
    if (type == kTopMediaData) {
        if (!boxes.data.empty() && boxes.data.back().at + boxes.data.back().size == box.at)
            boxes.data.back().size += box.size;
        else if (boxes.data.size() < kMostDataBoxes)
            boxes.data.push_back(box);
        else
            return;
    }
    boxes.data_known_to = box.at + box.size;
}

} // namespace

TMp4TopBoxes ReadMp4TopBoxes(TStream& stream, std::int64_t file_size, TMp4Patches& patches) {
    TTopBytes file(stream, file_size);
    TMp4TopBoxes boxes;
    std::int64_t at = 0;
    while (at + 8 <= file_size) {
        const TTopBoxHeader header = ReadTopBoxHeader(file, at);
        if (!header.read) break;
        const bool open_ended = header.size32 == 0 || !FitsInFile(header, at, file_size);
        std::int64_t size = open_ended ? file_size - at : header.size;
        if (open_ended && !boxes.movie && header.type != kTopMovieBox) {
            const std::int64_t end = BoundSwallowingBox(file, header, at, patches);
            if (end >= 0) size = end - at;
        }
        Keep(boxes, header.type, {at, size});
        at += size;
    }
    boxes.end = at;
    return boxes;
}

} // namespace pelvor
