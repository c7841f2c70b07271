// "Burn!" once the writers are chosen: one job file and one engine per writer, the image
// destination, the multisession and patched-image questions, the MP3 conversion and the
// failures of the hand-off, against a stand-in burn engine.
#include "app/burn_hand_off.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/mp3_conversion.h"
#include "tests/app/project_fixture.h"
#include "tests/app/scripted_prompt.h"
#include "tests/app/standin_burn_engine.h"
#include "tests/common/peer_tools.h"

namespace pelvor::test {
namespace burn_hand_off_test {

namespace fs = std::filesystem;

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

TBurnWriter Writer(char letter) {
    return {letter, false, true, {}};
}

class BurnHandOffTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        NextCase();
    }
    // A new project, prompt and engine for the next case of a table.
    void NextCase() {
        project_ = std::make_unique<TPelvorProject>(*settings_);
        prompt_ = std::make_shared<ScriptedPrompt>();
        RegisterUserPrompt(prompt_);
        engineFolder_ = std::make_unique<ScratchFolder>();
        engine_ = std::make_unique<StandInBurnEngine>(engineFolder_->path());
        engine_->Configure();
    }
    void TearDown() override {
        RegisterUserPrompt(nullptr);
        RegisterMp3Conversion(nullptr);
        ProjectTest::TearDown();
    }
    void DataProject(std::uint8_t mode = PM_Data) {
        project_->SetProjectMode(mode);
        project_->SetProjectName("HOLIDAY");
        ASSERT_NE(Root().AddFile(Source("a.txt", 10), nullptr), nullptr);
    }
    std::vector<fs::path> JobFiles() const {
        std::vector<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(BurnJobFolder(), error))
            files.push_back(entry.path());
        return files;
    }

    std::shared_ptr<ScriptedPrompt> prompt_;
    std::unique_ptr<ScratchFolder> engineFolder_;
    std::unique_ptr<StandInBurnEngine> engine_;
};

TEST_F(BurnHandOffTest, EachWriterGetsItsOwnJobAndEngine) {
    const struct {
        const char* Name;
        std::uint8_t Mode;
        std::vector<TBurnWriter> Writers;
        std::deque<int> Answers;
        std::vector<std::vector<std::string>> Expected; // lines each job must hold
        std::vector<std::string> Absent;                // line starts no job may hold
    } cases[] = {
        {"one writer", PM_Data, {Writer('D')}, {}, {{";writedevice=D", ";writespeed=8x"}}, {}},
        {"two writers",
         PM_Data,
         {Writer('D'), Writer('E')},
         {},
         {{";writedevice=D"}, {";writedevice=E"}},
         {}},
        {"unsuitable writer skipped",
         PM_Data,
         {{'D', false, false, {}}, Writer('E')},
         {},
         {{";writedevice=E"}},
         {}},
        {"multisession, close",
         PM_Multisession,
         {Writer('D')},
         {mrYes},
         {{";MultisessionDiscPolicy=5"}},
         {}},
        {"multisession, leave open",
         PM_Multisession,
         {Writer('D')},
         {mrNo},
         {{";MultisessionDiscPolicy=4"}},
         {}},
        {"multisession, cancel", PM_Multisession, {Writer('D'), Writer('E')}, {mrCancel}, {}, {}},
        // Escape where no Cancel is offered, the close box, and the application ending all
        // leave the question without an answer; another question open answers Abort.
        {"multisession, closed", PM_Multisession, {Writer('D')}, {mrNone}, {}, {}},
        {"multisession, not shown", PM_Multisession, {Writer('D')}, {mrAbort}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        NextCase();
        DataProject(c.Mode);
        // The answer of an earlier burn is no answer to this one.
        project_->MultisessionInfos().MultisessionDiscPolicy = MDP_WriteThenClose;
        prompt_->Answers = c.Answers;
        const auto jobsBefore = JobFiles().size();
        const int started = BurnToWriters(*project_, c.Writers, "8x");
        ASSERT_EQ(started, static_cast<int>(c.Expected.size()));
        EXPECT_EQ(JobFiles().size() - jobsBefore, c.Expected.size());
        const auto runs = engine_->WaitForRuns(started);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            ASSERT_EQ(runs[i].Arguments.size(), 1u);
            const std::string job = runs[i].Arguments[0].substr(4);
            EXPECT_EQ(runs[i].Arguments[0].substr(0, 4), "/fl=");
            EXPECT_EQ(fs::path(job).parent_path(), fs::path(BurnJobFolder()).parent_path());
            const auto lines = JobLines(runs[i].JobCopy);
            EXPECT_EQ(lines, JobLines(job)) << "the job file changed after its engine started";
            for (const std::string& line : c.Expected[i])
                EXPECT_TRUE(HasLine(lines, line)) << line;
        }
        EXPECT_TRUE(prompt_->Messages.empty());
    }
}

