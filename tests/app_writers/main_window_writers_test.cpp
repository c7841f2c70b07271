// The main window over virtual writers: the capacity display of an audio CD, the earlier
// sessions of an appendable disc and the switch to a multisession project, the target of
// the image destination, and "Burn!" handing the project to a stand-in burn engine.
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "app/ui/controls/zel_stacked_progress_bar.h"
#include "app/ui/dialogs/frm_generic_dialog.h"
#include "app/ui/dialogs/qt_user_prompt.h"
#include "app/ui/termination_signals.h"
#include "drives/ui/zel_optical_drive_selector.h"
#include "drives/writer_list/disc_kinds.h"
#include "drives/writer_list/media_infos.h"
#include "foundation/format.h"
#include "foundation/size_texts.h"
#include "foundation/ui/balloon_hint.h"
#include "tests/app/standin_burn_engine.h"
#include "tests/app_ui/main_window_fixture.h"
#include "tests/common/peer_tools.h"
#include "tests/drives_ui/virtual_writers.h"

namespace pelvor {
namespace main_window_writers_test {

namespace fs = std::filesystem;

const auto* const kWriters =
    ::testing::AddGlobalTestEnvironment(new test::VirtualWritersEnvironment);

// Rows of the writer list, in the order the writers are named.
enum : int { kBlankCd, kBlankDvd, kAppendableDvd, kBlankBd };

class MainWindowWritersTest : public test::MainWindowFixture {
protected:
    TFrm_ManagerMain& Start(std::uint8_t mode) {
        OpenInMode(mode);
        EXPECT_EQ(project_->ProjectMode(), mode);
        return *window_;
    }
    // The user picks a writer from the list.
    void PickWriter(int row) {
        TZELOpticalDriveSelector& writers = *window_->cb_Writers;
        ASSERT_GT(writers.count(), row);
        writers.setCurrentIndex(row);
        emit writers.activated(row);
    }
    void ChooseTarget(const char* name) {
        QComboBox& targets = *window_->CB_ProjectTargetSize;
        const int index = targets.findText(name);
        ASSERT_GE(index, 0) << name;
        targets.setCurrentIndex(index);
        window_->CB_ProjectTargetSizeChange(index);
    }
    void AddTrack(const std::string& name, double seconds) {
        prober_->Answers[name] = test::Measured(seconds, 1);
        ASSERT_NE(Root().AddEntry(Source(name, 100), 0), nullptr);
        project_->NotifyStructureChanged();
    }
    // The project becomes one file of `amount` bytes, or one track of `amount` seconds.
    void Fill(bool audio, std::int64_t amount) {
        project_->Clear();
        if (audio) {
            AddTrack("long.wav", static_cast<double>(amount));
            return;
        }
        const std::string big = Source("big.bin");
        fs::resize_file(big, static_cast<std::uintmax_t>(amount)); // sparse
        ASSERT_NE(Root().AddEntry(big, 0), nullptr);
        project_->NotifyStructureChanged();
    }
    std::string Caption() { return window_->CapacityBar->Caption().toStdString(); }
    // Runs `act` from inside the modal loop of the first window of kind W that shows.
    template <class W> static void WhenShown(std::function<void(W&)> act) {
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, act] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                W* shown = dynamic_cast<W*>(window);
                if (!shown || !shown->isVisible()) continue;
                poll->stop();
                poll->deleteLater();
                act(*shown);
                return;
            }
        });
        poll->start();
    }
    static std::string Minutes(int minutes) { return DurationToText(true, minutes / 1440.0); }
};

TEST_F(MainWindowWritersTest, AnAudioCdShowsItsTimeUsedAndThenTooLong) {
    Start(PM_AudioCD);
    ChooseTarget("CD-R 80");
    EXPECT_EQ(window_->UserTargetSize(), 80 * 60);
    AddTrack("first.wav", 75 * 60);
    EXPECT_EQ(Caption(), Format("%s %s, %s %s", Minutes(75), "used", Minutes(5), "remaining"));
    EXPECT_FALSE(window_->CapacityBar->SectionsReachMax());

    AddTrack("second.wav", 10 * 60);
    EXPECT_EQ(Caption(), Format("Project duration too long (%s) for selected disk", Minutes(85)));
    EXPECT_TRUE(window_->CapacityBar->SectionsReachMax());
    const QImage bar = window_->CapacityBar->grab().toImage();
    EXPECT_TRUE(window_->CapacityBar->Overloaded());
    EXPECT_EQ(bar.pixelColor(bar.width() - 5, bar.height() / 2).red(),
              bar.pixelColor(5, bar.height() / 2).red())
        << "the whole bar is in the alarm gradient";
}

