// The main window over a scratch project: start-up arguments, project modes, the project
// actions with the question about unsaved changes, the scan progress and the file depot.
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/file_depot.h"
#include "app/ui/controls/zel_stacked_progress_bar.h"
#include "app/ui/dialogs/frm_project_type.h"
#include "drives/ui/zel_optical_drive_selector.h"
#include "foundation/size_texts.h"
#include "foundation/ui/balloon_hint.h"
#include "platform/notification_bus.h"
#include "platform/registry.h"
#include "tests/app_ui/main_window_fixture.h"
#include "tests/common/peer_tools.h"

namespace pelvor {
namespace main_window_test {

namespace fs = std::filesystem;

class MainWindowTest : public test::MainWindowFixture {
protected:
    TFrm_ManagerMain& Start(std::vector<std::string> arguments = {}) {
        return Open(std::move(arguments));
    }
    bool ColumnShown(int column) { return !window_->Views().vst_Files->isColumnHidden(column); }
    // A changed project holding one file.
    void ChangeProject() {
        ASSERT_NE(Root().AddFile(Source("a.txt"), nullptr), nullptr);
        project_->SetUpToDate(false);
    }
    void WriteDepot(const std::vector<std::string>& lines) {
        fs::create_directories(dir_ / "depot");
        std::ofstream out(dir_ / "depot" / "depotfile.qvc", std::ios::app);
        for (const std::string& line : lines)
            out << line << "\r\n";
    }
    fs::path DepotFile() { return dir_ / "depot" / "depotfile.qvc"; }
    // A data project of three files of 1000 bytes saved as `name`; the project is left
    // empty, without a mode.
    std::string SavedDataProject(const std::string& name) {
        project_->SetProjectMode(PM_Data);
        for (const char* file : {"one.txt", "two.txt", "three.txt"})
            EXPECT_NE(Root().AddFile(Source(file, 1000), nullptr), nullptr);
        const std::string saved = (dir_ / name).string();
        EXPECT_TRUE(project_->SaveToFile(saved, false));
        project_->Clear();
        project_->SetProjectMode(PM_None);
        return saved;
    }
    // A string value under the family's key of the user hive.
    static void SetFamilyValue(const std::string& name, const std::string& value) {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Zel", true));
        registry.WriteString(name, value);
        ASSERT_TRUE(registry.CloseKey());
    }
};

TEST_F(MainWindowTest, StartupArgumentsChooseTheProject) {
    struct Case {
        std::vector<std::string> Arguments;
        bool DepotOn;
        int ChooserShown;
        std::uint8_t Mode;
        std::size_t RootFiles;
    };
    const Case cases[] = {
        {{"-ptype=audiocd"}, false, 0, PM_AudioCD, 0},
        {{"ptype=VideoBluRay"}, false, 0, PM_BluRay, 0},
        {{"-ptype=nonsense"}, false, 1, PM_MP3, 0},
        {{}, false, 1, PM_MP3, 0},
        // Two plain arguments: neither is opened, the depot is imported.
        {{"one", "two"}, true, 1, PM_MP3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.empty() ? std::string("none") : c.Arguments.front());
        project_->Clear();
        project_->SetProjectMode(PM_None);
        prompt_->ProjectTypeChoices = 0;
        prompt_->ProjectType = PM_MP3;
        settings_->Man_UseFileDepot = c.DepotOn;
        settings_->Save();
        if (c.DepotOn) WriteDepot({Source("depot.mp3")});
        Start(c.Arguments);
        EXPECT_EQ(prompt_->ProjectTypeChoices, c.ChooserShown);
        EXPECT_EQ(project_->ProjectMode(), c.Mode);
        EXPECT_EQ(static_cast<std::size_t>(Root().FileCount(false)), c.RootFiles);
        EXPECT_FALSE(fs::exists(DepotFile()));
    }
}

TEST_F(MainWindowTest, ASecondInstanceStartsNormally) {
    Start({"-ptype=data"});
    EXPECT_TRUE(window_->HoldsPresenceMarker());
    TPelvorProject secondProject(*settings_);
    TFrm_ManagerMain second(*settings_, secondProject, {"-ptype=audiocd"});
    second.FirstActivation();
    EXPECT_FALSE(second.HoldsPresenceMarker());
    EXPECT_EQ(secondProject.ProjectMode(), PM_AudioCD);
}

TEST_F(MainWindowTest, AudioCdProjectShowsItsColumnsAndPanels) {
    Start({"-ptype=audiocd"});
    EXPECT_TRUE(ColumnShown(FLC_Number));
    EXPECT_TRUE(ColumnShown(FLC_Duration));
    EXPECT_FALSE(ColumnShown(FLC_Size));
    EXPECT_FALSE(ColumnShown(FLC_ConvertedSize));
    EXPECT_TRUE(window_->Views().vst_Folders->isHidden());
    EXPECT_FALSE(window_->Pnl_AudioPlayer->isHidden());
    EXPECT_FALSE(window_->AudioTB_Up->isHidden());
    EXPECT_TRUE(window_->Pnl_MP3Quality->isHidden());
    EXPECT_EQ(window_->Lb_ProjectType->text().toStdString(), project_->ProjectModeTitle());
    EXPECT_EQ(window_->StatusProjectFile->text(), "Not saved");
}

TEST_F(MainWindowTest, OneProjectFileArgumentOpensItAndListsSkippedFiles) {
    const std::string kept = Source("kept.txt");
    const std::string gone = Source("gone.txt");
    project_->SetProjectMode(PM_Data);
    Root().AddFile(kept, nullptr);
    Root().AddFile(gone, nullptr);
    const std::string file = (dir_ / "made.qvc").string();
    ASSERT_TRUE(project_->SaveToFile(file, false));
    fs::remove(gone);
    project_->Clear();
    project_->SetProjectMode(PM_None);

    Start({file});
    EXPECT_EQ(prompt_->ProjectTypeChoices, 0);
    EXPECT_EQ(TargetNames(Root()), std::vector<std::string>{"kept.txt"});
    ASSERT_EQ(prompt_->InvalidFiles.size(), 1u);
    EXPECT_NE(prompt_->InvalidFiles.front().find("gone.txt"), std::string::npos);
    EXPECT_EQ(prompt_->InvalidFilesCaption, "Files not added");
    EXPECT_EQ(window_->StatusProjectFile->text(), "made.qvc");
    EXPECT_EQ(window_->StatusProjectFile->toolTip().toStdString(), file);
}

// An empty audio CD project says how much of the disc it uses: no time at all.
TEST_F(MainWindowTest, AnEmptyAudioProjectReadsZeroUsed) {
    Start({"-ptype=audiocd"});
    window_->UpdateProjectDetails();
    const std::string caption = window_->CapacityBar->Caption().toStdString();
    EXPECT_EQ(caption.rfind("0s used, ", 0), 0u) << caption;
}

TEST_F(MainWindowTest, NoWarningShowsBeforeAnOpenedProjectIsWhole) {
    const std::string file = SavedDataProject("whole.qvc");

    // Whenever the opening lets events through, the mouse comes over the writer list (which
    // has no writer here) and the capacity caption is read.
    std::vector<std::string> seen;
    const auto look = [&] {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(window_->cb_Writers, &enter);
        const auto* balloon = window_->cb_Writers->findChild<TBalloonHint*>();
        seen.push_back(
            window_->CapacityBar->Caption().toStdString() +
            (balloon && balloon->isVisible() ? " | " + balloon->Text().toStdString() : ""));
        if (balloon) const_cast<TBalloonHint*>(balloon)->hide();
    };
    prompt_->WhileProgress = look;
    Start({file});
    prompt_->WhileProgress = nullptr;
    ASSERT_EQ(Root().FileCount(true), 3);
    ASSERT_FALSE(seen.empty());
    for (const std::string& caption : seen) {
        EXPECT_EQ(caption.find("too big"), std::string::npos) << caption;
        EXPECT_EQ(caption.find(" | "), std::string::npos) << caption;
    }

    // Once whole, the project is judged and the writer list speaks again.
    look();
    EXPECT_NE(seen.back().find(SizeToText(3000) + " used"), std::string::npos) << seen.back();
    EXPECT_NE(seen.back().find("No writer found"), std::string::npos) << seen.back();
}

// A file that does not open leaves an empty project of the mode the window shows (none
// before the first): its message never stands before the capacity or MP3 rate of another.
// The user's own cancel is said without the error icon.
TEST_F(MainWindowTest, AnOpeningThatFailsShowsNoStateOfAnotherProject) {
    const std::string cancelled = SavedDataProject("cancelled.qvc");
    std::vector<std::string> seen;
    prompt_->WhileShowingMessage = [&] {
        seen.push_back(
            window_->CapacityBar->Caption().toStdString() +
            (window_->Pnl_MP3Quality->isHidden()
                 ? ""
                 : " | " + window_->Man_MP3ConversionBitrate->currentText().toStdString()));
    };
    prompt_->ProjectType = PM_MP3;
    for (const std::string& file : {cancelled, (dir_ / "missing.qvc").string()}) {
        SCOPED_TRACE(file);
        project_->Clear();
        project_->SetProjectMode(PM_None);
        seen.clear();
        prompt_->ProjectTypeChoices = 0;
        prompt_->ProgressChecks = 0;
        prompt_->CancelAfterChecks = 0;
        Start({file});
        EXPECT_EQ(seen, std::vector<std::string>{""});
        ASSERT_FALSE(prompt_->MessageTypes.empty());
        EXPECT_EQ(prompt_->MessageTypes.back(), file == cancelled ? mtInformation : mtError);
        // Nothing was opened: the user chooses as without a file.
        EXPECT_EQ(prompt_->ProjectTypeChoices, 1);
        EXPECT_EQ(project_->ProjectMode(), PM_MP3);
        EXPECT_EQ(window_->Man_MP3ConversionBitrate->currentIndex(), 1); // the setting's 192
    }

    // Opened from an audio CD project, the cancelled data project leaves an empty audio CD.
    Start({"-ptype=audiocd"});
    seen.clear();
    prompt_->ProgressChecks = 0;
    prompt_->Chosen = cancelled;
    window_->Act_OpenProjectExecute();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(prompt_->MessageTypes.back(), mtInformation);
    EXPECT_EQ(seen[0].rfind("0s used, ", 0), 0u) << seen[0];
    EXPECT_EQ(project_->ProjectMode(), PM_AudioCD);
    EXPECT_EQ(Root().FileCount(true), 0);
}

TEST_F(MainWindowTest, ClosingAsksAboutUnsavedChanges) {
    struct Case {
        const char* Name;
        bool Changed;
        int Answer;
        bool SaveAsChosen;
        bool Closes;
    };
    const Case cases[] = {
        {"up to date", false, mrNone, false, true},
        {"changed, No", true, mrNo, false, true},
        {"changed, Cancel", true, mrCancel, false, false},
        {"Yes, Save as cancelled", true, mrYes, false, false},
        {"Yes and saved", true, mrYes, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        project_->Clear();
        project_->ProjectFileLocation.clear();
        Start({"-ptype=data"});
        if (c.Changed) ChangeProject();
        prompt_->Messages.clear();
        prompt_->MessageAnswers = {c.Answer};
        const fs::path saved = dir_ / "projects" / "closing.qvc";
        fs::create_directories(saved.parent_path());
        prompt_->ChosenToSave = c.SaveAsChosen ? saved.string() : std::string();
        window_->show();
        EXPECT_EQ(window_->close(), c.Closes);
        EXPECT_EQ(prompt_->Messages.size(), c.Changed ? 1u : 0u);
        if (c.SaveAsChosen) {
            EXPECT_TRUE(fs::exists(saved));
            // The settings were saved on closing.
            TPelvorSettings reread;
            EXPECT_EQ(reread.Man_DefaultProjectLocation(), saved.parent_path().string() + "/");
        }
    }
}

TEST_F(MainWindowTest, OpenWithCancelKeepsTheChangedProject) {
    Start({"-ptype=data"});
    ChangeProject();
    prompt_->MessageAnswers = {mrCancel};
    window_->Act_OpenProjectExecute();
    EXPECT_TRUE(prompt_->Choices.empty()); // no file was asked for
    EXPECT_EQ(TargetNames(Root()), std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(project_->UpToDate());
}

// Open Project on a changed project answered No: one file dialog, no project-type chooser,
// and the chosen project replaces the changed one.
TEST_F(MainWindowTest, OpenAnsweredNoAsksOnlyForTheFile) {
    Start({"-ptype=data"});
    ASSERT_NE(Root().AddFile(Source("saved.txt"), nullptr), nullptr);
    const std::string file = (dir_ / "saved.qvc").string();
    ASSERT_TRUE(project_->SaveToFile(file, false));
    ChangeProject();
    const int choosersBefore = prompt_->ProjectTypeChoices;
    prompt_->ProjectType = PM_BurnISO; // a chooser answered so would ask for an image
    prompt_->MessageAnswers = {mrNo};
    prompt_->Chosen = file;
    window_->Act_OpenProjectExecute();
    EXPECT_EQ(prompt_->ProjectTypeChoices, choosersBefore);
    EXPECT_EQ(prompt_->Choices.size(), 1u);
    EXPECT_EQ(TargetNames(Root()), std::vector<std::string>{"saved.txt"});
    EXPECT_TRUE(project_->UpToDate());
}

TEST_F(MainWindowTest, NewProjectAnsweredNoDropsTheProjectAndAsksForAMode) {
    Start({"-ptype=data"});
    ChangeProject();
    prompt_->MessageAnswers = {mrNo};
    prompt_->ProjectType = PM_AudioCD;
    window_->Act_NewProjectExecute();
    EXPECT_TRUE(project_->Empty());
    EXPECT_EQ(project_->ProjectMode(), PM_AudioCD);
}

TEST_F(MainWindowTest, AnEmptyProjectIsNotSaved) {
    Start({"-ptype=data"});
    prompt_->ChosenToSave = (dir_ / "empty.qvc").string();
    EXPECT_FALSE(window_->Act_SaveProjectExecute());
    EXPECT_FALSE(fs::exists(dir_ / "empty.qvc"));
    ASSERT_EQ(prompt_->Messages.size(), 1u);
    EXPECT_NE(prompt_->Messages.front().find("empty"), std::string::npos);
}

TEST_F(MainWindowTest, SaveAsRemembersTheFolderAndSaveWritesThereAgain) {
    Start({"-ptype=data"});
    ChangeProject();
    const fs::path target = dir_ / "kept" / "mine.qvc";
    fs::create_directories(target.parent_path());
    prompt_->ChosenToSave = target.string();
    EXPECT_TRUE(window_->Act_SaveProjectExecute()); // no file yet: Save as
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(settings_->Man_DefaultProjectLocation(), target.parent_path().string() + "/");
    EXPECT_EQ(prompt_->SaveNames.front(), project_->ProjectName() + ".qvc");
    EXPECT_EQ(window_->StatusProjectFile->text(), "mine.qvc");

    prompt_->SaveNames.clear();
    EXPECT_TRUE(window_->Act_SaveProjectExecute());
    EXPECT_TRUE(prompt_->SaveNames.empty()); // saved in place, nothing asked
}

TEST_F(MainWindowTest, ASaveThatFailsSaysSoAndKeepsTheWindowOpen) {
    Start({"-ptype=data"});
    ChangeProject();
    // A folder stands where the file would go.
    fs::create_directories(dir_ / "taken.qvc" / "inside");
    prompt_->ChosenToSave = (dir_ / "taken.qvc").string();
    prompt_->MessageAnswers = {mrYes};
    const std::string folderBefore = settings_->Man_DefaultProjectLocation();
    window_->show();
    EXPECT_FALSE(window_->close());
    ASSERT_EQ(prompt_->Messages.size(), 2u); // the question, then the failure
    EXPECT_NE(prompt_->Messages.back().find("could not be saved"), std::string::npos);
    EXPECT_EQ(settings_->Man_DefaultProjectLocation(), folderBefore);
}

TEST_F(MainWindowTest, NewProjectsOfIndexModesGetTheirFolders) {
    struct Case {
        std::uint8_t Mode;
        std::vector<std::string> Folders;
        std::vector<std::string> SubFolders;
    };
    const Case cases[] = {
        {PM_DVDVideo, {"AUDIO_TS\\", "VIDEO_TS\\"}, {}},
        {PM_BluRay, {"BDMV\\"}, {"AUXDATA\\", "CLIPINF\\", "PLAYLIST\\", "STREAM\\"}},
        {PM_Data, {}, {}},
    };
    Start({"-ptype=data"});
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Mode));
        project_->Clear();
        prompt_->Chosen.clear(); // the index dialog is cancelled
        window_->ApplyProjectMode(c.Mode);
        std::vector<std::string> folders = TargetNames(Root());
        std::sort(folders.begin(), folders.end());
        EXPECT_EQ(folders, c.Folders);
        if (!c.SubFolders.empty()) {
            std::vector<std::string> subs = TargetNames(Root().GetFolders(0));
            std::sort(subs.begin(), subs.end());
            EXPECT_EQ(subs, c.SubFolders);
        }
    }
}

// The index of a kind named on the command line is asked for once; cancelled, the project
// gets one skeleton.
TEST_F(MainWindowTest, AnIndexKindFromTheCommandLineAsksOnceForItsIndex) {
    const struct {
        const char* Argument;
        std::vector<std::string> Folders;
    } cases[] = {
        {"-ptype=videodvd", {"AUDIO_TS\\", "VIDEO_TS\\"}},
        {"-ptype=videobluray", {"BDMV\\"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Argument);
        project_->Clear();
        prompt_->Choices.clear();
        prompt_->Chosen.clear(); // the index dialog is cancelled
        Start({c.Argument});
        EXPECT_EQ(prompt_->Choices.size(), 1u);
        std::vector<std::string> folders = TargetNames(Root());
        std::sort(folders.begin(), folders.end());
        EXPECT_EQ(folders, c.Folders);
    }
}

TEST_F(MainWindowTest, BurnIsoWithoutAnImageAsksForTheModeAgain) {
    Start({"-ptype=data"});
    project_->Clear();
    prompt_->ProjectTypeChoices = 0;
    prompt_->ProjectType = PM_Data;
    window_->ApplyProjectMode(PM_BurnISO);
    EXPECT_EQ(prompt_->ProjectTypeChoices, 1);
    EXPECT_EQ(project_->ProjectMode(), PM_Data);
}

TEST_F(MainWindowTest, ModesShowTheirPanels) {
    struct Case {
        std::uint8_t Mode;
        bool Player, Quality, FolderTree;
    };
    const Case cases[] = {
        {PM_Data, false, false, true},
        {PM_AudioCD, true, false, false},
        {PM_MP3, true, true, true},
        {PM_CreateISO, false, false, true},
    };
    Start({"-ptype=data"});
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Mode));
        window_->ApplyProjectMode(c.Mode);
        EXPECT_EQ(!window_->Pnl_AudioPlayer->isHidden(), c.Player);
        EXPECT_EQ(!window_->Pnl_MP3Quality->isHidden(), c.Quality);
        EXPECT_EQ(!window_->Views().vst_Folders->isHidden(), c.FolderTree);
        EXPECT_EQ(ColumnShown(FLC_ConvertedSize), c.Mode == PM_MP3);
    }
}

