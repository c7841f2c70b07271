/*
 * Exercises the streams that present a cluster of files as one: reading, writing in parts,
 * read-write access and the void stream that only measures. Tests build a cluster from files in a
 * scratch folder, ask it for a stream and compare the bytes with what cat or split make of the
 * same data, or with patterns computed in the test. A stream asked for with false does not own its
 * cluster, so the cluster is declared first and outlives it.
 */
#include "storage/file_cluster_stream.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "storage/file_cluster.h"
#include "storage/file_cluster_void_stream.h"
#include "storage_test_support.h"

namespace pelvor {
namespace file_cluster_stream_test {

using test::Bytes;

// Runs a shell command of the peer tools (cat, split); the test fails when it fails.
void RunPeer(const std::string& command) {
    // A failed ASSERT returns from this function only; the calling test carries on but is marked
    // as failed.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Single quotes keep spaces and shell characters literal, which holds as long as the text has no
// single quote itself.
std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// Member size lists: empty members, sizes that are not multiples of 2048, one-byte members.
const std::vector<std::vector<std::size_t>> kMemberSizes = {
    {0, 2048, 1, 4095, 0, 5000}, {1}, {0, 0, 3}, {2047, 2049}, {7000, 0}, {2048, 2048, 2048},
};

// Writes one file per size in the parameter and adds each to the cluster, then lets cat join them,
// so the expected bytes do not depend on the cluster code.
class ClusterReadTest : public ::testing::TestWithParam<std::vector<std::size_t>> {
protected:
    void SetUp() override {
        std::string catCommand = "cat";
        for (std::size_t i = 0; i < GetParam().size(); ++i) {
            const std::string name = folder.file("part" + std::to_string(i));
            // The seed differs per member, so bytes taken from the wrong member show up in the
            // comparison.
            test::WriteFile(name, test::Pattern(GetParam()[i], static_cast<std::uint8_t>(i * 31)));
            cluster.AddFileAtom(name, 0);
            catCommand += " " + Quoted(name);
            // Records where each member starts. Sizes 0, 2048, 1, 4095, 0, 5000 give 0, 0, 2048,
            // 2049, 6144, 6144; an empty member shares its offset with the next one.
            boundaries.push_back(cluster.Files(static_cast<std::int32_t>(i)).GetCluster_offset());
        }
        RunPeer(catCommand + " > " + Quoted(folder.file("all")));
        expected = test::ReadFile(folder.file("all"));
    }

    test::ScratchFolder folder;
    TFileCluster cluster;
    std::vector<std::int64_t> boundaries;
    Bytes expected;
};

TEST_P(ClusterReadTest, ReadAcrossEveryBoundaryEqualsCat) {
    auto stream = cluster.GetReadStream(false, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetSize(), static_cast<std::int64_t>(expected.size()));
    // The last chunk size exceeds the largest total, 11144 bytes, so a single read has to cross
    // every boundary.
    for (std::int32_t chunk : {1, 7, 2048, 5000, 1 << 20}) {
        stream->SetPosition(0);
        Bytes all;
        Bytes buffer(static_cast<std::size_t>(chunk));
        for (std::int32_t got; (got = stream->Read(buffer.data(), chunk)) > 0;)
            all.insert(all.end(), buffer.begin(), buffer.begin() + got);
        EXPECT_EQ(all, expected) << "chunks of " << chunk;
        EXPECT_EQ(stream->Position(), static_cast<std::int64_t>(expected.size()));
        // A failed read returns -1 and would also end the loop above, so the error count is
        // checked as well.
        EXPECT_EQ(stream->ErrorsReported(), 0);
    }
}

// Seeks to the byte before, at and after each member's start. Sizes 2047 and 2049 give the targets
// 0, 1, 2046, 2047, 2048 and finally 4096; -1 is dropped as out of range.
TEST_P(ClusterReadTest, SeekToEveryBoundaryReadsTheRest) {
    auto stream = cluster.GetReadStream(false, 0);
    ASSERT_NE(stream, nullptr);
    const auto size = static_cast<std::int64_t>(expected.size());
    std::vector<std::int64_t> targets;
    for (std::int64_t b : boundaries)
        for (std::int64_t t : {b - 1, b, b + 1})
            if (t >= 0 && t <= size) targets.push_back(t);
    // The end of the last member is not among the recorded starts, so it is added here; reading
    // from it must give nothing.
    targets.push_back(size);
    for (std::int64_t target : targets) {
        EXPECT_EQ(stream->Seek(target, TSeekOrigin::soBeginning), target);
        // One byte larger than the whole content, so a read running past the end would be noticed.
        Bytes rest(expected.size() + 1);
        const std::int32_t got = stream->Read(rest.data(), static_cast<std::int32_t>(rest.size()));
        // A read error gives -1, which would turn into a huge size if it were cast unclamped.
        rest.resize(static_cast<std::size_t>(std::max(got, 0)));
        EXPECT_EQ(rest, Bytes(expected.begin() + target, expected.end())) << "from " << target;
    }
    // Seeks outside the stream are clamped to its ends instead of failing.
    EXPECT_EQ(stream->Seek(size + 10, TSeekOrigin::soBeginning), size);
    EXPECT_EQ(stream->Seek(-10, TSeekOrigin::soBeginning), 0);
    EXPECT_EQ(stream->Seek(-1, TSeekOrigin::soEnd), std::max<std::int64_t>(size - 1, 0));
}

INSTANTIATE_TEST_SUITE_P(MemberSizes, ClusterReadTest, ::testing::ValuesIn(kMemberSizes));

class ClusterStreamTest : public ::testing::Test {
protected:
    // Calling it again with the same name rewrites the file, which the resize test uses to change
    // a member behind the cluster's back.
    std::string Make(const std::string& name, std::size_t size, std::uint8_t seed = 0) {
        test::WriteFile(folder.file(name), test::Pattern(size, seed));
        return folder.file(name);
    }
    test::ScratchFolder folder;
};

// The stream moves to the next member only when a byte of it is needed: after 100 bytes the index
// is still 0, and the next read makes it 1.
TEST_F(ClusterStreamTest, AReadEndingOnABoundaryStaysInTheEarlierMember) {
    TFileCluster cluster;
    cluster.AddFileAtom(Make("a", 100, 1), 0);
    cluster.AddFileAtom(Make("b", 100, 2), 0);
    auto stream = cluster.GetReadStream(false, 0);
    Bytes buffer(100);
    EXPECT_EQ(stream->Read(buffer.data(), 100), 100);
    EXPECT_EQ(stream->CurrentFileIndex(), 0);
    EXPECT_EQ(stream->Read(buffer.data(), 10), 10);
    EXPECT_EQ(stream->CurrentFileIndex(), 1);
    EXPECT_EQ(buffer[0], test::Pattern(1, 2)[0]);
}

TEST_F(ClusterStreamTest, AnUnreadableMemberIsReportedNotFilled) {
    TFileCluster cluster;
    cluster.AddFileAtom(Make("a", 3000, 1), 0);
    cluster.AddFileAtom(Make("b", 3000, 2), 0);
    auto stream = cluster.GetReadStream(false, 0);
    ASSERT_NE(stream, nullptr);
    int untolerated = 0;
    // With a tolerance of 0, each read error calls this handler, so the counter follows
    // ErrorsReported.
    stream->SetOnUntoleratedError([&](TFileClusterStream&) { ++untolerated; });
    // The second member loses its tail after the stream verified it.
    std::filesystem::resize_file(folder.file("b"), 1000);

    Bytes buffer(6000, 0);
    // 3000 bytes from the first member and the 1000 left of the second; the short count tells the
    // caller where valid data ends.
    EXPECT_EQ(stream->Read(buffer.data(), 6000), 4000);
    Bytes expected = test::Pattern(3000, 1);
    const Bytes b = test::Pattern(1000, 2);
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4000), expected);
    EXPECT_EQ(Bytes(buffer.begin() + 4000, buffer.end()), Bytes(2000, 0));
    EXPECT_EQ(stream->Position(), 4000);
    EXPECT_TRUE(stream->Corrupted());
    EXPECT_EQ(untolerated, 1);

