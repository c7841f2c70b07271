// A project saved and opened again in the window, as its user would: it opens as saved, asks
// nothing, is not marked changed, and burns the very job it burnt before. The virtual writers
// are those of this executable (main_window_writers_test.cpp registers them).
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/list_line.h"
#include "app/replaced_disc_files.h"
#include "app/ui/dialogs/frm_trigger.h"
#include "app/ui/views/folder_tree_model.h"
#include "app/ui/views/project_views.h"
#include "drives/ui/zel_optical_drive_selector.h"
#include "drives/writer_list/media_infos.h"
#include "tests/app/standin_burn_engine.h"
#include "tests/app_ui/main_window_fixture.h"
#include "tests/bd_support/bd_tree.h"
#include "tests/drives_ui/virtual_writers.h"
#include "tests/dvd/dvd_fixtures.h"

namespace pelvor {
namespace main_window_reopen_test {

namespace fs = std::filesystem;

// Rows of the writer list, in the order the writers are named.
enum : int { kBlankCd, kBlankDvd, kAppendableDvd, kBlankBd };

std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class MainWindowReopenTest : public test::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        engine_.Configure();
        // The file-conflict question, whenever it shows, is counted and answered as the row
        // says, "Replace file in project" unless told otherwise.
        conflictPoll_.setInterval(10);
        QObject::connect(&conflictPoll_, &QTimer::timeout, [this] {
            auto* question =
                window_ ? dynamic_cast<TfrmTrigger*>(window_->findChild<QWidget*>("frmTrigger"))
                        : nullptr;
            if (!question || !question->isVisible()) return;
            ++conflictsAsked_;
            keepBothSaid_ = question->ChoiceButton(TConflictChoice::KeepBoth)->text().toStdString();
            question->ChoiceButton(conflictAnswer_)->click();
        });
        conflictPoll_.start();
    }
    void PickWriter(int row) {
        TZELOpticalDriveSelector& writers = *window_->cb_Writers;
        ASSERT_GT(writers.count(), row);
        writers.setCurrentIndex(row);
        emit writers.activated(row);
    }
    // The user renames the project (the disc) in the folder tree.
    void Rename(const std::string& name) {
        TFolderTreeModel& folders = window_->Views().FolderModel();
        ASSERT_TRUE(
            folders.setData(folders.IndexOf(Root()), QString::fromStdString(name), Qt::EditRole));
    }
    void Add(const std::string& source) {
        ASSERT_NE(Root().AddEntry(source, 0), nullptr);
        project_->NotifyStructureChanged();
    }
    // The job "Burn!" hands the engine; the session of a multisession disc stays open.
    std::string Burn() {
        prompt_->Answers = {mrNo};
        prompt_->Messages.clear();
        window_->Act_StartWriteExecute();
        prompt_->Answers.clear();
        // No job written, no engine started: waiting for one would wait for ever.
        std::error_code error;
        const auto jobs =
            std::distance(fs::directory_iterator(BurnJobFolder(), error), fs::directory_iterator());
        EXPECT_EQ(jobs, burns_ + 1);
        EXPECT_EQ(prompt_->Messages, std::vector<std::string>{});
        if (jobs != burns_ + 1 || !prompt_->Messages.empty()) return {};
        const auto runs = engine_.WaitForRuns(1);
        ++burns_;
        EXPECT_EQ(runs.size(), static_cast<std::size_t>(burns_));
        return runs.empty() ? std::string() : FileBytes(runs.back().JobCopy);
    }
    // Opens the saved file in a new window, as the command line does, and expects it to ask
    // nothing and to be as saved.
    void Reopen(const std::string& saved) {
        project_->Clear();
        project_->SetProjectMode(PM_None);
        prompt_->Asked.clear();
        prompt_->Messages.clear();
        prompt_->InvalidFiles.clear();
        conflictsAsked_ = 0;
        Open({saved});
        EXPECT_EQ(prompt_->Asked, std::vector<std::string>{});
        EXPECT_EQ(prompt_->Messages, std::vector<std::string>{});
        EXPECT_EQ(prompt_->InvalidFiles, std::vector<std::string>{});
        EXPECT_EQ(conflictsAsked_, 0);
        EXPECT_TRUE(project_->UpToDate());
    }
    // A copy of a small authored DVD-Video folder, opened by its index on a blank DVD.
    void OpenDvd(const std::string& disc, const std::string& folder, bool lowerCase) {
        const fs::path videoTs = dir_ / disc / folder;
        fs::create_directories(videoTs);
        for (const auto& file :
             fs::directory_iterator(pelvor::testing::AuthoredDvd("pal_one").folder)) {
            std::string name = file.path().filename().string();
            if (lowerCase)
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return std::tolower(c); });
            fs::copy_file(file.path(), videoTs / name);
        }
        Open({(videoTs / (lowerCase ? "video_ts.ifo" : "VIDEO_TS.IFO")).string()});
        PickWriter(kBlankDvd);
    }
    // The names the project shows below the root, "/" separated, with where each comes from.
    std::map<std::string, std::string> Shown() {
        std::vector<TManagerFileEntry*> files;
        Root().GetAllFiles(files, true);
        std::map<std::string, std::string> shown;
        for (const TManagerFileEntry* file : files) {
            std::string path = file->MediaPath();
            std::replace(path.begin(), path.end(), '\\', '/');
            shown[path] = file->State & Bs_FromPreviousSessions ? "disc" : file->OriginalPath;
        }
        return shown;
    }

    test::ScratchFolder engineFolder_;
    test::StandInBurnEngine engine_{engineFolder_.path()};
    QTimer conflictPoll_;
    TConflictChoice conflictAnswer_ = TConflictChoice::Replace;
    int conflictsAsked_ = 0;
    std::string keepBothSaid_; // the "Keep both" answer's text, as last asked
    int burns_ = 0;
};

