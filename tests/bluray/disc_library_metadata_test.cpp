/*
 * Checks how a THdBdmT entry is filled from a bdmt XML file and how a collection of such entries
 * is searched and copied. The fixture's Load writes the XML below a scratch folder, opens it as a
 * stream and hands stream and path to the entry, because the language comes from the file name and
 * thumbnails are looked up beside the file. The tests then compare the returned 1 or 0, the
 * Corrupted mark and the filled fields. These outcomes vary independently: a corrupted entry can
 * still return 1 and keep its title.
 */
#include "bluray/database/disc_library_metadata.h"

#include <gtest/gtest.h>

#include "storage/zel_file_stream.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace disc_library_metadata_test {

// The title goes in unescaped, so a test can pass raw bytes, even invalid UTF-8, straight to the
// parser.
std::string TitleFile(const std::string& title) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<disclib><di:discinfo><di:title><di:name>" +
           title + "</di:name></di:title></di:discinfo></disclib>\n";
}

std::string ThumbnailTag(const std::string& href) {
    return "<di:thumbnail href=\"" + href + "\" size=\"416x240\"/>";
}

// GoogleTest builds a new fixture for each test, so no test sees another's files; inside one test
// they stay, and later Load calls can rely on thumbnails written earlier.
class DiscLibraryMetadataTest : public ::testing::Test {
protected:
    // Writes BDMV/META/DL/<name> and loads it the way the structure loader does.
    THdBdmT Load(const std::string& name, const std::string& content, int* result = nullptr) {
        const std::string path = folder.Write("BDMV/META/DL/" + name, content).string();
        const std::unique_ptr<TZelFileStream> stream = TZelFileStream::Create_to_read(path);
        THdBdmT entry;
        const int loaded = entry.Load(stream.get(), path);
        if (result) *result = loaded;
        return entry;
    }
    std::string InDl(const std::string& name) const { return folder.file("BDMV/META/DL/" + name); }

    test::ScratchFolder folder;
};

TEST_F(DiscLibraryMetadataTest, TheFileNameGivesTheLanguage) {
    struct Case {
        const char* name;
        const char* language;
        bool corrupted;
    };
    // A two-letter code becomes its three-letter one (fr to fre), a longer name can be recognised
    // too (french to fre), and the unknown short codes e and xx give und. A file name without a
    // code leaves the language empty and the entry intact, while klingon is kept as written and
    // marks the entry.
    const Case cases[] = {
        {"bdmt_eng.xml", "eng", false},
        {"BDMT_ENG.XML", "eng", false},
        {"bdmt_fr.xml", "fre", false},
        {"bdmt_e.xml", "und", false},
        {"bdmt_xx.xml", "und", false},
        {"bdmt_french.xml", "fre", false},
        {"bdmt_.xml", "", false},
        {"bdmt.xml", "", false},
        {"bdmt_klingon.xml", "klingon", true},
    };
    for (const Case& c : cases) {
        int result = -1;
        const THdBdmT entry = Load(c.name, TitleFile("Film"), &result);
        EXPECT_EQ(entry.Language, c.language) << c.name;
        EXPECT_EQ(entry.Corrupted(), c.corrupted) << c.name;
        // An unusable language leaves the rest of the file unread.
        EXPECT_EQ(entry.Title, c.corrupted ? "" : "Film") << c.name;
        EXPECT_EQ(result, c.corrupted ? 0 : 1) << c.name;
    }
}

TEST_F(DiscLibraryMetadataTest, TitlesAreUtf8BetweenTheFirstTags) {
    int result = -1;
    // The literal is split because a hex escape takes in every hex digit that follows, and the b
    // and e of "berblick" would count as such.
    EXPECT_EQ(Load("bdmt_deu.xml", TitleFile("\xC3\x9C"
                                             "berblick"))
                  .Title,
              "\xC3\x9C"
              "berblick");

    // The opening tag alone is enough for the result 1, although no title can be cut out; the file
    // without any name tag at the end of this test gives 0.
    const THdBdmT unclosed = Load("bdmt_eng.xml", "<di:name>Film without end", &result);
    EXPECT_EQ(unclosed.Title, "");
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(unclosed.Corrupted());

    const THdBdmT reversed = Load("bdmt_eng.xml", "</di:name><di:name>Film", &result);
    EXPECT_EQ(reversed.Title, "");
    EXPECT_EQ(result, 1);

    EXPECT_EQ(Load("bdmt_eng.xml", TitleFile("A\xFF"
                                             "B"))
                  .Title,
              "A\xEF\xBF\xBD"
              "B"); // an invalid byte becomes U+FFFD

    const THdBdmT nothing = Load("bdmt_eng.xml", "<disclib/>", &result);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(nothing.Corrupted());
}

