/*
 * Tests two ways of doing FFmpeg-style I/O: an AVIOContext laid over an owned TStream, and the
 * Vevavu calls that open, read, write, seek and close a file named by a prefixed path. Sparse
 * files carry a marker past 4 GiB, so that an offset cut to 32 bits lands on zeros instead. The
 * context tests follow ownership: a stream is moved in, then freed with its context or taken back,
 * and the caller's pointer must end up null.
 */
#include "media/av_owners.h"
#include "media/avio_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "storage/file_cluster.h"
#include "storage/file_cluster_stream.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/media_fixtures.h"
#include "tests/storage/storage_test_support.h"

namespace pelvor {
namespace avio_stream_test {

namespace fs = std::filesystem;

constexpr std::int64_t kGiB = std::int64_t{1} << 30;
// 4.5 GiB. Cut to 32 bits this would be 0.5 GiB, where the files hold only zeros, so a truncated
// seek cannot find the marker by chance.
constexpr std::int64_t kMarkerAt = 4 * kGiB + kGiB / 2;
const std::string kMarker = "PELVOR";

// A sparse file of `size` bytes holding `marker` at `at`.
void MakeSparse(const fs::path& file, std::int64_t size, std::int64_t at = -1) {
    // resize_file needs a file that exists, so an empty one is made first; the temporary stream
    // closes it at the end of the statement.
    std::ofstream(file, std::ios::binary).flush();
    fs::resize_file(file, static_cast<std::uintmax_t>(size));
    if (at < 0) return;
    // Opening for both reading and writing keeps the file's length; std::ios::out alone would
    // truncate it to nothing.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(at);
    out.write(kMarker.data(), static_cast<std::streamsize>(kMarker.size()));
}

TEST(StreamAvio, SeeksAndReadsPastFourGibibytesOfACluster) {
    test::ScratchFolder scratch;
    MakeSparse(scratch / "part1", 3 * kGiB);
    // The second part starts at 3 GiB of the cluster, so the marker goes 1.5 GiB into it to stand
    // at 4.5 GiB of the whole.
    MakeSparse(scratch / "part2", 2 * kGiB, kMarkerAt - 3 * kGiB);
    auto cluster = TFileCluster::CreateMultifileCluster(
        std::vector<std::string>{scratch.file("part1"), scratch.file("part2")});
    std::unique_ptr<TStream> stream = cluster.release()->GetReadStream(true, 0);
    ASSERT_TRUE(stream);

    AVIOContext* pb = CreateStreamAvio(std::move(stream), false);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(avio_size(pb), 5 * kGiB);
    ASSERT_EQ(avio_seek(pb, kMarkerAt, SEEK_SET), kMarkerAt);
    std::string read(kMarker.size(), '\0');
    ASSERT_EQ(
        avio_read(pb, reinterpret_cast<unsigned char*>(read.data()), static_cast<int>(read.size())),
        static_cast<int>(read.size()));
    EXPECT_EQ(read, kMarker);
    const std::int64_t after = kMarkerAt + static_cast<std::int64_t>(kMarker.size());
    // The position counts the six bytes handed to the caller, not what the context may have
    // buffered beyond them.
    EXPECT_EQ(AvioTell(pb), after);
    // The size query answers without moving.
    EXPECT_EQ(avio_seek(pb, 0, AVSEEK_SIZE), 5 * kGiB);
    EXPECT_EQ(AvioTell(pb), after);
    FreeStreamAvio(pb);
    EXPECT_EQ(pb, nullptr);
}

TEST(StreamAvio, AShortWriteIsAnError) {
    // A stream that takes only half of what it is given.
    class HalfWrites : public test::MemoryStream {
    public:
        std::int32_t Write(const void* buffer, std::int32_t count) override {
            return MemoryStream::Write(buffer, count / 2);
        }
    };
    AVIOContext* pb = CreateStreamAvio(std::make_unique<HalfWrites>(), true, 64);
    ASSERT_NE(pb, nullptr);
    const std::string text(100, 'x');
    avio_write(pb, reinterpret_cast<const unsigned char*>(text.data()),
               static_cast<int>(text.size()));
    // avio_write returns nothing and may leave bytes in the buffer. The flush pushes them to the
    // stream, and a failure then shows only in the context's error field.
    avio_flush(pb);
    EXPECT_LT(pb->error, 0);
    FreeStreamAvio(pb);
}

TEST(StreamAvio, OpeningReportsTheOptionsTheDemuxerLeft) {
    AVFormatContext* context = nullptr;
    // The entry already in the list must be gone afterwards: the call replaces the contents rather
    // than adding to them.
    std::vector<std::string> remaining{"stale=1"};
    const auto& wav = test::Fixtures().wav;
    const int result = OpenInputWithStream(context, wav.string(), nullptr, &remaining,
                                           {"probesize=5000", "filter.crop=1", "no_such_option=1"},
                                           TZelFileStream::Create_to_read(wav.string()));
    ASSERT_EQ(result, 0);
    EXPECT_STREQ(context->iformat->name, "wav");
    // Of the three options only the unknown one comes back; filter.crop=1 is not reported as left
    // over.
    EXPECT_EQ(remaining, std::vector<std::string>{"no_such_option=1"});
    EXPECT_TRUE(IsStreamAvio(context->pb));
    // Files the bytes name are opened only as local files.
    EXPECT_STREQ(context->protocol_whitelist, "file");
    FreeFormatContext(context);
    EXPECT_EQ(context, nullptr);
}

TEST(StreamAvio, AFailedOpenFreesTheContextAndTheStream) {
    // Leaks would show under LeakSanitizer; the stream must be gone with the context.
    AVFormatContext* context = avformat_alloc_context();
    auto stream = std::make_unique<test::MemoryStream>(test::Bytes(300, 0x55));
    const int result =
        OpenInputWithStream(context, "garbage.bin", nullptr, nullptr, {}, std::move(stream));
    EXPECT_LT(result, 0);
    EXPECT_EQ(context, nullptr);
}

TEST(VevavuFiles, OpensUtf8PathsWithAccentedFolders) {
    test::ScratchFolder scratch;
    const fs::path file = scratch.Write("Musique/Été/Chansons à écouter/fichier.bin", "contenu");
    TVevavuFile opened;
    ASSERT_EQ(VevavuOpen(opened, std::string(kVevavuPrefix) + file.string(), AVIO_FLAG_READ), 0);
    std::string read(7, '\0');
    EXPECT_EQ(VevavuRead(opened, reinterpret_cast<std::uint8_t*>(read.data()), 7), 7);
    EXPECT_EQ(read, "contenu");
    // The end of the file reads as 0 bytes, not as AVERROR_EOF.
    EXPECT_EQ(VevavuRead(opened, reinterpret_cast<std::uint8_t*>(read.data()), 7), 0);
    // A read open refuses writes.
    EXPECT_LT(VevavuWrite(opened, reinterpret_cast<const std::uint8_t*>("x"), 1), 0);
    EXPECT_EQ(VevavuClose(opened), 0);
    // A closed file stays usable as an argument: a second close answers EINVAL, and a seek answers
    // -1.
    EXPECT_EQ(VevavuClose(opened), AVERROR(EINVAL));
    EXPECT_EQ(VevavuSeek(opened, 0, SEEK_SET), -1);
}

TEST(VevavuFiles, AReadOpenOfAMissingFileCreatesNothing) {
    test::ScratchFolder scratch;
    const fs::path missing = scratch / "new folder" / "missing.bin";
    // Zero flags count as a read open, since they hold no write bit.
    for (int flags : {0, AVIO_FLAG_READ}) {
        TVevavuFile opened;
        EXPECT_EQ(VevavuOpen(opened, std::string(kVevavuPrefix) + missing.string(), flags),
                  AVERROR(ENOENT));
        // The folder is checked rather than the file: if it is absent, the file inside it is too.
        EXPECT_FALSE(fs::exists(missing.parent_path())) << flags;
    }
}

TEST(VevavuFiles, AWriteOpenCreatesTheFileAndItsFolders) {
    test::ScratchFolder scratch;
    const fs::path file = scratch / "a" / "b" / "out.bin";
    TVevavuFile opened;
    ASSERT_EQ(VevavuOpen(opened, std::string(kVevavuPrefix) + file.string(), AVIO_FLAG_WRITE), 0);
    EXPECT_EQ(VevavuWrite(opened, reinterpret_cast<const std::uint8_t*>("abc"), 3), 3);
    // The size already counts the three bytes just written, before the close.
    EXPECT_EQ(VevavuSeek(opened, 0, AVSEEK_SIZE), 3);
    EXPECT_EQ(VevavuClose(opened), 0);
    EXPECT_EQ(fs::file_size(file), 3u);
}

TEST(VevavuFiles, SeeksPastFourGibibytes) {
    test::ScratchFolder scratch;
    MakeSparse(scratch / "big.bin", 5 * kGiB, kMarkerAt);
    TVevavuFile opened;
    ASSERT_EQ(VevavuOpen(opened, std::string(kVevavuPrefix) + scratch.file("big.bin"), 0), 0);
    // The rows run in order on one open file and depend on each other. The SEEK_CUR row finds the
    // position the first row set, which shows that the size query between them did not move it.
    // The SEEK_END row comes to 5 - 0.5 = 4.5 GiB, the marker again. The last row's unknown whence
    // is refused and must leave the position alone, because the read below starts from there.
    struct Case {
        std::int64_t offset;
        int whence;
        std::int64_t expected;
    } cases[] = {
        {kMarkerAt, SEEK_SET, kMarkerAt}, {0, AVSEEK_SIZE, 5 * kGiB}, // answers the size...
        {0, SEEK_CUR, kMarkerAt},                                     // ...without moving
        {-kGiB / 2, SEEK_END, kMarkerAt}, {kMarkerAt, 7, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VevavuSeek(opened, c.offset, c.whence), c.expected) << c.whence;
    std::string read(kMarker.size(), '\0');
    ASSERT_EQ(VevavuRead(opened, reinterpret_cast<std::uint8_t*>(read.data()),
                         static_cast<int>(read.size())),
              static_cast<int>(read.size()));
    EXPECT_EQ(read, kMarker);
}

// An own demuxer reading a clip puts the context's I/O over it: reads come from the new
// stream, and the old one is freed (ASan tells when it is not), or taken back.
TEST(StreamAvio, ContextStreamIsReplacedAndTakenBack) {
    const TAvFormatContextPtr context(avformat_alloc_context());
    ASSERT_TRUE(context);
    context->pb =
        CreateStreamAvio(std::make_unique<test::MemoryStream>(test::Bytes{'o', 'l', 'd'}), false);
    // Both streams hold three bytes, so only the content read back tells which one is in use.
    ASSERT_TRUE(ReplaceContextStream(
        *context, std::make_unique<test::MemoryStream>(test::Bytes{'n', 'e', 'w'})));
    char read[3] = {};
    ASSERT_EQ(avio_read(context->pb, reinterpret_cast<unsigned char*>(read), 3), 3);
    EXPECT_EQ(std::string(read, 3), "new");
    // Taking the stream back clears the context's pb, so the stream outlives its I/O and belongs
    // to the test from here on.
    const std::unique_ptr<TStream> taken = TakeStreamAvio(context->pb);
    ASSERT_TRUE(taken);
    EXPECT_EQ(context->pb, nullptr);
    EXPECT_EQ(taken->GetSize(), 3);
    // Without a stream to put in place, the replacement is refused.
    EXPECT_FALSE(ReplaceContextStream(*context, nullptr));
}

} // namespace avio_stream_test
} // namespace pelvor
