// An MP3 project names every measured file "<name>.mp3" on the disc: sources of one name and
// different extensions are the same name there, whichever way they come together.
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "app/list_line.h"
#include "tests/app/project_fixture.h"

namespace pelvor::test {
namespace mp3_disc_names_test {

namespace fs = std::filesystem;

class Mp3DiscNamesTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        project_->SetProjectMode(PM_MP3);
        for (const char* name : {"a.wav", "a.flac", "b.flac"})
            prober_->Answers[name] = Measured(60, 1);
        project_->OnFoundFileDoublon = [this](TManagerBaseEntry&, const std::string& suggested,
                                              TFileDuplicatePolicySet&, TFileCompareResult,
                                              TConflictChoice& choice) {
            suggested_.push_back(suggested);
            choice = choice_;
        };
    }

    // Each file's path on the disc as the burn job names it; a path given twice fails.
    std::vector<std::string> DiscPaths() {
        std::vector<TManagerListLine> lines;
        Root().BuildFileList(lines, true);
        std::vector<std::string> paths;
        std::set<std::string> seen;
        for (const TManagerListLine& text : lines) {
            if (!text.Entry) continue; // an empty folder's line
            TListLine line;
            EXPECT_EQ(ParseListLine(text.Text, line), TListLineKind::FileLine) << text.Text;
            const std::string path =
                line.Folder +
                (line.Name.empty() ? fs::path(line.Source).filename().string() : line.Name);
            EXPECT_TRUE(seen.insert(path).second) << "given twice: " << path;
            paths.push_back(path);
        }
        return paths;
    }

    TManagerFolderEntry& Music() { return *Root().FindFolder("Music", true, false); }

    TConflictChoice choice_ = TConflictChoice::None;
    std::vector<std::string> suggested_;
};

// With the rule that keeps both, the later file is numbered in the form the disc carries, on
// every road that brings two such files into one folder; a rename into the name is refused, and
// a list saved holding both keeps both.
TEST_F(Mp3DiscNamesTest, SourcesOfOneNameNeverShareADiscPath) {
    const struct {
        const char* Road;
        std::function<void()> Bring;
        std::vector<std::string> Expected;
    } roads[] = {
        {"added together",
         [&] {
             Source("Music/a.wav");
             Source("Music/a.flac");
             Root().AddEntry((source_ / "Music").string(), 0);
         },
         {"\\Music\\a.mp3", "\\Music\\a_1.mp3"}},
        {"added one after another",
         [&] {
             TManagerFolderEntry& music = Root().NewFolder(0, nullptr, "Music");
             ASSERT_NE(music.AddEntry(Source("one/a.wav"), 0), nullptr);
             ASSERT_NE(music.AddEntry(Source("two/a.flac"), 0), nullptr);
         },
         {"\\Music\\a.mp3", "\\Music\\a_1.mp3"}},
        {"renamed into the name",
         [&] {
             TManagerFolderEntry& music = Root().NewFolder(0, nullptr, "Music");
             music.AddEntry(Source("one/a.wav"), 0);
             TManagerBaseEntry& b = *music.AddEntry(Source("two/b.flac"), 0);
             for (const char* typed : {"a", "A.mp3", "a.flac"}) {
                 EXPECT_NE(b.SiblingNamed(typed), nullptr) << typed;
                 b.SetTargetName(typed);
             }
         },
         {"\\Music\\a.mp3", "\\Music\\b.mp3"}},
        {"moved into the folder",
         [&] {
             Root().NewFolder(0, nullptr, "Music").AddEntry(Source("one/a.wav"), 0);
             TManagerBaseEntry& a =
                 *Root().NewFolder(0, nullptr, "Other").AddEntry(Source("two/a.flac"), 0);
             ASSERT_TRUE(project_->MoveEntries(a, Music()));
         },
         {"\\Music\\a.mp3", "\\Music\\a_1.mp3"}},
        {"reopened from a list holding both",
         [&] {
             const std::string list = (source_ / "old.qvc").string();
             std::ofstream(list) << ";type=" << int{PM_MP3} << "\r\n"
                                 << Source("one/a.wav") << "\t\\Music\\\ta.mp3\r\n"
                                 << Source("two/a.flac") << "\t\\Music\\\ta.mp3\r\n";
             ASSERT_TRUE(project_->LoadFromFile(list));
             // Opening is not adding: the file that was in the project stays without a question.
             EXPECT_TRUE(suggested_.empty());
         },
         {"\\Music\\a.mp3", "\\Music\\a_1.mp3"}},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Road);
        project_->Clear();
        project_->SetProjectMode(PM_MP3);
        project_->SetFileDuplicatePolicy({FDP_Files_KeepBoth});
        suggested_.clear();
        road.Bring();

        EXPECT_EQ(DiscPaths(), road.Expected);
        EXPECT_EQ(TargetNames(Music()),
                  (std::vector<std::string>{"a.mp3", road.Expected[1].substr(7)}));
        // The numbered file keeps its source's extension beneath the name it is shown under.
        const TManagerFileEntry& later = Music().GetFiles(1);
        EXPECT_EQ(later.KeptExtension(), ".mp3");
        EXPECT_EQ(
            fs::path(later.StoredTargetName().empty() ? later.JolietName : later.StoredTargetName())
                .extension(),
            fs::path(later.OriginalPath).extension());
    }
}

