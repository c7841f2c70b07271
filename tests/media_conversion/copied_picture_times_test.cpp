// A stream copy shows every picture at the time its source shows it, from sources whose
// readers leave pictures without a presentation time (program streams time only the
// pictures whose packets start with one, AVI stores decoding times alone) and from those
// that time them all; a copy whose times cannot be known is refused with the reason. Each
// output is decoded by ffmpeg with its timestamps, as a player shows it, and held against
// the source decoded the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "media/codec_registry.h"
#include "media/conversion/video_converter.h"
#include "tests/common/made_once.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/stream_decoding.h"
#include "tests/media_conversion/numbered_pictures.h"

namespace pelvor::test {
namespace copied_picture_times_test {

namespace fs = std::filesystem;

constexpr const char* kFixtureVersion = "copied-picture-times-9";
constexpr const char* kPictures =
    "-f lavfi -i testsrc=size=176x144:rate=25:duration=1.2 -f lavfi -i sine=d=1.2 ";
// H.264 with B pictures, referenced ones among them, whatever the pictures hold.
constexpr const char* kH264BPictures = "-pix_fmt yuv420p -bf 3 -g 12 -x264-params b-adapt=0";

struct Source {
    const char* name;    // the file's name, its extension the container
    const char* codecs;  // {b}: H.264's B pictures
    const char* outputs; // the containers it is copied into
    bool copyable;       // whether every picture's time can be known
    const char* pictures = kPictures;
    const char* sound = ""; // a sound input before the pictures' own options
};
constexpr const char* kSound = "-f lavfi -i sine=d=2 ";
// A slide show: a picture every two seconds, whose reference pictures show many seconds after
// they decode.
constexpr const char* kSlideShow =
    "-f lavfi -i testsrc=size=176x144:rate=1/2:duration=16 -f lavfi -i sine=d=16 ";
// Matroska stores presentation times alone: its reader leaves the first pictures of a
// reordered stream without a decoding time, a slide show's for many seconds, and with sound
// it probes the slide show before a picture decodes, taking its reorder delay for none.
constexpr const char* kSilentSlideShow = "-f lavfi -i testsrc=size=176x144:rate=1/2:duration=16 ";
constexpr const char* kNtscPictures =
    "-f lavfi -i testsrc=size=176x144:rate=30000/1001:duration=1.2 ";
// Pictures farther apart one after another: from 20 to 60 ms.
constexpr const char* kVariablePictures =
    "-f lavfi -i testsrc=size=176x144:rate=25:duration=2 -vf 'setpts=N*(N+50)/2500/TB' "
    "-fps_mode vfr ";
constexpr const char* kSilentPictures = "-f lavfi -i testsrc=size=176x144:rate=25:duration=1.2 ";
// Sound alone: the first sample is the copy's whole start.
constexpr const char* kSoundAlone = "-f lavfi -i sine=d=1.2 ";
// A slide show of stills half a second apart but for three held 3, 40 and 8 s, timed in
// milliseconds: its reference pictures decode a second before they show.
constexpr const char* kHeldStills =
    "-f lavfi -i testsrc=size=176x144:rate=2:duration=9 "
    "-vf 'setpts=(N/2+2.5*gte(N\\,5)+39.5*gte(N\\,9)+7.5*gte(N\\,14))/TB' -fps_mode vfr "
    "-video_track_timescale 1000 ";
const Source kSources[] = {
    // Program streams: only pictures whose packets start with one carry a time.
    {"mpeg2.vob", "-c:v mpeg2video -bf 2 -g 12 -c:a mp2 -f vob", "mkv mp4 ts", true},
    {"mpeg1.mpg", "-c:v mpeg1video -bf 2 -g 12 -c:a mp2 -f mpeg", "mkv mp4", true},
    {"mpeg2-ip.mpg", "-c:v mpeg2video -bf 0 -g 12 -c:a mp2 -f vob", "mkv mp4", true},
    {"mpeg2.ts", "-c:v mpeg2video -bf 2 -g 12 -c:a mp2", "mkv mp4", true},
    // AVI: decoding times alone; MPEG-4 B pictures as they are, and packed behind the
    // reference picture before them.
    {"mpeg4.avi", "-c:v mpeg4 -vtag XVID -bf 2 -g 12 -c:a mp2", "mkv mp4", true},
    {"mpeg4-packed.avi", "-c:v libxvid -bf 2 -g 12 -c:a mp2", "mkv mp4", true},
    {"mpeg2.avi", "-c:v mpeg2video -bf 2 -g 12 -c:a mp2", "mkv mp4 ts", true},
    // H.264 in AVI keeps its parameter sets in the stream, which Matroska does not take.
    {"h264-ip.avi", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 0 -g 12 -c:a mp2", "mp4",
     true},
    // Its B pictures' order is not read: the copy is refused.
    {"h264.avi", "-c:v libx264 -preset veryfast {b} -c:a mp2", "mp4", false},
    // Elementary streams tell no times at all.
    {"h264-ip.h264", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 0 -g 12", "mkv mp4", true},
    {"h264.h264", "-c:v libx264 -preset veryfast {b}", "mp4", false},
    {"mpeg2.m2v", "-c:v mpeg2video -bf 2 -g 12", "mkv", true},
    {"h264.mkv", "-c:v libx264 -preset veryfast {b} -c:a mp2", "mkv mp4 ts", true},
    {"h264-ntsc.mkv", "-c:v libx264 -preset veryfast {b}", "mkv mp4 ts", true, kNtscPictures},
    {"h264-variable.mkv", "-c:v libx264 -preset veryfast {b}", "mkv mp4 ts", true,
     kVariablePictures},
    {"slide-show.mkv", "-c:v libx264 -preset veryfast {b}", "mkv mp4 ts", true, kSilentSlideShow},
    {"h264-aac.mkv", "-c:v libx264 -preset veryfast {b} -c:a aac", "mkv mp4 ts", true},
    {"h264-ntsc-opus.mkv", "-c:v libx264 -preset veryfast {b} -c:a libopus", "mkv mp4 ts", true,
     kNtscPictures, kSound},
    {"h264-variable-ac3.mkv", "-c:v libx264 -preset veryfast {b} -c:a ac3", "mkv mp4 ts", true,
     kVariablePictures, kSound},
    {"slide-show-aac.mkv", "-c:v libx264 -preset veryfast {b} -c:a aac", "mkv mp4 ts", true,
     kSlideShow},
    {"slide-show-opus.mkv", "-c:v libx264 -preset veryfast {b} -c:a libopus", "mkv mp4 ts", true,
     kSlideShow},
    // Opus starts a pre-skip before its first sample heard; Matroska's muxer keeps the pre-skip
    // as the track's codec delay.
    {"opus.ogg", "-c:a libopus", "mkv", true, kSoundAlone},
    {"opus.mkv", "-c:a libopus", "mkv", true, kSoundAlone},
    {"theora-opus.ogg", "-c:v libtheora -q:v 7 -c:a libopus", "mkv", true},
    {"slide-show-ac3.mkv", "-c:v libx264 -preset veryfast {b} -c:a ac3", "mkv mp4 ts", true,
     kSlideShow},
    {"h264.mp4", "-c:v libx264 -preset veryfast {b} -c:a aac", "mkv mp4 ts", true},
    {"h264-alone.mp4", "-c:v libx264 -preset veryfast {b}", "mkv mp4 ts", true, kSilentPictures},
    // Not into a transport stream: ffmpeg reads no picture of it after the 40 s still.
    {"held-stills.mp4", "-c:v libx264 -preset veryfast {b}", "mkv mp4", true, kHeldStills},
    {"held-stills-aac.mp4", "-c:v libx264 -preset veryfast {b} -c:a aac", "mkv mp4", true,
     kHeldStills, kSound},
    {"slide-show.mp4", "-c:v libx264 -preset veryfast {b} -c:a aac", "mkv mp4 ts", true,
     kSlideShow},
    {"slide-show.ts", "-c:v libx264 -preset veryfast {b} -c:a mp2", "mkv mp4", true, kSlideShow},
};

std::string Replaced(std::string text, const std::string& key, const std::string& value) {
    const std::size_t at = text.find(key);
    if (at != std::string::npos) text.replace(at, key.size(), value);
    return text;
}

fs::path FixturePath(const Source& source) {
    return fs::path(PELVOR_BINARY_DIR) / "tests" / kFixtureVersion / source.name;
}

void MakeSources() {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / kFixtureVersion;
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        for (const Source& source : kSources)
            MakeMedia(std::string(source.sound) + source.pictures +
                          Replaced(source.codecs, "{b}", kH264BPictures),
                      FixturePath(source));
        std::ofstream(where / "complete") << "1";
    });
}

struct Case {
    const Source* source;
    std::string output;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const Source& source : kSources) {
        std::istringstream outputs(source.outputs);
        for (std::string output; outputs >> output;)
            cases.push_back({&source, output});
    }
    return cases;
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.source->name << " to " << c.output;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name = std::string(info.param.source->name) + "_to_" + info.param.output;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The earliest decoding time of the file's packets as ffprobe reads them (a transport
// stream's 33-bit times read back as negative when a muxer wrapped them).
double EarliestDecodingTime(const fs::path& file) {
    double earliest = HUGE_VAL;
    for (const auto& packet : ProbeRecords("packet=dts_time", file))
        if (const double dts = ProbeNumber(packet.at("dts_time")); !std::isnan(dts))
            earliest = std::min(earliest, dts);
    return earliest;
}

// Whether ffmpeg's own copy keeps the source's times: its containers time every packet
// (program streams, AVI and elementary streams leave pictures untimed, which ffmpeg's copy
// refuses or guesses).
bool PeerCopyKeepsTimes(const Source& source) {
    const std::string container = fs::path(source.name).extension().string();
    return container == ".mp4" || container == ".mkv" || container == ".ts" || container == ".ogg";
}

// Whether the pictures show as far apart as in the source, within a quarter of a picture.
bool SpacedAsSource(const ShownPictures& shown, const ShownPictures& source) {
    if (shown.times.size() != source.times.size() || source.times.empty()) return false;
    for (std::size_t i = 0; i < source.times.size(); ++i)
        if (!(std::abs((shown.times[i] - shown.times[0]) - (source.times[i] - source.times[0])) <
              0.01))
            return false;
    return true;
}

// The copy shows its first picture and plays its first sample where ffmpeg's own copy into
// the same container does (its transport stream without the muxing delay it adds): each
// keeps the source's times, not late by how long a reordered stream's first picture decodes
// before it shows. Where ffmpeg's copy shows the pictures elsewhere (it takes a Matroska
// slide show for one without B pictures and stamps them as they decode) it is no measure.
void ExpectStartsAsPeerCopy(const fs::path& source_file, const ShownPictures& source,
                            const ShownPictures& copy, const fs::path& peer) {
    MakeMedia("-i " + Quoted(source_file) + " -c copy -muxdelay 0", peer);
    const ShownPictures expected = ReadShownPictures(peer);
    if (!source.times.empty()) {
        if (!SpacedAsSource(expected, source)) return;
        ASSERT_FALSE(copy.times.empty());
        EXPECT_NEAR(copy.times.front(), expected.times.front(), 0.002) << "first picture";
    }
    if (std::isnan(expected.sound_start)) return;
    EXPECT_NEAR(copy.sound_start, expected.sound_start, 0.002) << "first sample";
    EXPECT_NEAR(copy.sound_packets_start, expected.sound_packets_start, 0.002) << "first packet";
}

// The source's video and audio streams copied into `output`; whether the copy succeeded.
bool CopyInto(const fs::path& source, const fs::path& output) {
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension(output.extension().string().substr(1));
    profile.SetVideoProfile("codec=raw\n");
    profile.SetAudioProfile("codec=raw\n");
    TVideoConverter converter;
    TOptionLines options{"output_filename=" + output.string()};
    EXPECT_TRUE(converter.Init(std::vector<std::string>{source.string()}, options, profile));
    return converter.Encode();
}

class CopiedPictureTimes : public testing::TestWithParam<Case> {
protected:
    // As the program starts: its own demuxers (AVI) read the sources.
    static void SetUpTestSuite() {
        RegisterOwnItemTable();
        MakeSources();
    }
};

TEST_P(CopiedPictureTimes, ShowEachPictureAtItsSourceTimeOrRefuseTheCopy) {
    const Case& c = GetParam();
    const ScratchFolder folder;
    const fs::path output = folder / (std::string("copy.") + c.output);
    RecordingLog log;
    const bool encoded = CopyInto(FixturePath(*c.source), output);
    std::string lines;
    for (const LoggedLine& line : log.Lines())
        lines += line.text + "\n";

    if (!c.source->copyable) {
        EXPECT_FALSE(encoded);
        EXPECT_NE(lines.find("tell no presentation times"), std::string::npos) << lines;
        EXPECT_FALSE(fs::exists(output));
        return;
    }
    ASSERT_TRUE(encoded) << lines;
    // A transport stream stores no time before zero: a player reading decoding times would
    // take a wrapped one for a day later.
    if (c.output == "ts") {
        EXPECT_GE(EarliestDecodingTime(output), 0.0);
    }
    const ShownPictures source = ReadShownPictures(FixturePath(*c.source));
    // The copy's timeline starts where the output's does; a quarter of a picture at most.
    if (!source.times.empty()) {
        ExpectShownAsSource(PeerShownPictures(output), PeerShownPictures(FixturePath(*c.source)),
                            0.01);
    }
    const ShownPictures copy = ReadShownPictures(output);
    if (PeerCopyKeepsTimes(*c.source)) {
        ExpectStartsAsPeerCopy(FixturePath(*c.source), source, copy, folder / ("peer." + c.output));
    }
    // The sound stays where it was against the pictures: the first picture shows as long
    // after the first sound packet as in the source, within a quarter of a picture
    // (containers round times, and Matroska's muxer moves Opus by its 6.5 ms delay, as in
    // FFmpeg's own copy). The packet, not the first sample heard: a container may not hide
    // the samples its source hid.
    if (std::isnan(source.sound_packets_start) || source.times.empty()) return;
    ASSERT_FALSE(copy.times.empty() || std::isnan(copy.sound_packets_start));
    EXPECT_NEAR(copy.times.front() - copy.sound_packets_start,
                source.times.front() - source.sound_packets_start, 0.010);
}

INSTANTIATE_TEST_SUITE_P(Sources, CopiedPictureTimes, testing::ValuesIn(Cases()), CaseName);

// One picture of H.264 with B pictures in MP4 claims to show minutes after it decodes (its 21st
// packet's presentation time moved by a bitstream filter): MP4's index check gives it back the
// time no other picture shows at, says so in one line, and the copy shows every other picture
// at its time.
TEST(CopiedPictureTimesDamage, OneFarTimeIsSaidOnceAndTheRestCopied) {
    RegisterOwnItemTable();
    const ScratchFolder folder;
    const std::string h264 =
        std::string(kPictures) + "-c:v libx264 -preset veryfast " + kH264BPictures + " -c:a aac ";
    const fs::path healthy = MakeMedia(h264, folder / "healthy.mkv");
    const fs::path damaged =
        MakeMedia(h264 + "-bsf:v 'setts=pts=PTS+eq(N\\,20)*1000000'", folder / "damaged.mp4");
    const std::vector<PeerShownPicture> source = PeerShownPictures(healthy);
    for (const std::string output : {"mkv", "mp4"}) {
        SCOPED_TRACE(output);
        const fs::path copy = folder / ("copy." + output);
        RecordingLog log;
        ASSERT_TRUE(CopyInto(damaged, copy));
        std::size_t damage_lines = 0;
        for (const LoggedLine& line : log.Lines())
            damage_lines += line.text.find("Damaged time") != std::string::npos ||
                            line.text.find("Damaged composition offset") != std::string::npos;
        EXPECT_EQ(damage_lines, 1u);
        // Times from each file's first picture: a container may start later (Matroska's
        // muxer starts the reference at its AAC priming).
        const std::vector<PeerShownPicture> shown = PeerShownPictures(copy);
        ASSERT_FALSE(shown.empty());
        std::map<std::string, double> copied;
        for (const PeerShownPicture& picture : shown)
            copied[picture.md5] = picture.time - shown.front().time;
        ASSERT_EQ(copied.size(), source.size());
        std::size_t elsewhere = 0;
        for (const PeerShownPicture& picture : source)
            elsewhere +=
                !(std::abs(copied[picture.md5] - (picture.time - source.front().time)) < 0.01);
        EXPECT_LE(elsewhere, 1u);
    }
}

// AAC's priming frame, which an MP4 hides with its edit list, stays hidden in an MP4 copy:
// the copy decodes to as many samples as ffmpeg decodes of the source. Containers that
// cannot hide it (Matroska, TS) decode as ffmpeg's own copy into them does, and sources that
// show it keep showing it.
TEST(CopiedSoundPriming, StaysHiddenWhereTheOutputCanHideIt) {
    RegisterOwnItemTable();
    const ScratchFolder folder;
    const std::string aac =
        std::string(kPictures) + "-c:v libx264 -preset veryfast " + kH264BPictures + " -c:a aac ";
    for (const std::string source_container : {"mp4", "mkv", "ts"}) {
        const fs::path source = MakeMedia(aac, folder / ("source." + source_container));
        for (const std::string output : {"mp4", "mkv", "ts"}) {
            SCOPED_TRACE(source_container + " to " + output);
            const fs::path copy = folder / (source_container + "-copy." + output);
            ASSERT_TRUE(CopyInto(source, copy));
            const fs::path peer = MakeMedia("-i " + Quoted(source) + " -c copy",
                                            folder / (source_container + "-peer." + output));
            const double copied = PeerDecodedAudioSeconds(copy);
            EXPECT_NEAR(copied, PeerDecodedAudioSeconds(peer), 0.0005);
            if (source_container == "mp4" && output == "mp4") {
                EXPECT_NEAR(copied, PeerDecodedAudioSeconds(source), 0.0005);
            }
        }
    }
}

} // namespace copied_picture_times_test
} // namespace pelvor::test