TEST_F(MainWindowTest, CancelInTheProgressWindowStopsTheScan) {
    Start({"-ptype=data"});
    for (int i = 0; i < 200; ++i)
        Source("big/file" + std::to_string(i) + ".txt");
    prompt_->CancelAfterChecks = 10;
    Root().AddFileList({(source_.path() / "big").string()});
    const std::int32_t added =
        Root().FolderCount(false) ? Root().GetFolders(0).FileCount(false) : 0;
    EXPECT_LT(added, 20);
    EXPECT_EQ(prompt_->Progress.back(), "(hidden)");
    EXPECT_TRUE(window_->Views().updatesEnabled());
}

// The progress window shows only from the first start of a scan to its end: a new folder
// made by hand is no scan, and a list whose lines each add an entry is one scan.
TEST_F(MainWindowTest, TheProgressWindowShowsOnlyWhileAScanRuns) {
    Start({"-ptype=data"});
    prompt_->Progress.clear();
    window_->Views().AddNewFolder();
    EXPECT_EQ(Root().FolderCount(false), 1);
    EXPECT_TRUE(prompt_->Progress.empty());
    EXPECT_TRUE(window_->Views().updatesEnabled());

    Root().AddFileList({Source("a.txt"), Source("b.txt")});
    ASSERT_FALSE(prompt_->Progress.empty());
    EXPECT_EQ(std::count(prompt_->Progress.begin(), prompt_->Progress.end(), "(hidden)"), 1);
    EXPECT_EQ(prompt_->Progress.back(), "(hidden)");
    EXPECT_TRUE(window_->Views().updatesEnabled());
}