// Every kind of project: saved, burnt, opened again and burnt again gives the same job, byte
// for byte. The multisession one holds a file the user put in place of the disc's file of
// that name: it stays in place, and the disc's other files come back from the disc.
TEST_F(MainWindowReopenTest, AReopenedProjectBurnsTheJobItBurntBefore) {
    std::map<std::string, std::string> multisessionShows;
    const auto multisession = [&] {
        OpenInMode(PM_Multisession);
        PickWriter(kAppendableDvd);
        const std::string mine = Source("new/readme.txt", 20);
        Add(mine);
        EXPECT_EQ(conflictsAsked_, 1);
        const std::string other = Source("other.txt", 30);
        Add(other);
        multisessionShows = {
            {"/readme.txt", mine}, {"/other.txt", other}, {"/photos/holiday.jpg", "disc"}};
        EXPECT_EQ(Shown(), multisessionShows);
    };
    const struct {
        const char* Name;
        std::function<void()> Make;
    } cases[] = {
        {"data",
         [&] {
             OpenInMode(PM_Data);
             PickWriter(kBlankCd);
             Add(Source("docs/a.txt", 100));
             Add(Source("b.txt", 10));
         }},
        {"audio CD",
         [&] {
             OpenInMode(PM_AudioCD);
             PickWriter(kBlankCd);
             prober_->Answers["track.wav"] = test::Measured(30, 1);
             Add(Source("track.wav", 100));
         }},
        {"image burned as it is",
         [&] {
             Open({test::VirtualWritersEnvironment::Image});
             PickWriter(kBlankDvd);
         }},
        {"DVD-Video", [&] { OpenDvd("Holiday film", "VIDEO_TS", false); }},
        {"DVD-Video copied with lower-case names", [&] { OpenDvd("rip", "video_ts", true); }},
        {"Blu-ray",
         [&] {
             pelvor::testing::BdTree tree = pelvor::testing::OneClipBdTree(0);
             const fs::path disc = pelvor::testing::WriteBdTree(dir_ / "Holiday clip", tree);
             Open({(disc / "BDMV" / "index.bdmv").string()});
             PickWriter(kBlankBd);
         }},
        {"multisession", multisession},
        // The disc's name was the project's; the user's new one is the next session's.
        {"multisession renamed",
         [&] {
             multisession();
             Rename("Our trip");
         }},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        project_->Clear();
        project_->SetProjectMode(PM_None);
        c.Make();
        const auto shown = Shown();
        const std::string name = project_->ProjectName();
        const std::string saved = dir_.file("reopened-" + std::to_string(row++) + ".qvc");
        prompt_->ChosenToSave = saved;
        ASSERT_TRUE(window_->Act_SaveProjectAsExecute());
        const std::string first = Burn();
        ASSERT_FALSE(first.empty());

        Reopen(saved);
        EXPECT_EQ(Shown(), shown);
        EXPECT_EQ(project_->ProjectName(), name);
        EXPECT_EQ(Burn(), first);
        // Picking the disc's writer again imports the sessions again, to the same end.
        if (project_->ProjectMode() == PM_Multisession) {
            PickWriter(kAppendableDvd);
            EXPECT_EQ(conflictsAsked_, 0);
            EXPECT_EQ(Shown(), multisessionShows);
            EXPECT_EQ(project_->ProjectName(), name);
            EXPECT_TRUE(project_->UpToDate());
        }
    }
}