TEST_F(MainWindowWritersTest, ADataProjectSwitchesToTheAppendableDiscsSessions) {
    Start(PM_Data);
    ASSERT_NE(Root().AddEntry(Source("mine.txt", 1000), 0), nullptr);
    prompt_->Answers = {mrYes};
    PickWriter(kAppendableDvd);
    EXPECT_EQ(prompt_->Asked, std::vector<std::string>{"Dlg_SwitchToMultisession"});
    ASSERT_EQ(project_->ProjectMode(), PM_Multisession);

    const test::Result isoinfo =
        test::RunPeer("isoinfo -J -l -i " + test::Quote(test::VirtualWritersEnvironment::Image));
    ASSERT_EQ(isoinfo.Status, 0) << isoinfo.Output;
    const auto expected = test::ParseIsoinfo(isoinfo.Output).Files;
    ASSERT_FALSE(expected.empty());
    std::map<std::string, std::int64_t> imported;
    std::vector<TManagerFileEntry*> files;
    Root().GetAllFiles(files, true);
    std::int64_t importedBytes = 0;
    for (const TManagerFileEntry* file : files) {
        if (!(file->State & Bs_FromPreviousSessions)) continue;
        std::string path = file->MediaPath();
        std::replace(path.begin(), path.end(), '\\', '/');
        if (path.empty() || path[0] != '/') path.insert(0, "/");
        imported[path] = file->Size;
        importedBytes += file->Size;
    }
    EXPECT_EQ(imported, expected);
    EXPECT_EQ(window_->CapacityBar->Sections().Sections(0).Length(), importedBytes);
    EXPECT_EQ(window_->CapacityBar->Sections().Sections(1).Length(), 1000);
    EXPECT_NE(window_->CapacityBar->toolTip().toStdString().find(SizeToText(importedBytes)),
              std::string::npos);

    // Picking the disc again in the multisession project does not import it twice.
    PickWriter(kAppendableDvd);
    files.clear();
    Root().GetAllFiles(files, true);
    EXPECT_EQ(files.size(), expected.size() + 1);
}

TEST_F(MainWindowWritersTest, TheWritersMediumChoosesTheTarget) {
    Start(PM_Data);
    const struct {
        int Row;
        const char* Target;
        TDiscKind Kind;
    } cases[] = {{kBlankCd, "CD-R 80", TDiscKind::CdR80},
                 {kBlankDvd, "DVD+R SL (DVD-5)", TDiscKind::DvdPlusRSl},
                 {kBlankBd, "BD-25", TDiscKind::Bd25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target);
        PickWriter(c.Row);
        EXPECT_EQ(window_->CB_ProjectTargetSize->currentText().toStdString(), c.Target);
        // The capacity follows the target the writer's disc chose.
        EXPECT_EQ(window_->UserTargetSize(), DiscInfosOf(c.Kind).EmptyMediaSize);
        EXPECT_EQ(window_->CapacityBar->Max(), DiscInfosOf(c.Kind).EmptyMediaSize);
        EXPECT_EQ(project_->DefaultWriter(), window_->cb_Writers->FocusedDrive()->DosDevice());
    }
    // The image destination takes the DVD of the list's own rows.
    window_->ApplyProjectMode(PM_CreateISO);
    ASSERT_TRUE(window_->cb_Writers->FocusedDrive()->IsISO());
    EXPECT_EQ(window_->CB_ProjectTargetSize->currentText().toStdString(), "DVD+R SL (DVD-5)");
}