// Closing the window during a scan (a termination signal does that) stops the scan and
// takes its progress window away.
TEST_F(MainWindowTest, ClosingDuringAScanStopsItAndHidesTheProgress) {
    Start({"-ptype=data"});
    for (int i = 0; i < 20; ++i)
        Source("many/file" + std::to_string(i) + ".txt");
    bool closed = false;
    project_->OnFileScanProgress =
        [&, inner = project_->OnFileScanProgress](TManagerBaseEntry* entry, TFileScanProgressOp op,
                                                  bool& flag, double progress) {
            inner(entry, op, flag, progress);
            if (op == Sc_FileScanProgress && !closed) {
                closed = true;
                EXPECT_TRUE(window_->close());
                EXPECT_EQ(prompt_->Progress.back(), "(hidden)");
            }
        };
    Root().AddFileList({(source_.path() / "many").string()});
    EXPECT_TRUE(closed);
    EXPECT_LT(Root().FileCount(true), 20);
}

TEST_F(MainWindowTest, AFileWithSeveralAudioTracksGetsTheChosenOne) {
    Start({"-ptype=audiomp3"});
    prober_->Answers["two.wav"] = test::Measured(10, 2);
    const std::string file = Source("two.wav");
    prompt_->AudioTrack = 1;
    Root().AddFileList({file});
    ASSERT_EQ(Root().FileCount(false), 1);
    EXPECT_EQ(Root().GetFiles(0).AudioStreamIndex, 1);
    EXPECT_EQ(prompt_->AudioTrackFiles, std::vector<std::string>{file});

    // The saved choice comes back with the project, without the question.
    const std::string saved = (dir_ / "tracks.qvc").string();
    ASSERT_TRUE(project_->SaveToFile(saved, false));
    prompt_->AudioTrack = 0;
    Start({saved});
    ASSERT_EQ(Root().FileCount(false), 1);
    EXPECT_EQ(Root().GetFiles(0).AudioStreamIndex, 1);
    EXPECT_EQ(prompt_->AudioTrackFiles, std::vector<std::string>{file});
}