// The project's rule settles the later file as it settles two files of one name: asked with
// the numbered name to offer, refused, or taking the place of the one there.
TEST_F(Mp3DiscNamesTest, TheDuplicateRuleSettlesTheLaterFile) {
    const struct {
        TFileDuplicatePolicySet Policy;
        TConflictChoice Choice;
        std::vector<std::string> Suggested;
        const char* Kept; // the source left under "a.mp3"
        std::vector<std::string> Expected;
    } cases[] = {
        {{FDP_Ask}, TConflictChoice::KeepBoth, {"a_1.mp3"}, "a.wav", {"a.mp3", "a_1.mp3"}},
        {{FDP_Ask}, TConflictChoice::KeepExisting, {"a_1.mp3"}, "a.wav", {"a.mp3"}},
        {{FDP_Ask}, TConflictChoice::Replace, {"a_1.mp3"}, "a.flac", {"a.mp3"}},
        {{FDP_Never}, TConflictChoice::None, {}, "a.wav", {"a.mp3"}},
        {{FDP_Always}, TConflictChoice::None, {}, "a.flac", {"a.mp3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Choice) + 10 * c.Policy.Bits());
        project_->Clear();
        project_->SetProjectMode(PM_MP3);
        project_->SetFileDuplicatePolicy(c.Policy);
        choice_ = c.Choice;
        suggested_.clear();
        TManagerFolderEntry& music = Root().NewFolder(0, nullptr, "Music");
        music.AddEntry(Source("one/a.wav"), 0);
        music.AddEntry(Source("two/a.flac"), 0);

        EXPECT_EQ(suggested_, c.Suggested);
        EXPECT_EQ(TargetNames(music), c.Expected);
        EXPECT_EQ(music.GetFiles(0).JolietName, c.Kept);
        DiscPaths();
    }
}

// Files that come to show one name without being settled (measured only once the project
// became an MP3 one, or by their conversion) still reach the disc under distinct names: the
// later one is numbered past the names its folder holds.
TEST_F(Mp3DiscNamesTest, ABurnNumbersTheLaterOfTwoFilesShownUnderOneName) {
    const struct {
        const char* Road;
        std::function<void()> Bring;
    } roads[] = {
        {
            "an audio CD switched to MP3",
            [&] {
                project_->SetProjectMode(PM_AudioCD);
                Root().AddEntry(Source("one/a.wav"), 0);
                Root().AddEntry(Source("two/a.flac"), 0);
                Root().AddEntry(Source("two/b.flac"), 0);
                project_->SetProjectMode(PM_MP3);
            },
        },
        {
            "measured after it was added",
            [&] {
                Root().AddEntry(Source("one/a.wav"), 0);
                TManagerFileEntry& later = *Root().AddFile(Source("two/a.flac"), nullptr);
                Root().AddEntry(Source("two/b.flac"), 0);
                ASSERT_EQ(later.TargetName(), "a.flac");
                later.Duration = 60;
            },
        },
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Road);
        project_->Clear();
        project_->SetProjectMode(PM_MP3);
        prober_->Answers["a.flac"] = Measured(60, 1);
        road.Bring();
        Root().GetFiles(2).SetTargetName("a_1");
        ASSERT_EQ(TargetNames(Root()), (std::vector<std::string>{"a.mp3", "a.mp3", "a_1.mp3"}));

        EXPECT_EQ(DiscPaths(), (std::vector<std::string>{"\\a.mp3", "\\a_2.mp3", "\\a_1.mp3"}));
        // The project is left as it is: the numbering is the burn's.
        EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"a.mp3", "a.mp3", "a_1.mp3"}));
    }
}

} // namespace mp3_disc_names_test
} // namespace pelvor::test
