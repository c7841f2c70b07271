/*
 * Exercises the file stream on real files in a scratch folder: opening for reading and writing,
 * cloning, and changing the size. Opening does not throw for a missing file, so callers look at
 * Opened before they rely on the stream. A clone shares the open file but has its own position and
 * can only read.
 */
#include "storage/zel_file_stream.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "storage_test_support.h"

namespace pelvor {
namespace zel_file_stream_test {

using test::Bytes;

TEST(ZelFileStreamTest, MissingFileGivesAClosedStream) {
    test::ScratchFolder folder;
    auto stream = TZelFileStream::Create_to_read(folder.file("missing.bin"));
    EXPECT_FALSE(stream->Opened());
    Bytes buffer(4);
    // Read reports failure as -1, while ReadBuffer, which must deliver the full count, throws.
    EXPECT_EQ(stream->Read(buffer.data(), 4), -1);
    EXPECT_THROW(stream->ReadBuffer(buffer.data(), 4), EReadError);
}

TEST(ZelFileStreamTest, OpenForWritingKeepsAnExistingFileAndCreatesFolders) {
    test::ScratchFolder folder;
    const std::string existing = folder.file("keep.bin");
    test::WriteFile(existing, test::Pattern(100));
    {
        // The inner block closes the stream before the file is read back by name.
        auto stream = TZelFileStream::Create_to_write(existing);
        ASSERT_TRUE(stream->Opened());
        EXPECT_EQ(stream->GetSize(), 100);
        // The file keeps its 100 bytes, so the two new ones must be placed after them on purpose.
        stream->Seek(0, TSeekOrigin::soEnd);
        stream->WriteBuffer("xy", 2);
    }
    Bytes expected = test::Pattern(100);
    expected.push_back('x');
    expected.push_back('y');
    EXPECT_EQ(test::ReadFile(existing), expected);

    const std::string nested = folder.file("a/b/new.bin");
    auto created = TZelFileStream::Create_to_write(nested);
    EXPECT_TRUE(created->Opened());
    EXPECT_EQ(created->GetPath(), folder.file("a/b") + "/");
    EXPECT_EQ(created->GetFileName(), nested);
}

TEST(ZelFileStreamTest, CloneReadsIndependently) {
    test::ScratchFolder folder;
    const std::string name = folder.file("data.bin");
    test::WriteFile(name, test::Pattern(64));
    auto stream = TZelFileStream::Create_to_read(name);
    // Moving the original away from 0 shows that the clone starts at the beginning and that
    // reading it leaves this position alone.
    stream->SetPosition(10);
    auto copy = stream->clone();
    Bytes buffer(4);
    copy->ReadBuffer(buffer.data(), 4);
    const Bytes pattern = test::Pattern(64);
    EXPECT_EQ(buffer, Bytes(pattern.begin(), pattern.begin() + 4));
    EXPECT_EQ(stream->Position(), 10);
}

// A clone shares the open file: it reads at its own position after the original is gone,
// and writes nothing.
TEST(ZelFileStreamTest, CloneOutlivesTheOriginalAndOnlyReads) {
    test::ScratchFolder folder;
    const std::string name = folder.file("data.bin");
    test::WriteFile(name, test::Pattern(64));
    auto stream = TZelFileStream::Create_to_write(name);
    std::unique_ptr<TStream> copy = stream->clone();
    // Neither the original stream nor the file name exists from here on, so the reads below work
    // only if the clone keeps the file open itself.
    stream.reset();
    std::filesystem::remove(name);
    // 64 - 8 = 56. The read that follows reaches the end, after which Read gives 0, not an error.
    EXPECT_EQ(copy->Seek(-8, TSeekOrigin::soEnd), 56);
    Bytes buffer(8);
    EXPECT_EQ(copy->Read(buffer.data(), 8), 8);
    const Bytes pattern = test::Pattern(64);
    EXPECT_EQ(buffer, Bytes(pattern.end() - 8, pattern.end()));
    EXPECT_EQ(copy->Read(buffer.data(), 8), 0);
    // The original was opened for writing, yet its clone refuses with -1 and offers no handle.
    EXPECT_EQ(copy->Write(buffer.data(), 8), -1);
    EXPECT_EQ(dynamic_cast<TZelFileStream&>(*copy).Handle(), -1);
}

TEST(ZelFileStreamTest, SizeChangesTruncateAndExtend) {
    test::ScratchFolder folder;
    auto stream = TZelFileStream::Create_to_write(folder.file("size.bin"));
    stream->WriteBuffer(test::Pattern(50).data(), 50);
    stream->SetSize(20);
    EXPECT_EQ(stream->GetSize(), 20);
    // The position was 50, past the new end, and is brought back to 20.
    EXPECT_EQ(stream->Position(), 20);
    stream->SetSize(4096);
    EXPECT_EQ(stream->GetSize(), 4096);
}

} // namespace zel_file_stream_test
} // namespace pelvor