// The rate an MP3 project converts at is the one the list shows, from the start, and a
// saved project shows its own again.
TEST_F(MainWindowTest, AnMp3ProjectUsesTheShownRateAndReopensWithItsOwn) {
    Start({"-ptype=audiomp3"});
    EXPECT_EQ(window_->Man_MP3ConversionBitrate->currentIndex(), 1); // "Good (192 kbit/s)"
    EXPECT_EQ(project_->MP3TargetBitrateKps(), 192);

    prober_->Answers["song.wav"] = test::Measured(60, 1);
    Root().AddFileList({Source("song.wav", 1000)});
    window_->Man_MP3ConversionBitrate->setCurrentIndex(3);
    window_->Man_MP3ConversionBitrateChange(3);
    const std::string file = (dir_ / "mp3.qvc").string();
    ASSERT_TRUE(project_->SaveToFile(file, false));
    project_->Clear();
    project_->SetProjectMode(PM_None);

    Start({file});
    EXPECT_EQ(project_->MP3TargetBitrateKps(), 320);
    EXPECT_EQ(window_->Man_MP3ConversionBitrate->currentIndex(), 3);
}

// A project file that carries no rate of its own leaves the user's MP3 quality as it is,
// in the list and in the hive once the window has closed; one that carries a rate shows it.
TEST_F(MainWindowTest, AProjectWithoutItsOwnMp3RateKeepsTheUsersQualityInTheHive) {
    settings_->SetMan_MP3ConversionBitrate(2); // "High (224 kbit/s)"
    settings_->Save();
    prober_->Answers["song.wav"] = test::Measured(60, 1);
    const fs::path file = dir_ / "no_rate.qvc";
    std::ofstream(file) << ";type=4\r\n;v5\r\n;volumelabel=Songs\r\n"
                        << Source("song.wav", 1000) << "\t\r\n";
    Start({file.string()});
    ASSERT_EQ(Root().FileCount(false), 1);
    EXPECT_EQ(project_->MP3TargetBitrateKps(), 224);
    EXPECT_EQ(window_->Man_MP3ConversionBitrate->currentIndex(), 2);
    window_->close();
    window_.reset();
    EXPECT_EQ(TPelvorSettings().Man_MP3ConversionBitrate(), 2);
}

