// Sibling lookups by folded name during an import: the same answers as comparing the names
// without regard to case, names that change within the import, and a new import after names
// changed outside one.
#include <gtest/gtest.h>

#include "app/sibling_name_index.h"
#include "foundation/unicode_text.h"
#include "tests/app/project_fixture.h"

namespace pelvor::test {
namespace sibling_name_index_test {

TEST(EntryNameKeyTest, KeysAreEqualExactlyWhenTheNamesCompareEqual) {
    const struct {
        const char* A;
        const char* B;
    } pairs[] = {
        {"readme.TXT", "README.txt"},
        {"readme.txt", "readme.tx"},
        {"\xC3\x89t\xC3\xA9.txt", "\xC3\xA9T\xC3\x89.TXT"},       // Été / éTÉ
        {"\xC3\xA9t\xC3\xA9.txt", "ete.txt"},                     // accents stay
        {"\xE2\x84\xAAlvin", "klvin"},                            // Kelvin sign folds to k
        {"\xD0\x94\xD0\xBE\xD0\xBA", "\xD0\xB4\xD0\xBE\xD0\xBA"}, // Док / док
        {"a\xFF", "A\xFF"},                                       // a byte that is no UTF-8
        {"a\xFF", "a\xFE"},
        {"", ""},
    };
    for (const auto& p : pairs)
        EXPECT_EQ(EntryNameKey(p.A) == EntryNameKey(p.B), CompareIgnoringCase(p.A, p.B) == 0)
            << p.A << " / " << p.B;
}

class SiblingNameIndexTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        project_->SetProjectMode(PM_Data);
        project_->SetFileDuplicatePolicy({FDP_Files_KeepBoth});
    }
    // List lines putting each source at the root.
    std::vector<std::string> AtRoot(const std::vector<std::string>& sources) {
        std::vector<std::string> lines;
        for (const std::string& source : sources)
            lines.push_back(source + "\t\\");
        return lines;
    }
};

TEST_F(SiblingNameIndexTest, NamesThatDifferOnlyInCaseOrFoldingAreNumberedWithinOneImport) {
    const std::string first = Source("a/\xC3\x89t\xC3\xA9.txt", 1);
    const std::string second = Source("b/\xC3\xA9T\xC3\x89.txt", 2);
    const std::string third = Source("c/\xC3\x89t\xC3\xA9_1.TXT", 3);
    const std::string other = Source("d/autre.txt", 4);
    ASSERT_EQ(Root().AddFileList(AtRoot({first, second, third, other})), 4);
    EXPECT_EQ(TargetNames(Root()),
              (std::vector<std::string>{"\xC3\x89t\xC3\xA9.txt", "\xC3\xA9T\xC3\x89_1.txt",
                                        "\xC3\x89t\xC3\xA9_1_1.TXT", "autre.txt"}));
}

TEST_F(SiblingNameIndexTest, ALineNamingItsTargetFreesTheSourceNameForLaterLines) {
    const std::string renamed = Source("a/song.txt", 1);
    const std::string plain = Source("b/song.txt", 2);
    const std::string taken = Source("c/other.txt", 3);
    // The first file goes under a name of its own; the second then takes "song.txt"
    // unchanged, and a third asking for the first one's new name is settled on that name by
    // the conflict rule, never left under its own name, which nobody chose for it.
    ASSERT_EQ(
        Root().AddFileList({renamed + "\t\\\ttune.txt", plain + "\t\\", taken + "\t\\\tTUNE.txt"}),
        3);
    EXPECT_EQ(TargetNames(Root()),
              (std::vector<std::string>{"tune.txt", "song.txt", "TUNE_1.txt"}));
}

TEST_F(SiblingNameIndexTest, AnMp3ProjectFindsMeasuredFilesUnderTheirMp3Names) {
    project_->SetProjectMode(PM_MP3);
    prober_->Answers["song.wav"] = Measured(120, 1);
    prober_->Answers["song.mp3"] = Measured(60, 1);
    const std::string wave = Source("a/song.wav", 1);
    const std::string mp3 = Source("b/song.mp3", 2);
    ASSERT_EQ(Root().AddFileList(AtRoot({wave, mp3})), 2);
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"song.mp3", "song_1.mp3"}));
}

TEST_F(SiblingNameIndexTest, ANameChangedBetweenImportsIsSeenByTheNext) {
    ASSERT_EQ(Root().AddFileList(AtRoot({Source("a/first.txt")})), 1);
    Root().GetFiles(0).SetTargetName("second.txt");
    ASSERT_EQ(Root().AddFileList(AtRoot({Source("b/first.txt"), Source("c/second.txt")})), 2);
    EXPECT_EQ(TargetNames(Root()),
              (std::vector<std::string>{"second.txt", "first.txt", "second_1.txt"}));

    // Entries removed between imports leave their names free.
    Root().RemoveEntry(Root().GetFiles(0));
    ASSERT_EQ(Root().AddFileList(AtRoot({Source("d/second.txt")})), 1);
    EXPECT_EQ(TargetNames(Root()),
              (std::vector<std::string>{"first.txt", "second_1.txt", "second.txt"}));
}

} // namespace sibling_name_index_test
} // namespace pelvor::test