TEST_F(MainWindowWritersTest, BurnRefusesAnEmptyProjectAndHandsTheFocusedWriterOver) {
    test::ScratchFolder engineFolder;
    test::StandInBurnEngine engine(engineFolder.path());
    engine.Configure();
    Start(PM_Data);
    PickWriter(kBlankDvd);
    window_->show();
    window_->Act_StartWriteExecute();
    EXPECT_TRUE(window_->ProjectBalloon->isVisible());
    EXPECT_EQ(window_->ProjectBalloon->Title().toStdString(), "Project is empty");
    EXPECT_FALSE(fs::exists(BurnJobFolder()));

    ASSERT_NE(Root().AddEntry(Source("mine.txt", 1000), 0), nullptr);
    window_->cb_Writers->Holder().UnselectAllDevices();
    window_->Act_StartWriteExecute();
    const auto runs = engine.WaitForRuns(1);
    const auto lines = test::JobLines(runs[0].JobCopy);
    const char letter = window_->cb_Writers->FocusedDrive()->DosDevice();
    ASSERT_NE(letter, 0);
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(";writedevice=") + letter),
              lines.end());
    EXPECT_TRUE(window_->cb_Writers->FocusedDrive()->Selected());
}

// A project the disc in the writer cannot hold is refused with its size and the disc's
// capacity, and no job is written; one that just fits is burned.
TEST_F(MainWindowWritersTest, BurnRefusesAProjectTooBigForTheDisc) {
    test::ScratchFolder engineFolder;
    test::StandInBurnEngine engine(engineFolder.path());
    engine.Configure();
    const struct {
        std::uint8_t Mode;
        const char* Refusal;
        const char* Measure;
    } cases[] = {
        {PM_Data, "Project size too big (%s) for selected disk", "Project size"},
        {PM_AudioCD, "Project duration too long (%s) for selected disk", "Project duration"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Mode));
        project_->Clear();
        project_->SetProjectMode(PM_None);
        Start(c.Mode);
        PickWriter(kBlankCd);
        const bool audio = c.Mode == PM_AudioCD;
        // The room the drive reports, in seconds of 75 sectors on an audio CD.
        const std::int64_t free =
            window_->cb_Writers->FocusedDrive()->MediaInsertedDetails().FreeSize();
        const std::int64_t capacity = audio ? free / (75 * 2048) : free;
        ASSERT_GT(capacity, 0);
        const auto text = [&](std::int64_t value) {
            return audio ? DurationToText(true, static_cast<double>(value) / 86400.0)
                         : SizeToText(value);
        };
        const std::int64_t over = capacity + 1;
        Fill(audio, over);
        prompt_->Messages.clear();
        window_->Act_StartWriteExecute();
        ASSERT_EQ(prompt_->Messages.size(), 1u);
        EXPECT_EQ(prompt_->Messages[0], Format(c.Refusal, text(over)) + "\n\nDisc capacity: " +
                                            text(capacity) + "\n" + c.Measure + ": " + text(over));
        EXPECT_FALSE(fs::exists(BurnJobFolder()));

        Fill(audio, capacity);
        prompt_->Messages.clear();
        window_->Act_StartWriteExecute();
        ASSERT_EQ(prompt_->Messages, std::vector<std::string>{});
        engine.WaitForRuns(1);
        fs::remove_all(BurnJobFolder());
    }
}

// A disc in the writer decides what fits, whatever the target list says; the list decides
// for the image file, which has no disc.
TEST_F(MainWindowWritersTest, TheDiscInTheWriterDecidesWhatFitsAndTheListTheImageFile) {
    test::ScratchFolder engineFolder;
    test::StandInBurnEngine engine(engineFolder.path());
    engine.Configure();
    constexpr std::int64_t kGB = 1'000'000'000;
    const struct {
        std::uint8_t Mode;
        int Row; // the writer picked; -1 for the image file
        const char* Target;
        std::int64_t Size;
        TDiscKind Refuser; // the disc whose capacity the refusal names; NoDisk: burned
    } cases[] = {
        {PM_Data, kBlankDvd, "DVD+R DL (DVD-9)", 5 * kGB, TDiscKind::DvdPlusRSl},
        {PM_Data, kBlankDvd, "BD-25", 5 * kGB, TDiscKind::DvdPlusRSl},
        {PM_Data, kBlankDvd, "CD-R 80", 4 * kGB, TDiscKind::NoDisk},
        {PM_Data, kBlankBd, "DVD+R SL (DVD-5)", 5 * kGB, TDiscKind::NoDisk},
        {PM_CreateISO, -1, "DVD+R SL (DVD-5)", 5 * kGB, TDiscKind::DvdPlusRSl},
        {PM_CreateISO, -1, "DVD+R DL (DVD-9)", 5 * kGB, TDiscKind::NoDisk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Target) + " " + std::to_string(c.Row));
        project_->Clear();
        project_->SetProjectMode(PM_None);
        Start(c.Mode);
        if (c.Row >= 0) PickWriter(c.Row);
        ChooseTarget(c.Target);
        Fill(false, c.Size);
        prompt_->Messages.clear();
        prompt_->ChosenToSave = dir_.file("image.iso");
        window_->Act_StartWriteExecute();
        if (c.Refuser == TDiscKind::NoDisk) {
            EXPECT_EQ(prompt_->Messages, std::vector<std::string>{});
            engine.WaitForRuns(1);
            fs::remove_all(BurnJobFolder());
            continue;
        }
        ASSERT_EQ(prompt_->Messages.size(), 1u);
        const std::string capacity = SizeToText(DiscInfosOf(c.Refuser).EmptyMediaSize);
        EXPECT_NE(prompt_->Messages[0].find("Disc capacity: " + capacity + "\n"), std::string::npos)
            << prompt_->Messages[0];
        EXPECT_FALSE(fs::exists(BurnJobFolder()));
    }
}

