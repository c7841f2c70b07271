// The main window over virtual writers: the capacity display of an audio CD, the earlier
// sessions of an appendable disc and the switch to a multisession project, the target of
// the image destination, and "Burn!" handing the project to a stand-in burn engine.
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QFileDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "app/ui/controls/shell_browser.h"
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
#include "platform/virtual_drive/virtual_drive_config.h"
#include "tests/app/standin_burn_engine.h"
#include "tests/app_ui/main_window_fixture.h"
#include "tests/common/peer_tools.h"
#include "tests/drives_ui/virtual_writers.h"
#include "tests/platform/raw_command.h"

namespace pelvor {
namespace main_window_writers_test {

namespace fs = std::filesystem;

const auto* const kWriters =
    ::testing::AddGlobalTestEnvironment(new test::VirtualWritersEnvironment);

// Rows of the writer list, in the order the writers are named.
enum : int { kBlankCd, kBlankDvd, kAppendableDvd, kBlankBd };

// A writer of the process holds another disc for one case, and the one it held before
// again afterwards.
class TDiscInWriter {
public:
    TDiscInWriter(int row, platform::VirtualMedium medium)
        : drive_(*platform::ConfiguredVirtualDrives().drives.at(static_cast<std::size_t>(row))),
          before_(*drive_.Medium()) {
        Load(std::move(medium));
    }
    ~TDiscInWriter() { Load(std::move(before_)); }
    TDiscInWriter(const TDiscInWriter&) = delete;
    TDiscInWriter& operator=(const TDiscInWriter&) = delete;

private:
    // Past the commands a disc takes to become ready and its unit attention.
    void Load(platform::VirtualMedium medium) {
        drive_.InsertMedium(std::move(medium));
        for (int i = 0; i < 100 && !platform::Send(drive_, platform::kTestUnitReady).ok; ++i) {
        }
    }
    platform::VirtualDrive& drive_;
    platform::VirtualMedium before_;
};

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
    // What the bar's sections hold together: what the disc must hold for the project.
    std::int64_t BarFill() {
        TZELStackedProgressBarSections& sections = window_->CapacityBar->Sections();
        return sections.Sections(0).Length() + sections.Sections(1).Length();
    }
    // Runs `act` from inside the modal loop of the first window of kind W that shows while
    // `scope` lives. The poll goes with the scope, so a window that never shows leaves no
    // poll behind to run `act`, and what it holds, in a later case or test.
    template <class W> static void WhenShown(QObject& scope, std::function<void(W&)> act) {
        auto* poll = new QTimer(&scope);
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
    // The capacity bar's colour and caption and the writer's state line say the same of the
    // project: that it fits the disc, or that it is too big for it.
    void ExpectTheDisplaySays(bool fits) {
        EXPECT_EQ(window_->CapacityBar->SectionsReachMax(), !fits);
        EXPECT_EQ(Caption().rfind("Project size too big (", 0) == 0, !fits) << Caption();
        const std::string state = window_->Lb_DiscStatus->text().toStdString();
        EXPECT_EQ(state.find("Not ready: Project size too big (") != std::string::npos, !fits)
            << state;
    }
    // "Burn!" writes a job, or (`refusedAt` above 0) refuses with that capacity and writes
    // none.
    void ExpectBurn(const test::StandInBurnEngine& engine, std::int64_t refusedAt) {
        prompt_->Messages.clear();
        window_->Act_StartWriteExecute();
        if (refusedAt == 0) {
            EXPECT_EQ(prompt_->Messages, std::vector<std::string>{});
            engine.WaitForRuns(1);
            fs::remove_all(BurnJobFolder());
            return;
        }
        ASSERT_EQ(prompt_->Messages.size(), 1u);
        EXPECT_NE(prompt_->Messages[0].find("Disc capacity: " + SizeToText(refusedAt) + "\n"),
                  std::string::npos)
            << prompt_->Messages[0];
        EXPECT_FALSE(fs::exists(BurnJobFolder()));
    }
    static std::string Minutes(int minutes) { return DurationToText(true, minutes / 1440.0); }
};

TEST_F(MainWindowWritersTest, AnAudioCdShowsItsTimeUsedAndThenTooLong) {
    Start(PM_AudioCD);
    ChooseTarget("CD-R 80");
    EXPECT_EQ(window_->UserTargetSize(), 80 * 60);
    // The blank CD-R in the writer decides: its 359,847 sectors hold 4,797 whole seconds.
    EXPECT_EQ(window_->CapacityBar->Max(), 4'797);
    AddTrack("first.wav", 75 * 60);
    EXPECT_EQ(Caption(), Format("%s %s, %s %s", Minutes(75), "used",
                                DurationToText(true, 297 / 86400.0), "remaining"));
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

// The longest states of the medium show whole beside the target list in a window of the size
// it opens at.
TEST_F(MainWindowWritersTest, TheMediumsStateShowsWholeBesideTheTargetList) {
    Start(PM_Data);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    const struct {
        std::uint8_t Mode;
        int Row;
        std::int64_t Size;
        const char* Says;
    } cases[] = {
        {PM_Data, kBlankDvd, 6'000'000'000LL, "Not ready: Project size too big ("},
        {PM_BluRay, kBlankDvd, 0, "Not ready: disk is incompatible with project"},
        {PM_Multisession, kAppendableDvd, 0, "Incomplete disk : 1 sessions"},
    };
    const QLabel& state = *window_->Lb_DiscStatus;
    const QComboBox& targets = *window_->CB_ProjectTargetSize;
    for (const auto& c : cases) {
        window_->ApplyProjectMode(c.Mode);
        project_->Clear();
        if (c.Size > 0) Fill(false, c.Size);
        prompt_->Answers = {mrNo};
        PickWriter(c.Row);
        QApplication::processEvents();
        const QString text = state.text();
        SCOPED_TRACE(text.toStdString());
        ASSERT_TRUE(text.contains(c.Says));
        const QRect room = state.contentsRect();
        const QRect needed = state.fontMetrics().boundingRect(
            QRect(0, 0, room.width(), 10'000), state.wordWrap() ? Qt::TextWordWrap : 0, text);
        EXPECT_LE(needed.width(), room.width());
        EXPECT_LE(needed.height(), room.height());
        EXPECT_FALSE(state.geometry().intersects(targets.geometry()));
        EXPECT_EQ(state.toolTip(), text);
    }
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
    // The new session: our image writer's layout of the disc's files read back, which it
    // lists again, and the project's own file.
    TImageTree session;
    ASSERT_TRUE(session.ReadIso(test::VirtualWritersEnvironment::Image));
    TFindData mine;
    mine.FileName = "mine.txt";
    mine.Size = 1000;
    session.rootdir().AddFile(Source("mine.txt", 1000), mine);
    project_->InitImagetree(session);
    EXPECT_EQ(window_->CapacityBar->Sections().Sections(1).Length(),
              session.LaidOutImageSectors() * 2048);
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
        std::int64_t Room; // what the blank disc's drive reports
    } cases[] = {{kBlankCd, "CD-R 80", TDiscKind::CdR80, 359'847LL * 2048},
                 {kBlankDvd, "DVD+R SL (DVD-5)", TDiscKind::DvdPlusRSl, 2'295'104LL * 2048},
                 {kBlankBd, "BD-25", TDiscKind::Bd25, 12'219'392LL * 2048}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target);
        PickWriter(c.Row);
        EXPECT_EQ(window_->CB_ProjectTargetSize->currentText().toStdString(), c.Target);
        EXPECT_EQ(window_->UserTargetSize(), DiscInfosOf(c.Kind).EmptyMediaSize);
        // The bar measures by the disc itself.
        EXPECT_EQ(window_->CapacityBar->Max(), c.Room);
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

// A project the disc in the writer cannot hold is refused with its size, the disc's capacity
// and what it exceeds by, and no job is written; one that fits is burned.
TEST_F(MainWindowWritersTest, BurnRefusesAProjectTooBigForTheDisc) {
    test::ScratchFolder engineFolder;
    test::StandInBurnEngine engine(engineFolder.path());
    engine.Configure();
    const struct {
        std::uint8_t Mode;
        const char* Refusal;
        const char* Measure;
        const char* Exceeding;
    } cases[] = {
        {PM_Data, "Project size too big (%s) for selected disk", "Project size", "size"},
        {PM_AudioCD, "Project duration too long (%s) for selected disk", "Project duration",
         "duration"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Mode));
        project_->Clear();
        project_->SetProjectMode(PM_None);
        Start(c.Mode);
        PickWriter(kBlankCd);
        const bool audio = c.Mode == PM_AudioCD;
        // The blank CD-R's room runs to its last possible lead-out, 79:59:72, two seconds
        // after block 0: 359,847 sectors of 2048 bytes, or 4,797 whole seconds of 75 sectors.
        const std::int64_t capacity = audio ? 4'797 : 359'847LL * 2048;
        const auto text = [&](std::int64_t value) {
            return audio ? DurationToText(true, static_cast<double>(value) / 86400.0)
                         : SizeToText(value);
        };
        const std::int64_t over = capacity + 1;
        Fill(audio, over);
        // A file also needs room for the file systems: the bar holds what the disc would, and
        // the refusal says so.
        const std::int64_t needed = BarFill();
        EXPECT_EQ(needed > over, !audio);
        prompt_->Messages.clear();
        window_->Act_StartWriteExecute();
        // The refusal names the writer.
        const std::string writer = window_->cb_Writers->itemText(kBlankCd).toStdString();
        ASSERT_EQ(prompt_->Messages.size(), 1u);
        EXPECT_EQ(prompt_->Messages[0],
                  writer + "\n\n" + Format(c.Refusal, text(over)) +
                      "\n\nDisc capacity: " + text(capacity) + "\n" + c.Measure + ": " +
                      text(over) + (audio ? "" : "\nNeeded on disc: " + text(needed)) +
                      "\nExceeding " + c.Exceeding + ": " + text(needed - capacity));
        EXPECT_FALSE(fs::exists(BurnJobFolder()));

        // The whole disc for a track; for a file, the disc less the room of its file systems.
        Fill(audio, audio ? capacity : capacity - 1024 * 1024);
        prompt_->Messages.clear();
        window_->Act_StartWriteExecute();
        ASSERT_EQ(prompt_->Messages, std::vector<std::string>{});
        engine.WaitForRuns(1);
        fs::remove_all(BurnJobFolder());
    }
}

// A file that grows after it was added is measured again by Refresh and by "Burn!": the bar,
// the state line and the burn judge it as it is now, and follow it back when it shrinks.
TEST_F(MainWindowWritersTest, AFileGrownSinceItWasAddedIsMeasuredAgain) {
    test::ScratchFolder engineFolder;
    test::StandInBurnEngine engine(engineFolder.path());
    engine.Configure();
    project_->Clear();
    project_->SetProjectMode(PM_None);
    Start(PM_Data);
    PickWriter(kBlankCd);
    constexpr std::int64_t kMiB = 1 << 20;
    Fill(false, 300 * kMiB);
    const std::string big = Root().GetFiles(0).OriginalPath;
    ExpectTheDisplaySays(true);
    const struct {
        const char* Name;
        std::int64_t Size;
        std::function<void()> Act; // what measures the file again
        bool Fits;
    } steps[] = {
        {"grown, Refresh", 800 * kMiB, [this] { window_->Cb_RefreshWritersClick(); }, false},
        {"shrunk, Refresh", 300 * kMiB, [this] { window_->Cb_RefreshWritersClick(); }, true},
        {"grown, Burn!", 800 * kMiB, [this] { window_->Act_StartWriteExecute(); }, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        fs::resize_file(big, static_cast<std::uintmax_t>(step.Size)); // sparse
        prompt_->Messages.clear();
        step.Act();
        ExpectTheDisplaySays(step.Fits);
        EXPECT_EQ(Root().GetFiles(0).Size, step.Size);
    }
    // "Burn!" refused the grown file and wrote no job; shrunk again, it burns.
    ASSERT_EQ(prompt_->Messages.size(), 1u);
    EXPECT_NE(prompt_->Messages[0].find("Project size: 800.00 MB\n"), std::string::npos)
        << prompt_->Messages[0];
    EXPECT_FALSE(fs::exists(BurnJobFolder()));
    fs::resize_file(big, static_cast<std::uintmax_t>(300 * kMiB));
    ExpectBurn(engine, 0);
    ExpectTheDisplaySays(true);
}

// A disc in the writer decides what fits, whatever the target list says; the list decides
// for the image file, which has no disc. The bar, its caption, the writer's state line and
// "Burn!" all say the same.
TEST_F(MainWindowWritersTest, TheDiscInTheWriterDecidesWhatFitsAndTheListTheImageFile) {
    using platform::MediumProfile;
    using platform::MediumState;
    test::ScratchFolder engineFolder;
    test::StandInBurnEngine engine(engineFolder.path());
    engine.Configure();
    constexpr std::int64_t kGB = 1'000'000'000;
    // What the drives report of a blank single-layer DVD, 2,295,104 sectors.
    constexpr std::int64_t kDvdBytes = 2'295'104LL * 2048;
    const struct {
        std::uint8_t Mode;
        int Row;                           // the writer picked; -1 for the image file
        std::optional<MediumProfile> Disc; // put in the writer for the case
        const char* Target;
        std::int64_t Size;
        std::int64_t RefusedAt; // the capacity the refusal names; 0: burned
    } cases[] = {
        {PM_Data, kBlankDvd, std::nullopt, "DVD+R DL (DVD-9)", 5 * kGB, kDvdBytes},
        {PM_Data, kBlankDvd, MediumProfile::DvdMinusRwSequential, "DVD+R DL (DVD-9)", 5 * kGB,
         kDvdBytes},
        {PM_Data, kBlankDvd, std::nullopt, "BD-25", 5 * kGB, kDvdBytes},
        {PM_Data, kBlankDvd, std::nullopt, "CD-R 80", 4 * kGB, 0},
        {PM_Data, kBlankBd, std::nullopt, "DVD+R SL (DVD-5)", 5 * kGB, 0},
        {PM_Data, kBlankBd, MediumProfile::BdRe, "DVD+R SL (DVD-5)", 5 * kGB, 0},
        {PM_CreateISO, -1, std::nullopt, "DVD+R SL (DVD-5)", 5 * kGB,
         DiscInfosOf(TDiscKind::DvdPlusRSl).EmptyMediaSize},
        {PM_CreateISO, -1, std::nullopt, "DVD+R DL (DVD-9)", 5 * kGB, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Target) + " " + std::to_string(c.Row) + " " +
                     (c.Disc ? std::string(platform::ProfileName(*c.Disc)) : "-"));
        std::optional<TDiscInWriter> disc;
        if (c.Disc) disc.emplace(c.Row, platform::MakeMedium(*c.Disc, MediumState::Blank));
        project_->Clear();
        project_->SetProjectMode(PM_None);
        Start(c.Mode);
        if (c.Row >= 0) PickWriter(c.Row);
        ChooseTarget(c.Target);
        Fill(false, c.Size);
        ExpectTheDisplaySays(c.RefusedAt == 0);
        prompt_->ChosenToSave = dir_.file("image.iso");
        ExpectBurn(engine, c.RefusedAt);
    }
}

// On every kind of disc, blank or holding a session that fills most of it, the bar, its
// caption, the writer's state line and "Burn!" measure the project against the room the
// disc has left: a project that fits only a blank disc is refused on one with a session
// kept, and burned where the disc is blank or written over.
TEST_F(MainWindowWritersTest, EveryKindOfDiscIsMeasuredByTheRoomItHasLeft) {
    using platform::MediumProfile;
    using platform::MediumState;
    test::ScratchFolder engineFolder;
    test::StandInBurnEngine engine(engineFolder.path());
    engine.Configure();
    const struct {
        const char* Name;
        int Row; // the writer of the disc's family
        MediumProfile Disc;
        std::int64_t Sectors; // what the blank disc holds, as the drive reports it
        std::int64_t Session; // sectors of the earlier session
        std::int64_t Closing; // sectors its closing took: a CD's lead-out, lead-in and pregap
        bool KeepsSession;    // the user keeps the earlier session (a multisession project);
                              // a BD takes none, so it is written over
    } kinds[] = {
        {"CD-RW", kBlankCd, MediumProfile::CdRw, 359'847, 300'000, 6'750 + 4'500 + 150, true},
        {"DVD+R", kBlankDvd, MediumProfile::DvdPlusR, 2'295'104, 1'740'800, 0, true},
        {"DVD+RW", kBlankDvd, MediumProfile::DvdPlusRw, 2'295'104, 1'740'800, 0, true},
        {"BD-RE", kBlankBd, MediumProfile::BdRe, 12'219'392, 10'000'000, 0, false},
    };
    // The session: the first one the tests' image writer made, its track grown to the
    // session's length.
    const auto sessionImage = [&](std::int64_t sectors) {
        const std::string image = dir_.file("session-" + std::to_string(sectors) + ".iso");
        fs::copy_file(test::VirtualWritersEnvironment::Image, image,
                      fs::copy_options::overwrite_existing);
        fs::resize_file(image, static_cast<std::uintmax_t>(sectors) * 2048); // sparse
        return image;
    };
    for (const auto& kind : kinds) {
        const std::int64_t blank = kind.Sectors * 2048;
        const std::int64_t leftAfterSession = (kind.Sectors - kind.Session - kind.Closing) * 2048;
        for (const bool session : {false, true}) {
            const bool kept = session && kind.KeepsSession;
            const struct {
                const char* Name;
                std::int64_t Size;
                bool Fits;
            } projects[] = {
                {"fits the room left", leftAfterSession / 2, true},
                {"fits only a blank disc", (leftAfterSession + blank) / 2, !kept},
            };
            for (const auto& p : projects) {
                SCOPED_TRACE(std::string(kind.Name) + (session ? " with a session, " : ", ") +
                             p.Name);
                TDiscInWriter disc(
                    kind.Row, session ? platform::MakeMedium(kind.Disc, MediumState::Appendable,
                                                             sessionImage(kind.Session))
                                      : platform::MakeMedium(kind.Disc, MediumState::Blank));
                project_->Clear();
                project_->SetProjectMode(PM_None);
                // Keep the earlier session or write over it; then do not close the disc.
                prompt_->Answers = {kind.KeepsSession ? mrYes : mrNo, mrNo};
                // The question comes when the project's writer is picked again at the start,
                // or when the user picks it.
                OpenInMode(PM_Data);
                PickWriter(kind.Row);
                ASSERT_EQ(project_->ProjectMode(), kept ? PM_Multisession : PM_Data);
                const std::int64_t previous = project_->ImportedFileSize();
                ASSERT_EQ(previous > 0, kept);
                const std::string big = Source("big.bin");
                fs::resize_file(big, static_cast<std::uintmax_t>(p.Size)); // sparse
                ASSERT_NE(Root().AddEntry(big, 0), nullptr);
                project_->NotifyStructureChanged();

                // The earlier sessions' files are on the disc and in the project: the room
                // left holds the rest.
                EXPECT_EQ(window_->CapacityBar->Max(), kept ? leftAfterSession + previous : blank);
                ExpectTheDisplaySays(p.Fits);
                ExpectBurn(engine, p.Fits ? 0 : leftAfterSession + previous);
            }
        }
    }
}

// What an image of the project needs, not the bytes of its files, decides on every kind of
// disc: a file of the disc's size, or a little smaller, needs room for the file systems, and
// every small file takes a whole sector. The bar fills with what our image writer lays out for
// the same folder, and the verdict is genisoimage's for it.
TEST_F(MainWindowWritersTest, TheDiscHoldsWhatAnImageOfTheProjectNeeds) {
    using platform::MediumProfile;
    using platform::MediumState;
    test::ScratchFolder engineFolder;
    test::StandInBurnEngine engine(engineFolder.path());
    engine.Configure();
    const struct {
        const char* Name;
        int Row;
        std::optional<MediumProfile> Disc; // put in the writer for the case
    } discs[] = {
        {"DVD-R", kBlankDvd, MediumProfile::DvdMinusR},
        {"CD-R", kBlankCd, std::nullopt},
        {"BD-R", kBlankBd, std::nullopt},
    };
    constexpr std::int64_t kSmallFiles = 1'100; // more than the sectors 2 MiB leave free
    const struct {
        const char* Name;
        std::int64_t ShortOfTheDisc; // the big file's bytes below the disc's room
        std::int64_t SmallFiles;     // one-byte files beside it
        bool Fits;
    } projects[] = {
        {"one file of the disc's size", 0, 0, false},
        {"300 KiB less", 300 * 1024, 0, false},
        {"2 MiB less", 2 * 1024 * 1024, 0, true},
        {"2 MiB less and many one-byte files", 2 * 1024 * 1024, kSmallFiles, false},
    };
    for (const auto& d : discs) {
        std::optional<TDiscInWriter> disc;
        if (d.Disc) disc.emplace(d.Row, platform::MakeMedium(*d.Disc, MediumState::Blank));
        project_->Clear();
        project_->SetProjectMode(PM_None);
        Start(PM_Data);
        PickWriter(d.Row);
        const std::int64_t room = window_->CapacityBar->Max();
        ASSERT_GT(room, 0) << d.Name;
        for (const auto& p : projects) {
            SCOPED_TRACE(std::string(d.Name) + ", " + p.Name);
            test::ScratchFolder folder;
            const fs::path files = folder / "files";
            fs::create_directories(files);
            std::ofstream(files / "big.bin").close();
            fs::resize_file(files / "big.bin",
                            static_cast<std::uintmax_t>(room - p.ShortOfTheDisc)); // sparse
            for (std::int64_t i = 0; i < p.SmallFiles; ++i)
                std::ofstream(files / ("small" + std::to_string(i) + ".txt")) << 'x';
            project_->Clear();
            ASSERT_NE(Root().AddEntry(files.string(), 0), nullptr);
            project_->NotifyStructureChanged();
            ASSERT_LE(project_->TotalSize(), room) << "the files' bytes alone would fit";

            // Our image writer's layout of the same folder, scanned from disk.
            TImageTree tree;
            tree.SourceRoot = files.string();
            tree.DestinationRoot = "\\files";
            ASSERT_TRUE(tree.ScanSingle());
            project_->InitImagetree(tree);
            const std::int64_t laidOut = tree.LaidOutImageSectors() * 2048;
            EXPECT_EQ(BarFill(), laidOut);
            // The shell's files are judged against the room left.
            EXPECT_EQ(window_->ShellBrowser->ListModel().RoomLeft(),
                      std::max<std::int64_t>(room - laidOut, 0));
            EXPECT_EQ(laidOut <= room, p.Fits);
            const test::Result peer = test::RunPeer(
                std::string("genisoimage -quiet -print-size -J ") +
                (tree.IncludeUdf ? "-udf -allow-limited-size " : "") + test::Quote(folder.text()));
            ASSERT_EQ(peer.Status, 0) << peer.Output;
            EXPECT_EQ(std::stoll(peer.Output) * 2048 <= room, p.Fits) << peer.Output;

            ExpectTheDisplaySays(p.Fits);
            ExpectBurn(engine, p.Fits ? 0 : room);
        }
    }
}

// A disc that cannot take the project is named in the bar by the writer's own state, said
// once; a disc that takes it shows what the project uses.
TEST_F(MainWindowWritersTest, TheBarSaysWhyTheDiscRefusesTheProject) {
    Start(PM_Data);
    const struct {
        std::uint8_t Mode;
        int Row;
        const char* Says; // at the start of the caption
    } cases[] = {
        {PM_BluRay, kBlankDvd, "Not ready: disk is incompatible with project"},
        {PM_Data, kBlankCd, "0 B used, "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Says);
        window_->ApplyProjectMode(c.Mode);
        PickWriter(c.Row);
        EXPECT_EQ(Caption().rfind(c.Says, 0), 0u) << Caption();
    }
}

// A write-once disc holding a session whose import the user declines can take nothing: the
// bar, its caption and "Burn!" judge by that, not by a blank disc of the target list.
TEST_F(MainWindowWritersTest, AWriteOnceDiscWhoseSessionsAreDeclinedHasNoRoom) {
    using platform::MediumProfile;
    const struct {
        const char* Name;
        int Row;
        MediumProfile Disc;
    } discs[] = {
        {"DVD+R", kBlankDvd, MediumProfile::DvdPlusR},
        {"BD-R", kBlankBd, MediumProfile::BdR},
    };
    for (const auto& d : discs) {
        SCOPED_TRACE(d.Name);
        TDiscInWriter disc(d.Row, platform::MakeMedium(d.Disc, platform::MediumState::Appendable,
                                                       test::VirtualWritersEnvironment::Image));
        project_->Clear();
        project_->SetProjectMode(PM_None);
        prompt_->Answers = {mrNo};
        Start(PM_Data);
        PickWriter(d.Row);
        ASSERT_EQ(project_->ProjectMode(), PM_Data);
        ASSERT_NE(Root().AddEntry(Source("mine.txt", 1000), 0), nullptr);
        project_->NotifyStructureChanged();
        ASSERT_FALSE(window_->cb_Writers->FocusedDrive()->MediaInsertedDetails().Suitable());

        EXPECT_EQ(window_->CapacityBar->Max(), 0);
        EXPECT_TRUE(window_->CapacityBar->SectionsReachMax());
        // The disc refuses the project, not its size: the bar says the writer's state.
        EXPECT_EQ(Caption(), "Not ready: Multisession disk status ignored");
        prompt_->Messages.clear();
        window_->Act_StartWriteExecute();
        ASSERT_EQ(prompt_->Messages.size(), 1u);
        EXPECT_NE(prompt_->Messages[0].find("cannot be burned with this writer now"),
                  std::string::npos)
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

// A writer whose medium cannot take the project says why in a message under its name, and
// no job is written.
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
    const std::string writer = window_->cb_Writers->itemText(kBlankDvd).toStdString();
    EXPECT_EQ(prompt_->Messages[0].rfind(
                  writer + "\n\nThe project cannot be burned with this writer now:", 0),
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

// Several writers ticked: a writer the project does not fit is named in its refusal, the
// others burn only when the user says so, and each job carries its own writer's speed.
TEST_F(MainWindowWritersTest, EachTickedWriterIsNamedInItsRefusalAndBurnsAtItsOwnSpeed) {
    test::ScratchFolder engineFolder;
    test::StandInBurnEngine engine(engineFolder.path());
    engine.Configure();
    settings_->Be_EnableMultiInstance = true;
    ASSERT_TRUE(settings_->Save());
    const struct {
        const char* Name;
        std::int64_t Size;
        bool CdRefused;
    } cases[] = {{"one too small", 1'000'000'000, true}, {"both fit", 100'000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        project_->Clear();
        project_->SetProjectMode(PM_None);
        Start(PM_Data);
        TZELOpticalDriveSelector& writers = *window_->cb_Writers;
        ASSERT_TRUE(writers.Multiselect());
        // Each writer gets a speed of its own list, picked while it is the focused one.
        std::map<char, std::string> speeds;
        for (const int row : {kBlankCd, kBlankBd}) {
            PickWriter(row);
            QComboBox& list = *window_->CB_WriteSpeeds;
            ASSERT_GT(list.count(), 2);
            list.setCurrentIndex(2);
            window_->CB_WriteSpeedsChange(2);
            speeds[writers.FocusedDrive()->DosDevice()] = list.currentText().toStdString();
        }
        ASSERT_NE(speeds.begin()->second, speeds.rbegin()->second);
        writers.Holder().UnselectAllDevices();
        writers.GetMediaInfo(kBlankCd)->SetSelected(true);
        writers.GetMediaInfo(kBlankBd)->SetSelected(true);
        Fill(false, c.Size);
        prompt_->Messages.clear();
        prompt_->MessageAnswers = {mrYes};
        window_->Act_StartWriteExecute();

        const std::string cdName = writers.itemText(kBlankCd).toStdString();
        ASSERT_FALSE(cdName.empty());
        if (c.CdRefused) {
            ASSERT_EQ(prompt_->Messages.size(), 1u);
            EXPECT_EQ(prompt_->Messages[0].rfind(cdName + "\n\n", 0), 0u) << prompt_->Messages[0];
            EXPECT_NE(prompt_->Messages[0].find("Burn with the other writers?"), std::string::npos);
        } else {
            EXPECT_EQ(prompt_->Messages, std::vector<std::string>{});
        }
        const auto runs = engine.WaitForRuns(c.CdRefused ? 1 : 2);
        std::map<char, std::string> burned;
        for (const auto& run : runs) {
            std::string device, speed;
            for (const std::string& line : test::JobLines(run.JobCopy)) {
                if (line.rfind(";writedevice=", 0) == 0) device = line.substr(13);
                if (line.rfind(";writespeed=", 0) == 0) speed = line.substr(12);
            }
            ASSERT_EQ(device.size(), 1u);
            burned[device[0]] = speed;
        }
        std::map<char, std::string> expected = speeds;
        if (c.CdRefused) expected.erase(writers.GetMediaInfo(kBlankCd)->DosDevice());
        EXPECT_EQ(burned, expected);
        fs::remove_all(BurnJobFolder());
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
        QObject scope;
        WhenShown<TfrmGenericDialog>(scope, [&](TfrmGenericDialog& question) {
            questionAsked = true;
            if (!c.InChooser) return leave(question);
            WhenShown<QFileDialog>(scope, [&](QFileDialog& chooser) { leave(chooser); });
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
