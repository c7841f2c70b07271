// Every judgement the encoder makes of its sources' times earns its place: each row is a file
// converted once with every judge and once with the row's judge left out. With the judge the
// output shows each picture of ffmpeg's reading of the source at its time and ends its sound
// where that reading does; without it the output loses or misplaces pictures, ends its sound
// elsewhere, or is not made at all where ffmpeg makes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "media/codec_registry.h"
#include "media/conversion/video_converter.h"
#include "media/encoding/encoder_judges.h"
#include "tests/common/made_once.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/stream_decoding.h"
#include "tests/media_conversion/numbered_pictures.h"

namespace pelvor::test {
namespace encoder_judge_ablation_test {

namespace fs = std::filesystem;

struct JudgeRow {
    const char* judge;
    const char* shape; // the test's name
    // Makes the row's file, named `file`.
    std::function<void(const fs::path& file)> make;
    const char* file;
    const char* container;
    const char* video; // the output's profiles
    const char* audio;
    // How far the sound may end off the source's: an encoder frame, more where a cut's
    // damaged first frame decodes otherwise.
    double sound_tolerance = 0.025;
};

constexpr const char* kLosslessVideo = "codec=ffv1\n";
constexpr const char* kLosslessSound = "codec=flac\n";
constexpr const char* kCopy = "codec=raw\n";

// How an output stands against ffmpeg's reading of its source.
struct Miss {
    bool converted = false;
    // Source pictures the output shows nowhere within one source picture of their time
    // (counted from the first picture), and output pictures sharing a time.
    int pictures_off = 0;
    // How far the sound ends, after the first picture, from where the source's does.
    double sound_end = 0;
};

bool LikeFfmpeg(const Miss& miss, const JudgeRow& row) {
    return miss.converted && miss.pictures_off == 0 && miss.sound_end <= row.sound_tolerance;
}

std::ostream& operator<<(std::ostream& out, const Miss& miss) {
    return out << (miss.converted ? "" : "not converted, ") << miss.pictures_off
               << " pictures off their time, sound ending " << miss.sound_end << " s off";
}

std::ostream& operator<<(std::ostream& out, const JudgeRow& row) {
    return out << row.judge << " on " << row.shape;
}

int PicturesOff(const std::vector<PeerShownPicture>& source,
                const std::vector<PeerShownPicture>& output) {
    if (source.empty() || output.empty()) return int(source.size());
    const double offset = output.front().time - source.front().time;
    int off = 0;
    for (std::size_t i = 0; i + 1 < source.size(); ++i) {
        const double step = source[i + 1].time - source[i].time;
        const auto near = [&](const PeerShownPicture& shown) {
            return shown.md5 == source[i].md5 &&
                   std::abs(shown.time - offset - source[i].time) <= step;
        };
        off += std::ranges::none_of(output, near) ? 1 : 0;
    }
    for (std::size_t i = 1; i < output.size(); ++i)
        off += output[i].time == output[i - 1].time ? 1 : 0;
    return off;
}

// Where the first sound stream ends after the first picture, as ffprobe decodes them; 0
// without sound.
double SoundEndAfterPicture(const fs::path& file) {
    const auto pictures =
        ProbeRecords("frame=best_effort_timestamp_time", file, "-v quiet -select_streams v:0");
    const auto frames = ProbeRecords("frame=best_effort_timestamp_time,nb_samples", file,
                                     "-v quiet -select_streams a:0");
    const auto streams = ProbeRecords("stream=sample_rate", file, "-v quiet -select_streams a:0");
    if (pictures.empty() || frames.empty() || streams.empty()) return 0;
    const double rate = ProbeNumber(streams[0].at("sample_rate"));
    const auto time = [](const ProbeRecord& frame) {
        return ProbeNumber(frame.at("best_effort_timestamp_time"));
    };
    return time(frames.back()) + ProbeNumber(frames.back().at("nb_samples")) / rate -
           time(pictures.front());
}

Miss Converted(const fs::path& source, const JudgeRow& row, const fs::path& output) {
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension(row.container);
    profile.SetVideoProfile(row.video);
    profile.SetAudioProfile(row.audio);
    TOptionLines options{"output_filename=" + output.string()};
    TVideoConverter converter;
    const RecordingLog quiet;
    Miss miss;
    miss.converted = converter.Init(std::vector<std::string>{source.string()}, options, profile) &&
                     converter.Encode();
    if (!miss.converted) return miss;
    miss.pictures_off = PicturesOff(PeerShownPictures(source), PeerShownPictures(output));
    miss.sound_end = std::abs(SoundEndAfterPicture(output) - SoundEndAfterPicture(source));
    return miss;
}

// A phone's video whose rate rises from 24 to 30 pictures a second after 8 s: the rate FFmpeg
// guesses from the opening pictures (24) loses the faster part's.
void RateRisesLate(const fs::path& file) {
    MakeMedia(
        "-f lavfi -i testsrc=size=96x72:rate=24:duration=8 -f lavfi -i "
        "testsrc2=size=96x72:rate=30:duration=2 -filter_complex "
        "\"[0:v]settb=1/90000,setpts=PTS-STARTPTS[a];[1:v]settb=1/90000,setpts=PTS-STARTPTS[b];"
        "[a][b]concat=n=2:v=1:a=0[v]\" -map \"[v]\" -fps_mode vfr -video_track_timescale 90000 "
        "-c:v libx264 -preset ultrafast -pix_fmt yuv420p",
        file);
}

// A program stream times only the pictures whose packets start with one: its B pictures'
// reference pictures come without a presentation time.
void ProgramStreamWithBPictures(const fs::path& file) {
    MakeMedia("-f lavfi -i testsrc=size=176x144:rate=25:duration=1.2 -f lavfi -i "
              "sine=d=1.2 -c:v mpeg2video -bf 2 -g 12 -c:a mp2 -f vob",
              file);
}

// A stream copy cut out of a program stream at 0.7 s: the reader, started inside a PES, times
// the sound it finds there over the frames before it.
void ProgramStreamCut(const fs::path& file) {
    const fs::path whole = MakeMedia(
        "-f lavfi -i color=gray:size=96x72:rate=30000/1001:duration=1.6 -f lavfi -i "
        "sine=f=440:r=48000:d=2 -filter_complex \"[0:v]settb=1/90000," +
            NumberBarsFilter() +
            "[v]\" -map \"[v]\" -map 1:a -t 1.6 -fps_mode vfr -c:v mpeg2video -q:v 3 -g 12 -bf 2 "
            "-c:a mp2 -ac 1 -f vob",
        file.parent_path() / "whole.mpg");
    MakeMedia("-ss 0.7 -i " + Quoted(whole) + " -c copy", file);
}

const JudgeRow kRows[] = {
    {"output-rate", "Mp4RateRisingFrom24To30", RateRisesLate, "rising.mp4", "mkv", kLosslessVideo,
     kLosslessSound},
    {"copied-picture-times", "ProgramStreamCopiedIntoMatroska", ProgramStreamWithBPictures,
     "pictures.vob", "mkv", kCopy, kCopy},
    {"repeated-sound", "ProgramStreamCutSoundIntoFlac", ProgramStreamCut, "cut.mpg", "mkv", kCopy,
     kLosslessSound, 0.02},
};

// The row's files, made once per build tree (a new version in the folder's name when a
// recipe changes makes them again).
fs::path RowFileOnce(const JudgeRow& row) {
    const fs::path where =
        fs::path(PELVOR_BINARY_DIR) / "tests" / "encoder-judge-rows-v1" / row.shape;
    const fs::path file = where / row.file;
    MakeOnceUnderLock(where, [&](const fs::path& folder) {
        fs::create_directories(folder);
        row.make(file);
        std::ofstream(folder / "complete") << row.shape << "\n";
    });
    return file;
}

class EncoderJudgeAblation : public testing::TestWithParam<JudgeRow> {
protected:
    static void SetUpTestSuite() { RegisterOwnItemTable(); }
    void TearDown() override { SetEncoderJudgesOff({}); }
    const ScratchFolder folder_;
    const ScratchDataFolder data_folder_;
};

TEST_P(EncoderJudgeAblation, TheJudgeKeepsWhatFfmpegReadsWhichIsLostWithoutIt) {
    const JudgeRow& row = GetParam();
    // A name no judge has would leave every judge on.
    ASSERT_TRUE(std::ranges::any_of(EncoderJudges(), [&](const TEncoderJudge& judge) {
        return judge.name == row.judge;
    })) << row.judge;
    const fs::path source = RowFileOnce(row);
    SetEncoderJudgesOff({});
    const Miss with_judge =
        Converted(source, row, folder_ / ("with." + std::string(row.container)));
    EXPECT_TRUE(LikeFfmpeg(with_judge, row)) << with_judge;
    SetEncoderJudgesOff({row.judge});
    const Miss without =
        Converted(source, row, folder_ / ("without." + std::string(row.container)));
    EXPECT_FALSE(LikeFfmpeg(without, row)) << "no longer needed by this row: " << without;
}

INSTANTIATE_TEST_SUITE_P(Rows, EncoderJudgeAblation, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.shape); });

} // namespace encoder_judge_ablation_test
} // namespace pelvor::test
