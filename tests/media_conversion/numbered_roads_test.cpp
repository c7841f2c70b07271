// Every road of a conversion over every kind of source keeps each picture shown at its time,
// the sound in step and the picture's shape: picture-numbered clips in the containers they
// are found in (a DVD title among them), at steady and changing rates, cut by an edit list or
// with the picture starting late, copied, encoded losslessly and lossily. What the output
// shows is read back as a player shows it, by each picture's time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "dvd/demux/dvd_demuxer.h"
#include "media/codec_registry.h"
#include "tests/common/made_once.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media_conversion/logged_conversion.h"
#include "tests/media_conversion/numbered_pictures.h"

namespace pelvor::test {
namespace numbered_roads_test {

namespace fs = std::filesystem;

constexpr const char* kFixtureVersion = "numbered-pictures-3";

// How the conversion reads a source: the file itself, or a dvdauthor disc made of it, by its
// title set's first VOB file or by the title its IFO names.
enum class Reading { File, DiscVob, DiscTitle };

struct Container {
    const char* name; // the row's name, and the fixture's, which a disc's two readings share
    const char* ext;
    const char* codecs; // with {bf} for the B-frames asked
    int most_b_frames;
    Reading reading = Reading::File;
    // FFmpeg misreads the times of the file: the same streams made into MKV stand for it.
    bool twin = false;
};
constexpr const char* kH264Aac =
    "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 12 -bf {bf} -c:a aac -ac 1";
constexpr const char* kDvd = "-target pal-dvd -s 352x288 -b:v 400k -g 12 -bf {bf} -ac 1";
// Codecs each container is commonly found with.
const Container kContainers[] = {
    {"mp4", "mp4", kH264Aac, 3},
    {"mkv", "mkv", kH264Aac, 3},
    {"ts", "ts", kH264Aac, 3},
    {"avi", "avi", "-c:v mpeg4 -vtag XVID -q:v 3 -g 12 -bf {bf} -c:a ac3 -ac 1", 2},
    // ffmpeg's muxer fills the time between Vorbis packets with empty chunks.
    {"avivorbis", "avi", "-c:v mpeg4 -vtag XVID -q:v 3 -g 12 -bf {bf} -c:a libvorbis -ac 1", 2,
     Reading::File, true},
    // VP8 has no B-frames: its 29.97 row is a plain one.
    {"webm", "webm",
     "-c:v libvpx -deadline realtime -cpu-used 8 -b:v 400k -g 12 -c:a libopus -ac 1", 0},
    // Many picture packets of a program stream carry no time of their own.
    {"mpg", "mpg", "-c:v mpeg2video -q:v 3 -g 12 -bf {bf} -c:a mp2 -ac 1", 2},
    {"vob", "mpg", kDvd, 2, Reading::DiscVob},
    {"title", "mpg", kDvd, 2, Reading::DiscTitle},
};

enum class Kind { Steady, VariableRate, Cut, Anamorphic };

struct SourceVariant {
    const char* name;
    Kind kind;
    const char* video; // ffmpeg inputs before the sound; [0:v] (and [1:v]) numbered into [v]
    const char* graph;
    bool b_frames;
    int sound_seconds = 2;
};

constexpr const char* kPicture = "color=gray:size=96x72";
constexpr const char* kOnePicture = "[0:v]settb=1/90000,{bars}[v]";
constexpr const char* kTwoRates = "[0:v]settb=1/90000,setpts=PTS-STARTPTS[a];"
                                  "[1:v]settb=1/90000,setpts=PTS-STARTPTS[b];"
                                  "[a][b]concat=n=2:v=1:a=0,{bars}[v]";

const SourceVariant kVariants[] = {
    {"r25", Kind::Steady, "-f lavfi -i {picture}:rate=25:duration=1.6", kOnePicture, false},
    {"r25b", Kind::Steady, "-f lavfi -i {picture}:rate=25:duration=1.6", kOnePicture, true},
    {"r2997b", Kind::Steady, "-f lavfi -i {picture}:rate=30000/1001:duration=1.6", kOnePicture,
     true},
    {"vfr30to24", Kind::VariableRate,
     "-f lavfi -i {picture}:rate=30:duration=1 -f lavfi -i {picture}:rate=24:duration=1", kTwoRates,
     false},
    {"vfr24to30", Kind::VariableRate,
     "-f lavfi -i {picture}:rate=24:duration=1 -f lavfi -i {picture}:rate=30:duration=1", kTwoRates,
     false},
    // The faster run starts long after the start, as a phone changes rate with the light.
    {"vfr24to30late", Kind::VariableRate,
     "-f lavfi -i {picture}:rate=24:duration=35 -f lavfi -i {picture}:rate=30:duration=10",
     kTwoRates, false, 46},
    // Cut from r2997b by a stream copy from 0.7 s, mid-GOP (an edit list in MP4).
    {"cut", Kind::Cut, "", "", true},
    {"late", Kind::Steady, "-itsoffset 0.4 -f lavfi -i {picture}:rate=25:duration=1.2", kOnePicture,
     false},
    {"ana169", Kind::Anamorphic, "-f lavfi -i color=gray:size=90x72:rate=25:duration=1.2",
     "[0:v]{bars},setsar=64/45[v]", false},
    {"ana43", Kind::Anamorphic, "-f lavfi -i color=gray:size=90x72:rate=25:duration=1.2",
     "[0:v]{bars},setsar=16/15[v]", false},
};

// The sources each container is given. Those it cannot hold: AVI gives a stream one frame
// rate, and every stream starts with its first chunk; a program stream and a DVD have one
// rate, and a DVD is PAL here. The other rows are left out to keep the table cheap: the
// Vorbis AVI and the program stream take the rows their faults showed in, the DVD its B
// pictures, and the late rate change the containers phones write (and a remux of them).
bool Holds(const Container& container, const SourceVariant& variant) {
    const std::string name = container.name;
    const std::string source = variant.name;
    if (container.reading != Reading::File) return source == "r25b";
    if (source == "r25b") return false;
    if (name == "avi") return variant.kind != Kind::VariableRate && source != "late";
    if (name == "avivorbis") return source == "r25" || source == "r2997b";
    if (name == "mpg") return source == "r2997b" || source == "cut" || source == "late";
    if (source == "vfr24to30late") return name == "mp4" || name == "mkv";
    return true;
}

std::string Replaced(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
}

fs::path NumberedFixtureRoot() {
    return fs::path(PELVOR_BINARY_DIR) / "tests" / kFixtureVersion;
}

// The file ffmpeg made; for a disc, the program stream dvdauthor was given.
fs::path FixturePath(const Container& container, const SourceVariant& variant) {
    const std::string name = container.reading == Reading::File ? container.name : "disc";
    return NumberedFixtureRoot() / (std::string(variant.name) + "." + name + "." + container.ext);
}

fs::path DiscFolder(const SourceVariant& variant) {
    return NumberedFixtureRoot() / (std::string(variant.name) + ".disc") / "VIDEO_TS";
}

// What the output is held against: the file, the program stream a disc was made of, or the
// twin of a file FFmpeg misreads.
fs::path ReferencePath(const Container& container, const SourceVariant& variant) {
    const fs::path file = FixturePath(container, variant);
    return container.twin ? fs::path(file.string() + ".mkv") : file;
}

// What the conversion is given.
fs::path ConvertedPath(const Container& container, const SourceVariant& variant) {
    switch (container.reading) {
    case Reading::DiscVob:
        return DiscFolder(variant) / "VTS_01_1.VOB";
    case Reading::DiscTitle:
        return DiscFolder(variant) / "VTS_01_0.IFO";
    case Reading::File:
        break;
    }
    return FixturePath(container, variant);
}

void MakeSource(const Container& container, const SourceVariant& variant) {
    const fs::path file = FixturePath(container, variant);
    if (variant.kind == Kind::Cut) {
        const fs::path whole =
            NumberedFixtureRoot() / ("r2997b." + std::string(container.name) + "." + container.ext);
        MakeMedia("-ss 0.7 -i " + Quoted(whole) + " -c copy", file);
        return;
    }
    const std::string inputs = Replaced(variant.video, "{picture}", kPicture);
    const int sound_input = std::string(variant.graph) == kTwoRates ? 2 : 1;
    const std::string graph = Replaced(variant.graph, "{bars}", NumberBarsFilter());
    const std::string codecs = Replaced(
        container.codecs, "{bf}", std::to_string(variant.b_frames ? container.most_b_frames : 0));
    const std::string arguments =
        inputs + " -f lavfi -i sine=f=440:r=48000:d=" + std::to_string(variant.sound_seconds) +
        " -filter_complex \"" + graph + "\" -map \"[v]\" -map " + std::to_string(sound_input) +
        ":a -shortest -fps_mode vfr " + codecs;
    MakeMedia(arguments, file);
    if (container.twin) MakeMedia(arguments, ReferencePath(container, variant));
    if (container.reading == Reading::DiscVob)
        PeerOutput("VIDEO_FORMAT=PAL dvdauthor -o " + Quoted(DiscFolder(variant).parent_path()) +
                   " -t " + Quoted(file) + " >/dev/null 2>&1 && VIDEO_FORMAT=PAL dvdauthor -o " +
                   Quoted(DiscFolder(variant).parent_path()) + " -T >/dev/null 2>&1");
}

void MakeSources() {
    MakeOnceUnderLock(NumberedFixtureRoot(), [](const fs::path& where) {
        fs::create_directories(where);
        // Both readings of a disc share it: the VOB row makes it.
        for (const Container& container : kContainers)
            for (const SourceVariant& variant : kVariants)
                if (Holds(container, variant) && container.reading != Reading::DiscTitle)
                    MakeSource(container, variant);
        std::ofstream(where / "complete") << "1";
    });
}

struct Road {
    const char* name;
    const char* video;
    const char* audio;
    const char* ext;
};
const Road kLossless{"lossless", "codec=ffv1\n", "codec=flac\n", "mkv"};
// Every source's codecs go into MKV as they are: each row has its copy.
const Road kCopy{"copy", "codec=raw\n", "codec=raw\n", "mkv"};
// The muxer that writes edit lists: what a cut source hides stays hidden.
const Road kCopyToMp4{"copymp4", "codec=raw\n", "codec=raw\n", "mp4"};
const Road kLossy{"lossy", "codec=h264\n", "codec=aac\n", "mp4"};

struct Case {
    const Container* container;
    const SourceVariant* variant;
    const Road* road;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const Container& container : kContainers)
        for (const SourceVariant& variant : kVariants) {
            if (!Holds(container, variant)) continue;
            std::vector<const Road*> roads{&kLossy, &kCopy};
            if (variant.kind != Kind::Anamorphic) roads.push_back(&kLossless);
            if (std::string(container.name) == "mp4") roads.push_back(&kCopyToMp4);
            for (const Road* road : roads)
                cases.push_back({&container, &variant, road});
        }
    return cases;
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.container->name << ' ' << c.variant->name << ' ' << c.road->name;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.container->name) + "_" + info.param.variant->name + "_" +
           info.param.road->name;
}