TEST_F(DiscLibraryMetadataTest, AMissingThumbnailMarksTheEntryAndTheOthersStay) {
    folder.Write("BDMV/META/DL/thumb_a.jpg", "jpeg");
    // The name on disk differs in case from the href thumb_c.jpg; the expected list holds the
    // spelling found on disk.
    folder.Write("BDMV/META/DL/Thumb_C.JPG", "jpeg");
    int result = -1;
    // The missing thumb_b.jpg comes first, so the other two are listed only if the search goes on
    // after a failure.
    const THdBdmT entry = Load("bdmt_eng.xml",
                               TitleFile("Film") + ThumbnailTag("thumb_b.jpg") +
                                   ThumbnailTag("thumb_a.jpg") + ThumbnailTag("thumb_c.jpg"),
                               &result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(entry.Corrupted());
    EXPECT_EQ(entry.Title, "Film");
    EXPECT_EQ(entry.Thumbnails,
              (std::vector<std::string>{InDl("thumb_a.jpg"), InDl("Thumb_C.JPG")}));

    const THdBdmT thumbnailsOnly = Load("bdmt_eng.xml", ThumbnailTag("thumb_a.jpg"), &result);
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(thumbnailsOnly.Corrupted());
    EXPECT_EQ(thumbnailsOnly.Thumbnails, std::vector<std::string>{InDl("thumb_a.jpg")});
}

TEST_F(DiscLibraryMetadataTest, NamesLeavingTheMetadataFolderAreNeverListed) {
    // Every one of these files exists, so only the name's own check keeps it out.
    folder.Write("x.jpg", "outside");
    folder.Write("BDMV/META/x.jpg", "outside");
    folder.Write("BDMV/META/DL/thumb_a.jpg", "jpeg");
    // This also makes the folder sub exist, so that sub/../../x.jpg resolves to the existing
    // BDMV/META/x.jpg.
    folder.Write("BDMV/META/DL/sub/thumb_s.jpg", "jpeg");
    const std::string escapes[] = {
        "../../x.jpg", "../x.jpg", "sub/../../x.jpg", folder.file("x.jpg"), "/etc/passwd",
        "..\\x.jpg",   ""};
    for (const std::string& href : escapes) {
        const THdBdmT entry =
            Load("bdmt_eng.xml", ThumbnailTag(href) + ThumbnailTag("thumb_a.jpg"));
        EXPECT_TRUE(entry.Corrupted()) << href;
        EXPECT_EQ(entry.Thumbnails, std::vector<std::string>{InDl("thumb_a.jpg")}) << href;
    }
    // A subfolder is allowed, and the leading ./ does not appear in the listed path.
    const THdBdmT nested = Load("bdmt_eng.xml", ThumbnailTag("./sub/thumb_s.jpg"));
    EXPECT_FALSE(nested.Corrupted());
    EXPECT_EQ(nested.Thumbnails, std::vector<std::string>{InDl("sub/thumb_s.jpg")});
}

TEST_F(DiscLibraryMetadataTest, AnUnterminatedHrefEndsTheSearch) {
    folder.Write("BDMV/META/DL/thumb_a.jpg", "jpeg");
    int result = -1;
    // The cut-off tag names a file that exists, so a second thumb_a.jpg in the list would mean
    // that the unclosed value had been accepted.
    const THdBdmT entry = Load(
        "bdmt_eng.xml", ThumbnailTag("thumb_a.jpg") + "<di:thumbnail href=\"thumb_a.jpg", &result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(entry.Corrupted());
    EXPECT_EQ(entry.Thumbnails, std::vector<std::string>{InDl("thumb_a.jpg")});

    const THdBdmT bare = Load("bdmt_eng.xml", TitleFile("Film") + "<di:thumbnail href=", &result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(bare.Corrupted());
    EXPECT_EQ(bare.Title, "Film");
}

TEST_F(DiscLibraryMetadataTest, NoStreamMeansACorruptedEntry) {
    THdBdmT entry;
    EXPECT_EQ(entry.Load(nullptr, InDl("bdmt_eng.xml")), 0);
    EXPECT_TRUE(entry.Corrupted());
}

TEST(DiscLibraryCollectionTest, FindsByExactLanguageAndCopiesInOrder) {
    THDBdmTCollection entries;
    EXPECT_THROW(entries.Last(), std::out_of_range);
    entries.Add().Language = "fre";
    THdBdmT& english = entries.Add();
    english.Language = "eng";
    english.Title = "Film";
    english.Thumbnails = {"/m/a.jpg"};
    EXPECT_EQ(entries.FindByLanguage("ENG"), nullptr);
    ASSERT_NE(entries.FindByLanguage("eng"), nullptr);
    EXPECT_EQ(entries.FindByLanguage("eng")->Title, "Film");

    // The target starts with one item; a count of 2 instead of 3 afterwards shows that AssignTo
    // replaces the contents.
    THDBdmTCollection copy;
    copy.Add();
    entries.AssignTo(copy);
    ASSERT_EQ(copy.Count(), 2u);
    EXPECT_EQ(copy.GetItem(0).Language, "fre");
    EXPECT_EQ(copy.Last().Thumbnails, english.Thumbnails);
    EXPECT_THROW(copy.GetItem(2), std::out_of_range);
}

} // namespace disc_library_metadata_test
} // namespace pelvor