TEST_F(MainWindowTest, TheTrackButtonsMoveATrackOnePlacePerClick) {
    Start({"-ptype=audiocd"});
    Root().AddFileList({Source("1.wav"), Source("2.wav"), Source("3.wav"), Source("4.wav")});
    const auto order = [&] {
        std::string names;
        for (std::int32_t i = 0; i < Root().FileCount(false); ++i)
            names += Root().GetFiles(i).TargetName().substr(0, 1);
        return names;
    };
    window_->Views().Refresh();
    QTreeView* list = window_->Views().vst_Files;
    list->selectionModel()->select(list->model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    window_->AudioTB_Down->click();
    EXPECT_EQ(order(), "2134");
    window_->AudioTB_Down->click();
    EXPECT_EQ(order(), "2314");
    window_->AudioTB_Up->click();
    EXPECT_EQ(order(), "2134");
}

TEST_F(MainWindowTest, Mp3QualityItemSetsTheBitrateAndTheConvertedSizes) {
    Start({"-ptype=audiomp3"});
    prober_->Answers["song.wav"] = test::Measured(60, 1);
    Root().AddFileList({Source("song.wav", 1000)});
    TFileListModel& model = window_->Views().FileModel();
    const auto convertedSize = [&] {
        return model.data(model.index(0, FLC_ConvertedSize), Qt::DisplayRole).toString();
    };
    const QString before = convertedSize();
    window_->Man_MP3ConversionBitrateChange(2);
    EXPECT_EQ(project_->MP3TargetBitrateKps(), 224);
    EXPECT_NE(convertedSize(), before);
    window_->Man_MP3ConversionBitrateChange(7);
    EXPECT_EQ(project_->MP3TargetBitrateKps(), 128);
}

TEST_F(MainWindowTest, DepotImportAddsTheFilesAndRemovesTheDepot) {
    settings_->Man_UseFileDepot = true;
    settings_->Save();
    Start({"-ptype=data"});
    WriteDepot({Source("one.txt"), Source("two.txt")});
    window_->ImportFileDepot();
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"one.txt", "two.txt"}));
    EXPECT_FALSE(fs::exists(DepotFile()));
    EXPECT_TRUE(fs::is_empty(dir_ / "depot"));
}

