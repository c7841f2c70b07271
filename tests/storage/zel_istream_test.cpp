/*
 * Exercises TZelIStream over a stream in memory, a file stream and a stream with zones, with and
 * without a hook registered. The tests compare what the wrapper returns with the bytes of the
 * wrapped stream, and InvertingHook makes it visible which calls pass the hook. Expected positions
 * build on the calls before them, so moving or removing a read shifts the numbers further down the
 * same test.
 */
#include "storage/zel_istream.h"

#include <gtest/gtest.h>

#include "storage/skipped_zones_stream.h"
#include "storage/zel_file_stream.h"
#include "storage_test_support.h"

namespace pelvor {
namespace zel_istream_test {

using test::Bytes;

// Records what it sees and turns every byte read into its complement.
class InvertingHook : public IStreamHook {
public:
    void AfterRead(IStream&, std::int64_t position, void* buffer, std::int32_t count) override {
        reads.push_back({position, count});
        // The buffer is changed in place, so the reader gets the complements while the stream
        // beneath keeps its bytes.
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        for (std::int32_t i = 0; i < count; ++i)
            bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
    }
    void BeforeWrite(IStream&, std::int64_t position, const void*, std::int32_t count) override {
        writes.push_back({position, count});
    }
    std::vector<std::pair<std::int64_t, std::int32_t>> reads;
    std::vector<std::pair<std::int64_t, std::int32_t>> writes;
};

// The false leaves the memory stream with the test, which has to keep it alive longer than the
// wrapper.
std::shared_ptr<TZelIStream> Over(test::MemoryStream& memory) {
    return std::make_shared<TZelIStream>(&memory, false);
}

TEST(ZelIStreamTest, WithoutHookEverythingForwardsToTheWrappedStream) {
    test::MemoryStream memory(test::Pattern(32));
    auto stream = Over(memory);
    EXPECT_EQ(stream->GetNativeStream(), &memory);
    // Asked twice, so that a repeated call is seen to give the wrapped stream again.
    EXPECT_EQ(stream->GetNativeStream(), &memory);
    Bytes buffer(8);
    stream->SetPosition(4);
    EXPECT_EQ(stream->read(buffer.data(), 8), 8);
    EXPECT_EQ(buffer, Bytes(memory.data().begin() + 4, memory.data().begin() + 12));
    EXPECT_EQ(stream->GetPosition(), 12);
    EXPECT_EQ(stream->GetSize(), 32);
}

TEST(ZelIStreamTest, HookSeesReadsAndWritesButNotExactLengthTransfers) {
    test::MemoryStream memory(test::Pattern(32));
    auto stream = Over(memory);
    auto hook = std::make_shared<InvertingHook>();
    EXPECT_EQ(stream->RegisterHook(hook), 0);

    Bytes buffer(8);
    stream->SetPosition(4);
    stream->read(buffer.data(), 8);
    EXPECT_EQ(buffer[0], static_cast<std::uint8_t>(~memory.data()[4]));
    ASSERT_EQ(hook->reads.size(), 1u);
    EXPECT_EQ(hook->reads[0], std::make_pair(std::int64_t{4}, 8));

    stream->ReadBuffer(buffer.data(), 8);
    // The read before ended at 4 + 8 = 12. The byte arrives unchanged and the hook's count stays
    // at 1, so ReadBuffer on the wrapper went past the hook.
    EXPECT_EQ(buffer[0], memory.data()[12]);
    EXPECT_EQ(hook->reads.size(), 1u);

    stream->write("ab", 2);
    ASSERT_EQ(hook->writes.size(), 1u);
    // The position is the one before the write: 4, plus 8 from read and 8 from ReadBuffer, gives
    // 20.
    EXPECT_EQ(hook->writes[0], std::make_pair(std::int64_t{20}, 2));

    // The native stream is an adapter whose reads go through the hook.
    TStream* native = stream->GetNativeStream();
    EXPECT_NE(native, &memory);
    native->SetPosition(0);
    // Here even ReadBuffer reaches the hook, unlike the same call on the wrapper itself.
    native->ReadBuffer(buffer.data(), 1);
    EXPECT_EQ(buffer[0], static_cast<std::uint8_t>(~memory.data()[0]));
    EXPECT_EQ(hook->reads.size(), 2u);

    // A null hook unregisters the current one, and the wrapped stream is handed out directly
    // again.
    stream->RegisterHook(nullptr);
    EXPECT_EQ(stream->GetNativeStream(), &memory);
}

TEST(ZelIStreamTest, CopyFromCopiesTheBytes) {
    test::MemoryStream source(test::Pattern(200'000, 3));
    test::MemoryStream target;
    auto from = std::make_shared<TZelIStream>(&source, false);
    auto to = Over(target);

    from->SetPosition(100);
    EXPECT_EQ(to->CopyFrom(from, 1000), 1000);
    EXPECT_EQ(target.data(), Bytes(source.data().begin() + 100, source.data().begin() + 1100));

    // A count of 0 copies the whole source from its start.
    to->SetPosition(0);
    // The source stands at 1100 after the first copy, so the full 200,000 bytes show that a count
    // of 0 rewinds it. The target is set back to 0 to overwrite the first copy instead of
    // appending to it.
    EXPECT_EQ(to->CopyFrom(from, 0), 200'000);
    EXPECT_EQ(target.data(), source.data());

    // A source that ends early: only what came is counted.
    from->SetPosition(199'990);
    to->SetPosition(0);
    // Only 200,000 - 199,990 = 10 bytes are left of the 50 asked for.
    EXPECT_EQ(to->CopyFrom(from, 50), 10);
}

TEST(ZelIStreamTest, NamesComeFromANamedWrappedStream) {
    test::ScratchFolder folder;
    const std::string name = folder.file("named.bin");
    test::WriteFile(name, test::Pattern(4));
    // release() gives up the file stream and the true hands it to the wrapper.
    auto stream =
        std::make_shared<TZelIStream>(TZelFileStream::Create_to_read(name).release(), true);
    EXPECT_EQ(stream->GetFileName(), name);
    EXPECT_EQ(stream->GetPath(), folder.text());

    test::MemoryStream memory;
    EXPECT_EQ(Over(memory)->GetFileName(), "");
    EXPECT_EQ(Over(memory)->Zones(), nullptr);
}

TEST(ZelIStreamTest, ZonesOfAWrappedZoneStream) {
    test::MemoryStream memory(test::Pattern(100));
    TSkipped_zones_Stream zoned(&memory, {{10, 19}}, false);
    auto stream = std::make_shared<TZelIStream>(&zoned, false);
    std::shared_ptr<IZones> zones = stream->Zones();
    ASSERT_NE(zones, nullptr);
    // Added through the interface, the zone lies apart from 10 to 19, so the two stay separate and
    // the new one has index 1.
    zones->AddZone({30, 39});
    EXPECT_EQ(zones->GetZone_Count(), 2);
    TRange range;
    EXPECT_TRUE(zones->GetZone(1, range));
    EXPECT_EQ(range, (TRange{30, 39}));
    // Index 2 is one past the last zone; it and a negative index are answered with false.
    EXPECT_FALSE(zones->GetZone(2, range));
    EXPECT_FALSE(zones->GetZone(-1, range));
}

} // namespace zel_istream_test
} // namespace pelvor
