/*
 * Pins how file and folder names become ISO identifiers: letters are uppercased, characters
 * outside the permitted set turn into underscores, and the result is cut to a length limit. The
 * second argument selects the short level 1 limits, the third the wider character set that keeps
 * characters such as the hyphen.
 */
#include "storage/iso_names.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace iso_names_test {

TEST(IsoNamesTest, FileAndFolderIdentifiers) {
    struct Case {
        std::u16string name;
        bool folder, level1;
        std::string expected;
    };
    // Only the last dot of a file name separates an extension, and a folder has none. A trailing
    // ";1" is dropped, while ";12" stays as text.
    const Case cases[] = {
        {u"Read me.txt", false, false, "READ_ME.TXT"},
        {u"Travel.Notes.2012", true, false, "TRAVEL_NOTES"},
        {u"r\u00e9sum\u00e9.doc", false, false, "R_SUM_.DOC"},
        {u"archive.tar.gz;1", false, false, "ARCHIVE_TAR.GZ"},
        {u"LongFileName.html", false, true, "LONGFILE.HTM"},
        {u"NAME;12", false, false, "NAME_12"},
        {u".profile", false, false, ".PROFILE"},
        {u"notes.", false, false, "NOTES_"},
        {u"a-b~c#d", false, false, "A-B~C#D"},
        {u"", false, false, ""},
        {u"a\U0001F600b", false, false, "A_B"},
        {u"Folder With A Rather Long Name Indeed", true, false, "FOLDER_WITH_A_RATHER_LONG_NAME_"},
        {u"Folder With A Rather Long Name", true, true, "FOLDER_W"},
    };
    for (const Case& c : cases) {
        const std::string got =
            c.folder ? IsoFolderName(c.name, c.level1, true) : IsoFileName(c.name, c.level1, true);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(IsoNamesTest, LongerLevelLengthLimits) {
    EXPECT_EQ(IsoFileName(u"x.abcdefghi", false, true), "X.ABCDEFGH");
    const std::string withHtml = IsoFileName(std::u16string(40, u'b') + u".html", false, true);
    // 26 + 5 = 31: the base name is shortened so that the extension survives.
    EXPECT_EQ(withHtml, std::string(26, 'B') + ".HTML");
    EXPECT_EQ(IsoFileName(std::u16string(40, u'b'), false, true), std::string(31, 'B'));
    EXPECT_EQ(IsoFileName(u"a-b", false, false), "A_B"); // strict set
}

} // namespace iso_names_test
} // namespace pelvor