    // Nothing at all can be read at 4000, so the result is -1 instead of a short count, and a
    // second error is counted.
    EXPECT_EQ(stream->Read(buffer.data(), 100), -1);
    EXPECT_EQ(stream->ErrorsReported(), 2);
    EXPECT_EQ(untolerated, 2);
    EXPECT_THROW(stream->ReadBuffer(buffer.data(), 100), EReadError);
}

TEST_F(ClusterStreamTest, UnlimitedToleranceNeverMarksCorruption) {
    TFileCluster cluster;
    cluster.AddFileAtom(Make("a", 100), 0);
    auto stream = cluster.GetReadStream(false, kUnlimitedReadErrors);
    // The file shrinks only after the stream exists, because a member of the wrong size would
    // prevent the stream from being created.
    std::filesystem::resize_file(folder.file("a"), 10);
    Bytes buffer(100);
    // Position 50 lies beyond the 10 bytes left, so the read fails outright; the error is counted
    // but stays within the tolerance.
    stream->SetPosition(50);
    EXPECT_EQ(stream->Read(buffer.data(), 10), -1);
    EXPECT_EQ(stream->ErrorsReported(), 1);
    EXPECT_FALSE(stream->Corrupted());
}

TEST_F(ClusterStreamTest, MissingOrResizedMemberMakesNoReadStream) {
    auto cluster = std::make_unique<TFileCluster>();
    cluster->AddFileAtom(Make("a", 100), 0);
    cluster->AddFileAtom(Make("b", 100), 0);
    std::filesystem::remove(folder.file("b"));
    // Owned: the cluster goes with the failed stream (the sanitizer sees a leak otherwise).
    EXPECT_EQ(cluster.release()->GetReadStream(true, 0), nullptr);

    TFileCluster resized;
    resized.AddFileAtom(Make("c", 100), 0);
    // The cluster recorded 100 bytes for this member; one more byte on disk is enough to refuse
    // the stream.
    Make("c", 101);
    EXPECT_EQ(resized.GetReadStream(false, 0), nullptr);
    EXPECT_EQ(resized.Stream(), nullptr);
    try {
        // GetReadStream answers null in this case, whereas the constructor called directly throws
        // and names the member.
        TFileClusterReadOnlyStream stream(&resized, false);
        FAIL() << "created over a resized member";
    } catch (const EStreamError& e) {
        EXPECT_EQ(std::string(e.what()), "File \"" + folder.file("c") + "\" missing or modified");
    }
}

TEST_F(ClusterStreamTest, StreamRegistersWithItsCluster) {
    TFileCluster cluster;
    cluster.AddFileAtom(Make("a", 10), 0);
    {
        auto stream = cluster.GetReadStream(false, 0);
        // The cluster and its member both point to their streams while the stream lives; its
        // destruction clears both.
        EXPECT_EQ(cluster.Stream(), stream.get());
        EXPECT_NE(cluster.Files(0).Stream(), nullptr);
        Bytes buffer(4);
        EXPECT_EQ(stream->Write(buffer.data(), 4), 0);
    }
    EXPECT_EQ(cluster.Stream(), nullptr);
    EXPECT_EQ(cluster.Files(0).Stream(), nullptr);
}

// Totals of 12345, 10000 and 1 cover a short last part, an exact multiple of the part size and a
// single tiny part.
TEST_F(ClusterStreamTest, WritingSplitsAtThePartSizeLikeSplit) {
    constexpr std::int64_t kPart = 5000;
    for (const std::size_t total : {std::size_t{12345}, std::size_t{10000}, std::size_t{1}}) {
        // A new folder per total, so parts left by an earlier round cannot satisfy the existence
        // checks.
        test::ScratchFolder out;
        const Bytes data = test::Pattern(total, 5);
        {
            // The inner scope destroys the stream and the cluster before the parts are read back
            // from disk.
            TFileCluster cluster;
            cluster.SetPath(out.text());
            cluster.BuildSpannedWriterFileCluster(
                "image.iso", static_cast<std::int32_t>(total / kPart + 1), kPart);
            auto stream = cluster.GetRWStream(false);
            ASSERT_NE(stream, nullptr);
            std::size_t done = 0;
            // Chunks grow as 1, 4, 13, 40 and so on. After 4916 bytes the next would be 9841 and
            // is cut to what remains; for 12345 that is 7429 bytes, so one write crosses both 5000
            // and 10000.
            for (std::int32_t chunk = 1; done < total; chunk = chunk * 3 + 1) {
                const auto n =
                    static_cast<std::int32_t>(std::min<std::size_t>(chunk, total - done));
                ASSERT_EQ(stream->Write(data.data() + done, n), n);
                done += static_cast<std::size_t>(n);
            }
            EXPECT_EQ(stream->GetSize(), static_cast<std::int64_t>(total));
            EXPECT_EQ(cluster.size(), static_cast<std::int64_t>(total));
        }
        test::WriteFile(out.file("input"), data);
        RunPeer("cd " + Quoted(out.path().string()) + " && split -b " + std::to_string(kPart) +
                " -d -a 2 input chunk");
        // The first part keeps the plain name and numbering starts at 00 with the second, so
        // image00.iso is compared with chunk01.
        const std::vector<std::string> parts = {"image.iso", "image00.iso", "image01.iso"};
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const std::string chunk =
                out.file("chunk" + std::string(k < 10 ? "0" : "") + std::to_string(k));
            // Checked in both directions: for 10000 bytes three parts are planned, but split makes
            // two files, so image01.iso must not exist.
            EXPECT_EQ(std::filesystem::exists(out.file(parts[k])), std::filesystem::exists(chunk))
                << total << " " << parts[k];
            if (std::filesystem::exists(chunk)) {
                EXPECT_EQ(test::ReadFile(out.file(parts[k])), test::ReadFile(chunk))
                    << total << " " << parts[k];
            }
        }
        // What was written in parts reads back as one stream.
        auto reader = TFileCluster::CreateSpannedReaderStream(out.file("image.iso"));
        // The reader is given only the first part's name and has to find the others itself.
        ASSERT_NE(reader, nullptr);
        Bytes back(total);
        reader->ReadBuffer(back.data(), static_cast<std::int32_t>(total));
        EXPECT_EQ(back, data);
    }
}

