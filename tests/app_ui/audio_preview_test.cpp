// The audio preview over the real player with the memory sink, on tones made by ffmpeg and
// measured by the media pipeline's prober.
#include <QToolButton>
#include <QTreeView>

#include <cmath>
#include <limits>

#include "app/ui/audio_preview.h"
#include "app/ui/controls/zel_track_bar.h"
#include "app/ui/media_file_prober.h"
#include "foundation/ui/qt_ui_dispatcher.h"
#include "media/ffmpeg_loader.h"
#include "media/playback/audio_file_player.h"
#include "platform/audio/memory_audio_sink.h"
#include "tests/app_ui/project_views_fixture.h"
#include "tests/common/peer_tools.h"

namespace pelvor::test {
namespace audio_preview_test {

// Plays ffmpeg-made tones through TAudioPreview into an in-memory tape, then checks the playing
// entry, the buttons, the seek bar and what reached the tape. The fixture installs the dispatcher
// and the prober before any tone is added, and builds the preview last, on top of the views. Tests
// that need a track to stay playing hold the tape's blocks first and let them go before they stop
// it or wait for its end. Waiting runs dispatcher work on the test thread until no entry is
// playing.
constexpr std::size_t kBytesPerSecond = 48000 * 4; // the player's output: 48 kHz stereo s16

class AudioPreviewTest : public ProjectViewsTest {
protected:
    void SetUp() override {
        ProjectViewsTest::SetUp();
        // A fatal failure here skips the test body but not TearDown, which therefore has to cope
        // with a preview that was never made.
        ASSERT_TRUE(LoadFFmpegLibraries());
        SetUiDispatcher(&dispatcher_);
        RegisterMediaProber(MediaPipelineProber());
        project_->SetProjectMode(PM_AudioCD);
        preview_ = std::make_unique<TAudioPreview>(*views_, platform::MemoryAudioSinkFactory(tape_),
                                                   nullptr);
    }
    void TearDown() override {
        // A test that fails early can leave blocks held, and the sink would keep them for ever, so
        // they are let go before the preview is destroyed.
        tape_->HoldBlocks(false);
        // The preview refers to the views, so it goes before the base class takes them down.
        preview_.reset();
        SetUiDispatcher(nullptr);
        ProjectViewsTest::TearDown();
    }

