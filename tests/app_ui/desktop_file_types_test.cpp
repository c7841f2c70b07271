/*
 * Looks up three file names and checks that the type name and icon number follow the extension
 * without regard to case, that MP3 and text files get different numbers, and that number 99 gives
 * a null icon after these lookups.
 */
#include <gtest/gtest.h>

#include "app/ui/views/desktop_file_types.h"
#include "tests/common/qt_test_application.h"

namespace pelvor::test {
namespace desktop_file_types_test {

TEST(DesktopFileTypesTest, OneIconNumberPerTypeAndATypeName) {
    TestApplication();
    TDesktopFileTypes types;
    std::string mp3Name, otherName, textName;
    std::int32_t mp3 = -1, other = -1, text = -1;
    ASSERT_TRUE(types.Describe("a.mp3", mp3Name, mp3));
    ASSERT_TRUE(types.Describe("/elsewhere/B.MP3", otherName, other));
    ASSERT_TRUE(types.Describe("notes.txt", textName, text));
    EXPECT_FALSE(mp3Name.empty());
    EXPECT_EQ(mp3Name, otherName);
    EXPECT_EQ(mp3, other);
    EXPECT_NE(mp3, text);
    EXPECT_TRUE(types.Icon(99).isNull());
}

} // namespace desktop_file_types_test
} // namespace pelvor::test