TEST_F(ClusterStreamTest, APartThatCannotBeOpenedEndsTheWrite) {
    TFileCluster cluster;
    cluster.SetPath(folder.text());
    cluster.BuildSpannedWriterFileCluster("image.iso", 2, 5000);
    // A directory with the second part's name keeps that part from being opened as a file.
    std::filesystem::create_directory(folder.file("image00.iso"));
    auto stream = cluster.GetRWStream(false);
    const Bytes data = test::Pattern(7000);
    // The first part takes 5000 bytes and the other 2000 have nowhere to go, so position and size
    // stop at 5000.
    EXPECT_EQ(stream->Write(data.data(), 7000), 5000);
    EXPECT_EQ(stream->Position(), 5000);
    EXPECT_EQ(stream->GetSize(), 5000);
    EXPECT_THROW(stream->WriteBuffer(data.data(), 10), EWriteError);
}

TEST_F(ClusterStreamTest, ReadWriteStreamStartsAtItsEndAndSeeksIntoMembers) {
    TFileCluster cluster;
    cluster.AddFileAtom(Make("a", 100, 1), 100);
    cluster.AddFileAtom(Make("b", 50, 2), 100);
    auto stream = cluster.GetRWStream(false);
    ASSERT_NE(stream, nullptr);
    // Unlike a read stream, it starts at its end, 100 + 50, so the next write appends to the last
    // member.
    EXPECT_EQ(stream->Position(), 150);
    const Bytes tail(20, 0xEE);
    EXPECT_EQ(stream->Write(tail.data(), 20), 20);
    EXPECT_EQ(stream->GetSize(), 170);
    Bytes b = test::Pattern(50, 2);
    b.insert(b.end(), tail.begin(), tail.end());
    EXPECT_EQ(test::ReadFile(folder.file("b")), b);

    // Overwrite across the boundary: a keeps its span of 100 bytes.
    stream->SetPosition(95);
    const Bytes across(10, 0x77);
    // From position 95, five bytes go to the end of a and five to the start of b.
    EXPECT_EQ(stream->Write(across.data(), 10), 10);
    EXPECT_EQ(test::ReadFile(folder.file("a")).size(), 100u);
    stream->SetPosition(90);
    Bytes readBack(20);
    stream->ReadBuffer(readBack.data(), 20);
    Bytes expected = test::Pattern(100, 1);
    expected = Bytes(expected.begin() + 90, expected.begin() + 95);
    expected.insert(expected.end(), across.begin(), across.end());
    // Positions 90 to 110 hold five old bytes of a, the ten new ones, then b from its sixth byte,
    // since its first five were overwritten.
    expected.insert(expected.end(), b.begin() + 5, b.begin() + 10);
    EXPECT_EQ(readBack, expected);

    stream->SetSize(120);
    EXPECT_EQ(stream->GetSize(), 120);
    // Cutting to 120 leaves a whole and keeps 20 bytes of b.
    EXPECT_EQ(test::ReadFile(folder.file("b")).size(), 20u);
    EXPECT_EQ(cluster.size(), 120);
}

