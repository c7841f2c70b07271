#include "storage/latin1_text.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace latin1_text_test {

TEST(Latin1TextTest, ConvertsBothWays) {
    EXPECT_EQ(Latin1ToUtf8("Caf\xE9 \xFF"), "Caf\xC3\xA9 \xC3\xBF");
    EXPECT_EQ(Utf8ToLatin1("Caf\xC3\xA9 \xC3\xBF"), "Caf\xE9 \xFF");
    EXPECT_EQ(Utf8ToLatin1("A\xE2\x82\xAC"
                           "B"),
              "A_B");                                      // the euro sign has no Latin-1 form
    EXPECT_EQ(Utf8ToLatin1("\xF0\x9F\x98\x80", '?'), "?"); // four-byte sequence
    EXPECT_EQ(Utf8ToLatin1("x\xC3"), "x_");                // cut-off sequence
    EXPECT_EQ(Utf8ToLatin1("\x80z"), "_z");                // stray continuation byte
    EXPECT_EQ(Utf8ToLatin1("\xC1\x81"), "_");              // overlong form of "A"
    EXPECT_EQ(Utf8ToLatin1(Latin1ToUtf8(std::string("\0\x7F\x80\xA0", 4))),
              std::string("\0\x7F\x80\xA0", 4));
}

} // namespace latin1_text_test
} // namespace pelvor
