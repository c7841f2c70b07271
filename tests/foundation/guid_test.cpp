/*
 * Checks that generated identifiers carry the right marker bits and that parsing and formatting
 * agree on one braced upper-case form.
 */
#include "foundation/guid.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace guid_test {

TEST(Guid, NewIdentifiersAreVersion4AndDistinct) {
    const TGuid a = NewGuid();
    const TGuid b = NewGuid();
    EXPECT_NE(a, b);
    // Byte 6 carries the version in its high nibble; byte 8 needs only its top two bits to be 10,
    // so 0x80 to 0xBF pass.
    EXPECT_EQ(a.bytes[6] >> 4, 4);
    EXPECT_EQ(a.bytes[8] & 0xC0, 0x80);
}

TEST(Guid, TextRoundTripsInUpperCase) {
    const std::string text = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
    const auto guid = TryStringToGuid("{01234567-89ab-cdef-0123-456789abcdef}");
    ASSERT_TRUE(guid);
    EXPECT_EQ(GuidToString(*guid), text);
    EXPECT_EQ(GuidToString(TGuid{}), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_TRUE(TGuid{}.IsZero());
}

TEST(Guid, MalformedTextIsRefused) {
    // The fifth text has the right length and four dashes, but in the wrong places.
    for (const char* text :
         {"", "{}", "01234567-89AB-CDEF-0123-456789ABCDEF",
          "{01234567-89AB-CDEF-0123-456789ABCDEG}", "{0123456789AB-CDEF-0123-456789ABCDEF-}",
          "{01234567-89AB-CDEF-0123-456789ABCDEF}x"})
        EXPECT_FALSE(TryStringToGuid(text)) << text;
}

} // namespace guid_test
} // namespace pelvor
