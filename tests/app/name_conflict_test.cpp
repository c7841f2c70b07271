// Names already taken: the duplicate policy against how the candidate compares, for files
// and for folders, with the user's answer when the policy asks.
#include <filesystem>
#include <optional>

#include "app/file_conflict_choice.h"
#include "tests/app/project_fixture.h"

namespace pelvor::test {
namespace name_conflict_test {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Shows which rule wins when a set holds several for files: a condition such as FDP_IfNewer beats
// FDP_Always and FDP_Never, FDP_Never beats FDP_Always, FDP_Always beats FDP_Files_KeepBoth, and
// that beats FDP_Ask. FDP_Folders_Merge stays in the set beside the rule for files.
TEST(DuplicatePolicyTest, NormalisationKeepsOneCoherentChoice) {
    const struct {
        TFileDuplicatePolicySet In, Out;
    } cases[] = {
        {{FDP_Ask}, {FDP_Ask}},
        {{FDP_IfNewer, FDP_Always, FDP_Ask}, {FDP_IfNewer}},
        {{FDP_Never, FDP_Always}, {FDP_Never}},
        {{FDP_Always, FDP_Files_KeepBoth, FDP_Ask}, {FDP_Always}},
        {{FDP_Ask, FDP_Files_KeepBoth}, {FDP_Files_KeepBoth}},
        {{FDP_IfSmaller, FDP_Never, FDP_Folders_Merge}, {FDP_IfSmaller, FDP_Folders_Merge}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormaliseDuplicatePolicy(c.In), c.Out) << c.In.Bits();
}

// What became of the second entry. Merged applies to folders; in the file rows a taken name ends
// in one of the other three.
enum class Outcome { Refused, Replaced, Numbered, Merged };
// How the second entry differs from the existing one, which the tests make as Same. A kind changes
// either the time or the size, not both, so a row tests one comparison.
enum class Candidate { Same, Newer, Older, Bigger, Smaller };

struct ConflictCase {
    TFileDuplicatePolicySet Policy;
    Candidate Kind;
    // Empty means that the policy must settle the conflict alone: the tests expect one question
    // when this is set and none when it is not.
    std::optional<TFileDuplicatePolicySet> Answer; // the user's, when asked
    Outcome Expected;
};

// Each conflict is built from two sources of one name in different folders, added to the root one
// after the other. The handler records the question and passes back the answer the test prepared.
class NameConflictTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        project_->SetProjectMode(PM_Data);
        project_->OnFoundFileDoublon = [this](TManagerBaseEntry&, const std::string& suggested,
                                              TFileDuplicatePolicySet& answer, TFileCompareResult,
                                              TConflictChoice& choice) {
            choice = choice_;
            ++asked_;
            suggested_ = suggested;
            // Without a prepared answer the set goes back as it was received. choice_ stays None
            // unless a test sets it, so in the table tests the answer travels through this set
            // alone.
            if (answer_) answer = *answer_;
        };
    }

    // Makes <folder>/<name> (a file, or a folder holding <content>) with a time relative to
    // the existing one's and a size.
    fs::path Make(const std::string& folder, const std::string& name, bool isFolder, Candidate kind,
                  const std::string& content = "x") {
        // The existing file has 10 bytes, so 20 is bigger and 5 is smaller. A folder ignores this
        // size, since its content is written as a fixed text.
        const std::int64_t size = kind == Candidate::Bigger    ? 20
                                  : kind == Candidate::Smaller ? 5
                                                               : 10;
        const fs::path path = source_ / folder / name;
        if (isFolder)
            source_.Write(folder + "/" + name + "/" + content, "c");
        else
            source_.Write(folder + "/" + name, std::string(size, 'x'));
        const seconds shift = kind == Candidate::Newer   ? seconds(100)
                              : kind == Candidate::Older ? seconds(-100)
                                                         : seconds(0);
        // The time is set after writing, because creating the content would otherwise give the
        // file or folder the current time. For a folder it is the folder's own time that is set,
        // not that of the file inside.
        fs::last_write_time(path, kBaseTime + shift);
        return path;
    }

    // Starts a row with its own policy and answer, and with the count of questions back at zero.
    void Apply(const ConflictCase& c) {
        project_->SetFileDuplicatePolicy(c.Policy);
        answer_ = c.Answer;
        asked_ = 0;
    }