TEST_F(MainWindowTest, DepotLinesThatAllFailStillRemoveTheDepotAndShowTheBalloon) {
    settings_->Man_UseFileDepot = true;
    settings_->Save();
    Start({"-ptype=data"});
    window_->show();
    WriteDepot({(dir_ / "missing.txt").string()});
    window_->ImportFileDepot();
    EXPECT_TRUE(project_->Empty());
    EXPECT_FALSE(fs::exists(DepotFile()));
    EXPECT_TRUE(window_->DepotBalloon->isVisible() || window_->DepotTrayIcon->isVisible());
}

TEST_F(MainWindowTest, ANoticeDuringAnImportWaitsForTheNextOne) {
    settings_->Man_UseFileDepot = true;
    settings_->Save();
    Start({"-ptype=data"});
    project_->Clear();
    project_->SetProjectMode(PM_None);
    WriteDepot({Source("first.txt")});
    const std::string later = Source("later.txt");
    // While the import asks for the mode, another program appends and announces a file.
    prompt_->WhileChoosingProjectType = [&] {
        WriteDepot({later});
        window_->ImportFileDepot();
    };
    window_->ImportFileDepot();
    EXPECT_EQ(TargetNames(Root()), std::vector<std::string>{"first.txt"});
    ASSERT_TRUE(fs::exists(DepotFile()));

    prompt_->WhileChoosingProjectType = nullptr;
    window_->ImportFileDepot();
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"first.txt", "later.txt"}));
}

TEST_F(MainWindowTest, ABusNoticeImportsTheDepot) {
    settings_->Man_UseFileDepot = true;
    settings_->Save();
    Start({"-ptype=data"});
    WriteDepot({Source("noticed.txt")});
    ASSERT_GE(platform::BroadcastNotification("WM_DEPOT_FILE_HAS_CHANGED"), 1);
    // The notice comes in on the listener's thread and is handed to this one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Root().FileCount(false) == 1; }));
    EXPECT_FALSE(fs::exists(DepotFile()));
}

TEST_F(MainWindowTest, TheDepotPathIsKeptInTheUserHive) {
    const std::string path = DepotFilePath();
    EXPECT_NE(path.find("depotfile.qvc"), std::string::npos);
    EXPECT_EQ(DepotFilePath(), path);
}

// Burn! is in the File menu with a shortcut, and the quick-access buttons answer Return as
// every other button does.
TEST_F(MainWindowTest, TheKeyboardReachesBurnAndTheQuickAccessButtons) {
    Start({"-ptype=data"});
    QAction* burn = window_->Action("Act_StartWrite");
    ASSERT_NE(burn, nullptr);
    EXPECT_FALSE(burn->shortcut().isEmpty());
    const QMenu* file = window_->findChild<QMenu*>("Mn_File");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->actions().contains(burn));

    window_->PlaceQuickAccessButtons();
    auto* button = window_->findChild<QToolButton*>("AdvToolBarMenuButton1");
    ASSERT_NE(button, nullptr);
    QAction* bound = window_->QuickAccessAction(0);
    ASSERT_NE(bound, nullptr);
    int triggered = 0;
    QObject::connect(bound, &QAction::triggered, [&] { ++triggered; });
    prompt_->ChosenFiles.clear(); // the add-files chooser answers nothing
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Enter);
    EXPECT_EQ(triggered, 2);
}

TEST_F(MainWindowTest, AQuickAccessButtonKeepsItsActionAfterARestart) {
    Start({"-ptype=data"});
    window_->show();
    EXPECT_EQ(window_->QuickAccessAction(0)->objectName(), "Act_AddFiles");
    window_->FillQuickAccessSelector();
    window_->QuickAccessItemClick(0, "Act_EraseDisk");
    EXPECT_EQ(window_->QuickAccessAction(0)->objectName(), "Act_EraseDisk");
    window_.reset();

    TPelvorSettings restarted;
    TFrm_ManagerMain window(restarted, *project_, {});
    window.show();
    EXPECT_EQ(window.QuickAccessAction(0)->objectName(), "Act_EraseDisk");
    EXPECT_EQ(window.QuickAccessAction(1)->objectName(), "Act_AddFolder");
}

// Every file that cannot be opened is said, with its name and the reason the readers know.
TEST_F(MainWindowTest, FilesThatCannotBeOpenedAreSaidWithTheirReason) {
    const std::string empty = Source("empty.iso", 0);
    const std::string notImage = Source("text.iso", 70000);
    const std::string noType = (source_.Write("plain.qvc", "a line\r\n")).string();
    Start({empty});
    ASSERT_EQ(prompt_->Messages.size(), 1u);
    EXPECT_EQ(prompt_->Messages.back(), "\"" + empty + "\" cannot be opened: the file is empty.");

    prompt_->ProjectType = PM_Data;
    prompt_->Chosen = notImage; // Open Project given an image
    window_->Act_OpenProjectExecute();
    ASSERT_EQ(prompt_->Messages.size(), 2u);
    EXPECT_EQ(prompt_->Messages.back(), "\"" + notImage +
                                            "\" cannot be opened: it holds no ISO 9660, Joliet "
                                            "or UDF file system.");
    EXPECT_EQ(prompt_->Choices.size(), 1u);

    prompt_->Chosen = noType;
    window_->Act_OpenProjectExecute();
    ASSERT_EQ(prompt_->Messages.size(), 3u);
    EXPECT_NE(prompt_->Messages.back().find("is not a project file"), std::string::npos)
        << prompt_->Messages.back();

    // "Burn or modify an ISO image" given a file that holds no image, then a file of
    // another kind; the mode is asked for again after each.
    int choices = 0;
    prompt_->WhileChoosingProjectType = [&] {
        prompt_->ProjectType = choices++ == 0 ? PM_BurnISO : PM_Data;
    };
    prompt_->Chosen = notImage;
    window_->ApplyProjectMode(PM_None);
    ASSERT_EQ(prompt_->Messages.size(), 4u);
    EXPECT_EQ(prompt_->Messages.back(), "\"" + notImage +
                                            "\" cannot be opened: it holds no ISO 9660, Joliet "
                                            "or UDF file system.");

    // A DVD-Video project given a file that is not its index.
    prompt_->Chosen = notImage;
    window_->ApplyProjectMode(PM_DVDVideo);
    ASSERT_EQ(prompt_->Messages.size(), 5u);
    EXPECT_NE(prompt_->Messages.back().find("it is not a DVD-Video index (VIDEO_TS.IFO)"),
              std::string::npos);
}

