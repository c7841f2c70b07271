// The MP3 conversion window with the media layer's converter on tones made by ffmpeg; the
// outputs are checked and decoded in full by ffprobe.

#include <fstream>
#include <sstream>

#include "app/mp3_converter_job.h"
#include "app/ui/dialogs/frm_mp3_conversion_queue.h"
#include "app/ui/media_file_prober.h"
#include "foundation/pelvor_settings.h"
#include "foundation/ui/qt_ui_dispatcher.h"
#include "media/ffmpeg_loader.h"
#include "tests/app/project_fixture.h"
#include "tests/app/scripted_prompt.h"
#include "tests/common/peer_tools.h"
#include "tests/common/qt_test_application.h"

namespace pelvor::test {
namespace mp3_conversion_peers_test {

// Converts generated tones through the conversion window with the real converter job and lets
// separate command line tools judge the MP3 files. SetUp supplies what a conversion relies on: the
// loaded libraries, a lock folder, a UI dispatcher, a scripted prompt and a project in MP3 mode.
// AddTones creates the sources and their entries, which one window then converts at four bit rates
// in turn, with the saved project and the streams checked after each.
class Mp3ConversionPeersTest : public ProjectTest {
protected:
    void SetUp() override {
        TestApplication();
        ProjectTest::SetUp();
        ASSERT_TRUE(LoadFFmpegLibraries());
        Set("PELVOR_LOCK_DIR", dir_ / "locks");
        fs::create_directories(dir_ / "locks");
        SetUiDispatcher(&dispatcher_);
        RegisterUserPrompt(prompt_);
        project_->SetProjectMode(PM_MP3);
    }
    // The dispatcher is registered as a plain pointer to a member, so it has to be withdrawn
    // before the fixture is destroyed.
    void TearDown() override {
        RegisterUserPrompt(nullptr);
        SetUiDispatcher(nullptr);
        ProjectTest::TearDown();
    }

    struct Tone {
        TManagerFolderEntry& folder;
        const char* name;
        const char* format; // ffmpeg's output options
    };
    // The tones, made by one ffmpeg run writing every file, added to their folders.
    std::vector<TManagerFileEntry*> AddTones(const std::vector<Tone>& tones) {
        // ffmpeg applies options to the output that follows them, so each tone adds its options
        // and then its path: "-ar 44100 -ac 2" goes before stereo.wav.
        std::string outputs;
        for (const Tone& tone : tones)
            outputs += std::string(" ") + tone.format + " " + Quote(source_.path() / tone.name);
        const Result made =
            RunPeer("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2" + outputs);
        // An ASSERT would need a function returning void, so a failed run is only recorded here
        // and the entries are still made.
        EXPECT_EQ(made.Status, 0) << made.Output;
        std::vector<TManagerFileEntry*> files;
        for (const Tone& tone : tones) {
            TManagerFileEntry& file =
                tone.folder.NewFile(0, nullptr, (source_.path() / tone.name).string());
            file.Duration = 2;
            files.push_back(&file);
        }
        return files;
    }

    TQtUiDispatcher dispatcher_;
    std::shared_ptr<ScriptedPrompt> prompt_ = std::make_shared<ScriptedPrompt>();
};

// A file that cannot be opened gives an empty string, in which the search for the MP3's path then
// fails.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(Mp3ConversionPeersTest, EveryFileBecomesAnMp3AtTheProjectsBitRate) {
    TManagerFolderEntry& second = Root().NewFolder(0, nullptr, "Second");
    const std::vector<TManagerFileEntry*> files = AddTones({
        {Root(), "stereo.wav", "-ar 44100 -ac 2"},
        {second, "mono.flac", "-ar 48000 -ac 1 -c:a flac"},
        {second, "tone.ogg", "-ar 44100 -ac 2 -c:a libvorbis"},
    });
    // As measured before the sources grew: a conversion measures them as they are now.
    for (TManagerFileEntry* file : files)
        file->Duration = 1;
    // Set after the durations were forced to 1, so the 2 seconds expected in the first round can
    // only come from a new measurement.
    RegisterMediaProber(MediaPipelineProber());
    TFrmMP3ConversionQueue window(NewConverterMp3Job);
    // Window and entries are reused, so from the second round on ConvertedFile is already filled
    // and must lead to a file with the new rate.
    for (const int kps : {128, 192, 224, 320}) {
        SCOPED_TRACE(kps);
        project_->SetMP3TargetBitrateKps(kps);
        ASSERT_TRUE(window.Execute(*project_)) << window.FailedFiles().size();

        const fs::path job = dir_ / "job.qvc";
        ASSERT_TRUE(project_->SaveToFile(job.string(), true));
        // Searched as plain text: the job must name each MP3 and must not contain the path of its
        // source.
        const std::string listed = ReadAll(job);
        for (const TManagerFileEntry* file : files) {
            SCOPED_TRACE(file->OriginalPath);
            const std::string& mp3 = file->ConvertedFile;
            EXPECT_NE(listed.find(mp3), std::string::npos);
            EXPECT_EQ(listed.find(file->OriginalPath), std::string::npos);
            EXPECT_NEAR(file->Duration, 2.0, 0.05);
            // Counting the frames decodes the whole file: an error decoding it joins the
            // output.
            const Result probed =
                RunPeer("ffprobe -v error -count_frames -select_streams a:0 -show_entries "
                        "stream=codec_name,sample_rate,channels,bit_rate -of default=nw=1 " +
                        Quote(mp3));
            EXPECT_EQ(probed.Status, 0);
            // The result is 44100 Hz stereo whatever the source was, even for mono.flac with 48000
            // Hz and one channel. ffprobe reports bits per second, so 128 becomes 128000.
            EXPECT_EQ(probed.Output, "codec_name=mp3\nsample_rate=44100\nchannels=2\nbit_rate=" +
                                         std::to_string(kps * 1000) + "\n");
        }
    }
}

} // namespace mp3_conversion_peers_test
} // namespace pelvor::test