    // A sine tone of `seconds` added to the project's root through the real prober.
    TManagerFileEntry& AddTone(const std::string& name, double seconds) {
        const std::string path = (source_.path() / name).string();
        // The file is 44.1 kHz while the tape receives 48 kHz, so byte counts on the tape follow
        // playing time, not file size.
        const Result made = RunPeer("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=" +
                                    std::to_string(seconds) + " -ar 44100 -ac 2 " + Quote(path));
        EXPECT_EQ(made.Status, 0) << made.Output;
        TManagerFileEntry* file = Root().AddFile(path, nullptr);
        EXPECT_NE(file, nullptr) << name;
        Show(Root());
        return *file;
    }
    static double ProbedDuration(const std::string& path) {
        // The csv=p=0 format prints the bare number of seconds, which std::stod can read; output
        // without a number makes it throw and fails the test.
        const Result probed =
            RunPeer("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quote(path));
        return std::stod(probed.Output);
    }
    // Let go of held blocks before calling this, as a held track cannot play to its end.
    void WaitUntilStopped() {
        UiDispatcher().RunPendingUntil([this] { return preview_->PlayingEntry() == nullptr; });
    }
    // A click on Stop, the end of a track and the removal of the playing file must all lead to
    // this same display.
    void ExpectStoppedDisplay() {
        EXPECT_FALSE(preview_->AudioTB_Play->isChecked());
        EXPECT_TRUE(preview_->AudioTB_Stop->isChecked());
        EXPECT_EQ(preview_->AudioTB_Seeker->Position(), 0);
        EXPECT_EQ(preview_->AudioTB_Seeker->toolTip().toStdString(), "00:00:00");
    }

    // Declared before the preview so that it is destroyed after it, members being destroyed in
    // reverse order.
    TQtUiDispatcher dispatcher_;
    std::shared_ptr<platform::TMemoryAudioTape> tape_ =
        std::make_shared<platform::TMemoryAudioTape>();
    std::unique_ptr<TAudioPreview> preview_;
};

TEST_F(AudioPreviewTest, PlaySetsTheBarToTheDurationAndAStopShowsTheStart) {
    TManagerFileEntry& tone = AddTone("tone.wav", 20);
    tape_->HoldBlocks(true);

    // Starts playback through the views instead of calling Play(), which also covers the link from
    // a double click to the preview.
    views_->FileDoubleClicked(Row(tone));

    EXPECT_EQ(preview_->PlayingEntry(), &tone);
    EXPECT_NEAR(preview_->AudioTB_Seeker->Max(), ProbedDuration(tone.OriginalPath), 0.05);
    // The memory sink keeps held blocks for ever; a real output plays them.
    tape_->HoldBlocks(false);
    preview_->AudioTB_Stop->click();
    EXPECT_EQ(preview_->PlayingEntry(), nullptr);
    ExpectStoppedDisplay();
}

TEST_F(AudioPreviewTest, WithLoopTheNextTrackStartsAndTheLastOneStops) {
    TManagerFileEntry& first = AddTone("1.wav", 1.3);
    TManagerFileEntry& second = AddTone("2.wav", 1.3);
    // Loop moves on to the next row but does not wrap round: once the second tone ends nothing
    // plays, and the wait returns.
    preview_->AudioTB_Loop->setChecked(true);

    preview_->Play(first);
    WaitUntilStopped();

    // One sink per track played, and the list moved on to the second.
    EXPECT_EQ(tape_->Formats().size(), 2u);
    EXPECT_EQ(TProjectEntryModel::EntryOf(views_->vst_Files->currentIndex()), &second);
    ExpectStoppedDisplay();
}

TEST_F(AudioPreviewTest, WithoutLoopATrackThatEndsStops) {
    TManagerFileEntry& first = AddTone("1.wav", 1.3);
    AddTone("2.wav", 1.3);

    preview_->Play(first);
    WaitUntilStopped();

    // A single format on the tape means a single sink was opened, so 2.wav was never started
    // although it is next in the list.
    EXPECT_EQ(tape_->Formats().size(), 1u);
    ExpectStoppedDisplay();
}

TEST_F(AudioPreviewTest, ReleasingTheSeekBarMovesThePlayingPosition) {
    TManagerFileEntry& tone = AddTone("long.wav", 6);
    tape_->HoldBlocks(true);
    preview_->Play(tone);
    // Makes sure the track has really begun to deliver sound, so that the seek acts on a running
    // player.
    tape_->WaitForSubmitted(1);

    preview_->AudioTB_SeekerMouseDown();
    // Positions are seconds. From 5 of 6 about one second is left, or 192,000 bytes; the limit
    // below is 768,000, while the whole tone would take 1,152,000.
    preview_->AudioTB_Seeker->SetPosition(5);
    preview_->AudioTB_SeekerMouseUp();
    tape_->HoldBlocks(false);
    WaitUntilStopped();

    // What played before the seek, then the last second: far less than the whole tone.
    EXPECT_LT(tape_->Bytes().size(), 4 * kBytesPerSecond);
}

TEST_F(AudioPreviewTest, RemovingThePlayingFileStopsIt) {
    TManagerFileEntry& tone = AddTone("tone.wav", 20);
    preview_->Play(tone);
    SelectRows({&tone});
    // Set beforehand because the deletion asks for confirmation while it runs.
    prompt_->Answers = {mrYes};

    views_->DeleteEntries(*views_->vst_Files);

    EXPECT_EQ(preview_->PlayingEntry(), nullptr);
    EXPECT_EQ(Root().FileCount(false), 0);
    ExpectStoppedDisplay();
}

// Fractions are cut, not rounded: 59.9 stays at 59 seconds, and 3725.5 is 3600 + 120 + 5.5, shown
// as 01:02:05. Negative and NaN durations read as zero.
TEST(PlayTimeTextTest, ShowsHoursMinutesAndSeconds) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},  {59.9, "00:00:59"},
        {61, "00:01:01"}, {3725.5, "01:02:05"},
        {-3, "00:00:00"}, {std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayTimeText(c.seconds), c.text) << c.seconds;
}

} // namespace audio_preview_test
} // namespace pelvor::test
