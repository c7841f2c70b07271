// The MP4 index check on hostile structures: nesting, counts of boxes and entries, sizes that
// claim the file, tails searched, one entry claiming a whole track. Each is held to a bound
// by counting what the check read through its stream and what it kept, never by a clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "media/demux/mp4/mp4_index_memory.h"
#include "media/demux/mp4/mp4_index_repair.h"
#include "media/demux/mp4/mp4_table_boxes.h"
#include "media/demux/mp4/mp4_top_boxes.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/mp4_boxes.h"
#include "tests/storage/storage_test_support.h"

namespace pelvor::test {
namespace mp4_index_bounds_test {

namespace fs = std::filesystem;

constexpr std::int64_t kMiB = 1 << 20;

// A file of `size` bytes: `head`, zeros (never held in memory), then `tail` at its end. It
// counts the reads asked of it and the bytes they gave.
class CountedFile : public TStream {
public:
    CountedFile(Bytes head, std::int64_t size, Bytes tail = {})
        : FHead(std::move(head)), FTail(std::move(tail)),
          FSize(std::max<std::int64_t>(size, std::int64_t(FHead.size() + FTail.size()))) {}

    std::int32_t Read(void* buffer, std::int32_t count) override {
        const auto n = std::int32_t(std::clamp<std::int64_t>(FSize - FPosition, 0, count));
        auto* out = static_cast<std::uint8_t*>(buffer);
        const std::int64_t tail_at = FSize - std::int64_t(FTail.size());
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int64_t at = FPosition + i;
            out[i] = at < std::int64_t(FHead.size()) ? FHead[std::size_t(at)]
                     : at >= tail_at                 ? FTail[std::size_t(at - tail_at)]
                                                     : 0;
        }
        FPosition += n;
        ++reads;
        bytes_read += n;
        return n;
    }
    std::int32_t Write(const void*, std::int32_t) override { return -1; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                                  : origin == TSeekOrigin::soCurrent ? FPosition
                                                                     : FSize;
        FPosition = std::max<std::int64_t>(base + offset, 0);
        return FPosition;
    }
    void SetSize(std::int64_t) override {}
    std::int64_t GetSize() override { return FSize; }