fs::path Convert(const fs::path& source, const Road& road, const ScratchFolder& folder) {
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension(road.ext);
    profile.SetVideoProfile(road.video);
    profile.SetAudioProfile(road.audio);
    const fs::path output = folder / (std::string("out.") + road.ext);
    ConvertLogged({source.string()}, profile, output);
    return output;
}

class NumberedRoads : public testing::TestWithParam<Case> {
protected:
    // As the program starts: its own demuxers (AVI, DVD titles) read the sources.
    static void SetUpTestSuite() {
        RegisterDvdDemuxer();
        RegisterOwnItemTable();
        MakeSources();
    }
};

TEST_P(NumberedRoads, ShowsEveryPictureAtItsTimeWithTheSoundAndTheShape) {
    const Case& c = GetParam();
    const fs::path source_file = ReferencePath(*c.container, *c.variant);
    const ShownPictures source = ReadShownPictures(source_file);
    ASSERT_TRUE(source.opened && source.numbers.size() >= 2) << source_file;
    ScratchFolder folder;
    const ShownPictures output =
        ReadShownPictures(Convert(ConvertedPath(*c.container, *c.variant), *c.road, folder));
    ASSERT_TRUE(output.opened && !output.numbers.empty());

    // A copy into a container without edit lists shows what the cut hid: the pictures before
    // the first one the source shows, which the decoder needs, and the sound beside them.
    const bool shows_hidden = c.road == &kCopy && c.variant->kind == Kind::Cut;
    const auto first =
        std::find(output.numbers.begin(), output.numbers.end(), source.numbers.front());
    ASSERT_NE(first, output.numbers.end()) << ListedNumbers(output.numbers);
    const std::size_t shown_from = std::size_t(first - output.numbers.begin());
    if (!shows_hidden) {
        EXPECT_EQ(shown_from, 0u) << ListedNumbers(output.numbers);
    }
    // Each picture once, in order; repeated only where the output runs at the faster of the
    // source's rates.
    std::vector<int> distinct;
    bool repeated = false;
    for (std::size_t i = shown_from; i < output.numbers.size(); ++i) {
        if (distinct.empty() || distinct.back() != output.numbers[i])
            distinct.push_back(output.numbers[i]);
        else if (distinct.size() > 1)
            repeated = true;
    }
    EXPECT_EQ(ListedNumbers(distinct), ListedNumbers(source.numbers));
    ASSERT_GE(distinct.size(), 2u);
    if (c.variant->kind != Kind::VariableRate) {
        EXPECT_FALSE(repeated) << ListedNumbers(output.numbers);
    }

    // Times are taken from the second picture on, the first one's start being the held one.
    const std::size_t second = std::size_t(std::find(output.numbers.begin() + long(shown_from),
                                                     output.numbers.end(), source.numbers[1]) -
                                           output.numbers.begin());
    ASSERT_LT(second, output.numbers.size());
    const double source_anchor = source.times[1];
    const double output_anchor = output.times[second];
    const double sound_lead = std::isnan(source.sound_start)
                                  ? 0
                                  : std::max(0.0, source.times.front() - source.sound_start);
    EXPECT_EQ(
        MisplacedPictures(source, output, shown_from, source_anchor, output_anchor, sound_lead),
        "");
    if (!std::isnan(source.sound_start)) {
        ASSERT_FALSE(std::isnan(output.sound_start));
        const double heard = shows_hidden ? source.sound_packets_start : source.sound_start;
        EXPECT_NEAR(output.sound_start - output_anchor, heard - source_anchor, 0.040);
        EXPECT_NEAR(output.sound_end - output_anchor, source.sound_end - source_anchor, 0.050);
    }
    EXPECT_NEAR(output.display_aspect, source.display_aspect, source.display_aspect * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Sources, NumberedRoads, testing::ValuesIn(Cases()), CaseName);

} // namespace numbered_roads_test
} // namespace pelvor::test