// File > Open offers and opens whatever the command line opens.
TEST_F(MainWindowTest, OpenProjectOpensImagesIndexesAndFileLists) {
    Start({"-ptype=data"});
    source_.Write("src/inside.txt", "in the image");
    const std::string iso = (dir_ / "disc.iso").string();
    const test::Result made = test::RunPeer("genisoimage -quiet -J -o " + test::Quote(iso) + " " +
                                            test::Quote(source_ / "src"));
    ASSERT_EQ(made.Status, 0) << made.Output;
    const struct {
        std::string File;
        std::uint8_t Mode;
        const char* Kept;
    } cases[] = {
        {source_.Write("my filelist.kxc", Source("listed.txt") + "\r\n").string(), PM_Data,
         "listed.txt"},
        {iso, PM_BurnISO, "inside.txt"},
        {Source("film/VIDEO_TS/VIDEO_TS.IFO"), PM_DVDVideo, "VIDEO_TS.IFO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        prompt_->Chosen = c.File;
        window_->Act_OpenProjectExecute();
        EXPECT_EQ(prompt_->Choices.back().Filter.rfind(
                      "All supported files|*.qvc;*.iso;*.cue;video_ts.ifo;index.bdmv;index.bdm;"
                      "*filelist.kxc|Pelvor Manager project files|*.qvc|",
                      0),
                  0u)
            << prompt_->Choices.back().Filter;
        EXPECT_EQ(prompt_->Messages, std::vector<std::string>{});
        EXPECT_EQ(project_->ProjectMode(), c.Mode);
        EXPECT_NE(Root().FindFile(c.Kept, true, true), nullptr);
    }
}

// The project-type chooser's "Open an existing project..." opens what File > Open opens: an
// image and a Blu-ray or AVCHD index too, each with one file chooser and no question after.
TEST_F(MainWindowTest, TheChoosersOpenOpensImagesAndIndexes) {
    source_.Write("src/inside.txt", "in the image");
    const std::string iso = (dir_ / "disc.iso").string();
    const test::Result made = test::RunPeer("genisoimage -quiet -J -o " + test::Quote(iso) + " " +
                                            test::Quote(source_ / "src"));
    ASSERT_EQ(made.Status, 0) << made.Output;
    Source("avchd/BDMV/STREAM/00000.MTS", 100);
    const struct {
        std::string File;
        std::uint8_t Mode;
        const char* Kept;
    } cases[] = {
        {iso, PM_BurnISO, "inside.txt"},
        {Source("avchd/BDMV/INDEX.BDM"), PM_BluRay, "00000.MTS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        project_->Clear();
        project_->SetProjectMode(PM_None);
        prompt_->Choices.clear();
        prompt_->Chosen = c.File;
        prompt_->ProjectType = PM_Data; // what a chooser that opened nothing would give
        // The user clicks "Open an existing project..." in the chooser.
        prompt_->WhileChoosingProjectType = [&] {
            TfrmProjectType* chooser = nullptr;
            for (QDialog* dialog : window_->findChildren<QDialog*>())
                if (!chooser) chooser = dynamic_cast<TfrmProjectType*>(dialog);
            ASSERT_NE(chooser, nullptr);
            const std::optional<std::uint8_t> opened = chooser->OnOpenExistingProject();
            ASSERT_TRUE(opened.has_value());
            prompt_->ProjectType = *opened;
        };
        Start();
        prompt_->WhileChoosingProjectType = nullptr;
        EXPECT_EQ(prompt_->Messages, std::vector<std::string>{});
        EXPECT_EQ(project_->ProjectMode(), c.Mode);
        EXPECT_NE(Root().FindFile(c.Kept, true, true), nullptr);
        EXPECT_EQ(prompt_->Choices.size(), 1u);
        EXPECT_EQ(Root().FolderCount(false), c.Mode == PM_BluRay ? 1 : 0);
    }
}

// The Tools menu's programs come from the hive by their full paths; where none is set the
// message says which value to set, and a set one that does not start is named.
TEST_F(MainWindowTest, MissingSiblingProgramsAreSaid) {
    Start({"-ptype=data"});
    const std::function<void()> settings = [&] { window_->Act_GeneralSettingsExecute(); };
    const std::function<void()> erase = [&] { window_->Action("Act_EraseDisk")->trigger(); };
    const std::pair<const char*, const std::function<void()>*> programs[] = {
        {"SettingsProgram", &settings}, {"EraseProgram", &erase}};
    const std::string missing = (dir_ / "no such program").string();
    for (const auto& [value, run] : programs) {
        SCOPED_TRACE(value);
        prompt_->Messages.clear();
        (*run)();
        ASSERT_EQ(prompt_->Messages.size(), 1u);
        EXPECT_NE(prompt_->Messages.back().find(std::string("\"") + value + "\""),
                  std::string::npos)
            << prompt_->Messages.back();
        EXPECT_NE(prompt_->Messages.back().find("user.hive"), std::string::npos);
        EXPECT_TRUE(window_->isEnabled());

        SetFamilyValue(value, missing);
        (*run)();
        ASSERT_EQ(prompt_->Messages.size(), 2u);
        EXPECT_NE(prompt_->Messages.back().find("\"" + missing + "\" could not be started"),
                  std::string::npos)
            << prompt_->Messages.back();
    }
}

// Help > Open log before any log exists says where the log will be (or that none is set).
TEST_F(MainWindowTest, OpenLogWithoutALogFileSaysWhereItWillBe) {
    Start({"-ptype=data"});
    const std::string log = (dir_ / "logs" / "burn.log").string();
    for (const std::string& configured : {log, std::string()}) {
        SCOPED_TRACE(configured);
        settings_->Be_LogFileName = configured;
        settings_->Save();
        prompt_->Messages.clear();
        window_->Action("Act_ShowLog")->trigger();
        ASSERT_EQ(prompt_->Messages.size(), 1u);
        EXPECT_NE(
            prompt_->Messages.back().find(configured.empty() ? "none is set" : "\"" + log + "\""),
            std::string::npos)
            << prompt_->Messages.back();
    }
}

TEST_F(MainWindowTest, MenusHaveMnemonicsAndProjectActionsTheUsualShortcuts) {
    Start({"-ptype=data"});
    QStringList titles;
    for (const QAction* menu : window_->menuBar()->actions())
        titles << menu->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Tools", "&Help"}));
    EXPECT_EQ(window_->Action("Act_NewProject")->shortcut(), QKeySequence(QKeySequence::New));
    EXPECT_EQ(window_->Action("Act_OpenProject")->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(window_->Action("Act_SaveProject")->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_EQ(window_->Action("Act_SaveProjectAs")->shortcut(), QKeySequence("Ctrl+Shift+S"));

    // Every entry of every menu, however its caption came, opens with a letter of its own.
    for (QMenu* menu : window_->findChildren<QMenu*>(QRegularExpression("^Mn_"))) {
        SCOPED_TRACE(menu->objectName().toStdString());
        emit menu->aboutToShow();
        QSet<QKeySequence> mnemonics;
        for (const QAction* entry : menu->actions()) {
            if (entry->isSeparator()) continue;
            const QKeySequence mnemonic = QKeySequence::mnemonic(entry->text());
            EXPECT_FALSE(mnemonic.isEmpty()) << entry->text().toStdString();
            EXPECT_FALSE(mnemonics.contains(mnemonic)) << entry->text().toStdString();
            mnemonics.insert(mnemonic);
        }
    }

    // F10 opens the first menu.
    window_->show();
    QApplication::setActiveWindow(window_.get());
    QTest::keyClick(window_.get(), Qt::Key_F10);
    EXPECT_EQ(QApplication::activePopupWidget(), window_->findChild<QMenu*>("Mn_File"));
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

// One file or folder is no plural in the status bar, each count on its own.
TEST_F(MainWindowTest, TheStatusBarCountsTheProjectsFilesAndFolders) {
    Start({"-ptype=data"});
    const struct {
        int Files, Folders;
        const char* Shown;
    } cases[] = {
        {0, 0, "0 files, 0 folders"}, {1, 1, "1 file, 1 folder"},   {1, 2, "1 file, 2 folders"},
        {2, 1, "2 files, 1 folder"},  {2, 2, "2 files, 2 folders"},
    };
    for (const auto& c : cases) {
        project_->Clear();
        for (int i = 0; i < c.Folders; ++i)
            ASSERT_NE(Root().AddFolder("F" + std::to_string(i), nullptr), nullptr);
        for (int i = 0; i < c.Files; ++i)
            ASSERT_NE(Root().AddFile(Source("f" + std::to_string(i) + ".txt"), nullptr), nullptr);
        window_->UpdateProjectDetails();
        EXPECT_EQ(window_->StatusCounts->text().toStdString(), c.Shown);
    }
}

TEST_F(MainWindowTest, TheSettingsProgramRunsAndItsSettingsAreTakenAfterwards) {
    Start({"-ptype=data"});
    // The stand-in settings program puts back a hive in which the depot is on.
    settings_->Man_UseFileDepot = true;
    settings_->Save();
    const fs::path hive = dir_ / "config" / "user.hive";
    ASSERT_TRUE(fs::exists(hive));
    fs::copy_file(hive, dir_ / "changed.hive");
    settings_->Man_UseFileDepot = false;
    const fs::path program = dir_ / "settings program";
    SetFamilyValue("SettingsProgram", program.string());
    {
        std::ofstream script(program);
        script << "#!/bin/sh\ncp '" << (dir_ / "changed.hive").string() << "' '" << hive.string()
               << "'\n";
    }
    fs::permissions(program, fs::perms::owner_all);

    window_->show();
    window_->Act_GeneralSettingsExecute();
    EXPECT_TRUE(settings_->Man_UseFileDepot);
    EXPECT_TRUE(window_->isEnabled());
    // The window was disabled meanwhile; the mouse never came over the writer list.
    const auto* balloon = window_->cb_Writers->findChild<TBalloonHint*>();
    ASSERT_NE(balloon, nullptr);
    EXPECT_FALSE(balloon->isVisible());
}

} // namespace main_window_test
} // namespace pelvor