// A burn writes a job, not the project: a saved project stays saved, and saving it again
// writes the same bytes.
TEST_F(BurnHandOffTest, ABurnLeavesASavedProjectSaved) {
    DataProject();
    project_->SetDefaultWriter('D');
    project_->SetDefaultWriteSpeed("8x");
    const std::string saved = dir_.file("holiday.qvc");
    const auto bytes = [&] {
        std::ifstream in(saved, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_TRUE(project_->SaveToFile(saved, false));
    const std::string before = bytes();
    ASSERT_EQ(BurnToWriters(*project_, {Writer('D')}, "8x"), 1);
    engine_->WaitForRuns(1);
    EXPECT_TRUE(project_->UpToDate());
    ASSERT_TRUE(project_->SaveToFile(saved, false));
    EXPECT_EQ(bytes(), before);
}

TEST_F(BurnHandOffTest, TheImageDestinationWritesNoWriterOrSpeed) {
    DataProject(PM_CreateISO);
    prompt_->ChosenToSave = dir_.file("out/holiday.ISO");
    settings_->Man_DefaultISOLocation = dir_.text();
    ASSERT_EQ(BurnToWriters(*project_, {{0, true, true, {}}}, "8x"), 1);
    const auto runs = engine_->WaitForRuns(1);
    const auto lines = JobLines(runs[0].JobCopy);
    EXPECT_TRUE(HasLine(lines, ";isoimagefile=" + dir_.file("out/holiday.ISO")))
        << testing::PrintToString(lines);
    EXPECT_FALSE(HasLineStarting(lines, ";writedevice="));
    EXPECT_FALSE(HasLineStarting(lines, ";writespeed="));
    ASSERT_EQ(prompt_->SaveNames, std::vector<std::string>{"HOLIDAY.iso"});
    EXPECT_EQ(prompt_->Choices[0].Title, "Please enter the ISO file name");
    EXPECT_EQ(prompt_->Choices[0].Filter, "ISO image file|*.iso");
    EXPECT_EQ(prompt_->Choices[0].InitialFolder, dir_.text());
    EXPECT_EQ(settings_->Man_DefaultISOLocation, dir_.file("out/"));

    // Cancelling the name starts nothing.
    NextCase();
    DataProject(PM_CreateISO);
    EXPECT_EQ(BurnToWriters(*project_, {{0, true, true, {}}}, "8x"), 0);
}

// The engine writes an ISO image: a sheet's name would have it write over a sheet.
TEST_F(BurnHandOffTest, AnImageToWriteNamedAsASheetIsWrittenAsAnIso) {
    DataProject(PM_CreateISO);
    prompt_->ChosenToSave = dir_.file("holiday.cue");
    ASSERT_EQ(BurnToWriters(*project_, {{0, true, true, {}}}, "8x"), 1);
    const auto runs = engine_->WaitForRuns(1);
    EXPECT_TRUE(HasLine(JobLines(runs[0].JobCopy), ";isoimagefile=" + dir_.file("holiday.iso")));
}

TEST_F(BurnHandOffTest, AnUnsuitableWriterExplainsItselfAndStartsNothing) {
    DataProject();
    int hints = 0;
    EXPECT_EQ(BurnToWriters(*project_, {{'D', false, false, [&] { ++hints; }}}, "8x"), 0);
    EXPECT_EQ(hints, 1);
    EXPECT_TRUE(JobFiles().empty());
}

// The application told to end dismisses the window open on the way to a burn: whatever that
// window answers, no job is written for any writer.
TEST_F(BurnHandOffTest, ADismissedWindowStartsNoBurn) {
    const TBurnWriter imageFile{0, true, true, {}};
    const TBurnWriter unsuitable{'D', false, false, [] { NoteQuestionsDismissed(); }};
    const struct {
        const char* Name;
        std::vector<TBurnWriter> Writers;
    } cases[] = {
        {"the image file's name", {imageFile, Writer('E')}},
        {"an unsuitable writer's message", {unsuitable, Writer('E')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        NextCase();
        DataProject(PM_CreateISO);
        prompt_->ChosenToSave = dir_.file("holiday.iso");
        prompt_->WhileChoosingFile = [] { NoteQuestionsDismissed(); };
        EXPECT_EQ(BurnToWriters(*project_, c.Writers, "8x"), 0);
    }
    EXPECT_TRUE(JobFiles().empty());
}

TEST_F(BurnHandOffTest, AnMp3ProjectIsConvertedOnceBeforeItsFirstJob) {
    DataProject(PM_MP3);
    int conversions = 0;
    std::size_t jobsWhenConverted = 99;
    RegisterMp3Conversion([&](TPelvorProject&) {
        ++conversions;
        jobsWhenConverted = JobFiles().size();
        return true;
    });
    ASSERT_EQ(BurnToWriters(*project_, {Writer('D'), Writer('E')}, "8x"), 2);
    engine_->WaitForRuns(2);
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(jobsWhenConverted, 0u);

    // Without a converter the burn is refused with a message.
    NextCase();
    DataProject(PM_MP3);
    RegisterMp3Conversion(nullptr);
    const auto jobs = JobFiles().size();
    EXPECT_EQ(BurnToWriters(*project_, {Writer('D')}, "8x"), 0);
    EXPECT_EQ(prompt_->Messages.size(), 1u);
    EXPECT_EQ(JobFiles().size(), jobs);
}

TEST_F(BurnHandOffTest, AnEngineThatCannotStartIsReportedWithTheSavedJob) {
    const fs::path notExecutable = dir_.file("engine.txt");
    std::ofstream(notExecutable) << "#!/bin/sh\n";
    const struct {
        const char* Name;
        std::string Engine; // empty: none configured
    } cases[] = {{"none configured", ""}, {"not executable", notExecutable.string()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        NextCase();
        StandInBurnEngine::Configure(c.Engine);
        DataProject();
        const auto before = JobFiles();
        EXPECT_FALSE(project_->StartWrite('D', "8x"));
        ASSERT_EQ(prompt_->Messages.size(), 1u);
        const auto after = JobFiles();
        ASSERT_EQ(after.size(), before.size() + 1);
        const fs::path job = *std::find_if(after.begin(), after.end(), [&](const fs::path& p) {
            return std::find(before.begin(), before.end(), p) == before.end();
        });
        EXPECT_NE(prompt_->Messages[0].find(job.string()), std::string::npos)
            << prompt_->Messages[0];
        EXPECT_TRUE(HasLine(JobLines(job), ";writedevice=D"));
    }
}

class PatchedBurnTest : public BurnHandOffTest {
protected:
    void SetUp() override {
        BurnHandOffTest::SetUp();
        original_.Write("src/one.txt", std::string(100, 'a'));
        image_ = original_.file("orig.iso");
        const Result made = RunPeer("genisoimage -quiet -J -V ORIG -o " + Quote(image_) + " " +
                                    Quote(original_ / "src"));
        ASSERT_EQ(made.Status, 0) << made.Output;
        project_->SetProjectMode(PM_BurnISO);
        TISOImageInfos& infos = project_->ISOImageInfos();
        infos.SetOriginalFile(image_);
        ASSERT_TRUE(infos.OriginalISO().ReadIso(image_));
        ASSERT_TRUE(infos.CopyPrecedentSessionVolmueDesc());
        Root().AddFileList({"iso<" + image_ + ">\\one.txt", Source("added.txt", 7) + "\t\\"});
        ASSERT_TRUE(infos.ISOImagePatched());
    }

    ScratchFolder original_;
    std::string image_;
};

TEST_F(PatchedBurnTest, TheOriginalIsRefusedUnderAnyNameAndTheCopyIsSaved) {
    prompt_->Answers = {mrYes};
    const std::string patched = original_.file("copy.iso");
    prompt_->ChosenToSaveInTurn = {image_, original_.file("src/../orig.iso"), patched};
    ASSERT_EQ(BurnToWriters(*project_, {Writer('D')}, "8x"), 1);
    engine_->WaitForRuns(1);
    EXPECT_EQ(prompt_->Asked, std::vector<std::string>{"Dlg_PatchISO"});
    EXPECT_EQ(prompt_->SaveNames.front(), original_.file("orig_1.iso"));
    ASSERT_EQ(prompt_->Messages.size(), 3u);
    EXPECT_EQ(prompt_->Messages[0], "You can't use original ISO file as patched ISO file");
    EXPECT_EQ(prompt_->Messages[1], prompt_->Messages[0]);
    EXPECT_EQ(prompt_->Messages[2], "Modified ISO image saved successfully");
    EXPECT_EQ(project_->ISOImageInfos().PatchedFileName, patched);

    const Result description = RunPeer("isoinfo -d -i " + Quote(patched));
    ASSERT_EQ(description.Status, 0) << description.Output;
    EXPECT_NE(description.Output.find("Joliet"), std::string::npos) << description.Output;
    const Result listing = RunPeer("isoinfo -J -l -i " + Quote(patched));
    ASSERT_EQ(listing.Status, 0) << listing.Output;
    const auto files = ParseIsoinfo(listing.Output).Files;
    EXPECT_EQ(files, (std::map<std::string, std::int64_t>{{"/one.txt", 100}, {"/added.txt", 7}}));
}

// A sheet's data file may well be named ".iso": a copy written over it would lose the image.
TEST_F(PatchedBurnTest, TheDataFileOfASheetIsRefusedAndTheJobNamesTheSheet) {
    const std::string sheet =
        original_
            .Write("orig.cue", "FILE \"orig.iso\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n")
            .string();
    ASSERT_TRUE(project_->LoadFromFile(sheet));
    Root().AddFileList({Source("added.txt", 7) + "\t\\"});
    ASSERT_TRUE(project_->ISOImageInfos().ISOImagePatched());
    prompt_->Answers = {mrYes};
    const std::string patched = original_.file("copy.iso");
    prompt_->ChosenToSaveInTurn = {image_, patched};
    ASSERT_EQ(BurnToWriters(*project_, {Writer('D')}, "8x"), 1);
    const auto runs = engine_->WaitForRuns(1);
    EXPECT_EQ(prompt_->SaveNames.front(), original_.file("orig_1.iso"));
    ASSERT_EQ(prompt_->Messages.size(), 2u);
    EXPECT_EQ(prompt_->Messages[0], "You can't use original ISO file as patched ISO file");
    EXPECT_TRUE(fs::exists(patched));
    EXPECT_TRUE(HasLine(JobLines(runs[0].JobCopy), ";isoimagefile=" + sheet));
}

TEST_F(PatchedBurnTest, ACopyNamedWithAnotherExtensionIsNotSavedButTheBurnGoesOn) {
    for (const char* name : {"copy.img", "copy.ISO"}) {
        SCOPED_TRACE(name);
        prompt_->Answers = {mrYes};
        prompt_->ChosenToSave = original_.file(name);
        ASSERT_EQ(BurnToWriters(*project_, {Writer('D')}, "8x"), 1);
        EXPECT_TRUE(prompt_->Messages.empty());
        EXPECT_FALSE(fs::exists(original_.file(name)));
    }
    engine_->WaitForRuns(2);
}

// Cancel, or closing the question (Escape), cancels the burn: no job, no engine.
TEST_F(PatchedBurnTest, CancelOrEscapeInTheImageQuestionCancelsTheBurn) {
    for (const int answer : {mrCancel, mrNone}) {
        SCOPED_TRACE(answer);
        prompt_->Answers = {answer};
        EXPECT_EQ(BurnToWriters(*project_, {Writer('D'), Writer('E')}, "8x"), 0);
        EXPECT_TRUE(prompt_->SaveNames.empty());
    }
    EXPECT_EQ(prompt_->Asked, (std::vector<std::string>{"Dlg_PatchISO", "Dlg_PatchISO"}));
    EXPECT_TRUE(JobFiles().empty());
}

// The application ending while the copy's name is asked, or while the refusal of the
// original's name shows: neither the copy nor a job is written, nothing more is asked.
TEST_F(PatchedBurnTest, ADismissedCopyChooserOrRefusalStartsNoBurn) {
    const std::string copy = original_.file("copy.iso");
    const struct {
        const char* Name;
        std::string Chosen; // the first name given
        bool DismissInChooser;
    } cases[] = {{"in the chooser", copy, true}, {"in the refusal", image_, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        prompt_->Answers = {mrYes};
        prompt_->SaveNames.clear();
        // Were the burn to go on, the next name would be taken.
        prompt_->ChosenToSaveInTurn = {c.Chosen, copy};
        prompt_->WhileChoosingFile = [&] {
            if (c.DismissInChooser) NoteQuestionsDismissed();
        };
        prompt_->WhileShowingMessage = [] { NoteQuestionsDismissed(); };
        EXPECT_EQ(BurnToWriters(*project_, {Writer('D'), Writer('E')}, "8x"), 0);
        EXPECT_EQ(prompt_->SaveNames.size(), 1u);
    }
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(JobFiles().empty());
}

// The question belongs to the changed image project: asked once for all its writers, and
// never for a project of another kind made afterwards.
TEST_F(PatchedBurnTest, TheCopyIsOfferedOnceAndOnlyForTheImageProject) {
    prompt_->Answers = {mrNo};
    ASSERT_EQ(BurnToWriters(*project_, {Writer('D'), Writer('E')}, "8x"), 2);
    engine_->WaitForRuns(2);
    EXPECT_EQ(prompt_->Asked, std::vector<std::string>{"Dlg_PatchISO"});

    for (const std::uint8_t mode : {PM_Data, PM_AudioCD, PM_Multisession}) {
        SCOPED_TRACE(static_cast<int>(mode));
        prompt_->Asked.clear();
        project_->Clear();
        project_->SetProjectMode(mode);
        ASSERT_NE(Root().AddFile(Source("b.wav", 10), nullptr), nullptr);
        prompt_->Answers = {mrNo};
        ASSERT_EQ(BurnToWriters(*project_, {Writer('D')}, "8x"), 1);
        engine_->WaitForRuns(1);
        EXPECT_TRUE(std::none_of(prompt_->Asked.begin(), prompt_->Asked.end(),
                                 [](const std::string& key) { return key == "Dlg_PatchISO"; }));
    }
}

} // namespace burn_hand_off_test
} // namespace pelvor::test
