// Helpers of the input file and cluster tests: media made by ffmpeg in a scratch folder,
// ffprobe's answers, and a fallback folder of the test's own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/libav_peer.h"
#include "tests/media/media_fixtures.h"

namespace pelvor::test {

inline std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// Runs ffmpeg with `arguments` writing `output`.
inline std::filesystem::path MakeMedia(const std::string& arguments,
                                       const std::filesystem::path& output) {
    PeerOutput("ffmpeg -nostdin -y -v error " + arguments + " " + Quoted(output));
    return output;
}

// A file ffmpeg makes from one input ("-f lavfi -i ...") with the output options given.
struct MediaRecipe {
    std::string input;
    std::string output_options;
    std::filesystem::path file;
};
// Every recipe's file, in one ffmpeg run: input i goes to output i.
void MakeMediaInOneRun(const std::vector<MediaRecipe>& recipes);

// ffprobe's "-show_entries <entries>" as one map of key=value per record.
std::vector<std::map<std::string, std::string>> ProbeRecords(const std::string& entries,
                                                             const std::filesystem::path& file,
                                                             const std::string& extra = {});
// A number of ffprobe's output; NaN for "N/A" or nothing.
double ProbeNumber(const std::string& text);
// How long the first audio stream plays as ffmpeg decodes it: the frames of framemd5.
double PeerDecodedAudioSeconds(const std::filesystem::path& file);
// A VBR MP3 without a Xing frame and an ADTS AAC file (by `extension`: "mp3" or "aac"):
// a second of noise then three of silence, so that a duration estimated from the first
// frames' bit rate falls far short.
std::filesystem::path MakeNoiseThenSilence(const std::filesystem::path& folder,
                                           const std::string& extension);
// What one ffprobe run tells of a file's timeline: its format record (format_name,
// start_time, duration), its packets in file order (stream_index, pts_time, dts_time), its
// streams by index (codec_type, codec_name, sample_rate) and what follows from them.
struct PeerTimeline {
    ProbeRecord format;
    std::vector<ProbeRecord> packets;
    std::map<int, ProbeRecord> streams;
    // The earliest first picture shown or sample heard (after the encoder's delay the decoder
    // drops) of the video and audio streams, packets an edit list cuts away passed over;
    // infinity without any.
    double first_shown = 0;
    // ffprobe's duration on our timeline, which starts at first_shown rather than at the
    // container's start time.
    double duration = 0;
};
PeerTimeline ProbeTimeline(const std::filesystem::path& file);
inline double ProbeTimelineDuration(const std::filesystem::path& file) {
    return ProbeTimeline(file).duration;
}

// DVD-like program streams as ffmpeg arguments, the shortest that show their timing: B-frames
// put the first decoding time before the container's start, while the sound's packet comes
// first in the file; or the sound starts before the pictures.
struct ProgramStreamClip {
    const char* name;
    const char* arguments;
};
inline constexpr ProgramStreamClip kProgramStreamClips[] = {
    {"PAL MPEG-2 with B-frames and AC-3",
     "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 "
     "-target pal-dvd"},
    {"NTSC MPEG-2 with B-frames and MP2",
     "-f lavfi -i testsrc=size=720x480:rate=30000/1001 -f lavfi -i sine=sample_rate=48000 -t 1 "
     "-target ntsc-dvd -c:a mp2 -b:a 192k"},
    {"sound before the first picture",
     "-itsoffset 0.3 -f lavfi -i testsrc=size=720x576:rate=25:duration=1 -f lavfi -i "
     "sine=sample_rate=48000:duration=1.3 -target pal-dvd -vsync passthrough"},
};

// The fixtures an input file reads the way ffprobe does, one per container.
struct InputFixture {
    const char* name;
    std::filesystem::path MediaFixtures::*file;
};
inline constexpr InputFixture kInputFixtures[] = {
    {"mkv", &MediaFixtures::mkv}, {"mp4", &MediaFixtures::mp4},   {"mpegts", &MediaFixtures::ts},
    {"wav", &MediaFixtures::wav}, {"flac", &MediaFixtures::flac}, {"ogg", &MediaFixtures::ogg},
    {"mp3", &MediaFixtures::mp3}};
inline std::string InputFixtureName(const ::testing::TestParamInfo<InputFixture>& info) {
    return info.param.name;
}

// Moves the common application data folder (the side files' fallback) into a scratch folder
// for the life of the object.
class ScratchDataFolder {
public:
    ScratchDataFolder() { setenv("XDG_DATA_HOME", folder_.path().c_str(), 1); }
    ~ScratchDataFolder() { unsetenv("XDG_DATA_HOME"); }
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    ScratchFolder folder_;
};

} // namespace pelvor::test
