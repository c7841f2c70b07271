// "Burn!" once the writers are chosen: one job file and one engine per writer, the image
// destination, the multisession and patched-image questions, the MP3 conversion and the
// failures of the hand-off, against a stand-in burn engine.
#include "app/burn_hand_off.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <sys/stat.h>

#include "app/burn_checks.h"
#include "app/burn_sources.h"
#include "app/mp3_conversion.h"
#include "app/project_room.h"
#include "app/shown_source_path.h"
#include "app/title_files.h"
#include "foundation/size_texts.h"
#include "tests/app/project_fixture.h"
#include "tests/app/scripted_prompt.h"
#include "tests/app/standin_burn_engine.h"
#include "tests/bd_support/bd_tree.h"
#include "tests/common/peer_tools.h"
#include "tests/common/unprivileged_child.h"
#include "tests/dvd/dvd_fixtures.h"
#include "tests/storage/bin_cue_fixture.h"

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

TBurnWriter Writer(char letter, const std::string& speed = "8x") {
    return {letter, false, std::string("Writer ") + letter, speed, {}};
}

TBurnWriter Refused(char letter, const std::string& why) {
    return {letter, false, std::string("Writer ") + letter, "8x", why};
}

const TBurnWriter kImageFile{0, true, "ISO Image creation", {}, {}};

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
        {"each writer at its own speed",
         PM_Data,
         {Writer('D', "4x"), Writer('E', "8x")},
         {},
         {{";writedevice=D", ";writespeed=4x"}, {";writedevice=E", ";writespeed=8x"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        NextCase();
        DataProject(c.Mode);
        // The answer of an earlier burn is no answer to this one.
        project_->MultisessionInfos().MultisessionDiscPolicy = MDP_WriteThenClose;
        prompt_->Answers = c.Answers;
        const auto jobsBefore = JobFiles().size();
        const int started = BurnToWriters(*project_, c.Writers);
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
    ASSERT_EQ(BurnToWriters(*project_, {Writer('D')}), 1);
    engine_->WaitForRuns(1);
    EXPECT_TRUE(project_->UpToDate());
    ASSERT_TRUE(project_->SaveToFile(saved, false));
    EXPECT_EQ(bytes(), before);
}

TEST_F(BurnHandOffTest, TheImageDestinationWritesNoWriterOrSpeed) {
    DataProject(PM_CreateISO);
    prompt_->ChosenToSave = dir_.file("out/holiday.ISO");
    settings_->Man_DefaultISOLocation = dir_.text();
    ASSERT_EQ(BurnToWriters(*project_, {kImageFile}), 1);
    const auto runs = engine_->WaitForRuns(1);
    const auto lines = JobLines(runs[0].JobCopy);
    EXPECT_TRUE(HasLine(lines, ";isoimagefile=" + dir_.file("out/holiday.ISO")))
        << ::testing::PrintToString(lines);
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
    EXPECT_EQ(BurnToWriters(*project_, {kImageFile}), 0);
}

// The engine writes an ISO image: a sheet's name would have it write over a sheet.
TEST_F(BurnHandOffTest, AnImageToWriteNamedAsASheetIsWrittenAsAnIso) {
    DataProject(PM_CreateISO);
    prompt_->ChosenToSave = dir_.file("holiday.cue");
    ASSERT_EQ(BurnToWriters(*project_, {kImageFile}), 1);
    const auto runs = engine_->WaitForRuns(1);
    EXPECT_TRUE(HasLine(JobLines(runs[0].JobCopy), ";isoimagefile=" + dir_.file("holiday.iso")));
}

// The image the engine writes never takes the place of a file the project reads, nor of a
// folder holding one: the name is refused, naming the file, and asked again. The chooser
// leaves the question about an existing file to the burn, which asks about the file the
// image would replace (a name typed with another extension is written as ".iso").
TEST_F(BurnHandOffTest, AnImageIsNeverWrittenOverAFileTheProjectReads) {
    const std::string fresh = dir_.file("fresh.iso");
    const std::string unrelated = dir_.file("unrelated.iso");
    std::ofstream(unrelated) << "old";
    const auto refusal = [](const std::string& image, const std::string& source) {
        return "The image cannot be written as \"" + image + "\": the project reads \"" + source +
               "\".";
    };
    const auto replace = [](const std::string& image) {
        return "\"" + image + "\" already exists. Do you want to replace it?";
    };
    const std::string inside = Source("cisrc/inside.iso", 5);
    const std::string keep = Source("keep.txt", 3);
    const std::string keepIso = source_.Write("keep.iso", "unrelated").string();
    const std::string held = Source("held.iso/inner.txt", 4);
    const std::string holding = fs::path(held).parent_path().string();
    // Another name of a source's very file, which no path compares equal to.
    const std::string hardLink = dir_.file("hl.iso");
    fs::create_hard_link(keep, hardLink);
    const struct {
        const char* Name;
        std::deque<std::string> Chosen;
        std::deque<int> Answers;
        std::vector<std::string> Messages;
        std::string Written; // the job's image; empty: no job
    } cases[] = {
        {"a source", {inside, fresh}, {}, {refusal(inside, inside)}, fresh},
        {"a folder of sources", {holding, fresh}, {}, {refusal(holding, held)}, fresh},
        {"a source typed with another extension", {keep}, {mrYes}, {replace(keepIso)}, keepIso},
        {"an unrelated file, replaced", {unrelated}, {mrYes}, {replace(unrelated)}, unrelated},
        {"an unrelated file, kept", {unrelated, fresh}, {mrNo}, {replace(unrelated)}, fresh},
        {"a source, then cancelled", {inside}, {}, {refusal(inside, inside)}, ""},
        {"a hard link to a source", {hardLink, fresh}, {}, {refusal(hardLink, keep)}, fresh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        NextCase();
        DataProject(PM_CreateISO);
        for (const std::string& source : {inside, keep, held})
            ASSERT_NE(Root().AddFile(source, nullptr), nullptr);
        prompt_->ChosenToSaveInTurn = c.Chosen;
        prompt_->MessageAnswers = c.Answers;
        ASSERT_EQ(BurnToWriters(*project_, {kImageFile}), c.Written.empty() ? 0 : 1);
        EXPECT_EQ(prompt_->Messages, c.Messages);
        for (const TFileChoice& choice : prompt_->Choices)
            EXPECT_FALSE(choice.AsksBeforeReplacing);
        if (c.Written.empty()) continue;
        const auto runs = engine_->WaitForRuns(1);
        EXPECT_TRUE(HasLine(JobLines(runs[0].JobCopy), ";isoimagefile=" + c.Written));
    }
    for (const std::string& file : {inside, keep, held})
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_EQ(fs::file_size(keep), 3u);
}

// A refused writer is named in its refusal; where other writers could burn, they start
// only when the user says so, and nothing starts before the user has answered.
TEST_F(BurnHandOffTest, ARefusedWriterIsNamedAndTheOthersBurnOnlyOnYes) {
    const struct {
        const char* Name;
        std::vector<TBurnWriter> Writers;
        std::deque<int> Answers;
        std::vector<std::string> Messages;
        std::vector<char> Burned;
    } cases[] = {
        {"the only writer", {Refused('D', "Too small.")}, {}, {"Writer D\n\nToo small."}, {}},
        {"the first of two, Yes",
         {Refused('D', "Too small."), Writer('E')},
         {mrYes},
         {"Writer D\n\nToo small.\n\nBurn with the other writers?"},
         {'E'}},
        {"the second of two, No",
         {Writer('D'), Refused('E', "No disc.")},
         {mrNo},
         {"Writer E\n\nNo disc.\n\nBurn with the other writers?"},
         {}},
        {"the second of two, closed",
         {Writer('D'), Refused('E', "No disc.")},
         {mrNone},
         {"Writer E\n\nNo disc.\n\nBurn with the other writers?"},
         {}},
        {"two of three, Yes to both",
         {Refused('D', "Too small."), Writer('E'), Refused('F', "No disc.")},
         {mrYes, mrYes},
         {"Writer D\n\nToo small.\n\nBurn with the other writers?",
          "Writer F\n\nNo disc.\n\nBurn with the other writers?"},
         {'E'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        NextCase();
        DataProject();
        prompt_->MessageAnswers = c.Answers;
        const auto jobsBefore = JobFiles().size();
        ASSERT_EQ(BurnToWriters(*project_, c.Writers), static_cast<int>(c.Burned.size()));
        EXPECT_EQ(prompt_->Messages, c.Messages);
        EXPECT_EQ(JobFiles().size() - jobsBefore, c.Burned.size());
        const auto runs = engine_->WaitForRuns(static_cast<int>(c.Burned.size()));
        for (std::size_t i = 0; i < runs.size(); ++i)
            EXPECT_TRUE(
                HasLine(JobLines(runs[i].JobCopy), std::string(";writedevice=") + c.Burned[i]));
    }
}

enum class Gone { Deleted, FolderInItsPlace, PipeInItsPlace };

// A source stops being a file anyone can read, root included: deleted, or a folder or a pipe
// (which would hold a reader for ever) where the file was.
void TakeAway(const std::string& path, Gone how) {
    fs::remove(path);
    if (how == Gone::FolderInItsPlace) fs::create_directory(path);
    if (how == Gone::PipeInItsPlace) {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
}

// A source deleted or made unreadable since it was added is named before any job is written;
// the user refuses the burn (Return answers No), or burns without it: the job leaves it out,
// and it leaves the project only with a burn that went ahead (a question cancelled after, or
// an engine that cannot start, leaves the project as it was).
TEST_F(BurnHandOffTest, AMissingOrUnreadableSourceIsNamedBeforeAnyJob) {
    enum class Then { Burns, QuestionCancelled, EngineFails };
    const struct {
        const char* Name;
        std::uint8_t Mode;
        Gone How;
        int Answer;
        Then After = Then::Burns;
    } cases[] = {
        {"data, deleted, refused", PM_Data, Gone::Deleted, mrNo},
        {"data, deleted, burned without", PM_Data, Gone::Deleted, mrYes},
        {"data, a folder in its place, burned without", PM_Data, Gone::FolderInItsPlace, mrYes},
        {"data, a pipe in its place, burned without", PM_Data, Gone::PipeInItsPlace, mrYes},
        {"audio CD, deleted, refused", PM_AudioCD, Gone::Deleted, mrNo},
        {"audio CD, deleted, closed", PM_AudioCD, Gone::Deleted, mrNone},
        {"multisession, deleted, burned without", PM_Multisession, Gone::Deleted, mrYes},
        {"multisession, deleted, burned without, the next question cancelled", PM_Multisession,
         Gone::Deleted, mrYes, Then::QuestionCancelled},
        {"data, deleted, burned without, the engine cannot start", PM_Data, Gone::Deleted, mrYes,
         Then::EngineFails},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        NextCase();
        if (c.After == Then::EngineFails) StandInBurnEngine::Configure("");
        project_->SetProjectMode(c.Mode);
        prober_->Answers["kept.wav"] = prober_->Answers["gone.wav"] = Measured(10, 1);
        const std::string folder = std::to_string(row++) + "/";
        const std::string kept = Source(folder + "kept.wav", 10);
        const std::string gone = Source(folder + "gone.wav", 10);
        ASSERT_NE(Root().AddFile(kept, nullptr), nullptr);
        ASSERT_NE(Root().AddFile(gone, nullptr), nullptr);
        ASSERT_TRUE(
            project_->SaveToFile(dir_.file(folder.substr(0, folder.size() - 1) + ".qvc"), false));
        TakeAway(gone, c.How);
        // The multisession question.
        prompt_->Answers = {c.After == Then::QuestionCancelled ? mrCancel : mrNo};
        prompt_->MessageAnswers = {c.Answer};
        const auto jobsBefore = JobFiles();
        const int started = BurnToWriters(*project_, {Writer('D')});
        ASSERT_EQ(prompt_->Messages.size(), c.After == Then::EngineFails ? 2u : 1u);
        EXPECT_NE(prompt_->Messages[0].find(gone + " ("), std::string::npos)
            << prompt_->Messages[0];
        EXPECT_EQ(prompt_->Messages[0].find(kept), std::string::npos) << prompt_->Messages[0];
        EXPECT_EQ(prompt_->MessageDefaults[0], mbNo);
        if (c.Answer != mrYes || c.After != Then::Burns) {
            EXPECT_EQ(started, 0);
            // No burn went ahead: the project holds both files, saved as it was (a job
            // written makes its writer the project's all the same).
            EXPECT_EQ(Root().FileCount(true), 2);
            EXPECT_EQ(project_->UpToDate(), c.After != Then::EngineFails);
            EXPECT_TRUE(project_->BurnedWithout().empty());
            const auto jobs = JobFiles();
            if (c.After != Then::EngineFails) {
                EXPECT_EQ(jobs.size(), jobsBefore.size());
                continue;
            }
            // The job saved for the user to run leaves the file out all the same.
            ASSERT_EQ(jobs.size(), jobsBefore.size() + 1);
            for (const fs::path& job : jobs)
                if (std::find(jobsBefore.begin(), jobsBefore.end(), job) == jobsBefore.end()) {
                    EXPECT_TRUE(HasLineStarting(JobLines(job), kept));
                    EXPECT_FALSE(HasLineStarting(JobLines(job), gone));
                }
            continue;
        }
        ASSERT_EQ(started, 1);
        const auto lines = JobLines(engine_->WaitForRuns(1)[0].JobCopy);
        EXPECT_TRUE(HasLineStarting(lines, kept)) << ::testing::PrintToString(lines);
        EXPECT_FALSE(HasLineStarting(lines, gone)) << ::testing::PrintToString(lines);
        // The file burned without leaves the project, so the list and the bar show what was
        // burnt, the project is changed, and the next burn has nothing to ask.
        ASSERT_EQ(Root().FileCount(true), 1);
        EXPECT_EQ(Root().GetFiles(0).OriginalPath, kept);
        EXPECT_FALSE(project_->UpToDate());
        prompt_->Messages.clear();
        prompt_->Answers = {mrNo};
        ASSERT_EQ(BurnToWriters(*project_, {Writer('D')}), 1);
        EXPECT_TRUE(prompt_->Messages.empty()) << prompt_->Messages[0];
        engine_->WaitForRuns(1);
    }
}

// The scratch folder, made for its owner alone, is entered by the unprivileged user too.
void LetAnyUserEnter(const fs::path& folder) {
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
}

// The lines the check before a burn names and its refusal, one a line, as an unprivileged
// user would find them.
std::string CheckedAsAnUnprivilegedUser(TPelvorProject& project) {
    return AsAnUnprivilegedUser([&project] {
        const TBurnSources sources = MeasureBurnSources(project);
        std::string said;
        for (const TSourceProblem& source : sources.Missing)
            said += source.Line + "\n";
        return said + MissingSourcesRefusal(project, sources);
    });
}

// An image in a folder the user may not enter is there but unreadable, never missing; the
// project burns it, so the burn is refused. (A file's own mode is a row of the table of
// sources below.)
TEST_F(BurnHandOffTest, AnImageInAFolderTheUserMayNotEnterIsUnreadable) {
    LetAnyUserEnter(source_.path());
    source_.Write("src/one.txt", "one");
    const fs::path folder = source_.path() / "locked";
    fs::create_directories(folder);
    const std::string image = (folder / "disc.iso").string();
    const Result made =
        RunPeer("genisoimage -quiet -J -o " + Quote(image) + " " + Quote(source_.path() / "src"));
    ASSERT_EQ(made.Status, 0) << made.Output;
    ASSERT_TRUE(project_->LoadFromFile(image));
    fs::permissions(folder, fs::perms::none);
    const std::string said = CheckedAsAnUnprivilegedUser(*project_);
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(said, image + " (File cannot be read: Permission denied)\n"
                            "The project burns this image: without it there is nothing to burn.");
}

// Where the disc would be no good without what is missing (the image the project burns, a
// file a DVD-Video or Blu-ray player reads, every file holding data) the burn is refused and
// says why, even to a user who would answer Yes; a disc that only lacks some of its files is
// asked about, No being the answer Return gives.
TEST_F(BurnHandOffTest, ABurnThatCanOnlyGiveABrokenDiscIsRefused) {
    const auto imageProject = [this](const fs::path& at) {
        source_.Write((at / "src/one.txt").string(), "one");
        const std::string image = (source_.path() / at / "disc.iso").string();
        const Result made = RunPeer("genisoimage -quiet -J -o " + Quote(image) + " " +
                                    Quote(source_.path() / at / "src"));
        EXPECT_EQ(made.Status, 0) << made.Output;
        EXPECT_TRUE(project_->LoadFromFile(image));
        EXPECT_EQ(project_->ProjectMode(), PM_BurnISO);
        return image;
    };
    const auto blurayProject = [this](const fs::path& at) {
        testing::BdTree tree = testing::OneClipBdTree(0);
        const fs::path disc = testing::WriteBdTree(source_.path() / at, tree);
        EXPECT_TRUE(project_->LoadFromFile((disc / "BDMV/index.bdmv").string()));
        return (disc / "BDMV/STREAM/00001.m2ts").string();
    };
    const auto dvdProject = [this](const fs::path& at) {
        const fs::path videoTs = source_.path() / at / "VIDEO_TS";
        fs::create_directories(videoTs.parent_path());
        fs::copy(testing::AuthoredDvd("pal_one").folder, videoTs);
        EXPECT_TRUE(project_->LoadFromFile((videoTs / "VIDEO_TS.IFO").string()));
        return (videoTs / "VTS_01_1.VOB").string();
    };
    // Two folders each holding a file, added as one folder whose name then changes.
    const auto dataFolder = [this](const fs::path& at) {
        Source((at / "Trip/Day 1/a.txt").string(), 5);
        Source((at / "Trip/Day 2/b.txt").string(), 5);
        EXPECT_NE(Root().AddEntry((source_.path() / at / "Trip").string(), 0), nullptr);
        fs::rename(source_.path() / at / "Trip", source_.path() / at / "Trip renamed");
        return (source_.path() / at / "Trip/Day 1/a.txt").string();
    };
    // A file added to an image opened through its sheet: the image's files still come from
    // the sheet's data file.
    const auto changedBinCue = [this](const fs::path& at) {
        const fs::path folder = source_.path() / at;
        source_.Write((at / "src/one.txt").string(), "one");
        const Result made = RunPeer("genisoimage -quiet -J -o " + Quote(folder / "disc.iso") + " " +
                                    Quote(folder / "src"));
        EXPECT_EQ(made.Status, 0) << made.Output;
        const std::string sheet = WriteBinCue(folder / "disc.iso", folder / "disc.bin",
                                              folder / "disc.cue", RawTrackMode::Mode1);
        EXPECT_TRUE(project_->LoadFromFile(sheet)) << project_->LoadFailure;
        EXPECT_NE(Root().AddFile(Source((at / "added.txt").string(), 5), nullptr), nullptr);
        return (folder / "disc.bin").string();
    };
    const auto manyFiles = [this](const fs::path& at) {
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            EXPECT_NE(Root().AddFile(Source((at / name).string(), 5), nullptr), nullptr);
        return (source_.path() / at / "b.txt").string();
    };
    const struct {
        const char* Name;
        std::function<std::string(const fs::path&)> Make; // answers the source to take away
        const char* Refusal;                              // none: asked
    } cases[] = {
        {"the image burned", imageProject,
         "The project burns this image: without it there is nothing to burn."},
        {"a changed BIN/CUE image's data file", changedBinCue,
         "The project takes its files from this image: it cannot be burned without it."},
        {"a Blu-ray stream file", blurayProject, "Without them the disc would not play."},
        {"a DVD title's video file", dvdProject, "Without them the disc would not play."},
        {"every file holding data", dataFolder, "Without them the disc would hold no data."},
        {"one of many files", manyFiles, nullptr},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        NextCase();
        const std::string gone = c.Make("case" + std::to_string(row++));
        fs::remove(gone); // a renamed folder has taken it already
        prompt_->MessageAnswers = {mrYes};
        const auto jobsBefore = JobFiles().size();
        const int started = BurnToWriters(*project_, {Writer('D')});
        ASSERT_EQ(prompt_->Messages.size(), 1u);
        const std::string& said = prompt_->Messages[0];
        EXPECT_NE(said.find(gone + " ("), std::string::npos) << said;
        if (c.Refusal) {
            EXPECT_EQ(started, 0);
            EXPECT_EQ(JobFiles().size(), jobsBefore);
            EXPECT_NE(said.find(c.Refusal), std::string::npos) << said;
            EXPECT_EQ(prompt_->MessageButtons[0], TMsgDlgButtons{mbOK});
            continue;
        }
        EXPECT_EQ(prompt_->MessageButtons[0], (TMsgDlgButtons{mbYes, mbNo}));
        EXPECT_EQ(prompt_->MessageDefaults[0], mbNo);
        EXPECT_EQ(started, 1);
        engine_->WaitForRuns(1);
    }
}

// A DVD-Video or Blu-ray project is judged against its own index, as the project holds it: a
// file an IFO or a playlist names that the project lacks (removed from the project, though
// still on disk: the capacity display says so at once) or whose source is gone refuses the
// burn; any other file below VIDEO_TS or
// BDMV that is gone (a backup, a stray file) is asked about, No by default.
TEST_F(BurnHandOffTest, TitleFilesAreJudgedFromTheProjectAgainstItsIndex) {
    // The opening takes only the disc's own files: the user adds a stray one.
    const auto addStray = [this](const fs::path& folder) {
        std::ofstream(folder / "desktop.ini") << "[.ShellClassInfo]\n";
        TManagerFolderEntry* entry = Root().FindFolder(folder.filename().string(), true, false);
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(entry->AddFile((folder / "desktop.ini").string(), nullptr), nullptr);
    };
    const auto dvd = [this, addStray](const fs::path& at) {
        const fs::path videoTs = source_.path() / at / "VIDEO_TS";
        fs::create_directories(videoTs.parent_path());
        fs::copy(testing::AuthoredDvd("pal_one").folder, videoTs);
        EXPECT_TRUE(project_->LoadFromFile((videoTs / "VIDEO_TS.IFO").string()));
        addStray(videoTs);
        return videoTs;
    };
    const auto bluray = [this, addStray](const fs::path& at) {
        testing::BdTree tree = testing::OneClipBdTree(0);
        const fs::path bdmv = testing::WriteBdTree(source_.path() / at, tree) / "BDMV";
        EXPECT_TRUE(project_->LoadFromFile((bdmv / "index.bdmv").string()));
        addStray(bdmv);
        return bdmv;
    };
    const auto removedFromProject = [this](const std::string& name) {
        TManagerFileEntry* file = Root().FindFile(name, true, true);
        EXPECT_NE(file, nullptr) << name;
        if (file) file->Parent()->RemoveEntry(*file);
    };
    const struct {
        const char* Name;
        std::function<fs::path(const fs::path&)> Make; // answers the folder below the disc
        const char* File;                              // below that folder
        bool FromProjectOnly;                          // else deleted from the disk
        bool Refused;
    } cases[] = {
        {"a DVD title's video file removed from the project", dvd, "VTS_01_1.VOB", true, true},
        {"a DVD title set's information file deleted", dvd, "VTS_01_0.IFO", false, true},
        {"a DVD title set's backup deleted", dvd, "VTS_01_0.BUP", false, false},
        {"a stray file of VIDEO_TS deleted", dvd, "desktop.ini", false, false},
        {"a Blu-ray clip's stream removed from the project", bluray, "STREAM/00001.m2ts", true,
         true},
        {"a Blu-ray clip's information deleted", bluray, "CLIPINF/00001.clpi", false, true},
        {"a stray file of BDMV deleted", bluray, "desktop.ini", false, false},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        NextCase();
        const fs::path folder = c.Make("titles" + std::to_string(row++));
        const std::string file = (folder / c.File).string();
        EXPECT_FALSE(ProjectRoom(*project_, nullptr, 0).WouldNotPlay);
        if (c.FromProjectOnly)
            removedFromProject(fs::path(c.File).filename().string());
        else
            fs::remove(file);
        // The display says at once that a disc lacking a file its index names would not play.
        EXPECT_EQ(ProjectRoom(*project_, nullptr, 0).WouldNotPlay, c.FromProjectOnly && c.Refused);
        prompt_->MessageAnswers = {mrYes};
        const int started = BurnToWriters(*project_, {Writer('D')});
        ASSERT_EQ(prompt_->Messages.size(), 1u);
        const std::string& said = prompt_->Messages[0];
        EXPECT_NE(said.find(file + " ("), std::string::npos) << said;
        if (c.Refused) {
            EXPECT_EQ(started, 0);
            EXPECT_NE(said.find("Without them the disc would not play."), std::string::npos)
                << said;
            continue;
        }
        EXPECT_EQ(prompt_->MessageDefaults[0], mbNo);
        ASSERT_EQ(started, 1) << said;
        const auto lines = JobLines(engine_->WaitForRuns(1)[0].JobCopy);
        EXPECT_FALSE(HasLineStarting(lines, file)) << ::testing::PrintToString(lines);
    }
}

// The application told to end dismisses the window open on the way to a burn: whatever that
// window answers, no job is written for any writer.
TEST_F(BurnHandOffTest, ADismissedWindowStartsNoBurn) {
    const TBurnWriter imageFile = kImageFile;
    const TBurnWriter unsuitable = Refused('D', "No disc.");
    const struct {
        const char* Name;
        std::vector<TBurnWriter> Writers;
    } cases[] = {
        {"the image file's name", {imageFile, Writer('E')}},
        {"a refused writer's question", {unsuitable, Writer('E')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        NextCase();
        DataProject(PM_CreateISO);
        prompt_->ChosenToSave = dir_.file("holiday.iso");
        prompt_->WhileChoosingFile = [] { NoteQuestionsDismissed(); };
        prompt_->WhileShowingMessage = [] { NoteQuestionsDismissed(); };
        prompt_->MessageAnswers = {mrYes};
        EXPECT_EQ(BurnToWriters(*project_, c.Writers), 0);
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
    ASSERT_EQ(BurnToWriters(*project_, {Writer('D'), Writer('E')}), 2);
    engine_->WaitForRuns(2);
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(jobsWhenConverted, 0u);

    // Without a converter the burn is refused with a message.
    NextCase();
    DataProject(PM_MP3);
    RegisterMp3Conversion(nullptr);
    const auto jobs = JobFiles().size();
    EXPECT_EQ(BurnToWriters(*project_, {Writer('D')}), 0);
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
        ChangeTheImage();
    }
    // The project burns the image with a file added.
    void ChangeTheImage() {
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
    ASSERT_EQ(BurnToWriters(*project_, {Writer('D')}), 1);
    engine_->WaitForRuns(1);
    EXPECT_EQ(prompt_->Asked, std::vector<std::string>{"Dlg_PatchISO"});
    EXPECT_EQ(prompt_->SaveNames.front(), original_.file("orig_1.iso"));
    ASSERT_EQ(prompt_->Messages.size(), 3u);
    EXPECT_EQ(prompt_->Messages[0],
              "You can't use original ISO file as patched ISO file: \"" + image_ + "\"");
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

// Files the image gained since it was read are said before anything is burnt; No stops the
// burn (the list shows them), Yes burns them with the rest.
TEST_F(PatchedBurnTest, FilesTheImageGainedAreBurntOnlyOnYes) {
    original_.Write("src/gained.txt", std::string(50, 'g'));
    const Result made = RunPeer("genisoimage -quiet -J -V ORIG -o " + Quote(image_) + " " +
                                Quote(original_ / "src"));
    ASSERT_EQ(made.Status, 0) << made.Output;
    prompt_->MessageAnswers = {mrNo};
    const std::size_t jobs = JobFiles().size();
    EXPECT_EQ(BurnToWriters(*project_, {Writer('D')}), 0);
    ASSERT_EQ(prompt_->Messages.size(), 1u);
    EXPECT_NE(prompt_->Messages[0].find("gained.txt"), std::string::npos) << prompt_->Messages[0];
    EXPECT_EQ(prompt_->MessageButtons[0], (TMsgDlgButtons{mbYes, mbNo}));
    EXPECT_EQ(prompt_->MessageDefaults[0], mbNo);
    EXPECT_TRUE(prompt_->Asked.empty()) << "nothing asked after No";
    EXPECT_EQ(JobFiles().size(), jobs);
    EXPECT_NE(Root().FindFile("gained.txt", true, true), nullptr);

    prompt_->MessageAnswers = {mrYes};
    prompt_->Answers = {mrNo}; // no copy of the changed image
    ASSERT_EQ(BurnToWriters(*project_, {Writer('D')}), 1);
    const auto lines = JobLines(engine_->WaitForRuns(1)[0].JobCopy);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("gained.txt") != std::string::npos;
    })) << ::testing::PrintToString(lines);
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
    ASSERT_EQ(BurnToWriters(*project_, {Writer('D')}), 1);
    const auto runs = engine_->WaitForRuns(1);
    EXPECT_EQ(prompt_->SaveNames.front(), original_.file("orig_1.iso"));
    ASSERT_EQ(prompt_->Messages.size(), 2u);
    EXPECT_EQ(prompt_->Messages[0],
              "You can't use original ISO file as patched ISO file: \"" + image_ + "\"");
    EXPECT_TRUE(fs::exists(patched));
    EXPECT_TRUE(HasLine(JobLines(runs[0].JobCopy), ";isoimagefile=" + sheet));
}

// Neither the copy nor an image written by the image writer goes over the image being
// changed or a file the project adds to it.
TEST_F(PatchedBurnTest, NoImageIsWrittenOverTheImageOrAnAddedFile) {
    const std::string added = Source("added.iso", 9);
    const auto imageSize = fs::file_size(image_);
    const std::string copy = original_.file("copy.iso");
    const std::string refused =
        "The image cannot be written as \"" + added + "\": the project reads \"" + added + "\".";
    const std::string original =
        "You can't use original ISO file as patched ISO file: \"" + image_ + "\"";
    const struct {
        const char* Name;
        TBurnWriter Writer;
        std::deque<std::string> Chosen;
        std::string Message; // the first said
    } cases[] = {
        {"the copy over the image", Writer('D'), {image_, copy}, original},
        {"the copy over an added file", Writer('D'), {added, copy}, refused},
        {"the image writer over the image", kImageFile, {image_, copy}, original},
        {"the image writer over an added file", kImageFile, {added, copy}, refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        NextCase();
        ChangeTheImage();
        Root().AddFileList({added + "\t\\"});
        prompt_->Answers = {mrYes}; // a copy wanted, where the road offers one
        prompt_->ChosenToSaveInTurn = c.Chosen;
        ASSERT_EQ(BurnToWriters(*project_, {c.Writer}), 1);
        engine_->WaitForRuns(1);
        ASSERT_FALSE(prompt_->Messages.empty());
        EXPECT_EQ(prompt_->Messages[0], c.Message);
        EXPECT_EQ(fs::file_size(image_), imageSize);
        EXPECT_EQ(fs::file_size(added), 9u);
        std::error_code error;
        fs::remove(copy, error);
    }
}

TEST_F(PatchedBurnTest, ACopyNamedWithAnotherExtensionIsNotSavedButTheBurnGoesOn) {
    for (const char* name : {"copy.img", "copy.ISO"}) {
        SCOPED_TRACE(name);
        prompt_->Answers = {mrYes};
        prompt_->ChosenToSave = original_.file(name);
        ASSERT_EQ(BurnToWriters(*project_, {Writer('D')}), 1);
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
        EXPECT_EQ(BurnToWriters(*project_, {Writer('D'), Writer('E')}), 0);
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
        EXPECT_EQ(BurnToWriters(*project_, {Writer('D'), Writer('E')}), 0);
        EXPECT_EQ(prompt_->SaveNames.size(), 1u);
    }
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(JobFiles().empty());
}

// The question belongs to the changed image project: asked once for all its writers, and
// never for a project of another kind made afterwards.
TEST_F(PatchedBurnTest, TheCopyIsOfferedOnceAndOnlyForTheImageProject) {
    prompt_->Answers = {mrNo};
    ASSERT_EQ(BurnToWriters(*project_, {Writer('D'), Writer('E')}), 2);
    engine_->WaitForRuns(2);
    EXPECT_EQ(prompt_->Asked, std::vector<std::string>{"Dlg_PatchISO"});

    for (const std::uint8_t mode : {PM_Data, PM_AudioCD, PM_Multisession}) {
        SCOPED_TRACE(static_cast<int>(mode));
        prompt_->Asked.clear();
        project_->Clear();
        project_->SetProjectMode(mode);
        ASSERT_NE(Root().AddFile(Source("b.wav", 10), nullptr), nullptr);
        prompt_->Answers = {mrNo};
        ASSERT_EQ(BurnToWriters(*project_, {Writer('D')}), 1);
        engine_->WaitForRuns(1);
        EXPECT_TRUE(std::none_of(prompt_->Asked.begin(), prompt_->Asked.end(),
                                 [](const std::string& key) { return key == "Dlg_PatchISO"; }));
    }
}

// Every question on the way to a burn goes on only on the answers that say so: Yes or No to
// the changed image's copy and to closing a multisession disc, Yes to burning with the other
// writers or without the missing files. Cancel, Escape (Cancel where offered, else none), the
// close box (none), a question that could not be shown (-1, or Abort while another is open)
// and any answer remembered for the question other than those stop it: nothing is written.
TEST_F(PatchedBurnTest, OnlyTheAnswersThatGoOnStartABurn) {
    enum TQuestion { kPatchImage, kCloseMultisession, kOtherWriters, kMissingSources };
    const struct {
        const char* Name;
        TQuestion Question;
        bool Keyed; // a remembered-answer question (else a message box)
        bool NoGoesOn;
    } questions[] = {
        {"changed image", kPatchImage, true, true},
        {"close multisession", kCloseMultisession, true, true},
        {"other writers", kOtherWriters, false, false},
        {"missing sources", kMissingSources, false, false},
    };
    const struct {
        const char* Name;
        int Answer;
    } answers[] = {{"Yes", mrYes},
                   {"No", mrNo},
                   {"Cancel or Escape", mrCancel},
                   {"close box", mrNone},
                   {"not shown", -1},
                   {"another open", mrAbort},
                   {"remembered 7", 7},
                   {"remembered OK", mrOk},
                   {"remembered 5", mrIgnore}};
    for (const auto& q : questions) {
        for (const auto& a : answers) {
            SCOPED_TRACE(std::string(q.Name) + ", " + a.Name);
            NextCase();
            std::vector<TBurnWriter> writers = {Writer('D')};
            switch (q.Question) {
            case kPatchImage:
                ChangeTheImage();
                break;
            case kCloseMultisession:
                DataProject(PM_Multisession);
                // The answer of an earlier burn is no answer to this one.
                project_->MultisessionInfos().MultisessionDiscPolicy = MDP_WriteThenClose;
                break;
            case kOtherWriters:
                DataProject();
                writers.insert(writers.begin(), Refused('E', "No disc."));
                break;
            case kMissingSources:
                DataProject();
                ASSERT_NE(Root().AddFile(Source("gone.txt", 3), nullptr), nullptr);
                fs::remove(source_ / "gone.txt");
                break;
            }
            (q.Keyed ? prompt_->Answers : prompt_->MessageAnswers) = {a.Answer};
            const bool goesOn = a.Answer == mrYes || (q.NoGoesOn && a.Answer == mrNo);
            ASSERT_EQ(BurnToWriters(*project_, writers), goesOn ? 1 : 0);
            if (!goesOn) continue;
            const auto lines = JobLines(engine_->WaitForRuns(1)[0].JobCopy);
            if (q.Question == kCloseMultisession) {
                EXPECT_TRUE(HasLine(lines, a.Answer == mrYes ? ";MultisessionDiscPolicy=5"
                                                             : ";MultisessionDiscPolicy=4"));
            }
            if (q.Question == kPatchImage) {
                EXPECT_EQ(prompt_->SaveNames.size(), a.Answer == mrYes ? 1u : 0u);
            }
        }
    }
}

// What happens to a source between two burns, or before the project is opened again.
enum class Change {
    None,
    ReplacedSameSizeAndTimes,
    Deleted,
    Moved,
    Grown,
    Shrunk,
    Longer,
    EntriesGone,
    // A changed image's file written again with one more file, "gained.txt".
    EntriesGained,
    Unreadable,
    // A file of a disc structure opened from its index, removed in the window.
    StructureFileRemoved,
    // The sheet of a BIN/CUE image edited: written again as it was, given a second track
    // inside its data file, naming a copy of its data file, reading its data file as mode 2.
    SheetRewritten,
    SheetTrackAdded,
    SheetNamesAnotherDataFile,
    SheetReadsAnotherMode,
    // The index files of a disc structure damaged: the first copies only (a player reads the
    // backups), or the backups too.
    IndexDamaged,
    IndexAndBackupDamaged
};

const char* ChangeName(Change change) {
    static constexpr const char* kNames[] = {"unchanged",
                                             "replaced, same size and times",
                                             "deleted",
                                             "moved",
                                             "grown",
                                             "shrunk",
                                             "longer",
                                             "an entry gone from the image",
                                             "an entry gained by the image",
                                             "unreadable",
                                             "a file of the structure removed in the window",
                                             "the sheet written again",
                                             "a track added to the sheet",
                                             "the sheet naming another data file",
                                             "the sheet reading another mode",
                                             "the index damaged",
                                             "the index and its backup damaged"};
    return kNames[static_cast<int>(change)];
}

// A grown source takes far more than the room the target disc leaves.
constexpr std::uintmax_t kGrowth = 1 << 20;
// A track replaced by a longer one: far more than the room the target disc leaves.
constexpr double kLongerSeconds = 85 * 60;

// Another file of the same size and modification time takes the source's place (copied and
// dated as the old one, an archive restored): only its last byte differs.
void ReplaceKeepingSizeAndTimes(const std::string& source) {
    std::string bytes;
    {
        std::ifstream in(source, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_FALSE(bytes.empty());
    bytes.back() = static_cast<char>(bytes.back() ^ 1);
    const auto time = fs::last_write_time(source);
    const std::string written = source + ".new";
    std::ofstream(written, std::ios::binary) << bytes;
    fs::rename(written, source);
    fs::last_write_time(source, time);
}

// A project of one kind, opened from what `Make` wrote below a folder of its own; answers
// the source each row changes and the file that opens the project again.
struct SourceKind {
    const char* Name;
    std::function<std::pair<std::string, std::string>(const fs::path& at)> Make;
    bool GoneRefuses;  // a source deleted or moved refuses the burn; else it is asked about
    bool GrowthCounts; // a grown source takes more room on the disc
    bool Plays;        // the disc plays its files by their duration
    // Writes the image again without "sub/data.bin"; none for a kind that is no image.
    std::function<void(const fs::path& at)> DropEntry;
    // A file of the disc structure the project was opened from, which stays the index's:
    // none for a kind that is no disc structure.
    const char* StructureFile = nullptr;
    // The image is opened through a CUE sheet, "disc.cue" over "disc.bin".
    bool Sheet = false;
    // The index files of a disc structure, beside the changed source, and their backups;
    // none for a kind that is no disc structure.
    std::vector<const char*> IndexFiles = {};
    std::vector<const char*> IndexBackups = {};
    // Writes the image again with "gained.txt" too; none for a kind that is no changed image.
    std::function<void(const fs::path& at)> GainEntry = {};
    // The changed source is a title's video file, which a player plays short once it ends
    // before the sectors its information file names.
    bool ShrunkWouldNotPlay = false;
};

// Every byte of each file overwritten: its size stays, nothing of it reads.
void Damage(const fs::path& folder, const std::vector<const char*>& files) {
    for (const char* file : files) {
        const fs::path path = folder / file;
        const std::uintmax_t size = fs::file_size(path);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
    }
}

bool IsSheetEdit(Change change) {
    return change >= Change::SheetRewritten && change <= Change::SheetReadsAnotherMode;
}

// The sheet of the row's BIN/CUE image, edited as `change` says.
void EditSheet(const fs::path& folder, Change change) {
    const fs::path bin = folder / "disc.bin";
    std::string dataFile = "disc.bin", mode = "MODE1/2352", secondTrack;
    switch (change) {
    case Change::SheetTrackAdded: {
        // Its last sector: inside the data file, after the first track's start.
        const auto last = static_cast<unsigned>(fs::file_size(bin) / 2352 - 1);
        char time[16];
        std::snprintf(time, sizeof time, "%02u:%02u:%02u", last / 4500, last / 75 % 60, last % 75);
        secondTrack = std::string("  TRACK 02 MODE1/2352\r\n    INDEX 01 ") + time + "\r\n";
        break;
    }
    case Change::SheetNamesAnotherDataFile:
        dataFile = "copy.bin";
        fs::copy_file(bin, folder / dataFile);
        break;
    case Change::SheetReadsAnotherMode:
        mode = "MODE2/2352";
        break;
    default:
        break;
    }
    std::ofstream(folder / "disc.cue", std::ios::binary | std::ios::trunc)
        << "FILE \"" << dataFile << "\" BINARY\r\n  TRACK 01 " << mode
        << "\r\n    INDEX 01 00:00:00\r\n"
        << secondTrack;
}

// Every kind of source is judged at "Burn!" as it is then, by the rule the capacity display
// uses, each file measured by one stat unless it changed: an unchanged one is measured no
// more and burns the job it burnt before without a question, as does one replaced by a file
// of the same size and times or one shrunk; a grown or longer one that no longer fits is
// refused with what is measured now; a deleted or moved one, or a file the image no longer
// holds, is named, refused where the disc would be no good without it. A project opened after
// the change is judged the same, the opening naming what it could not find.
// One test a kind of source, so that the kinds are dealt out over the shards.
constexpr const char* kSourceKindNames[] = {"data",          "multisession",
                                            "MP3",           "audio CD",
                                            "ISO image",     "modified ISO image",
                                            "BIN/CUE image", "modified BIN/CUE image",
                                            "DVD-Video",     "Blu-ray"};

class EverySourceTest : public BurnHandOffTest, public ::testing::WithParamInterface<int> {};

TEST_P(EverySourceTest, IsJudgedAsItIsAtTheBurn) {
    LetAnyUserEnter(source_.path());
    const auto saved = [this](const fs::path& at) {
        const std::string list = (source_.path() / at / "project.qvc").string();
        EXPECT_TRUE(project_->SaveToFile(list, false));
        return list;
    };
    const auto twoFiles = [this, saved](std::uint8_t mode) {
        return [this, saved, mode](const fs::path& at) {
            project_->SetProjectMode(mode);
            prober_->Answers["a.wav"] = prober_->Answers["b.wav"] = Measured(10, 1);
            // Added as the user adds them: an MP3 disc measures them by their playing time.
            for (const char* name : {"a.wav", "b.wav"})
                EXPECT_NE(Root().AddEntry(Source((at / name).string(), 5000), 0), nullptr);
            return std::pair((source_.path() / at / "b.wav").string(), saved(at));
        };
    };
    // One image of three files; `withData` keeps "sub/data.bin", `gained` adds "gained.txt".
    const auto image = [this](const fs::path& at, bool withData = true, bool gained = false) {
        const fs::path src = source_.path() / at / "src";
        if (gained) source_.Write((at / "src/gained.txt").string(), std::string(5000, 'g'));
        source_.Write((at / "src/one.txt").string(), std::string(5000, 'o'));
        source_.Write((at / "src/two.txt").string(), std::string(5000, 't'));
        if (withData)
            source_.Write((at / "src/sub/data.bin").string(), std::string(5000, 'd'));
        else
            fs::remove_all(src / "sub");
        const std::string iso = (source_.path() / at / "disc.iso").string();
        const Result made = RunPeer("genisoimage -quiet -J -o " + Quote(iso) + " " + Quote(src));
        EXPECT_EQ(made.Status, 0) << made.Output;
        return iso;
    };
    const auto iso = [this, image](const fs::path& at) {
        const std::string file = image(at);
        EXPECT_TRUE(project_->LoadFromFile(file));
        return std::pair(file, file);
    };
    // An image a file was removed from: the project takes the others from it.
    const auto modifiedIso = [this, image, saved](const fs::path& at) {
        const std::string file = image(at);
        EXPECT_TRUE(project_->LoadFromFile(file));
        TManagerFileEntry* two = Root().FindFile("two.txt", true, true);
        EXPECT_NE(two, nullptr);
        if (two) two->Parent()->RemoveEntry(*two);
        EXPECT_TRUE(project_->ISOImageInfos().ISOImagePatched());
        return std::pair(file, saved(at));
    };
    const auto binCueOf = [](const std::string& iso, const fs::path& folder) {
        return WriteBinCue(iso, folder / "disc.bin", folder / "disc.cue", RawTrackMode::Mode1);
    };
    const auto binCue = [this, image, binCueOf](const fs::path& at) {
        const std::string sheet = binCueOf(image(at), source_.path() / at);
        EXPECT_TRUE(project_->LoadFromFile(sheet)) << project_->LoadFailure;
        return std::pair((source_.path() / at / "disc.bin").string(), sheet);
    };
    const auto modifiedBinCue = [this, binCue, saved](const fs::path& at) {
        const std::string data = binCue(at).first;
        TManagerFileEntry* two = Root().FindFile("two.txt", true, true);
        EXPECT_NE(two, nullptr);
        if (two) two->Parent()->RemoveEntry(*two);
        EXPECT_TRUE(project_->ISOImageInfos().ISOImagePatched());
        return std::pair(data, saved(at));
    };
    const auto dvd = [this, saved](const fs::path& at) {
        const fs::path videoTs = source_.path() / at / "VIDEO_TS";
        fs::create_directories(videoTs.parent_path());
        fs::copy(testing::AuthoredDvd("pal_one").folder, videoTs);
        EXPECT_TRUE(project_->LoadFromFile((videoTs / "VIDEO_TS.IFO").string()));
        // Opened again, it is the project saved from its index.
        return std::pair((videoTs / "VTS_01_1.VOB").string(), saved(at));
    };
    const auto bluray = [this, saved](const fs::path& at) {
        testing::BdTree tree = testing::OneClipBdTree(0);
        const fs::path disc = testing::WriteBdTree(source_.path() / at, tree);
        // The stream links to the shared fixture: the row changes a copy of its own.
        const fs::path stream = disc / "BDMV/STREAM/00001.m2ts";
        const fs::path fixture = fs::read_symlink(stream);
        fs::remove(stream);
        fs::copy_file(fixture, stream);
        // As a disc holds them: the index and movie objects kept again in BACKUP.
        fs::create_directories(disc / "BDMV/BACKUP");
        for (const char* file : {"index.bdmv", "MovieObject.bdmv"})
            fs::copy_file(disc / "BDMV" / file, disc / "BDMV/BACKUP" / file);
        EXPECT_TRUE(project_->LoadFromFile((disc / "BDMV/index.bdmv").string()));
        return std::pair(stream.string(), saved(at));
    };
    const auto isoAgain = [image](const fs::path& at) { image(at, false); };
    const auto isoGaining = [image](const fs::path& at) { image(at, true, true); };
    const auto binCueAgain = [this, image, binCueOf](const fs::path& at) {
        binCueOf(image(at, false), source_.path() / at);
    };
    const auto binCueGaining = [this, image, binCueOf](const fs::path& at) {
        binCueOf(image(at, true, true), source_.path() / at);
    };
    const SourceKind kinds[] = {
        {"data", twoFiles(PM_Data), false, true, false, {}},
        {"multisession", twoFiles(PM_Multisession), false, true, false, {}},
        {"MP3", twoFiles(PM_MP3), false, false, true, {}},
        {"audio CD", twoFiles(PM_AudioCD), false, false, true, {}},
        {"ISO image", iso, true, true, false, isoAgain},
        {"modified ISO image",
         modifiedIso,
         true,
         false,
         false,
         isoAgain,
         nullptr,
         false,
         {},
         {},
         isoGaining},
        {"BIN/CUE image", binCue, true, true, false, binCueAgain, nullptr, true},
        {"modified BIN/CUE image",
         modifiedBinCue,
         true,
         false,
         false,
         binCueAgain,
         nullptr,
         true,
         {},
         {},
         binCueGaining},
        {"DVD-Video",
         dvd,
         true,
         true,
         false,
         {},
         "VIDEO_TS.BUP",
         false,
         {"VIDEO_TS.IFO"},
         {"VIDEO_TS.BUP"},
         {},
         true},
        {"Blu-ray",
         bluray,
         true,
         true,
         false,
         {},
         "MovieObject.bdmv",
         false,
         {"../index.bdmv", "../MovieObject.bdmv"},
         {"../BACKUP/index.bdmv", "../BACKUP/MovieObject.bdmv"}},
    };
    const SourceKind& kind = kinds[GetParam()];
    ASSERT_EQ(std::string(kind.Name), kSourceKindNames[GetParam()]);
    int row = 0;
    {
        for (const Change change :
             {Change::None, Change::ReplacedSameSizeAndTimes, Change::Deleted, Change::Moved,
              Change::Grown, Change::Shrunk, Change::Longer, Change::EntriesGone,
              Change::EntriesGained, Change::Unreadable, Change::StructureFileRemoved,
              Change::SheetRewritten, Change::SheetTrackAdded, Change::SheetNamesAnotherDataFile,
              Change::SheetReadsAnotherMode, Change::IndexDamaged, Change::IndexAndBackupDamaged})
            for (const bool reopened : {false, true}) {
                if ((change == Change::Longer && !kind.Plays) ||
                    (change == Change::EntriesGone && !kind.DropEntry) ||
                    // A project opened again holds what its list names, whatever the image.
                    (change == Change::EntriesGained && (!kind.GainEntry || reopened)) ||
                    (change == Change::StructureFileRemoved && !kind.StructureFile) ||
                    (IsSheetEdit(change) && !kind.Sheet) ||
                    (change >= Change::IndexDamaged && kind.IndexFiles.empty()))
                    continue;
                const bool sheetBroken = change == Change::SheetNamesAnotherDataFile ||
                                         change == Change::SheetReadsAnotherMode;
                // A source gone or unreadable when the project opens is the opening's to name.
                if (reopened && (change == Change::Deleted || change == Change::Moved ||
                                 change == Change::Unreadable || sheetBroken))
                    continue;
                SCOPED_TRACE(std::string(kind.Name) + ", " + ChangeName(change) +
                             (reopened ? ", at opening" : ", after opening"));
                NextCase();
                RegisterMp3Conversion([](TPelvorProject&) { return true; });
                const fs::path at = "row" + std::to_string(row++);
                const auto [source, opens] = kind.Make(at);
                // The target disc leaves the project as made 32 sectors (or seconds) of room.
                const TProjectRoom made = ProjectRoom(*project_, nullptr, 0);
                const std::int64_t room = made.Needed + (made.Audio ? 32 : 32 * 2048);
                TBurnWriter writer = Writer('D');
                writer.TargetCapacity = room;
                prompt_->Answers = {mrNo}; // the multisession or patched-image question
                ASSERT_EQ(BurnToWriters(*project_, {writer}), 1)
                    << ::testing::PrintToString(prompt_->Messages);
                const auto before = JobLines(engine_->WaitForRuns(1)[0].JobCopy);

                std::string dropped; // the file gone from the image, as the user reads it
                switch (change) {
                case Change::None:
                    break;
                case Change::ReplacedSameSizeAndTimes:
                    ReplaceKeepingSizeAndTimes(source);
                    break;
                case Change::Deleted:
                    fs::remove(source);
                    break;
                case Change::Moved:
                    fs::rename(source, source + ".moved");
                    break;
                case Change::Grown:
                    fs::resize_file(source, fs::file_size(source) + kGrowth); // sparse
                    break;
                case Change::Shrunk:
                    fs::resize_file(source, fs::file_size(source) / 2);
                    break;
                case Change::Longer:
                    prober_->Answers["b.wav"] = Measured(kLongerSeconds, 1);
                    ReplaceKeepingSizeAndTimes(source);
                    break;
                case Change::EntriesGone:
                    dropped =
                        ShownSourcePath(Root().FindFile("data.bin", true, true)->OriginalPath);
                    kind.DropEntry(at);
                    break;
                case Change::EntriesGained:
                    kind.GainEntry(at);
                    break;
                case Change::Unreadable:
                    fs::permissions(source, fs::perms::none);
                    break;
                case Change::StructureFileRemoved: // in the window, as the project is then
                    break;
                case Change::IndexAndBackupDamaged:
                    Damage(fs::path(source).parent_path(), kind.IndexBackups);
                    [[fallthrough]];
                case Change::IndexDamaged:
                    Damage(fs::path(source).parent_path(), kind.IndexFiles);
                    break;
                default:
                    EditSheet(source_.path() / at, change);
                    break;
                }
                if (reopened) {
                    const std::uint8_t mode = project_->ProjectMode();
                    project_ = std::make_unique<TPelvorProject>(*settings_);
                    project_->SetProjectMode(mode);
                    ASSERT_TRUE(project_->LoadFromFile(opens)) << project_->LoadFailure;
                }
                if (change == Change::StructureFileRemoved) {
                    // The window removes no read-only entry: the structure stays as its index
                    // names it, in the project opened again from its saved file too.
                    const TManagerFileEntry* file = Root().FindFile(kind.StructureFile, true, true);
                    ASSERT_NE(file, nullptr);
                    EXPECT_TRUE(file->ReadOnly());
                }
                if (change == Change::Unreadable) {
                    const std::string checked = CheckedAsAnUnprivilegedUser(*project_);
                    EXPECT_NE(checked.find(source + " (File cannot be read: Permission denied)\n"),
                              std::string::npos)
                        << checked;
                    EXPECT_EQ(checked.substr(checked.rfind('\n') + 1).empty(), !kind.GoneRefuses)
                        << checked;
                    continue;
                }
                prompt_->Answers = {mrNo};
                // Files the image gained are burnt on Yes only.
                prompt_->MessageAnswers = {change == Change::EntriesGained ? mrYes : mrNo};
                const int probed = prober_->Calls;
                const int started = BurnToWriters(*project_, {writer});
                const std::string said =
                    prompt_->Messages.empty() ? std::string() : prompt_->Messages[0];
                const auto burntAgain = [&] {
                    EXPECT_EQ(started, 1) << said;
                    EXPECT_TRUE(prompt_->Messages.empty()) << said;
                    return started == 1 ? JobLines(engine_->WaitForRuns(1).at(1).JobCopy)
                                        : std::vector<std::string>{};
                };
                const bool growthCounts = kind.GrowthCounts || change == Change::Longer;
                switch (change) {
                case Change::None:
                    EXPECT_EQ(burntAgain(), before);
                    // Nothing changed: nothing is measured beyond the stat.
                    EXPECT_EQ(prober_->Calls, probed);
                    break;
                case Change::Shrunk:
                    if (kind.ShrunkWouldNotPlay) {
                        EXPECT_EQ(started, 0);
                        EXPECT_NE(said.find(source + " (Cut short"), std::string::npos) << said;
                        EXPECT_TRUE(ProjectRoom(*project_, nullptr, room).WouldNotPlay);
                        break;
                    }
                    EXPECT_EQ(burntAgain(), before);
                    EXPECT_FALSE(ProjectRoom(*project_, nullptr, room).WouldNotPlay);
                    break;
                case Change::ReplacedSameSizeAndTimes:
                case Change::StructureFileRemoved:
                case Change::SheetRewritten:
                case Change::SheetTrackAdded:
                case Change::IndexDamaged:
                    EXPECT_EQ(burntAgain(), before);
                    EXPECT_FALSE(ProjectRoom(*project_, nullptr, room).WouldNotPlay);
                    break;
                case Change::IndexAndBackupDamaged: {
                    // Neither copy reads: the disc would not play. Said in the bar and
                    // refused by the burn, naming the file.
                    EXPECT_TRUE(ProjectRoom(*project_, nullptr, room).WouldNotPlay);
                    const std::string line =
                        DamagedTitleFileLine((fs::path(source).parent_path() / kind.IndexFiles[0])
                                                 .lexically_normal()
                                                 .string());
                    EXPECT_EQ(started, 0);
                    EXPECT_NE(said.find(line), std::string::npos) << said;
                    EXPECT_NE(said.find("Without them the disc would not play."), std::string::npos)
                        << said;
                    EXPECT_EQ(prompt_->MessageButtons.at(0), TMsgDlgButtons{mbOK}) << said;
                    break;
                }
                case Change::SheetNamesAnotherDataFile:
                case Change::SheetReadsAnotherMode: {
                    // The data file the project's files were taken from no longer holds the
                    // image the sheet now describes: refused, naming what changed.
                    EXPECT_EQ(started, 0);
                    const std::string changed =
                        change == Change::SheetNamesAnotherDataFile
                            ? "The CUE sheet now names another data file: \"" +
                                  (source_.path() / at / "copy.bin").string() + "\""
                            : "The CUE sheet's tracks are now MODE2/2352 from sector 0: the "
                              "data file holds no image there";
                    EXPECT_NE(said.find((source_.path() / at / "disc.cue").string() + " (" +
                                        changed + ")"),
                              std::string::npos)
                        << said;
                    EXPECT_EQ(prompt_->MessageButtons.at(0), TMsgDlgButtons{mbOK}) << said;
                    break;
                }
                case Change::Grown:
                case Change::Longer: {
                    if (!growthCounts) {
                        EXPECT_EQ(burntAgain(), before);
                        break;
                    }
                    EXPECT_EQ(started, 0);
                    const TProjectRoom now = ProjectRoom(*project_, nullptr, room);
                    // The bar follows: the project keeps what is measured now.
                    EXPECT_TRUE(now.TooBig());
                    if (now.Audio) {
                        EXPECT_NE(said.find("Exceeding duration: " +
                                            RoomAmountText(now, now.Exceeding())),
                                  std::string::npos)
                            << said;
                        break;
                    }
                    EXPECT_NE(said.find("Project size too big ("), std::string::npos) << said;
                    // An image burned as it is is the project: its size is the one shown.
                    if (project_->ISOImageInfos().BurnedAsItIs()) {
                        EXPECT_EQ(now.Amount, now.Needed);
                    }
                    EXPECT_NE(said.find("Project size: " + SizeToText(now.Amount) + "\n"),
                              std::string::npos)
                        << said;
                    EXPECT_NE(said.find("Exceeding size: " + SizeToText(now.Exceeding())),
                              std::string::npos)
                        << said;
                    break;
                }
                case Change::EntriesGone: {
                    // Opened again, the project holds what the image holds: the opening of a
                    // changed image's list names the file it lacks.
                    if (reopened) {
                        const auto lines = burntAgain();
                        EXPECT_TRUE(
                            std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
                                return line.find("data.bin") != std::string::npos;
                            }));
                        break;
                    }
                    EXPECT_EQ(started, 0);
                    EXPECT_NE(said.find(dropped + " (No longer in the image)"), std::string::npos)
                        << said;
                    ASSERT_FALSE(prompt_->MessageButtons.empty());
                    EXPECT_EQ(prompt_->MessageButtons[0], (TMsgDlgButtons{mbYes, mbNo})) << said;
                    break;
                }
                case Change::EntriesGained: {
                    // Said, listed in the window and burnt with the rest.
                    ASSERT_EQ(started, 1) << said;
                    EXPECT_NE(said.find("gained.txt"), std::string::npos) << said;
                    EXPECT_EQ(prompt_->MessageButtons.at(0), (TMsgDlgButtons{mbYes, mbNo})) << said;
                    EXPECT_NE(Root().FindFile("gained.txt", true, true), nullptr);
                    const auto lines = JobLines(engine_->WaitForRuns(1).at(1).JobCopy);
                    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                            [](const std::string& line) {
                                                return line.find("gained.txt") != std::string::npos;
                                            }))
                        << ::testing::PrintToString(lines);
                    break;
                }
                case Change::Deleted:
                case Change::Moved:
                    EXPECT_EQ(started, 0);
                    EXPECT_NE(said.find(source + " (File is missing)"), std::string::npos) << said;
                    EXPECT_EQ(prompt_->MessageButtons.at(0) == TMsgDlgButtons{mbOK},
                              kind.GoneRefuses)
                        << said;
                    break;
                case Change::Unreadable: // judged as an unprivileged user above
                    break;
                }
            }
    }
}

enum class Harm { FirstBytesZeroed, Cut, Emptied };

void Harmed(const fs::path& file, Harm harm) {
    if (harm == Harm::FirstBytesZeroed) {
        std::fstream bytes(file, std::ios::binary | std::ios::in | std::ios::out);
        bytes.write(std::string(16, '\0').data(), 16);
        return;
    }
    // As "truncate -s 600000" leaves a title's video file: a part of a sector at its end.
    const std::uintmax_t size = fs::file_size(file);
    fs::resize_file(file,
                    harm == Harm::Emptied ? 0 : std::min<std::uintmax_t>(600000, size / 2 + 7));
}

// A disc whose structure file is damaged after it was added is "Not ready" (the bar and the
// medium's state) and refused by "Burn!" naming the file exactly where a player could not
// play it: the file and its backup both damaged, or a video file that no longer holds the
// sectors its IFO names (which has no backup). A file whose backup is intact still plays: the
// disc is ready and burns.
TEST_F(BurnHandOffTest, ADamagedStructureFileIsNotReadyWhereTheDiscWouldNotPlay) {
    const auto dvd = [this](const fs::path& at) {
        const fs::path videoTs = at / "VIDEO_TS";
        fs::create_directories(at);
        fs::copy(testing::AuthoredDvd("pal_one").folder, videoTs);
        EXPECT_TRUE(project_->LoadFromFile((videoTs / "VIDEO_TS.IFO").string()));
    };
    const auto bluray = [this](const fs::path& at) {
        testing::BdTree tree = testing::OneClipBdTree(0);
        const fs::path bdmv = testing::WriteBdTree(at, tree) / "BDMV";
        // As a disc holds them: every database file kept again in BACKUP.
        for (const char* file :
             {"index.bdmv", "MovieObject.bdmv", "PLAYLIST/00001.mpls", "CLIPINF/00001.clpi"}) {
            fs::create_directories((bdmv / "BACKUP" / file).parent_path());
            fs::copy_file(bdmv / file, bdmv / "BACKUP" / file);
        }
        EXPECT_TRUE(project_->LoadFromFile((bdmv / "index.bdmv").string()));
    };
    const struct {
        const char* Name;
        std::function<void(const fs::path&)> Make;
        const char* File;
        const char* Backup; // none for a video file
        Harm How;
    } files[] = {
        {"IFO", dvd, "VIDEO_TS/VTS_01_0.IFO", "VIDEO_TS/VTS_01_0.BUP", Harm::FirstBytesZeroed},
        {"BUP", dvd, "VIDEO_TS/VTS_01_0.BUP", "VIDEO_TS/VTS_01_0.IFO", Harm::FirstBytesZeroed},
        {"VOB cut", dvd, "VIDEO_TS/VTS_01_1.VOB", nullptr, Harm::Cut},
        {"VOB empty", dvd, "VIDEO_TS/VTS_01_1.VOB", nullptr, Harm::Emptied},
        {"CLPI", bluray, "BDMV/CLIPINF/00001.clpi", "BDMV/BACKUP/CLIPINF/00001.clpi",
         Harm::FirstBytesZeroed},
        {"MPLS", bluray, "BDMV/PLAYLIST/00001.mpls", "BDMV/BACKUP/PLAYLIST/00001.mpls",
         Harm::FirstBytesZeroed},
        {"index", bluray, "BDMV/index.bdmv", "BDMV/BACKUP/index.bdmv", Harm::FirstBytesZeroed},
        {"movie object", bluray, "BDMV/MovieObject.bdmv", "BDMV/BACKUP/MovieObject.bdmv",
         Harm::FirstBytesZeroed},
    };
    int row = 0;
    for (const auto& f : files)
        for (const bool withBackup : {false, true}) {
            SCOPED_TRACE(std::string(f.Name) + (withBackup ? " with its backup" : " alone"));
            NextCase();
            const fs::path disc = source_.path() / ("structure" + std::to_string(row++));
            f.Make(disc);
            ASSERT_FALSE(ProjectRoom(*project_, nullptr, 0).WouldNotPlay) << "healthy";
            Harmed(disc / f.File, f.How);
            if (withBackup && f.Backup) Harmed(disc / f.Backup, f.How);
            const bool plays = f.Backup && !withBackup;
            EXPECT_EQ(ProjectRoom(*project_, nullptr, 0).WouldNotPlay, !plays);
            prompt_->Answers = {mrNo};
            const int started = BurnToWriters(*project_, {Writer('D')});
            if (plays) {
                EXPECT_TRUE(prompt_->Messages.empty()) << prompt_->Messages[0];
                ASSERT_EQ(started, 1);
                engine_->WaitForRuns(1);
                continue;
            }
            EXPECT_EQ(started, 0);
            ASSERT_EQ(prompt_->Messages.size(), 1u);
            const std::string& said = prompt_->Messages[0];
            const auto names = [&said](const fs::path& file) {
                return said.find(file.string() + " (") != std::string::npos;
            };
            EXPECT_TRUE(names(disc / f.File) || (f.Backup && names(disc / f.Backup))) << said;
            EXPECT_NE(said.find("Without them the disc would not play."), std::string::npos)
                << said;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EverySourceTest, ::testing::Range(0, static_cast<int>(std::size(kSourceKindNames))),
    [](const ::testing::TestParamInfo<int>& info) {
        std::string name = kSourceKindNames[info.param];
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

} // namespace burn_hand_off_test
} // namespace pelvor::test
