// The MP3 conversion window driven by fake conversion jobs on its real job queue.
#include <QCheckBox>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>

#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>

#include "app/list_line.h"
#include "app/ui/dialogs/frm_mp3_conversion_queue.h"
#include "app/ui/dialogs/mp3_conversion_row_delegate.h"
#include "foundation/pelvor_settings.h"
#include "foundation/ui/qt_ui_dispatcher.h"
#include "tests/app/project_fixture.h"
#include "tests/app/scripted_prompt.h"
#include "tests/common/qt_test_application.h"

namespace pelvor::test {
namespace frm_mp3_conversion_queue_test {

namespace fs = std::filesystem;

// The file system stamps a change with a coarse clock: a change made within the same tick as
// the last one could show the same change time. Waits for the tick to pass.
void LetTheChangeTimeMove(const fs::path& file) {
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    timespec now{};
    // Spins until the coarse clock is past the file's change time. The same second with
    // nanoseconds no larger still counts as the same tick; a different second ends the wait at
    // once.
    do
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
    while (now.tv_sec == status.st_ctim.tv_sec && now.tv_nsec <= status.st_ctim.tv_nsec);
}

// Another file of the same size and times takes the source's place: written in place (cp onto
// it), or renamed over it (an archive restored), then dated as the source was (touch -r).
void ReplaceKeepingSizeAndTimes(const fs::path& source, bool inPlace) {
    // Read before the write below, which would change it.
    const auto time = fs::last_write_time(source);
    LetTheChangeTimeMove(source);
    const fs::path written = inPlace ? source : fs::path(source.string() + ".new");
    // These are five characters, as many as the "5 s A" that the test writes into the source, so
    // the size does not tell the two apart.
    std::ofstream(written) << "5 s B";
    if (!inPlace) fs::rename(written, source);
    // This puts back the modification time only. The change time cannot be set this way and stays
    // new, which is what still gives away a file written in place. A renamed file is also a
    // different file to the file system.
    fs::last_write_time(source, time);
}

// Where a fake job ends: after writing its output, with an error from Encode, already in Init, or
// in Encode once a cancel arrives.
enum class JobEnd { Finish, Fail, RefuseInit, WaitForCancel };

// What the fake jobs do and what they were asked; shared with workers that may outlive a
// test's window.
struct FakeJobs {
    // Taken by the jobs around ends, initialised, bitrates and cancelRequested, since they run on
    // the queue's workers.
    std::mutex lock;
    std::condition_variable cancelled;
    // Stays true once a job has been cancelled. A later WaitForCancel job sharing this object
    // would therefore return at once instead of waiting.
    bool cancelRequested = false;
    std::map<std::string, JobEnd> ends; // by source file name; Finish otherwise
    std::vector<std::string> initialised;
    std::vector<int> bitrates;
    std::function<void()> onWaiting;