    // Fixed once per test, so two Same entries carry exactly the same time. Being an hour back, it
    // leaves even a Newer entry, 100 seconds later, in the past.
    const fs::file_time_type kBaseTime = fs::file_time_type::clock::now() - std::chrono::hours(1);
    std::optional<TFileDuplicatePolicySet> answer_;
    TConflictChoice choice_ = TConflictChoice::None;
    int asked_ = 0;
    std::string suggested_;
};

TEST_F(NameConflictTest, FilesFollowThePolicyAndTheAnswer) {
    // A file that compares as the same is refused even under FDP_Always. The row with FDP_IfNewer
    // and a bigger candidate has equal times, so the rule about time has nothing to decide on and
    // the question is asked. An answer of FDP_Always to the question leaves the file refused here,
    // where choice stays None.
    const ConflictCase cases[] = {
        {{FDP_Always}, Candidate::Newer, {}, Outcome::Replaced},
        {{FDP_Always}, Candidate::Same, {}, Outcome::Refused},
        {{FDP_Never}, Candidate::Newer, {}, Outcome::Refused},
        {{FDP_IfNewer}, Candidate::Newer, {}, Outcome::Replaced},
        {{FDP_IfNewer}, Candidate::Older, {}, Outcome::Refused},
        {{FDP_IfOlder}, Candidate::Older, {}, Outcome::Replaced},
        {{FDP_IfOlder}, Candidate::Newer, {}, Outcome::Refused},
        {{FDP_IfBigger}, Candidate::Bigger, {}, Outcome::Replaced},
        {{FDP_IfBigger}, Candidate::Smaller, {}, Outcome::Refused},
        {{FDP_IfSmaller}, Candidate::Smaller, {}, Outcome::Replaced},
        {{FDP_IfSmaller}, Candidate::Bigger, {}, Outcome::Refused},
        {{FDP_IfNewer},
         Candidate::Bigger,
         TFileDuplicatePolicySet{FDP_Files_KeepBoth},
         Outcome::Numbered},
        {{FDP_Ask},
         Candidate::Newer,
         TFileDuplicatePolicySet{FDP_Files_KeepBoth},
         Outcome::Numbered},
        {{FDP_Ask}, Candidate::Newer, TFileDuplicatePolicySet{FDP_Always}, Outcome::Refused},
        // The handler leaves the answer as the project's policy.
        {{FDP_Files_KeepBoth},
         Candidate::Older,
         TFileDuplicatePolicySet{FDP_Files_KeepBoth},
         Outcome::Numbered},
    };
    int row = 0;
    for (const ConflictCase& c : cases) {
        SCOPED_TRACE("row " + std::to_string(row));
        // Each row writes into its own folders, so sources from an earlier row are not overwritten
        // or picked up.
        const std::string set = "set" + std::to_string(row++);
        project_->Clear();
        Apply(c);
        const fs::path existing = Make(set + "/old", "f.txt", false, Candidate::Same);
        const fs::path candidate = Make(set + "/new", "f.txt", false, c.Kind);
        // The existing file has to go in first: the name is free for it, and the candidate added
        // next is the one that meets the conflict.
        ASSERT_NE(Root().AddEntry(existing.string(), 0), nullptr);
        const bool added = Root().AddEntry(candidate.string(), 0) != nullptr;

        EXPECT_EQ(added, c.Expected != Outcome::Refused);
        EXPECT_EQ(asked_, c.Answer ? 1 : 0);
        std::vector<std::string> names = TargetNames(Root());
        switch (c.Expected) {
        case Outcome::Refused:
            EXPECT_EQ(names, std::vector<std::string>{"f.txt"});
            // The name is f.txt whether the file was refused or replaced, so the source path is
            // what tells the two outcomes apart.
            EXPECT_EQ(Root().GetFiles(0).OriginalPath, existing.string());
            break;
        case Outcome::Replaced:
            EXPECT_EQ(names, std::vector<std::string>{"f.txt"});
            EXPECT_EQ(Root().GetFiles(0).OriginalPath, candidate.string());
            break;
        // Numbered is what remains for files: both are kept and the later one becomes f_1.txt.
        default:
            EXPECT_EQ(names, (std::vector<std::string>{"f.txt", "f_1.txt"}));
            break;
        }
        // A file the remembered policy refuses without asking is named with the files not added.
        const bool byRule =
            c.Expected == Outcome::Refused && !c.Answer && c.Kind != Candidate::Same;
        // An identical file is refused without being listed, and so is one the user was asked
        // about. For example, FDP_IfNewer with an older candidate gives one entry, FDP_Always with
        // the same file gives none.
        ASSERT_EQ(project_->SkippedFiles.size(), byRule ? 1u : 0u);
        if (byRule) {
            // Searching backwards from position 0 can match only at the start, so this tests that
            // the entry begins with the candidate's path and an opening bracket.
            EXPECT_EQ(project_->SkippedFiles[0].rfind(candidate.string() + " (", 0), 0u);
        }
        // Emptied so that the next row counts its own refusals alone.
        project_->SkippedFiles.clear();
    }
}

// The check box of the question makes the choice the project's rule, which settles the same
// comparison as the choice did and the opposite one the other way round (a bigger file after
// "only if smaller"): every file the rule then refuses is named with the rule, none is lost
// without a word.
TEST_F(NameConflictTest, EveryFileARememberedAnswerRefusesIsNamedWithTheRule) {
    // First is how the file that raises the question compares, Opposite the reverse on the same
    // scale. The words are those the rule's text uses for them.
    const struct {
        Candidate First, Opposite;
        const char *FirstWord, *OppositeWord;
    } comparisons[] = {
        {Candidate::Smaller, Candidate::Bigger, "smaller", "bigger"},
        {Candidate::Bigger, Candidate::Smaller, "bigger", "smaller"},
        {Candidate::Older, Candidate::Newer, "older", "newer"},
        {Candidate::Newer, Candidate::Older, "newer", "older"},
    };
    // SameKind is what the remembered rule does to a later file that compares like the first,
    // OppositeKind to one that compares the other way. Take a first file that is smaller. Replace
    // makes the rule "only if smaller": a later 5-byte file replaces the 10-byte one and a 20-byte
    // file is refused. KeepExisting makes it "only if bigger", so the 5-byte file is refused and
    // the 20-byte one replaces.
    const struct {
        TConflictChoice Choice;
        Outcome SameKind, OppositeKind;
    } choices[] = {
        {TConflictChoice::KeepBoth, Outcome::Numbered, Outcome::Refused},
        {TConflictChoice::Replace, Outcome::Replaced, Outcome::Refused},
        {TConflictChoice::KeepExisting, Outcome::Refused, Outcome::Replaced},
    };
    // As the question does with its box ticked: the choice's set becomes the project's rule.
    project_->OnFoundFileDoublon = [this](TManagerBaseEntry&, const std::string&,
                                          TFileDuplicatePolicySet& answer,
                                          TFileCompareResult compare, TConflictChoice& choice) {
        ++asked_;
        choice = choice_;
        answer = ApplyConflictChoice(answer, choice_, compare, false);
        // Setting the project's policy from inside the question is what makes the answer last: the
        // g.txt pair added later is settled by it without another question.
        project_->SetFileDuplicatePolicy(answer);
    };
    // Four comparisons, three choices and two directions give 24 runs, each with its own folder
    // number.
    int row = 0;
    for (const auto& comparison : comparisons)
        for (const auto& choice : choices)
            for (const bool opposite : {false, true}) {
                const std::string set = "remembered" + std::to_string(row++);
                SCOPED_TRACE(set + ": " + comparison.FirstWord + ", then " +
                             (opposite ? comparison.OppositeWord : comparison.FirstWord));
                project_->Clear();
                // Back to asking, because the run before left its remembered rule on the project.
                project_->SetFileDuplicatePolicy({FDP_Ask});
                choice_ = choice.Choice;
                asked_ = 0;
                ASSERT_NE(
                    Root().AddEntry(Make(set + "/a", "f.txt", false, Candidate::Same).string(), 0),
                    nullptr);
                // f.txt is taken by now and the policy is to ask, so this is the one question of
                // the run and the moment the rule is made.
                Root().AddEntry(Make(set + "/b", "f.txt", false, comparison.First).string(), 0);
                ASSERT_EQ(asked_, 1);
                // The choice at hand settled the first one: the user saw it.
                project_->SkippedFiles.clear();

                // A second name keeps this pair apart from f.txt and from the f_1.txt that
                // KeepBoth may have left.
                const fs::path existing = Make(set + "/c", "g.txt", false, Candidate::Same);
                const fs::path candidate = Make(set + "/d", "g.txt", false,
                                                opposite ? comparison.Opposite : comparison.First);
                ASSERT_NE(Root().AddEntry(existing.string(), 0), nullptr);
                const bool added = Root().AddEntry(candidate.string(), 0) != nullptr;
                EXPECT_EQ(asked_, 1) << "the rule answers without asking";
                const Outcome expected = opposite ? choice.OppositeKind : choice.SameKind;
                EXPECT_EQ(added, expected != Outcome::Refused);
                const TManagerFileEntry* kept = Root().FindFile("g.txt", true, false);
                ASSERT_NE(kept, nullptr);
                // When the later file is numbered, the existing one keeps g.txt, so its path is
                // expected here for Numbered as well as for Refused.
                EXPECT_EQ(kept->OriginalPath,
                          expected == Outcome::Replaced ? candidate.string() : existing.string());
                EXPECT_EQ(Root().FindFile("g_1.txt", true, false) != nullptr,
                          expected == Outcome::Numbered);
                if (expected != Outcome::Refused) {
                    EXPECT_TRUE(project_->SkippedFiles.empty());
                    continue;
                }
                // The rule that refused it: the choice's own condition, or the opposite one
                // that "Keep file in project" makes.
                const std::string rule =
                    std::string("Import files only if ") +
                    (choice.Choice == TConflictChoice::KeepExisting ? comparison.OppositeWord
                                                                    : comparison.FirstWord);
                // A bigger g.txt, after Replace was chosen for a smaller f.txt, is listed as its
                // path followed in brackets by the reason built from "Import files only if
                // smaller".
                EXPECT_EQ(project_->SkippedFiles,
                          std::vector<std::string>{candidate.string() + " (" +
                                                   RefusedByRuleReason(rule) + ")"});
            }
}

TEST_F(NameConflictTest, FoldersAreReplacedMergedOrKeptBeside) {
    // Unlike the files, a folder answered with FDP_Folders_Merge is merged even when its time
    // differs. A condition in the answer still counts: merging only if newer refuses an older
    // folder. Answering FDP_Ask with FDP_Ask ends in a refusal after one question, not in asking
    // again.
    const ConflictCase cases[] = {
        {{FDP_Always}, Candidate::Newer, {}, Outcome::Replaced},
        {{FDP_Never}, Candidate::Newer, {}, Outcome::Refused},
        {{FDP_IfSameFolderName, FDP_Folders_Merge}, Candidate::Same, {}, Outcome::Merged},
        {{FDP_Ask}, Candidate::Same, TFileDuplicatePolicySet{FDP_Folders_Merge}, Outcome::Merged},
        // An answer the policy rules could only ask about again is taken as it stands.
        {{FDP_Ask}, Candidate::Newer, TFileDuplicatePolicySet{FDP_Folders_Merge}, Outcome::Merged},
        {{FDP_Ask},
         Candidate::Newer,
         TFileDuplicatePolicySet{FDP_Folders_KeepBoth},
         Outcome::Numbered},
        {{FDP_Ask}, Candidate::Newer, TFileDuplicatePolicySet{FDP_Ask}, Outcome::Refused},
        {{FDP_Ask},
         Candidate::Older,
         TFileDuplicatePolicySet{FDP_Folders_Merge, FDP_IfNewer},
         Outcome::Refused},
    };
    int row = 0;
    for (const ConflictCase& c : cases) {
        SCOPED_TRACE("row " + std::to_string(row));
        const std::string set = "dirs" + std::to_string(row++);
        project_->Clear();
        Apply(c);
        // The existing folder holds x and the candidate y, so the content found afterwards shows
        // the outcome: x alone for refused, y alone for replaced, both for merged.
        const fs::path existing = Make(set + "/old", "D", true, Candidate::Same, "x");
        const fs::path candidate = Make(set + "/new", "D", true, c.Kind, "y");
        ASSERT_NE(Root().AddEntry(existing.string(), 0), nullptr);
        // The return value is not checked, as the names and contents below tell the outcomes
        // apart.
        Root().AddEntry(candidate.string(), 0);

        EXPECT_EQ(asked_, c.Answer ? 1 : 0);
        const std::vector<std::string> names = TargetNames(Root());
        switch (c.Expected) {
        case Outcome::Refused:
            EXPECT_EQ(names, std::vector<std::string>{"D\\"});
            EXPECT_EQ(TargetNames(Root().GetFolders(0)), std::vector<std::string>{"x"});
            break;
        case Outcome::Replaced: // under the wanted name, not a numbered one
            EXPECT_EQ(names, std::vector<std::string>{"D\\"});
            EXPECT_EQ(TargetNames(Root().GetFolders(0)), std::vector<std::string>{"y"});
            break;
        case Outcome::Merged:
            EXPECT_EQ(names, std::vector<std::string>{"D\\"});
            EXPECT_EQ(TargetNames(Root().GetFolders(0)), (std::vector<std::string>{"x", "y"}));
            break;
        case Outcome::Numbered:
            // The folder added later takes the number and keeps its own content; the first one
            // stays D.
            EXPECT_EQ(names, (std::vector<std::string>{"D\\", "D_1\\"}));
            EXPECT_EQ(TargetNames(Root().GetFolders(1)), std::vector<std::string>{"y"});
            break;
        }
    }
}

TEST_F(NameConflictTest, KeptCopiesAreNumberedFromTheWantedName) {
    project_->SetFileDuplicatePolicy({FDP_Ask});
    answer_ = TFileDuplicatePolicySet{FDP_Files_KeepBoth};
    // The first song.mp3 finds the name free. The second becomes song_1.mp3, and the third
    // song_2.mp3 and not something like song_1_1.mp3, because counting starts again from the
    // wanted name.
    for (const auto& [folder, kind] :
         {std::pair{"one", Candidate::Same}, std::pair{"two", Candidate::Newer},
          std::pair{"three", Candidate::Newer}})
        Root().AddEntry(Make(folder, "song.mp3", false, kind).string(), 0);
    EXPECT_EQ(TargetNames(Root()),
              (std::vector<std::string>{"song.mp3", "song_1.mp3", "song_2.mp3"}));
    // The handler overwrites this at each question, so it holds the name offered for the third
    // file.
    EXPECT_EQ(suggested_, "song_2.mp3");

    Root().AddEntry(Make("four", "README", false, Candidate::Same).string(), 0);
    Root().AddEntry(Make("five", "README", false, Candidate::Older).string(), 0);
    // A name without an extension gets the number at its end. Three songs and the first README
    // fill indexes 0 to 3, so the numbered one is at 4.
    EXPECT_EQ(Root().GetFiles(4).TargetName(), "README_1");
}

TEST_F(NameConflictTest, ASiblingRenamedToTheNameStillConflicts) {
    project_->SetFileDuplicatePolicy({FDP_Files_KeepBoth});
    TManagerBaseEntry& renamed =
        *Root().AddEntry(Make("a", "other.txt", false, Candidate::Same).string(), 0);
    // The typed name has no extension and the entry keeps its own, so other.txt becomes f.txt. The
    // file added next must be compared with this target name, not with the source's name.
    renamed.SetTargetName("f");
    ASSERT_EQ(renamed.TargetName(), "f.txt");
    Root().AddEntry(Make("b", "f.txt", false, Candidate::Same).string(), 0);
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"f.txt", "f_1.txt"}));
}

TEST_F(NameConflictTest, EntriesAddedWithoutAListingTakeTheSettledName) {
    project_->SetFileDuplicatePolicy({FDP_Files_KeepBoth});
    // With no handler there is nobody to ask, so the policy alone has to supply the name.
    project_->OnFoundFileDoublon = nullptr;
    const std::string file = Make("a", "f.txt", false, Candidate::Same).string();
    ASSERT_NE(Root().AddFile(file, nullptr), nullptr);
    // The same source is added twice through AddFile: the second is kept and numbered, not dropped
    // as identical.
    ASSERT_NE(Root().AddFile(file, nullptr), nullptr);
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"f.txt", "f_1.txt"}));
}

} // namespace name_conflict_test
} // namespace pelvor::test
