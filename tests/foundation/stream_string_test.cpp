/*
 * Checks the binary form of a string in a stream: a 4-byte little-endian count, then that many
 * two-byte UTF-16 units, while the program side holds UTF-8. The tests compare written bytes, read
 * several texts back in sequence, and feed the reader damaged data. A failed read must answer
 * false and leave the caller's string as it was.
 */
#include "foundation/stream_string.h"

#include <gtest/gtest.h>
#include <sstream>

namespace pelvor {
namespace stream_string_test {

// Takes int because a value such as 0xE9 would be a narrowing error in a list of signed char.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

TEST(StreamStringTest, WritesTheStoredForm) {
    const struct {
        const char* text;
        // U+1F600 is stored as the pair D83D DE00, hence a count of 2 and the bytes 3D D8 00 DE.
        std::string bytes;
    } cases[] = {
        {"", Bytes({0, 0, 0, 0})},
        {"Ab", Bytes({2, 0, 0, 0, 'A', 0, 'b', 0})},
        {"é", Bytes({1, 0, 0, 0, 0xE9, 0})},
        {"😀", Bytes({2, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE})}, // counted in UTF-16 units
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::ostringstream out;
        EXPECT_TRUE(WriteStreamString(out, c.text));
        EXPECT_EQ(out.str(), c.bytes);
    }
}

TEST(StreamStringTest, RoundTripsTextsOneAfterTheOther) {
    const std::string texts[] = {"", "plain", "Été 日本語 😀", std::string(100000, 'x')};
    std::stringstream stream;
    for (const std::string& text : texts)
        ASSERT_TRUE(WriteStreamString(stream, text));
    for (const std::string& text : texts) {
        // The old content shows that even an empty text overwrites the target.
        std::string read = "stale";
        ASSERT_TRUE(ReadStreamString(stream, read));
        EXPECT_EQ(read, text);
    }
    std::string read = "kept";
    EXPECT_FALSE(ReadStreamString(stream, read));
    EXPECT_EQ(read, "kept");
}

TEST(StreamStringTest, RefusesBadCountsAndShortData) {
    const struct {
        const char* what;
        // FF FF FF 7F announces 2147483647 units although only four bytes follow.
        std::string bytes;
    } cases[] = {
        {"empty stream", ""},
        {"short count", Bytes({1, 0})},
        {"negative count", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 0})},
        {"most negative count", Bytes({0, 0, 0, 0x80})},
        {"huge count", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a', 0, 'b', 0})},
        {"one unit missing", Bytes({2, 0, 0, 0, 'a', 0})},
        {"half a unit", Bytes({1, 0, 0, 0, 'a'})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.bytes);
        std::string text = "kept";
        EXPECT_FALSE(ReadStreamString(in, text));
        EXPECT_EQ(text, "kept");
    }
}

TEST(StreamStringTest, FailedWriteAnswersFalse) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_FALSE(WriteStreamString(out, "x"));
}

TEST(StreamStringTest, UnpairedSurrogateReadsAsReplacement) {
    // D800 is half of a pair. The read still succeeds and yields U+FFFD, three bytes in UTF-8.
    std::istringstream in(Bytes({1, 0, 0, 0, 0x00, 0xD8}));
    std::string text;
    EXPECT_TRUE(ReadStreamString(in, text));
    EXPECT_EQ(text, "\xEF\xBF\xBD");
}

} // namespace stream_string_test
} // namespace pelvor