TEST_F(MainWindowWritersTest, TheWritersBalloonFollowsTheWriterPicked) {
    Start(PM_Data);
    window_->show();
    TZELOpticalDriveSelector& writers = *window_->cb_Writers;
    PickWriter(kBlankCd);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&writers, &enter);
    const auto* balloon = writers.findChild<TBalloonHint*>();
    ASSERT_NE(balloon, nullptr);
    // The status header, its line breaks as the balloon shows them.
    const auto header = [&] {
        std::string text = writers.FocusedDrive()->MediaInsertedDetails().DescriptionHeader();
        std::replace(text.begin(), text.end(), '\r', '\n');
        return text;
    };
    ASSERT_TRUE(balloon->isVisible());
    const std::string cd = header();
    EXPECT_EQ(balloon->Title().toStdString(), cd);

    // A pick from the open list: the list closes (the balloon comes back for the writer
    // still chosen), then the choice is made.
    for (const int row : {kBlankDvd, kBlankBd}) {
        writers.showPopup();
        writers.hidePopup();
        PickWriter(row);
        ASSERT_TRUE(balloon->isVisible());
        EXPECT_NE(header(), cd);
        EXPECT_EQ(balloon->Title().toStdString(), header());
    }
}

// A writer whose medium cannot take the project says why in a message, and no job is
// written.
TEST_F(MainWindowWritersTest, BurnOnAWriterThatCannotTakeTheProjectSaysWhy) {
    test::ScratchFolder engineFolder;
    test::StandInBurnEngine engine(engineFolder.path());
    engine.Configure();
    Start(PM_AudioCD);
    PickWriter(kBlankDvd);
    ASSERT_FALSE(window_->cb_Writers->FocusedDrive()->MediaInsertedDetails().Suitable());
    ASSERT_NE(Root().AddEntry(Source("track.wav", 1000), 0), nullptr);
    window_->Act_StartWriteExecute();
    ASSERT_EQ(prompt_->Messages.size(), 1u);
    EXPECT_EQ(prompt_->Messages[0].rfind("The project cannot be burned with this writer now:", 0),
              0u)
        << prompt_->Messages[0];
    EXPECT_FALSE(fs::exists(BurnJobFolder()));
}

// A saved project names its writer and speed; opened again, from the chooser or on the
// command line, it is on that writer at that speed, whichever writer was focused before.
TEST_F(MainWindowWritersTest, AReopenedProjectIsOnItsWriterAtItsSpeed) {
    for (const int row : {kBlankBd, kBlankDvd}) {
        SCOPED_TRACE(row);
        project_->Clear();
        project_->SetProjectMode(PM_None);
        Start(PM_Data);
        PickWriter(row);
        QComboBox& speeds = *window_->CB_WriteSpeeds;
        ASSERT_GT(speeds.count(), 2);
        speeds.setCurrentIndex(2);
        window_->CB_WriteSpeedsChange(2);
        const QString speed = speeds.currentText();
        const char letter = window_->cb_Writers->FocusedDrive()->DosDevice();
        ASSERT_NE(Root().AddEntry(Source("mine.txt", 1000), 0), nullptr);
        const std::string saved = dir_.file("saved-" + std::to_string(row) + ".qvc");
        prompt_->ChosenToSave = saved;
        ASSERT_TRUE(window_->Act_SaveProjectAsExecute());

        const auto expectOnTheSavedWriter = [&](const char* how) {
            SCOPED_TRACE(how);
            ASSERT_NE(window_->cb_Writers->FocusedDrive(), nullptr);
            EXPECT_EQ(window_->cb_Writers->FocusedDrive()->DosDevice(), letter);
            EXPECT_EQ(window_->CB_WriteSpeeds->currentText(), speed);
            EXPECT_EQ(project_->DefaultWriter(), letter);
        };
        PickWriter(kBlankCd);
        prompt_->Chosen = saved;
        // The other writer changed the project: it is opened again without saving.
        prompt_->Messages.clear();
        prompt_->MessageAnswers = {mrNo};
        window_->Act_OpenProjectExecute();
        ASSERT_EQ(project_->ProjectFileLocation, saved);
        EXPECT_EQ(prompt_->Messages.size(), 1u);
        expectOnTheSavedWriter("File > Open");

        project_->Clear();
        project_->SetProjectMode(PM_None);
        Open({saved});
        expectOnTheSavedWriter("command line");
    }
}