// A project's file of a name the disc in the writer holds stands in its place, unasked, only
// where it was settled against that very disc: a file added before the disc was read, or one
// of a project saved with another disc in the writer (or before such settlements were saved),
// is asked about when the disc's sessions come in, at the root and in a folder. Whatever the
// answer, the job makes the session the window shows: the disc's files the job does not name
// stay under their names, the job's files are written where it says. Answered, the question
// is not asked again when the project is saved, opened and shown on that disc once more,
// and the job is the same.
TEST_F(MainWindowReopenTest, TheJobMakesWhatTheWindowShowsOfAFileTheDiscHolds) {
    TImageTree disc;
    ASSERT_TRUE(disc.ReadIso(test::VirtualWritersEnvironment::Image));
    const std::map<std::string, std::string> discHolds = {{"/readme.txt", "disc"},
                                                          {"/photos/holiday.jpg", "disc"}};
    // The session a job writes on the disc: the disc's files, those the job names put over.
    const auto sessionOf = [&](const std::string& job) {
        std::map<std::string, std::string> session = discHolds;
        std::istringstream lines(job);
        for (std::string text; std::getline(lines, text);) {
            if (!text.empty() && text.back() == '\r') text.pop_back();
            TListLine line;
            if (ParseListLine(text, line) != TListLineKind::FileLine || IsFolderListLine(line))
                continue;
            std::string path =
                line.Folder +
                (line.Name.empty() ? fs::path(line.Source).filename().string() : line.Name);
            std::replace(path.begin(), path.end(), '\\', '/');
            session[path] = line.Source;
        }
        return session;
    };
    const struct {
        const char* Name;
        const char* Folder; // where the user's file of the disc's name goes
        const char* File;
    } places[] = {{"root", "\\", "readme.txt"}, {"folder", "\\photos\\", "holiday.jpg"}};
    enum class Made { AnotherDisc, BlankThenDisc, ThisDisc, SavedBefore };
    const struct {
        const char* Name;
        Made How;
        TConflictChoice Answer;
    } roads[] = {
        {"settled against another disc, replaced", Made::AnotherDisc, TConflictChoice::Replace},
        {"settled against another disc, both kept", Made::AnotherDisc, TConflictChoice::KeepBoth},
        {"settled against another disc, kept", Made::AnotherDisc, TConflictChoice::KeepExisting},
        {"added on a blank disc, replaced", Made::BlankThenDisc, TConflictChoice::Replace},
        {"added on a blank disc, both kept", Made::BlankThenDisc, TConflictChoice::KeepBoth},
        {"added on a blank disc, kept", Made::BlankThenDisc, TConflictChoice::KeepExisting},
        {"saved before settlements were saved", Made::SavedBefore, TConflictChoice::KeepBoth},
        {"settled against this disc", Made::ThisDisc, TConflictChoice::Replace},
    };
    // A file of the user's that meets nothing, so that no answer leaves the project empty.
    const std::string more = Source("more.txt", 30);
    int row = 0;
    for (const auto& place : places) {
        const std::string mine = Source(std::string("mine-") + place.Name + "/" + place.File, 20);
        const std::string discPath = std::string(place.Folder) + place.File;
        std::string shownPath = discPath;
        std::replace(shownPath.begin(), shownPath.end(), '\\', '/');
        const std::string numbered = shownPath.substr(0, shownPath.rfind('.')) + "_1" +
                                     shownPath.substr(shownPath.rfind('.'));
        const auto handWritten = [&](const std::string& settledAgainst) {
            const std::string file = dir_.file("settled.qvc");
            std::ofstream out(file, std::ios::binary);
            out << ";type=7\r\n;volumelabel=Mine\r\n";
            if (!settledAgainst.empty())
                out << ";replacesdiscfile=" << discPath << "|" << settledAgainst << "\r\n";
            out << mine << "\t" << place.Folder << "\r\n" << more << "\t\\\r\n";
            out.close();
            Open({file});
        };
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(place.Name) + ", " + road.Name);
            project_->Clear();
            project_->SetProjectMode(PM_None);
            conflictsAsked_ = 0;
            conflictAnswer_ = road.Answer;
            switch (road.How) {
            case Made::AnotherDisc:
                handWritten("0 45000.000000 OTHER");
                break;
            case Made::ThisDisc:
                handWritten(EarlierSessionsDiscIdentity(disc));
                break;
            case Made::SavedBefore:
                handWritten("");
                break;
            case Made::BlankThenDisc:
                OpenInMode(PM_Multisession);
                PickWriter(kBlankDvd);
                ASSERT_NE(Root().ForceFolderPath(place.Folder, 0).AddEntry(mine, 0), nullptr);
                Add(more);
                break;
            }
            PickWriter(kAppendableDvd);
            ASSERT_EQ(project_->ProjectMode(), PM_Multisession);
            EXPECT_EQ(conflictsAsked_, road.How == Made::ThisDisc ? 0 : 1);
            if (conflictsAsked_ > 0) {
                EXPECT_EQ(keepBothSaid_, "Keep both files but rename the one from this computer "
                                         "as " +
                                             fs::path(numbered).filename().string());
            }
            std::map<std::string, std::string> expected = discHolds;
            expected["/more.txt"] = more;
            if (road.How == Made::ThisDisc || road.Answer == TConflictChoice::KeepExisting)
                expected[shownPath] = mine;
            else if (road.Answer == TConflictChoice::KeepBoth)
                expected[numbered] = mine;
            const auto shown = Shown();
            EXPECT_EQ(shown, expected);
            const std::string job = Burn();
            ASSERT_FALSE(job.empty());
            EXPECT_EQ(sessionOf(job), shown);

            const std::string saved = dir_.file("answered-" + std::to_string(row++) + ".qvc");
            prompt_->ChosenToSave = saved;
            ASSERT_TRUE(window_->Act_SaveProjectAsExecute());
            Reopen(saved);
            PickWriter(kAppendableDvd);
            EXPECT_EQ(conflictsAsked_, 0);
            EXPECT_EQ(Shown(), shown);
            EXPECT_EQ(Burn(), job);
        }
    }
}

