// The file-conflict question without its window: the policy bits each choice makes, the
// texts for a conflict, and the project settling the conflict at hand by the choice taken.
#include <gtest/gtest.h>

#include "app/file_conflict_choice.h"
#include "tests/app/project_fixture.h"

namespace pelvor::test {
namespace file_conflict_choice_test {

namespace fs = std::filesystem;

// One row of the table: a conflict (how the incoming entry compares with the one in the project,
// and whether it is a folder), the choice taken, and the change that choice must make to the
// project's policy set. Added and Removed hold only the difference, so bits named in neither must
// come through as they were.
struct ChoiceCase {
    TConflictChoice Choice;
    TFileCompareResult Compare;
    bool IsFolder;
    TFileDuplicatePolicySet Added, Removed;
};

class ConflictChoiceBits : public testing::TestWithParam<ChoiceCase> {};

// Builds the expected set by applying the row's difference to a fixed starting set, then compares
// it with what ApplyConflictChoice returns. For Replace on a smaller folder, FDP_Folders_KeepBoth
// goes, FDP_IfSmaller comes, and FDP_Folders_Merge was already there.
TEST_P(ConflictChoiceBits, AddTheChoicesBitsAndKeepTheRest) {
    const ChoiceCase& c = GetParam();
    // Bits the project had that no choice touches stay.
    const TFileDuplicatePolicySet project{FDP_Ask, FDP_Always, FDP_Folders_Merge,
                                          FDP_Folders_KeepBoth, FDP_Files_KeepBoth};
    // The starting set holds every bit that a row removes, so a bit that should have been cleared
    // but was not shows up as a difference.
    TFileDuplicatePolicySet expected = project;
    // The loop takes FDP_Ask as the highest policy value. A policy numbered above it would be
    // skipped here, and rows naming it would expect no change.
    for (int bit = 0; bit <= FDP_Ask; ++bit) {
        const auto policy = static_cast<TFileDuplicatePolicy>(bit);
        if (c.Removed.Has(policy)) expected.Exclude(policy);
        if (c.Added.Has(policy)) expected.Include(policy);
    }
    // Whole sets are compared as bits, so a bit changed beyond those the row names fails as well.
    EXPECT_EQ(ApplyConflictChoice(project, c.Choice, c.Compare, c.IsFolder).Bits(),
              expected.Bits());
}

constexpr auto KeepBoth = TConflictChoice::KeepBoth;
constexpr auto Replace = TConflictChoice::Replace;
// Rows with this choice expect the condition opposite to the comparison: with FCR_Older it adds
// FDP_IfNewer, where Replace adds FDP_IfOlder. An equal entry has no opposite and gives
// FDP_IfSameFolderName for all three choices; FCR_NameDiffer adds no condition.
constexpr auto KeepExisting = TConflictChoice::KeepExisting;

// choice x comparison x file or folder
INSTANTIATE_TEST_SUITE_P(
    Table, ConflictChoiceBits,
    testing::Values(
        ChoiceCase{KeepBoth, FCR_Same, false, {FDP_Files_KeepBoth, FDP_IfSameFolderName}, {}},
        ChoiceCase{KeepBoth, FCR_Older, false, {FDP_Files_KeepBoth, FDP_IfOlder}, {}},
        ChoiceCase{KeepBoth, FCR_Newer, false, {FDP_Files_KeepBoth, FDP_IfNewer}, {}},
        ChoiceCase{KeepBoth, FCR_Smaller, false, {FDP_Files_KeepBoth, FDP_IfSmaller}, {}},
        ChoiceCase{KeepBoth, FCR_Bigger, false, {FDP_Files_KeepBoth, FDP_IfBigger}, {}},
        ChoiceCase{KeepBoth, FCR_NameDiffer, false, {FDP_Files_KeepBoth}, {}},
        ChoiceCase{
            KeepBoth, FCR_Newer, true, {FDP_Folders_KeepBoth, FDP_IfNewer}, {FDP_Folders_Merge}},
        ChoiceCase{KeepBoth,
                   FCR_Same,
                   true,
                   {FDP_Folders_KeepBoth, FDP_IfSameFolderName},
                   {FDP_Folders_Merge}},
        ChoiceCase{Replace, FCR_Same, false, {FDP_IfSameFolderName}, {FDP_Files_KeepBoth}},
        ChoiceCase{Replace, FCR_Older, false, {FDP_IfOlder}, {FDP_Files_KeepBoth}},
        ChoiceCase{Replace, FCR_Bigger, false, {FDP_IfBigger}, {FDP_Files_KeepBoth}},
        ChoiceCase{Replace, FCR_NameDiffer, false, {}, {FDP_Files_KeepBoth}},
        ChoiceCase{
            Replace, FCR_Smaller, true, {FDP_Folders_Merge, FDP_IfSmaller}, {FDP_Folders_KeepBoth}},
        ChoiceCase{KeepExisting, FCR_Same, false, {FDP_IfSameFolderName}, {FDP_Files_KeepBoth}},
        ChoiceCase{KeepExisting, FCR_Older, false, {FDP_IfNewer}, {FDP_Files_KeepBoth}},
        ChoiceCase{KeepExisting, FCR_Newer, false, {FDP_IfOlder}, {FDP_Files_KeepBoth}},
        ChoiceCase{KeepExisting, FCR_Smaller, false, {FDP_IfBigger}, {FDP_Files_KeepBoth}},
        ChoiceCase{KeepExisting, FCR_Bigger, false, {FDP_IfSmaller}, {FDP_Files_KeepBoth}},
        ChoiceCase{KeepExisting, FCR_NameDiffer, false, {}, {FDP_Files_KeepBoth}},
        ChoiceCase{KeepExisting,
                   FCR_Older,
                   true,
                   {FDP_IfNewer},
                   {FDP_Folders_KeepBoth, FDP_Folders_Merge}},
        ChoiceCase{KeepExisting,
                   FCR_Same,
                   true,
                   {FDP_IfSameFolderName},
                   {FDP_Folders_KeepBoth, FDP_Folders_Merge}}));

class ConflictTextsTest : public ProjectTest {
protected:
    // The base SetUp has to come first because project_ is used right after it. The file name
    // carries angle brackets so that the tests can see where a name is escaped for HTML and where
    // it is left alone.
    void SetUp() override {
        ProjectTest::SetUp();
        project_->SetProjectMode(PM_Data);
        source_.Write("src/a<b>.txt", "x");
        source_.Write("src/Docs/x", "x");
        file_ = Root().AddEntry((source_ / "src" / "a<b>.txt").string(), 0);
        folder_ = Root().AddEntry((source_ / "src" / "Docs").string(), 0);
        // A failed assertion here keeps the test body from running, so the tests can dereference
        // both pointers without checking them.
        ASSERT_NE(file_, nullptr);
        ASSERT_NE(folder_, nullptr);
    }
    TManagerBaseEntry* file_ = nullptr;
    TManagerBaseEntry* folder_ = nullptr;
};

TEST_F(ConflictTextsTest, TextsFollowTheKindAndTheComparison) {
    // The comparison describes the incoming entry: FCR_Newer gives a description calling the one
    // in the project older. The proposed name is passed in ready made and appears unescaped in the
    // KeepBoth text.
    const TConflictTexts newer = ConflictTexts(*file_, "a<b>_1.txt", {FDP_Ask}, FCR_Newer);
    EXPECT_EQ(newer.KeepBoth, "Keep both files but rename then new as a<b>_1.txt");
    EXPECT_EQ(newer.Replace, "Replace file in project");
    EXPECT_EQ(newer.KeepExisting, "Keep file in project");
    // The box says what the remembered choice does the other way round.
    EXPECT_EQ(newer.CheckBox, "Always use this choice when the source file is newer\n(an older one "
                              "is then left out and named, or, after \"Keep file in project\", "
                              "replaces it)");
    // The name stays text inside the HTML description.
    EXPECT_EQ(newer.Description,
              "<P align=\"center\">The file \"a&lt;b&gt;.txt\" already exist in project and is "
              "older than the one you want to import. What do you want to do?");

    // For a folder the Replace text is drawn from the policy set, not from the comparison:
    // FDP_IfOlder gives the "only if older" rule although the folders compare as equal.
    const TConflictTexts same = ConflictTexts(*folder_, "Docs_1", {FDP_IfOlder}, FCR_Same);
    EXPECT_EQ(same.KeepBoth, "Keep both folders but rename the new as Docs_1");
    EXPECT_EQ(same.Replace, "Merge both folders using this rule : \rImport files only if older");
    EXPECT_EQ(same.KeepExisting, "Cancel the copy and keep folder in project");
    EXPECT_EQ(same.CheckBox, "Always use this choice when folder duplicate found");
    EXPECT_EQ(same.Description, "<P align=\"center\">A folder named \"Docs\" already exist in "
                                "project. What do you want to do?");

    // A comparison without texts of its own shows those of an equal entry.
    const TConflictTexts differ = ConflictTexts(*folder_, "Docs_1", {FDP_Ask}, FCR_NameDiffer);
    EXPECT_EQ(differ.Description, same.Description);
    EXPECT_EQ(differ.CheckBox, same.CheckBox);
    EXPECT_EQ(differ.Replace,
              "Merge both folders using this rule : \rAsk me when a file conflict is found");
}

TEST_F(ConflictTextsTest, TheMergeRuleIsTheFirstConditionOfThePolicy) {
    // Each two-bit row sets FDP_IfSmaller against another condition and the other one wins, so
    // smaller ranks last. A set with none of the four conditions, such as {FDP_Always}, falls back
    // to the asking text.
    const struct {
        TFileDuplicatePolicySet Policy;
        const char* Rule;
    } cases[] = {
        {{FDP_IfSmaller, FDP_IfNewer}, "Import files only if newer"},
        {{FDP_IfSmaller, FDP_IfOlder}, "Import files only if older"},
        {{FDP_IfSmaller, FDP_IfBigger}, "Import files only if bigger"},
        {{FDP_IfSmaller}, "Import files only if smaller"},
        {{FDP_Always}, "Ask me when a file conflict is found"},
    };
    // The comparison stays FCR_Older throughout while the rule changes from row to row, which
    // shows that it comes from the policy alone.
    for (const auto& c : cases)
        EXPECT_EQ(ConflictTexts(*folder_, "D", c.Policy, FCR_Older).Replace,
                  std::string("Merge both folders using this rule : \r") + c.Rule);
}

// The choice taken settles the conflict at hand, whatever the answered set would say.
TEST_F(ProjectTest, TheChoiceTakenSettlesTheConflictAtHand) {
    // What the project holds after the second entry is added. Replace leads to two of these: a
    // file is Replaced, a folder is Merged.
    enum class Outcome { Refused, Replaced, Numbered, Merged };
    const struct {
        TConflictChoice Choice;
        bool IsFolder;
        Outcome Expected;
    } cases[] = {
        {TConflictChoice::KeepBoth, false, Outcome::Numbered},
        {TConflictChoice::Replace, false, Outcome::Replaced},
        {TConflictChoice::KeepExisting, false, Outcome::Refused},
        {TConflictChoice::KeepBoth, true, Outcome::Numbered},
        {TConflictChoice::Replace, true, Outcome::Merged},
        {TConflictChoice::KeepExisting, true, Outcome::Refused},
    };
    project_->SetProjectMode(PM_Data);
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(row);
        // Each row writes into its own source folder, since source_ lasts for the whole test and
        // files of earlier rows would otherwise mix with the new ones.
        const std::string set = "set" + std::to_string(row++);
        // The names checked below are those of the whole root, so entries left from the row before
        // would spoil them.
        project_->Clear();
        project_->SetFileDuplicatePolicy({FDP_Ask});
        // Stands in for the dialog. It is set anew for each row because it answers with that row's
        // choice, through both the policy set and the separate choice argument.
        project_->OnFoundFileDoublon = [&](TManagerBaseEntry& existing, const std::string&,
                                           TFileDuplicatePolicySet& answer,
                                           TFileCompareResult compare, TConflictChoice& choice) {
            // The set as the dialog builds it; alone it would refuse a replaced file.
            answer = ApplyConflictChoice(answer, c.Choice, compare, existing.IsFolder());
            choice = c.Choice;
        };
        const std::string name = c.IsFolder ? "D" : "song.mp3";
        // Makes one side of the conflict and returns the path to add. For a file, content is its
        // text; for a folder, it is both the name and the text of a single file inside, so "old"
        // gives D/x and "new" gives D/yy. Both sides end in the same name, which causes the
        // conflict.
        const auto make = [&](const std::string& side, const std::string& content) {
            const std::string relative = set + "/" + side + "/" + name;
            source_.Write(c.IsFolder ? relative + "/" + content : relative, content);
            return source_ / relative;
        };
        const fs::path existing = make("old", "x");
        const fs::path candidate = make("new", "yy");
        // Two writes in quick succession may get the same time, so the candidate is moved an hour
        // ahead to be clearly newer. For a folder this sets the time of the folder itself.
        fs::last_write_time(candidate, fs::last_write_time(existing) + std::chrono::hours(1));
        ASSERT_NE(Root().AddEntry(existing.string(), 0), nullptr);
        // This second add meets the entry of the same name and so reaches the handler above. A
        // null result means the entry was refused.
        const bool added = Root().AddEntry(candidate.string(), 0) != nullptr;

        EXPECT_EQ(added, c.Expected != Outcome::Refused);
        const std::vector<std::string> names = TargetNames(Root());
        // TargetNames marks a folder with a trailing backslash.
        const std::string shown = c.IsFolder ? "D\\" : "song.mp3";
        switch (c.Expected) {
        case Outcome::Refused:
            EXPECT_EQ(names, std::vector<std::string>{shown});
            break;
        case Outcome::Replaced:
            EXPECT_EQ(names, std::vector<std::string>{shown});
            // The name list is the same as after a refusal, so only the original path tells that
            // the candidate took the old file's place.
            EXPECT_EQ(Root().GetFiles(0).OriginalPath, candidate.string());
            break;
        case Outcome::Merged:
            EXPECT_EQ(names, std::vector<std::string>{shown});
            // One D remains, holding the file from each side.
            EXPECT_EQ(TargetNames(Root().GetFolders(0)), (std::vector<std::string>{"x", "yy"}));
            break;
        case Outcome::Numbered:
            EXPECT_EQ(names.size(), 2u);
            // The number goes before a file's extension, and the added entry is expected last in
            // the list.
            EXPECT_EQ(names.back(), c.IsFolder ? "D_1\\" : "song_1.mp3");
            break;
        }
    }
}

} // namespace file_conflict_choice_test
} // namespace pelvor::test