    std::int64_t reads = 0;
    std::int64_t bytes_read = 0;

private:
    Bytes FHead, FTail;
    std::int64_t FSize;
    std::int64_t FPosition = 0;
};

Bytes Ftyp() {
    return Mp4TestBox("ftyp", {'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm'});
}

Bytes BoxHeader(std::uint32_t size, const char* type) {
    Bytes header;
    Mp4TestPut32(header, size);
    header.insert(header.end(), type, type + 4);
    return header;
}

// `count` track boxes, each inside the one before, in the movie box.
Bytes NestedTracks(std::uint32_t count) {
    Bytes nested;
    nested.reserve(8 * std::size_t(count));
    for (std::uint32_t i = 0; i < count; ++i) {
        const Bytes header = BoxHeader(8 * (count - i), "trak");
        nested.insert(nested.end(), header.begin(), header.end());
    }
    return Mp4TestJoined({Ftyp(), Mp4TestBox("moov", nested), Mp4TestBox("mdat", Bytes(8))});
}

// A file of one track whose sample tables are `tables`, lasting `ticks` at `timescale`, after
// 64 bytes of media data.
Bytes OneTrackMovie(const Bytes& tables, std::uint32_t timescale, std::uint32_t ticks) {
    const Bytes media = Mp4TestJoined({Mp4TestBox("mdhd", Mp4TestFields({0, 0, timescale, ticks})),
                                       Mp4TestBox("minf", Mp4TestBox("stbl", tables))});
    const Bytes track = Mp4TestBox(
        "trak",
        Mp4TestJoined({Mp4TestBox("tkhd", Mp4TestFields({0, 0, 1})), Mp4TestBox("mdia", media)}));
    const Bytes header = Mp4TestBox("mvhd", Mp4TestFields({0, 0, timescale, ticks}));
    return Mp4TestJoined({Ftyp(), Mp4TestBox("mdat", Bytes(64)),
                          Mp4TestBox("moov", Mp4TestJoined({header, track}))});
}

// A sound track of `samples` samples of 100 bytes each, all in one chunk whose offset lies
// past the file.
Bytes ChunkPastTheFile(std::uint32_t samples) {
    Bytes sizes = Mp4TestFields({0, samples});
    for (std::uint32_t i = 0; i < samples; ++i)
        Mp4TestPut32(sizes, 100);
    const std::uint32_t ticks = samples * 1024;
    const Bytes tables = Mp4TestJoined({Mp4TestBox("stts", Mp4TestFields({1, samples, 1024})),
                                        Mp4TestBox("stsc", Mp4TestFields({1, 1, samples, 1})),
                                        Mp4TestBox("stsz", sizes),
                                        Mp4TestBox("stco", Mp4TestFields({1, 0xFFFFFFF0}))});
    return OneTrackMovie(tables, 44100, ticks);
}

// A media data box claiming 0xFFFFFFF0 bytes, then `units` movie boxes of 16 bytes holding a
// free box each, and three stray bytes: no candidate's boxes lead to the end of the file.
Bytes MovieBoxesAfterOpenData(std::uint32_t units) {
    Bytes bytes = Mp4TestJoined({Ftyp(), BoxHeader(0xFFFFFFF0, "mdat")});
    const Bytes unit = Mp4TestJoined({BoxHeader(16, "moov"), BoxHeader(8, "free")});
    for (std::uint32_t i = 0; i < units; ++i)
        bytes.insert(bytes.end(), unit.begin(), unit.end());
    bytes.insert(bytes.end(), {'x', 'y', 'z'});
    return bytes;
}

// `count` top-level boxes of 8 bytes, of the types in turn, before a small movie box.
Bytes TinyTopBoxes(std::uint32_t count, std::vector<const char*> types) {
    Bytes bytes = Ftyp();
    for (std::uint32_t i = 0; i < count; ++i) {
        const Bytes header = BoxHeader(8, types[i % types.size()]);
        bytes.insert(bytes.end(), header.begin(), header.end());
    }
    const Bytes movie = Mp4TestBox("moov", Mp4TestBox("mvhd", Mp4TestFields({0, 0, 1000, 0})));
    bytes.insert(bytes.end(), movie.begin(), movie.end());
    return bytes;
}

// A video track of four 16-byte samples in one chunk, its tables whole but for `claiming`,
// whose count claims 2^28 entries in a box that holds its one (or four).
Bytes TableClaimingHugeCount(const char* claiming) {
    constexpr std::uint32_t kClaimed = 1u << 28;
    const auto count = [&](const char* type, std::uint32_t held) {
        return std::strcmp(type, claiming) == 0 ? kClaimed : held;
    };
    const std::uint32_t data_at = 20 + 8; // after ftyp and the media data box's header
    const Bytes tables = Mp4TestJoined({
        Mp4TestBox("stts", Mp4TestFields({count("stts", 1), 4, 1000})),
        Mp4TestBox("ctts", Mp4TestFields({count("ctts", 1), 4, 0})),
        Mp4TestBox("stss", Mp4TestFields({count("stss", 1), 1})),
        Mp4TestBox("stsc", Mp4TestFields({count("stsc", 1), 1, 4, 1})),
        Mp4TestBox("stsz", Mp4TestFields({0, count("stsz", 4), 16, 16, 16, 16})),
        Mp4TestBox("stco", Mp4TestFields({count("stco", 1), data_at})),
    });
    return OneTrackMovie(tables, 25000, 4000);
}

struct HostileRow {
    const char* name;
    std::function<std::unique_ptr<CountedFile>()> file;
    std::int64_t most_bytes_read;
    std::int64_t most_reads;
    std::size_t most_ranges = 0; // of repaired bytes kept
    const char* says = nullptr;  // the one line said, or none
};

std::unique_ptr<CountedFile> Whole(const Bytes& bytes) {
    return std::make_unique<CountedFile>(bytes, std::int64_t(bytes.size()));
}

TEST(Mp4IndexBounds, HostileStructuresAreReadWithinBounds) {
    constexpr std::uint32_t kManySamples = 1'000'000; // a 4 MiB movie box
    const HostileRow rows[] = {
        // Read whole once: the movie box, a few headers around it.
        {"50,000 nested tracks", [] { return Whole(NestedTracks(50'000)); }, 500'000, 8},
        // The lost chunk's sizes are one range, not a patch per byte.
        {"one chunk of a million samples past the file",
         [] { return Whole(ChunkPastTheFile(kManySamples)); }, 4 * kMiB + 64 * 1024, 8, 2,
         "past the end of the file"},
        // A cut recording: no movie box, a media data box of size 0 claiming 2 GiB; only
        // the file's tail is searched for the movie box.
        {"cut recording of 2 GiB",
         [] {
             return std::make_unique<CountedFile>(
                 Mp4TestJoined({Ftyp(), BoxHeader(8, "free"), BoxHeader(0, "mdat")}), 2048 * kMiB);
         },
         17 * kMiB, 40},
        // Every candidate movie box leads nowhere: their headers are read through one window,
        // and the search gives up after a bounded number of them.
        {"16,000 candidate movie boxes", [] { return Whole(MovieBoxesAfterOpenData(16'000)); },
         600'000, 60},
        {"a million candidate movie boxes",
         [] { return Whole(MovieBoxesAfterOpenData(1'000'000)); }, 17 * kMiB + kMiB, 120},
        // Tiny boxes cost one read per window of them.
        {"130,000 tiny top-level boxes", [] { return Whole(TinyTopBoxes(130'000, {"free"})); },
         2 * kMiB, 140},
    };
    for (const HostileRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<CountedFile> file = row.file();
        const TMp4IndexRepair repair = CheckMp4Index(*file);
        EXPECT_LE(file->bytes_read, row.most_bytes_read);
        EXPECT_LE(file->reads, row.most_reads);
        EXPECT_LE(repair.patches.ranges.size(), row.most_ranges);
        ASSERT_EQ(repair.patches.said.size(), row.says ? 1u : 0u);
        if (row.says) {
            EXPECT_NE(repair.patches.said[0].find(row.says), std::string::npos)
                << repair.patches.said[0];
        }
    }
}

// FFmpeg's reader takes a table's count as it finds it: a count of 2^28 in a file of a few
// hundred bytes loses it the track. Each count is held to the entries its box holds, said
// once, before the reader opens the file; the check reads the file about once; the whole
// file is handed back as it is.
TEST(Mp4IndexBounds, EachTableCountIsHeldToItsBox) {
    const struct {
        const char* type;
        std::size_t count_at; // from the box's start
        std::uint32_t held;
        const char* says;
    } rows[] = {
        {"stts", 12, 1, "sample durations"}, {"ctts", 12, 1, "composition offsets"},
        {"stss", 12, 1, "sync samples"},     {"stsc", 12, 1, "sample-to-chunk runs"},
        {"stsz", 16, 4, "sample sizes"},     {"stco", 12, 1, "chunk offsets"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        const Bytes bytes = TableClaimingHugeCount(row.type);
        auto file = Whole(bytes);
        CountedFile& counted = *file;
        const auto repair = std::make_shared<const TMp4IndexRepair>(CheckMp4Index(counted));
        EXPECT_LE(counted.bytes_read, 2 * std::int64_t(bytes.size()));
        ASSERT_EQ(repair->patches.said.size(), 1u);
        EXPECT_NE(repair->patches.said[0].find(row.says), std::string::npos)
            << repair->patches.said[0];
        const std::unique_ptr<TStream> view = ApplyMp4IndexRepair(std::move(file), repair);
        std::uint8_t count[4];
        view->Seek(std::int64_t(FindMp4Box(bytes, row.type) + row.count_at),
                   TSeekOrigin::soBeginning);
        ASSERT_EQ(view->Read(count, 4), 4);
        EXPECT_EQ(LoadBE32(count), row.held);
    }
    MemoryStream whole(TableClaimingHugeCount("none"));
    EXPECT_TRUE(CheckMp4Index(whole).patches.empty());
}

// Repaired bytes are bounded by the movie box: each repaired field is kept once, however
// many entries a lost chunk takes with it.
TEST(Mp4IndexBounds, RepairedBytesAreBoundedByTheMovieBox) {
    for (const std::uint32_t samples : {1u, 2u, 100'000u}) {
        SCOPED_TRACE(samples);
        const Bytes bytes = ChunkPastTheFile(samples);
        MemoryStream file(bytes);
        const TMp4IndexRepair repair = CheckMp4Index(file);
        const std::size_t movie = FindMp4Box(bytes, "moov");
        EXPECT_GE(repair.patches.patched_bytes(), 4 * std::int64_t(samples));
        EXPECT_LE(repair.patches.patched_bytes(), std::int64_t(bytes.size() - movie));
    }
}

// Writes one range over another, beside it and across several: the ranges stay apart and the
// last value written to a byte is the one kept.
TEST(Mp4IndexBounds, PatchRangesMergeAndKeepTheLastValue) {
    TMp4Patches patches;
    patches.Put32(100, 0x01020304);
    patches.Put32(108, 0x05060708);
    patches.Put32(104, 0x0A0B0C0D); // joins the two
    patches.Put32(200, 0xFFFFFFFF);
    patches.Put64(98, 0x1111111111111111); // over the start of the first
    ASSERT_EQ(patches.ranges.size(), 2u);
    EXPECT_EQ(patches.patched_bytes(), 14 + 4);
    const Bytes& joined = patches.ranges.at(98);
    const Bytes expected{0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                         0x11, 0x0C, 0x0D, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(joined, expected);
}

TEST(Mp4IndexBounds, TopLevelBoxesKeptAreTheUsedOnes) {
    struct Row {
        const char* name;
        std::vector<const char*> types;
        std::size_t data_kept;
        bool data_known_throughout;
    };
    const Row rows[] = {
        {"free boxes", {"free"}, 0, true},
        {"adjacent media data boxes, joined", {"mdat"}, 1, true},
        {"media data between free boxes, up to a bound", {"mdat", "free"}, 1 << 16, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryStream file(TinyTopBoxes(200'000, row.types));
        TMp4Patches patches;
        const TMp4TopBoxes boxes = ReadMp4TopBoxes(file, file.GetSize(), patches);
        EXPECT_EQ(boxes.data.size(), row.data_kept);
        EXPECT_TRUE(boxes.movie.has_value());
        EXPECT_EQ(boxes.end, file.GetSize());
        EXPECT_EQ(boxes.data_known_to == boxes.end, row.data_known_throughout);
    }
}

// FFmpeg's reader refuses boxes nested deeper than ten: the walk goes no deeper, so tracks
// nested in tracks are a few, not one per level.
TEST(Mp4IndexBounds, TheMovieWalkGoesNoDeeperThanTheReader) {
    const Bytes bytes = NestedTracks(50'000);
    const std::size_t at = FindMp4Box(bytes, "moov");
    TMp4MovieBytes movie{std::int64_t(at),
                         Bytes(bytes.begin() + std::ptrdiff_t(at),
                               bytes.begin() + std::ptrdiff_t(at + LoadBE32(&bytes[at])))};
    TMp4Patches patches;
    EXPECT_LE(ReadMp4TrackTables(movie, patches).tracks.size(), 10u);
}

// Durations of 2^64-1 and 3 x 2^62 ticks with samples of duration 0: the share the damaged
// samples would take does not fit the table's 32-bit field, so no mend is made or said.
TEST(Mp4IndexBounds, AShareTheDurationFieldCannotHoldIsNoMend) {
    for (const char* name :
         {"mp4-time-tables-duration-share-cast.mp4", "mp4-time-tables-duration-share-sum.mp4"}) {
        SCOPED_TRACE(name);
        MemoryStream file(ReadFile(
            (fs::path(PELVOR_TEST_DATA_DIR) / "fuzz-findings" / "mp4-index" / name).string()));
        const TMp4IndexRepair repair = CheckMp4Index(file);
        for (const std::string& line : repair.patches.said)
            EXPECT_EQ(line.find("sample durations"), std::string::npos) << line;
    }
}

// An open media data box, then 1,365 candidate movie boxes whose sizes all lead to one box
// that does not fit: each candidate's header and the box it leads to stay in their windows,
// and the whole check reads a few times the file's tail (it read 28 MB of a 41 KB file).
TEST(Mp4IndexBounds, TheMovieSearchReadsAFewTimesTheTail) {
    const std::string name = (fs::path(PELVOR_TEST_DATA_DIR) / "fuzz-findings" / "mp4-index" /
                              "mp4-top-boxes-moov-search-rereads.mp4")
                                 .string();
    const auto size = std::int64_t(fs::file_size(name));
    CountedFile file(ReadFile(name), size);
    CheckMp4Index(file);
    EXPECT_LE(file.bytes_read, 4 * size + 64 * 1024);
}

// A file opened again is not read again for the check (a probe opens a file twice), while
// each opening says its repairs; a file written anew is checked anew.
TEST(Mp4IndexBounds, AFileOpenedAgainIsCheckedOnce) {
    const ScratchFolder folder;
    const std::string name = (folder.path() / "lost.mp4").string();
    WriteFile(name, ChunkPastTheFile(100));
    const RecordingLog log;
    const auto check = [&] {
        CountedFile file(ReadFile(name), std::int64_t(fs::file_size(name)));
        CheckMp4IndexOnce(name, file);
        return file.bytes_read;
    };
    EXPECT_GT(check(), 0);
    EXPECT_EQ(check(), 0);
    EXPECT_EQ(log.Lines().size(), 2u);
    WriteFile(name, ChunkPastTheFile(200));
    EXPECT_GT(check(), 0);
    EXPECT_EQ(log.Lines().size(), 3u);
}

// One task that opens its files several times says each file's repairs once; outside it each
// opening says them again.
TEST(Mp4IndexBounds, ATaskSaysEachFilesRepairsOnce) {
    const ScratchFolder folder;
    const std::string first = (folder.path() / "first.mp4").string();
    const std::string second = (folder.path() / "second.mp4").string();
    WriteFile(first, ChunkPastTheFile(100));
    WriteFile(second, ChunkPastTheFile(200));
    const RecordingLog log;
    const auto open = [](const std::string& name) {
        CountedFile file(ReadFile(name), std::int64_t(fs::file_size(name)));
        CheckMp4IndexOnce(name, file);
    };
    {
        const TMp4RepairsSaidOnce task;
        {
            const TMp4RepairsSaidOnce inner_task;
            open(first);
        }
        for (const std::string& name : {first, first, second, second, first})
            open(name);
        EXPECT_EQ(log.Lines().size(), 2u);
    }
    open(first);
    EXPECT_EQ(log.Lines().size(), 3u);
}

} // namespace mp4_index_bounds_test
} // namespace pelvor::test