// The earlier sessions name a project that has no name of the user's: a new one, in the
// window or switched to multisession there, or a file without a name line. A name the user
// gave, or the one a project was saved with, stays over every import.
TEST_F(MainWindowReopenTest, ImportedSessionsNameOnlyAProjectWithoutAName) {
    const auto handWritten = [this](const std::string& nameLine) {
        const std::string file = dir_.file("hand-named.qvc");
        std::ofstream(file, std::ios::binary) << ";type=7\r\n"
                                              << nameLine << ";writedevice=F\r\n"
                                              << Source("mine.txt", 10) << "\t\\\r\n";
        Reopen(file);
    };
    const struct {
        const char* Name;
        std::function<void()> Make;
        const char* Named;
    } cases[] = {
        {"a new multisession project", [&] { OpenInMode(PM_Multisession); }, "SESSION1"},
        {"a new data project switched to multisession",
         [&] {
             prompt_->Answers = {mrYes}; // the window asks whether to switch
             OpenInMode(PM_Data);
         },
         "SESSION1"},
        {"a new project the user named first",
         [&] {
             OpenInMode(PM_Multisession);
             Rename("Our trip");
         },
         "Our trip"},
        {"a project file without a name line", [&] { handWritten(""); }, "SESSION1"},
        {"a project file saved with the disc's name",
         [&] { handWritten(";volumelabel=SESSION1\r\n"); }, "SESSION1"},
        {"a project file saved with the user's name",
         [&] { handWritten(";volumelabel=Our trip\r\n"); }, "Our trip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        project_->Clear();
        project_->SetProjectMode(PM_None);
        c.Make();
        PickWriter(kAppendableDvd);
        ASSERT_EQ(project_->ProjectMode(), PM_Multisession);
        ASSERT_EQ(Shown().count("/photos/holiday.jpg"), 1u);
        EXPECT_EQ(project_->ProjectName(), c.Named);
        EXPECT_EQ(window_->Views().FolderModel().IndexOf(Root()).data().toString().toStdString(),
                  c.Named);
    }
}

// A project file written by hand without writer lines opens as written; one naming a writer
// that is not connected says so, and which writer it shows on. Neither is changed until the
// user changes something.
TEST_F(MainWindowReopenTest, AProjectWithoutItsWriterOpensAsWrittenAndSaysSo) {
    const std::string source = Source("hand.txt", 10);
    const struct {
        const char* Name;
        const char* WriterLine;
        bool Said;
    } cases[] = {{"no writer line", "", false}, {"an absent writer", ";writedevice=W\r\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = dir_.file(std::string("hand-") + c.Name + ".qvc");
        std::ofstream(file, std::ios::binary) << ";type=0\r\n;volumelabel=Hand\r\n"
                                              << c.WriterLine << source << "\r\n";
        project_->Clear();
        project_->SetProjectMode(PM_None);
        prompt_->Messages.clear();
        Open({file});
        ASSERT_EQ(Root().FileCount(true), 1);
        EXPECT_TRUE(project_->UpToDate());
        const auto shown = window_->cb_Writers->FocusedDrive();
        ASSERT_NE(shown, nullptr);
        if (!c.Said) {
            EXPECT_EQ(prompt_->Messages, std::vector<std::string>{});
            continue;
        }
        ASSERT_EQ(prompt_->Messages.size(), 1u);
        EXPECT_EQ(prompt_->Messages[0],
                  "The project was saved for the writer W:, which is not connected.\n\nIt is "
                  "shown on the writer " +
                      std::string(1, shown->DosDevice()) + ":.");
    }
}

} // namespace main_window_reopen_test
} // namespace pelvor