    JobEnd EndOf(const std::string& source) {
        std::lock_guard guard(lock);
        const auto it = ends.find(fs::path(source).filename().string());
        return it == ends.end() ? JobEnd::Finish : it->second;
    }
};

class FakeJob : public IMp3ConversionJob {
public:
    explicit FakeJob(std::shared_ptr<FakeJobs> jobs) : jobs_(std::move(jobs)) {}
    bool Init(const std::string& source, const std::string& output, int kps) override {
        // Asked before the lock is taken below: EndOf locks the same mutex, and a std::mutex
        // cannot be locked twice by one thread.
        end_ = jobs_->EndOf(source);
        // A refused job is not recorded, so the size of initialised counts only the conversions
        // that really started.
        if (end_ == JobEnd::RefuseInit) return false;
        std::lock_guard guard(jobs_->lock);
        jobs_->initialised.push_back(source);
        jobs_->bitrates.push_back(kps);
        output_ = output;
        source_ = source;
        return true;
    }
    bool Encode() override {
        if (end_ == JobEnd::Fail) return false;
        if (end_ == JobEnd::WaitForCancel) {
            // Posted through the dispatcher because the callback presses a button of the window,
            // which belongs to the UI thread. If the cancel arrives before the wait below begins,
            // the predicate already holds and the wait returns at once.
            UiDispatcher().Post(jobs_->onWaiting);
            std::unique_lock guard(jobs_->lock);
            jobs_->cancelled.wait(guard, [this] { return jobs_->cancelRequested; });
            return false;
        }
        fs::create_directories(fs::path(output_).parent_path());
        // As the converter does, a name already taken is left alone for a numbered one.
        const fs::path wanted = output_;
        // With a.mp3 taken it tries a_1.mp3, then a_2.mp3. Each name is built from the wanted one
        // and not from the last try, so the numbers do not pile up. OutputFilePath then reports
        // the name that was really used.
        for (int n = 1; fs::exists(output_); ++n)
            output_ = (wanted.parent_path() / wanted.stem()).string() + "_" + std::to_string(n) +
                      wanted.extension().string();
        std::ifstream in(source_);
        // The output repeats the source's content after a fixed word, so a test can tell from the
        // output which version of the source it was made from.
        std::ofstream(output_) << "converted " << in.rdbuf();
        return true;
    }
    bool Pause() override { return true; }
    bool Resume() override { return true; }
    bool Cancel() override {
        // The flag is set under the lock, so a job that has just tested it and is about to sleep
        // cannot miss the wake-up. The flag is shared, so one cancelled job releases every waiting
        // one.
        std::lock_guard guard(jobs_->lock);
        jobs_->cancelRequested = true;
        jobs_->cancelled.notify_all();
        return true;
    }
    double Progress() override { return 0.5; }
    std::string OutputFilePath() const override { return output_; }

private:
    std::shared_ptr<FakeJobs> jobs_;
    JobEnd end_ = JobEnd::Finish;
    std::string output_;
    std::string source_;
};

class Mp3ConversionWindowTest : public ProjectTest {
protected:
    void SetUp() override {
        TestApplication();
        ProjectTest::SetUp();
        // Lock files go below the test's own folder, which keeps the test apart from other
        // instances on the same machine.
        Set("PELVOR_LOCK_DIR", dir_ / "locks");
        fs::create_directories(dir_ / "locks");
        // The dispatcher and the prompt are in place before the window is made, and the window is
        // made last, once the project is in MP3 mode.
        SetUiDispatcher(&dispatcher_);
        RegisterUserPrompt(prompt_);
        project_->SetProjectMode(PM_MP3);
        window_ = MakeWindow();
    }
    void TearDown() override {
        // The window goes first, while the dispatcher and the prompt it works with are still
        // registered. Left to the destructors, it would go after both had been taken away.
        window_.reset();
        RegisterUserPrompt(nullptr);
        SetUiDispatcher(nullptr);
        ProjectTest::TearDown();
    }

    std::unique_ptr<TFrmMP3ConversionQueue> MakeWindow() {
        // The factory holds its own share of jobs_ instead of a pointer to the fixture, and hands
        // a share to each job it makes.
        return std::make_unique<TFrmMP3ConversionQueue>(
            [jobs = jobs_] { return std::make_unique<FakeJob>(jobs); });
    }
    // Puts the file into the folder with a fixed length of 30 seconds. A state such as
    // Bs_FromPreviousSessions marks an entry that the conversion has to leave out.
    TManagerFileEntry& AddAudio(TManagerFolderEntry& folder, const std::string& name,
                                TBaseEntryStates state = 0) {
        TManagerFileEntry& file = folder.NewFile(state, nullptr, Source(name));
        file.Duration = 30;
        return file;
    }
    std::string Mp3Folder() { return settings_->MP3TemporaryFolder(); }