TEST_F(ClusterStreamTest, VoidStreamMeasuresWithoutTouchingBuffers) {
    TFileCluster cluster;
    cluster.AddFileAtom(Make("a", 100), 0);
    auto stream = cluster.GetVoidStream(false);
    // The 100 bytes of the member do not count; the void stream begins empty.
    EXPECT_EQ(stream->GetSize(), 0);
    Bytes buffer(10, 0x42);
    EXPECT_EQ(stream->Write(buffer.data(), 10), 10);
    EXPECT_EQ(stream->Write(buffer.data(), 0), 0);
    EXPECT_EQ(stream->GetSize(), 10);
    EXPECT_EQ(stream->Seek(4, TSeekOrigin::soBeginning), 4);
    Bytes out(10, 0x11);
    // From position 4 of 10 only 6 bytes remain; the count is reported, but the caller's buffer
    // stays as it was.
    EXPECT_EQ(stream->Read(out.data(), 10), 6);
    EXPECT_EQ(out, Bytes(10, 0x11));
    EXPECT_EQ(stream->Read(out.data(), 10), 0);
    EXPECT_EQ(stream->Seek(50, TSeekOrigin::soCurrent), 10);
    // A negative size becomes 0, and the position, which was 10, is pulled back with it.
    stream->SetSize(-3);
    EXPECT_EQ(stream->GetSize(), 0);
    EXPECT_EQ(stream->Position(), 0);
}

} // namespace file_cluster_stream_test
} // namespace pelvor
