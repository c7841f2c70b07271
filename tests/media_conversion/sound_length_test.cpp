// AAC beside H.264 as ffmpeg writes it into Matroska, the MP4, M4A and MOV files a stream
// copy makes of it (times rounded to Matroska's millisecond, kept on the sample clock) and
// the ones ffmpeg encodes straight (an edit list that cuts the encoder's priming): decoded,
// converted and copied, each keeps every sample ffmpeg and players decode of it, to the
// sample. A block stamped a few samples inside the sound before it is no repeat and no
// reason to lose the samples at the end. Vorbis beside Theora in Ogg: its first packet, which
// the decoder plays nothing of, adds no sound at the end either.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/codec_registry.h"
#include "media/input/cluster_decoding.h"
#include "media/input/input_file_cluster.h"
#include "tests/common/healthy_run_lines.h"
#include "tests/common/made_once.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media_conversion/logged_conversion.h"
#include "tests/media_conversion/numbered_pictures.h"

namespace pelvor::test {
namespace sound_length_test {

namespace fs = std::filesystem;

constexpr int kSampleRate = 48000;
constexpr const char* kPicturesAndSound =
    "-f lavfi -i testsrc=size=96x72:rate=30000/1001:duration=2 -f lavfi -i "
    "sine=f=440:r=48000:d=2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac";

struct Source {
    const char* file;
    // ffmpeg's arguments; {mkv}: the Matroska source the copies are made of.
    const char* make;
};

const Source kSources[] = {
    {"source.mkv", kPicturesAndSound},
    {"copy_faststart.mp4", "-i {mkv} -c copy -movflags +faststart"},
    {"copy_no_edit_list.mp4", "-i {mkv} -c copy -use_editlist 0"},
    {"copy_sound.m4a", "-i {mkv} -vn -c copy"},
    {"encoded.mp4", kPicturesAndSound},
    {"encoded.mov", kPicturesAndSound},
    {"theora_vorbis.ogv", "-f lavfi -i testsrc=size=96x72:rate=25:duration=2 -f lavfi -i "
                          "sine=f=440:r=48000:d=2 -c:v libtheora -c:a libvorbis"},
};

// Made once per build tree: a row added or changed takes a new folder name.
fs::path Root() {
    return fs::path(PELVOR_BINARY_DIR) / "tests" / "sound-length-1";
}

void MakeSources() {
    MakeOnceUnderLock(Root(), [](const fs::path& where) {
        fs::create_directories(where);
        for (const Source& source : kSources) {
            std::string arguments = source.make;
            const std::size_t at = arguments.find("{mkv}");
            if (at != std::string::npos) arguments.replace(at, 5, Quoted(where / kSources[0].file));
            MakeMedia(arguments, where / source.file);
        }
        std::ofstream(where / "complete") << "1";
    });
}

enum class Road { Decode, Convert, Copy };

struct Case {
    const Source* source;
    Road road;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const Source& source : kSources)
        for (const Road road : {Road::Decode, Road::Convert, Road::Copy})
            cases.push_back({.source = &source, .road = road});
    return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    static const std::map<Road, std::string> roads{
        {Road::Decode, "decode"}, {Road::Convert, "convert"}, {Road::Copy, "copy"}};
    std::string name = info.param.source->file;
    for (char& c : name)
        if (c == '.') c = '_';
    return name + "_" + roads.at(info.param.road);
}

// The samples the pipeline's own decoding gives, in seconds.
double DecodedSoundSeconds(const fs::path& file) {
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    cluster->Add_file(file.string(), 0);
    if (!cluster->open_playback()) return 0;
    double seconds = 0;
    DecodeClusterToEnd(*cluster, [&](TMultimediaStream& stream) {
        if (stream.codec_type() != AVMEDIA_TYPE_AUDIO) return;
        seconds += stream.lock_params().aud.get_duration();
        stream.unlock_params();
    });
    cluster->close_playback();
    return seconds;
}

// Lossless pictures and sound into Matroska, or each stream copied as it is; the sound of
// the output as heard, in seconds.
double ConvertedSoundSeconds(const fs::path& source, Road road, const fs::path& folder) {
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension("mkv");
    profile.SetVideoProfile(road == Road::Copy ? "codec=raw\n" : "codec=ffv1\n");
    profile.SetAudioProfile(road == Road::Copy ? "codec=raw\n" : "codec=flac\n");
    const fs::path output = folder / "out.mkv";
    EXPECT_EQ(UnexpectedLines(ConvertLogged({source.string()}, profile, output), {}), "");
    return ReadShownPictures(output).sound_seconds;
}

class SoundLength : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        RegisterOwnItemTable();
        MakeSources();
    }
};

TEST_P(SoundLength, KeepsEverySampleFfmpegDecodes) {
    const Case& c = GetParam();
    const fs::path source = Root() / c.source->file;
    const ScratchFolder folder;
    // A copy into Matroska keeps no priming for the decoder to trim, whoever copies: held
    // against ffmpeg's own copy.
    const fs::path reference = c.road == Road::Copy ? MakeMedia("-i " + Quoted(source) + " -c copy",
                                                                folder.path() / "peer.mkv")
                                                    : source;
    const double expected = ReadShownPictures(reference).sound_seconds;
    ASSERT_GT(expected, 1.9);
    const double given = c.road == Road::Decode
                             ? DecodedSoundSeconds(source)
                             : ConvertedSoundSeconds(source, c.road, folder.path());
    EXPECT_EQ(std::lround(given * kSampleRate), std::lround(expected * kSampleRate));
}

INSTANTIATE_TEST_SUITE_P(Rows, SoundLength, testing::ValuesIn(Cases()), CaseName);

} // namespace sound_length_test
} // namespace pelvor::test