    TQtUiDispatcher dispatcher_;
    std::shared_ptr<ScriptedPrompt> prompt_ = std::make_shared<ScriptedPrompt>();
    std::shared_ptr<FakeJobs> jobs_ = std::make_shared<FakeJobs>();
    std::unique_ptr<TFrmMP3ConversionQueue> window_;
};

TEST_F(Mp3ConversionWindowTest, ConvertsEveryAudioFileAndTheBurnListNamesTheOutputs) {
    TManagerFileEntry& a = AddAudio(Root(), "a.wav");
    TManagerFolderEntry& music = Root().NewFolder(0, nullptr, "Music");
    TManagerFileEntry& b = AddAudio(music, "b.flac");
    // This entry comes from an earlier session and must not be converted, so only two sources are
    // expected below.
    AddAudio(Root(), "old.wav", Bs_FromPreviousSessions);
    project_->SetMP3TargetBitrateKps(192);

    ASSERT_TRUE(window_->Execute(*project_));

    EXPECT_EQ(jobs_->initialised, (std::vector<std::string>{a.OriginalPath, b.OriginalPath}));
    EXPECT_EQ(jobs_->bitrates, (std::vector<int>{192, 192}));
    EXPECT_EQ(a.ConvertedFile, Mp3Folder() + "/a.mp3");
    // The project's folders are repeated below the MP3 folder, so b.flac inside Music becomes
    // Music/b.mp3.
    EXPECT_EQ(b.ConvertedFile, Mp3Folder() + "/Music/b.mp3");
    for (const TManagerFileEntry* file : {&a, &b}) {
        EXPECT_TRUE(fs::is_regular_file(file->ConvertedFile));
        EXPECT_NE(file->GetListLine(true).find(file->ConvertedFile), std::string::npos);
    }
    EXPECT_TRUE(prompt_->Messages.empty());
}

TEST_F(Mp3ConversionWindowTest, OneFolderGivesTwoSourcesOfOneNameTwoOutputs) {
    TManagerFileEntry& wav = AddAudio(Root(), "a.wav");
    TManagerFileEntry& flac = AddAudio(Root(), "a.flac");

    ASSERT_TRUE(window_->Execute(*project_));

    // Both sources would give a.mp3 in the same folder. Which of them gets the numbered name is
    // left open; only the difference matters.
    EXPECT_NE(wav.ConvertedFile, flac.ConvertedFile);
    EXPECT_TRUE(fs::is_regular_file(wav.ConvertedFile));
    EXPECT_TRUE(fs::is_regular_file(flac.ConvertedFile));
}

// Gives the whole content, or an empty string when the file cannot be opened.
std::string ContentOf(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file's path on the disc as a burn job names it.
std::string DiscPath(const TManagerFileEntry& file) {
    TListLine line;
    EXPECT_EQ(ParseListLine(file.GetListLine(true), line), TListLineKind::FileLine);
    // Where the line carries no name of its own, the name on the disc is that of the source file.
    return line.Folder +
           (line.Name.empty() ? fs::path(line.Source).filename().string() : line.Name);
}

// A source replaced between burns, once, twice, three times: each burn converts it again and
// names it on the disc as the project shows it, and the project measures what was converted.
TEST_F(Mp3ConversionWindowTest, AChangedSourceKeepsItsNameOnTheDiscAndTakesTheNewSize) {
    TManagerFolderEntry& music = Root().NewFolder(0, nullptr, "Music");
    // A source that is already an MP3 is converted as well, and both sources have to appear under
    // the same name, a.mp3.
    for (const char* name : {"a.wav", "a.mp3"}) {
        SCOPED_TRACE(name);
        music.ClearContent();
        TManagerFileEntry& a = AddAudio(music, name);
        const std::string shown = a.TargetName();
        EXPECT_EQ(shown, "a.mp3");
        std::ofstream(a.OriginalPath) << "a 6 s take";
        prober_->Answers[name] = Measured(6, 1);
        ASSERT_TRUE(window_->Execute(*project_));
        for (int change = 1; change <= 3; ++change) {
            SCOPED_TRACE(change);
            // Gives 12, 18 and 24 seconds after the first take of 6, so every change brings a new
            // length.
            const double seconds = 6 + 6 * change;
            std::ofstream(a.OriginalPath) << "a " << seconds << " s take, change " << change;
            // The project takes its lengths from the prober, so the answer has to change together
            // with the file for the new measure to show.
            prober_->Answers[name] = Measured(seconds, 1);

            ASSERT_TRUE(window_->Execute(*project_));

            EXPECT_EQ(ContentOf(a.ConvertedFile), "converted " + ContentOf(a.OriginalPath));
            // The new output must not bring a numbered name with it: what the project shows stays
            // a.mp3 after every change.
            EXPECT_EQ(a.TargetName(), shown);
            EXPECT_EQ(DiscPath(a), "\\Music\\" + shown);
            EXPECT_EQ(a.Size, static_cast<std::int64_t>(fs::file_size(a.OriginalPath)));
            // Kilobits per second times seconds times 125 gives bytes, since 1000 bits are 125
            // bytes. At 192 kbit/s, for example, 12 seconds come to 288000 bytes.
            EXPECT_EQ(project_->TotalSize(),
                      std::llround(project_->MP3TargetBitrateKps() * seconds * 125.0));
            // The earlier conversions are gone, not kept beside the new one.
            EXPECT_EQ(std::distance(fs::directory_iterator(Mp3Folder() + "/Music"),
                                    fs::directory_iterator()),
                      1);
        }
    }
}

TEST_F(Mp3ConversionWindowTest, AFileThatDoesNotConvertFailsTheRunAndIsShown) {
    const struct {
        const char* name;
        std::vector<JobEnd> ends; // of "b.wav", then "c.wav"
    } cases[] = {
        {"a job ends in error", {JobEnd::Fail, JobEnd::Finish}},
        {"a job cannot start", {JobEnd::RefuseInit, JobEnd::Finish}},
        {"no job can start", {JobEnd::RefuseInit, JobEnd::RefuseInit}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share the window, the project and the prompt, so each one first clears what the
        // last one left.
        project_->RootDir().ClearContent();
        prompt_->Messages.clear();
        jobs_->ends = {{"b.wav", c.ends[0]}, {"c.wav", c.ends[1]}};
        TManagerFileEntry& b = AddAudio(Root(), "b.wav");
        AddAudio(Root(), "c.wav");

        EXPECT_FALSE(window_->Execute(*project_));

        // b.wav fails in each row and was added first, so it leads the list even where c.wav fails
        // too.
        EXPECT_EQ(window_->FailedFiles().front(), b.OriginalPath);
        EXPECT_TRUE(b.ConvertedFile.empty());
        // One message for the run, also in the last row, where both files failed.
        ASSERT_EQ(prompt_->Messages.size(), 1u);
        EXPECT_NE(prompt_->Messages[0].find(b.OriginalPath), std::string::npos);
    }
}

TEST_F(Mp3ConversionWindowTest, CancelEndsTheRunAndTheNextRunWorksAgain) {
    jobs_->ends = {{"slow.wav", JobEnd::WaitForCancel}};
    AddAudio(Root(), "slow.wav");
    // The waiting job triggers the click itself, so Cancel is pressed in the middle of a
    // conversion and not before it has begun.
    jobs_->onWaiting = [this] { window_->Bt_Cancel->click(); };

    EXPECT_FALSE(window_->Execute(*project_));
    EXPECT_TRUE(jobs_->cancelRequested);
    // A run the user cancelled is not a failure to report, although it answers false as well.
    EXPECT_TRUE(prompt_->Messages.empty());

    jobs_->ends.clear();
    project_->RootDir().ClearContent();
    TManagerFileEntry& next = AddAudio(Root(), "next.wav");
    EXPECT_TRUE(window_->Execute(*project_));
    // The queue is used again for the second run and must not remain in the state that the cancel
    // put it in.
    EXPECT_EQ(window_->Queue().QueueState(), GTQS_Working);
    EXPECT_FALSE(next.ConvertedFile.empty());
}

// A job whose worker waits for memory when the run is cancelled never converts anything,
// and the window must not wait for it to.
TEST_F(Mp3ConversionWindowTest, CancelEndsTheRunWhileAJobWaitsForMemory) {
    // Both files wait for a cancel, so it does not matter which of them is admitted first.
    jobs_->ends = {{"a.wav", JobEnd::WaitForCancel}, {"b.wav", JobEnd::WaitForCancel}};
    AddAudio(Root(), "a.wav");
    AddAudio(Root(), "b.wav");
    jobs_->onWaiting = [this] { window_->Bt_Cancel->click(); };
    // The job admitted first leaves too little memory for another.
    window_->Queue().SetMemorySource([] { return std::int64_t{1000}; });
    // 1000 free against a minimum of 999 leaves a margin of 1, so the second job is held back
    // while the first one waits for its cancel.
    window_->Queue().SetMinimumFreeMemory(999);

    EXPECT_FALSE(window_->Execute(*project_));
    EXPECT_TRUE(jobs_->cancelRequested);
    EXPECT_TRUE(prompt_->Messages.empty());
}

TEST_F(Mp3ConversionWindowTest, TheSameBitRateReusesTheFolderAndANewOneEmptiesIt) {
    TManagerFileEntry& a = AddAudio(Root(), "a.wav");
    ASSERT_TRUE(window_->Execute(*project_));
    const std::string first = a.ConvertedFile;
    const fs::path stranger = fs::path(Mp3Folder()) / "kept.mp3";
    // The conversion did not make this file. Whether it is still there tells whether a run emptied
    // the folder.
    std::ofstream(stranger) << "x";

    ASSERT_TRUE(window_->Execute(*project_));
    // Still one job after two runs: the second run found the output of the first and started
    // nothing.
    EXPECT_EQ(jobs_->initialised.size(), 1u) << "converted again";
    EXPECT_EQ(a.ConvertedFile, first) << "numbered instead of reused";
    EXPECT_TRUE(fs::exists(stranger));

    project_->SetMP3TargetBitrateKps(320);
    ASSERT_TRUE(window_->Execute(*project_));
    // The source has not changed, but its output was made at the old bit rate and cannot serve the
    // new one.
    EXPECT_EQ(jobs_->initialised.size(), 2u);
    EXPECT_EQ(jobs_->bitrates.back(), 320);
    EXPECT_FALSE(fs::exists(stranger));
    EXPECT_EQ(window_->LastConversionBitrate(), 320);
}

// A later burn reuses a converted file only when it was made from the very file that is the
// source now (the same file, size, times and bit rate; a replacement dated as the old one is
// another file); a file a cancelled conversion was writing is never reused.
TEST_F(Mp3ConversionWindowTest, AConvertedFileIsReusedOnlyForTheSameSource) {
    const struct {
        const char* Name;
        std::function<void(const fs::path& source)> Change; // between the two burns
        bool CancelledBetween; // a burn of the changed source was cancelled meanwhile
        bool Reused;
    } cases[] = {
        {"unchanged", [](const fs::path&) {}, false, true},
        {"replaced by a longer file",
         [](const fs::path& source) { std::ofstream(source) << "a twelve second take"; }, false,
         false},
        {"same size, later time",
         [](const fs::path& source) {
             std::ofstream(source) << "5 s B";
             // The text has five characters like the first take. The time is moved on by two
             // seconds, so it differs however quickly the write followed the first one.
             fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(2));
         },
         false, false},
        {"written in place, same size and times",
         [](const fs::path& source) { ReplaceKeepingSizeAndTimes(source, true); }, false, false},
        {"replaced by another file of the same size and times",
         [](const fs::path& source) { ReplaceKeepingSizeAndTimes(source, false); }, false, false},
        {"changed, its burn cancelled, then back as it was", [](const fs::path&) {}, true, false},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        project_->RootDir().ClearContent();
        // Every row gets a name of its own, so an output left by an earlier row cannot be taken
        // for this one's.
        const std::string name = "take" + std::to_string(row++) + ".wav";
        TManagerFileEntry& take = AddAudio(Root(), name);
        std::ofstream(take.OriginalPath) << "5 s A";
        // Kept so that the row with the cancelled burn can put the source back with its first time
        // as well as its first content.
        const auto firstTime = fs::last_write_time(take.OriginalPath);
        ASSERT_TRUE(window_->Execute(*project_));
        // Counted after the first burn; the expectation at the end of the row builds on this
        // number.
        const std::size_t conversions = jobs_->initialised.size();
        c.Change(take.OriginalPath);
        if (c.CancelledBetween) {
            std::ofstream(take.OriginalPath) << "a twelve second take";
            jobs_->ends = {{name, JobEnd::WaitForCancel}};
            // The cancelled job had begun to write its output.
            jobs_->onWaiting = [&] {
                // The half-written file stands under the name the conversion would give its
                // output, which makes it the likeliest one to be reused by mistake.
                std::ofstream(Mp3Folder() + "/" + fs::path(name).replace_extension(".mp3").string())
                    << "half";
                window_->Bt_Cancel->click();
            };
            ASSERT_FALSE(window_->Execute(*project_));
            jobs_->ends.clear();
            // Content, size and modification time are those of the first burn again, so a record
            // of that burn alone would seem to match. The next run must convert all the same.
            std::ofstream(take.OriginalPath) << "5 s A";
            fs::last_write_time(take.OriginalPath, firstTime);
        }

        ASSERT_TRUE(window_->Execute(*project_));
        // The cancelled burn had started its job and adds one, and a last burn that may not reuse
        // adds another. The unchanged row thus expects no more than before, the cancelled row two
        // more, and the other rows one more.
        const std::size_t expected =
            conversions + (c.CancelledBetween ? 1 : 0) + (c.Reused ? 0 : 1);
        EXPECT_EQ(jobs_->initialised.size(), expected);
        // Checked in the reused case too: whatever file the entry names must hold the content of
        // the source as it is now.
        EXPECT_EQ(ContentOf(take.ConvertedFile), "converted " + ContentOf(take.OriginalPath));
    }
}

TEST_F(Mp3ConversionWindowTest, AProjectWithoutFilesToConvertAnswersFalseWithoutShowing) {
    AddAudio(Root(), "image.wav", Bs_FromISOImage);
    AddAudio(Root(), "session.wav", Bs_FromPreviousSessions);
    bool shown = false;
    // Listening for inserted rows also catches a list that was filled and emptied again before
    // Execute returned, which a look at it afterwards would miss.
    QObject::connect(window_->LV_Conversion->model(), &QAbstractItemModel::rowsInserted,
                     [&shown] { shown = true; });

    EXPECT_FALSE(window_->Execute(*project_));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(jobs_->initialised.empty());
    EXPECT_TRUE(prompt_->Messages.empty());
}

TEST_F(Mp3ConversionWindowTest, ASecondInstanceCannotConvertIntoTheFolderInUse) {
    AddAudio(Root(), "a.wav");
    ASSERT_TRUE(window_->Execute(*project_));
    const std::string converted = Root().GetFiles(0).ConvertedFile;

    // At another bit rate the second window would have to empty the folder, and with it the output
    // that the first window has just made. The first window still holds the folder here, although
    // its run is over.
    project_->SetMP3TargetBitrateKps(256);
    auto other = MakeWindow();
    EXPECT_FALSE(other->Execute(*project_));
    ASSERT_EQ(prompt_->Messages.size(), 1u);
    EXPECT_TRUE(fs::exists(converted)) << "the folder in use was emptied";
}

TEST_F(Mp3ConversionWindowTest, RowsAreBarsWithoutTextOutsideTheDetailedView) {
    AddAudio(Root(), "a.wav");
    ASSERT_TRUE(window_->Execute(*project_));
    EXPECT_TRUE(window_->CB_DetailedView->isChecked());
    QListWidget& list = *window_->LV_Conversion;
    EXPECT_EQ(list.visualItemRect(list.item(0)).height(), 20);
    EXPECT_EQ(list.item(0)->text().toStdString(), "a.wav : Ready!");

    // The rows change height at the click, without another run.
    window_->CB_DetailedView->setChecked(false);
    EXPECT_EQ(list.visualItemRect(list.item(0)).height(), 4);
}

// ---- painting ----

QImage PaintRow(TMp3ConversionRowDelegate& delegate, TGenericThreadState state, double progress,
                const QString& text, int height = 20) {
    QStandardItemModel model;
    auto* item = new QStandardItem(text);
    // State and progress reach the delegate through these item roles, while the text is the item's
    // own.
    item->setData(static_cast<int>(state), MR_State);
    item->setData(progress, MR_Progress);
    // The model owns the item from here on and deletes it.
    model.appendRow(item);
    QImage image(200, height, QImage::Format_ARGB32);
    // Magenta marks what the delegate leaves unpainted, so a test can find where a bar ends by
    // looking at single pixels.
    image.fill(Qt::magenta);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, height);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    return image;
}

TEST(Mp3ConversionRowDelegateTest, ARunningBarEndsAtItsProgress) {
    TestApplication();
    TMp3ConversionRowDelegate delegate;
    for (const double progress : {0.25, 0.5, 0.8}) {
        SCOPED_TRACE(progress);
        const QImage row = PaintRow(delegate, GTS_Running, progress, {});
        // On a row 200 pixels wide the bar ends at 50, 100 or 160. Pixel end - 1 is the last one
        // painted, and pixel end must still be magenta.
        const int end = static_cast<int>(std::lround(200 * progress));
        EXPECT_NE(row.pixelColor(end - 1, 10), QColor(Qt::magenta));
        EXPECT_EQ(row.pixelColor(end, 10), QColor(Qt::magenta));
    }
    const QImage finished = PaintRow(delegate, GTS_Finished, 0, {});
    // Progress is 0 here, yet the middle of a finished row must be painted. Magenta has no green
    // in it, so an unpainted pixel would fail this check.
    EXPECT_GT(finished.pixelColor(100, 10).green(), finished.pixelColor(100, 10).red());
}

TEST(Mp3ConversionRowDelegateTest, WithoutTheDetailedViewRowsAreFourPixelsAndCarryNoText) {
    TestApplication();
    TMp3ConversionRowDelegate delegate;
    delegate.SetDetailedView(false);
    EXPECT_EQ(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()).height(), 4);
    // The same row with and without text has to give equal pictures, pixel for pixel.
    EXPECT_EQ(PaintRow(delegate, GTS_InQueue, 0, "a.wav : In queue...", 4),
              PaintRow(delegate, GTS_InQueue, 0, {}, 4));

    delegate.SetDetailedView(true);
    EXPECT_EQ(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()).height(), 20);
    // The counterpart to the check above: in the detailed view the text does change the picture,
    // so the equality there does not come from text that is never drawn.
    EXPECT_NE(PaintRow(delegate, GTS_InQueue, 0, "a.wav : In queue..."),
              PaintRow(delegate, GTS_InQueue, 0, {}));
}

} // namespace frm_mp3_conversion_queue_test
} // namespace pelvor::test