// The ways a question is left without a Yes or No.
enum class TLeaving { Escape, Cancel, CloseBox, Signal };

// The multisession and the changed-image questions, each left in every way, and the changed
// image's file chooser under a termination signal: the burn is cancelled, no job is written
// (so no engine is started).
TEST_F(MainWindowWritersTest, AQuestionOnTheWayToABurnLeftWithoutAnAnswerCancelsIt) {
    test::ScratchFolder engineFolder;
    test::StandInBurnEngine engine(engineFolder.path());
    engine.Configure();
    const auto multisession = [&] {
        Start(PM_Multisession);
        PickWriter(kAppendableDvd);
        // The answer of an earlier burn is no answer to this one.
        project_->MultisessionInfos().MultisessionDiscPolicy = MDP_WriteThenClose;
    };
    const auto changedImage = [&] {
        Open({test::VirtualWritersEnvironment::Image});
        ASSERT_EQ(project_->ProjectMode(), PM_BurnISO);
        PickWriter(kBlankDvd);
    };
    const struct {
        const char* Name;
        std::function<void()> Project;
        TLeaving Leaving;
        bool InChooser; // Yes to the question, then left in the copy's file chooser
    } cases[] = {
        {"multisession, Escape", multisession, TLeaving::Escape, false},
        {"multisession, Cancel", multisession, TLeaving::Cancel, false},
        {"multisession, close box", multisession, TLeaving::CloseBox, false},
        {"multisession, signal", multisession, TLeaving::Signal, false},
        {"changed image, Escape", changedImage, TLeaving::Escape, false},
        {"changed image, signal", changedImage, TLeaving::Signal, false},
        {"changed image, signal in the chooser", changedImage, TLeaving::Signal, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        project_->Clear();
        project_->SetProjectMode(PM_None);
        RegisterUserPrompt(prompt_);
        c.Project();
        ASSERT_NE(Root().AddEntry(Source("mine.txt", 1000), 0), nullptr);
        project_->NotifyStructureChanged();
        // No save question when the window closes.
        project_->SetUpToDate(true);
        window_->show();
        RegisterUserPrompt(std::make_shared<TQtUserPrompt>());
        auto* closer = new TTerminationCloser(*window_, 0);
        const auto leave = [&c, closer](QDialog& window) {
            switch (c.Leaving) {
            case TLeaving::Escape:
                QTest::keyClick(window.focusWidget() ? window.focusWidget() : &window,
                                Qt::Key_Escape);
                break;
            case TLeaving::Cancel:
                static_cast<TfrmGenericDialog&>(window).AnswerButton(mbCancel)->click();
                break;
            case TLeaving::CloseBox:
                window.close();
                break;
            case TLeaving::Signal:
                closer->Request();
                break;
            }
        };
        bool questionAsked = false;
        WhenShown<TfrmGenericDialog>([&](TfrmGenericDialog& question) {
            questionAsked = true;
            if (!c.InChooser) return leave(question);
            WhenShown<QFileDialog>([&](QFileDialog& chooser) { leave(chooser); });
            question.AnswerButton(mbYes)->click();
        });
        window_->Act_StartWriteExecute();
        EXPECT_TRUE(questionAsked);
        QTest::qWait(50);
        EXPECT_FALSE(fs::exists(BurnJobFolder()));
        RegisterUserPrompt(prompt_);
    }
}

} // namespace main_window_writers_test
} // namespace pelvor
