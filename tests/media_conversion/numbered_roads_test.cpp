// Every road of a conversion over every kind of source keeps each picture shown, its time,
// the sound in step and the picture's shape: picture-numbered clips in five containers, at
// steady and changing rates, cut by an edit list or with the picture starting late, copied,
// encoded losslessly and lossily; what the output shows is read back picture by picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/codec_registry.h"
#include "media/conversion/video_converter.h"
#include "tests/common/made_once.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media_conversion/numbered_pictures.h"

namespace pelvor::test {
namespace numbered_roads_test {

namespace fs = std::filesystem;

constexpr const char* kFixtureVersion = "numbered-pictures-1";

struct Container {
    const char* ext;
    const char* codecs; // with {bf} for the B-frames asked
    int most_b_frames;
};
// Codecs each container is commonly found with.
const Container kContainers[] = {
    {"mp4", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 12 -bf {bf} -c:a aac -ac 1", 3},
    {"mkv", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 12 -bf {bf} -c:a aac -ac 1", 3},
    {"ts", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 12 -bf {bf} -c:a aac -ac 1", 3},
    {"avi", "-c:v mpeg4 -vtag XVID -q:v 3 -g 12 -bf {bf} -c:a ac3 -ac 1", 2},
    // VP8 has no B-frames: its 29.97 row is a plain one.
    {"webm", "-c:v libvpx -deadline realtime -cpu-used 8 -b:v 400k -g 12 -c:a libopus -ac 1", 0},
};

enum class Kind { Steady, VariableRate, Cut, Anamorphic };

struct SourceVariant {
    const char* name;
    Kind kind;
    const char* video; // ffmpeg inputs before the sound; [0:v] (and [1:v]) numbered into [v]
    const char* graph;
    bool b_frames;
};

constexpr const char* kPicture = "color=gray:size=96x72";
constexpr const char* kOnePicture = "[0:v]settb=1/90000,{bars}[v]";
constexpr const char* kTwoRates = "[0:v]settb=1/90000,setpts=PTS-STARTPTS[a];"
                                  "[1:v]settb=1/90000,setpts=PTS-STARTPTS[b];"
                                  "[a][b]concat=n=2:v=1:a=0,{bars}[v]";

const SourceVariant kVariants[] = {
    {"r25", Kind::Steady, "-f lavfi -i {picture}:rate=25:duration=1.6", kOnePicture, false},
    {"r2997b", Kind::Steady, "-f lavfi -i {picture}:rate=30000/1001:duration=1.6", kOnePicture,
     true},
    {"vfr30to24", Kind::VariableRate,
     "-f lavfi -i {picture}:rate=30:duration=1 -f lavfi -i {picture}:rate=24:duration=1", kTwoRates,
     false},
    {"vfr24to30", Kind::VariableRate,
     "-f lavfi -i {picture}:rate=24:duration=1 -f lavfi -i {picture}:rate=30:duration=1", kTwoRates,
     false},
    // Cut from r2997b by a stream copy from 0.7 s, mid-GOP (an edit list in MP4).
    {"cut", Kind::Cut, "", "", true},
    {"late", Kind::Steady, "-itsoffset 0.4 -f lavfi -i {picture}:rate=25:duration=1.2", kOnePicture,
     false},
    {"ana169", Kind::Anamorphic, "-f lavfi -i color=gray:size=90x72:rate=25:duration=1.2",
     "[0:v]{bars},setsar=64/45[v]", false},
    {"ana43", Kind::Anamorphic, "-f lavfi -i color=gray:size=90x72:rate=25:duration=1.2",
     "[0:v]{bars},setsar=16/15[v]", false},
};

// Combinations a container cannot hold.
bool Holds(const Container& container, const SourceVariant& variant) {
    const std::string ext = container.ext;
    // AVI gives a stream one frame rate, and every stream starts with its first chunk.
    if (ext == "avi")
        return variant.kind != Kind::VariableRate && std::string(variant.name) != "late";
    return true;
}

std::string Replaced(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
}

fs::path FixturePath(const Container& container, const SourceVariant& variant) {
    return fs::path(PELVOR_BINARY_DIR) / "tests" / kFixtureVersion /
           (std::string(variant.name) + "." + container.ext);
}

void MakeSource(const Container& container, const SourceVariant& variant, const fs::path& file) {
    if (variant.kind == Kind::Cut) {
        MakeMedia("-ss 0.7 -i " +
                      Quoted(file.parent_path() / ("r2997b." + std::string(container.ext))) +
                      " -c copy",
                  file);
        return;
    }
    const std::string inputs = Replaced(variant.video, "{picture}", kPicture);
    const int sound_input = std::string(variant.graph) == kTwoRates ? 2 : 1;
    const std::string graph = Replaced(variant.graph, "{bars}", NumberBarsFilter());
    const std::string codecs = Replaced(
        container.codecs, "{bf}", std::to_string(variant.b_frames ? container.most_b_frames : 0));
    MakeMedia(inputs + " -f lavfi -i sine=f=440:r=48000:d=2 -filter_complex \"" + graph +
                  "\" -map \"[v]\" -map " + std::to_string(sound_input) +
                  ":a -shortest -fps_mode vfr " + codecs,
              file);
}

void MakeSources() {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / kFixtureVersion;
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        for (const Container& container : kContainers)
            for (const SourceVariant& variant : kVariants)
                if (Holds(container, variant))
                    MakeSource(container, variant, FixturePath(container, variant));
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
            std::vector<const Road*> roads{&kLossy};
            if (variant.kind != Kind::Anamorphic) {
                roads.insert(roads.end(), {&kLossless, &kCopy});
                if (std::string(container.ext) == "mp4") roads.push_back(&kCopyToMp4);
            }
            for (const Road* road : roads)
                cases.push_back({&container, &variant, road});
        }
    return cases;
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.container->ext << ' ' << c.variant->name << ' ' << c.road->name;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.container->ext) + "_" + info.param.variant->name + "_" +
           info.param.road->name;
}

fs::path Convert(const fs::path& source, const Road& road, const ScratchFolder& folder) {
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension(road.ext);
    profile.SetVideoProfile(road.video);
    profile.SetAudioProfile(road.audio);
    const fs::path output = folder / (std::string("out.") + road.ext);
    TVideoConverter converter;
    TOptionLines options{"output_filename=" + output.string()};
    EXPECT_TRUE(converter.Init(std::vector<std::string>{source.string()}, options, profile));
    RecordingLog log;
    const bool encoded = converter.Encode();
    std::string lines;
    for (const LoggedLine& line : log.Lines())
        lines += line.text + "\n";
    EXPECT_TRUE(encoded) << lines;
    return output;
}

std::string Listed(const std::vector<int>& numbers) {
    std::ostringstream text;
    for (const int number : numbers)
        text << number << ' ';
    return text.str();
}

double LongestStep(const std::vector<double>& times) {
    double longest = 0;
    for (std::size_t i = 1; i < times.size(); ++i)
        longest = std::max(longest, times[i] - times[i - 1]);
    return longest;
}

class NumberedRoads : public testing::TestWithParam<Case> {
protected:
    // As the program starts: its own demuxers (AVI) read the sources.
    static void SetUpTestSuite() {
        RegisterOwnItemTable();
        MakeSources();
    }
};

TEST_P(NumberedRoads, KeepsEveryPictureItsTimeTheSoundAndTheShape) {
    const Case& c = GetParam();
    const fs::path source_file = FixturePath(*c.container, *c.variant);
    const ShownPictures source = ReadShownPictures(source_file);
    ASSERT_TRUE(source.opened && !source.numbers.empty()) << source_file;
    ScratchFolder folder;
    const ShownPictures output = ReadShownPictures(Convert(source_file, *c.road, folder));
    ASSERT_TRUE(output.opened && !output.numbers.empty());

    // A copy into a container without edit lists shows what the cut hid: the pictures before
    // the first one the source shows, which the decoder needs, and the sound beside them.
    const bool shows_hidden = c.road == &kCopy && c.variant->kind == Kind::Cut;
    const auto first =
        std::find(output.numbers.begin(), output.numbers.end(), source.numbers.front());
    ASSERT_NE(first, output.numbers.end()) << Listed(output.numbers);
    const std::size_t shown_from = std::size_t(first - output.numbers.begin());
    if (!shows_hidden) {
        EXPECT_EQ(shown_from, 0u) << Listed(output.numbers);
    }
    // Each picture once, in order; repeated only where the output runs at the faster of the
    // source's rates, and the first held from the output's start while the sound plays
    // before it (the output's pictures start with its sound).
    std::vector<int> distinct;
    std::size_t held = 0;
    bool repeated = false;
    for (std::size_t i = shown_from; i < output.numbers.size(); ++i) {
        if (distinct.empty() || distinct.back() != output.numbers[i]) {
            distinct.push_back(output.numbers[i]);
        } else if (distinct.size() == 1) {
            ++held;
        } else {
            repeated = true;
        }
    }
    EXPECT_EQ(Listed(distinct), Listed(source.numbers));
    ASSERT_GE(distinct.size(), 2u);
    if (c.variant->kind != Kind::VariableRate) {
        EXPECT_FALSE(repeated) << Listed(output.numbers);
    }
    const double frame = LongestStep(source.times) + 0.001;
    const double sound_lead = std::isnan(source.sound_start)
                                  ? 0
                                  : std::max(0.0, source.times.front() - source.sound_start);
    EXPECT_LE(double(held) * (output.times[shown_from + 1] - output.times[shown_from]),
              sound_lead + frame)
        << Listed(output.numbers);

    // Times are compared from the second picture on, the first one's start being the held one.
    const std::size_t second = std::size_t(std::find(output.numbers.begin() + long(shown_from),
                                                     output.numbers.end(), source.numbers[1]) -
                                           output.numbers.begin());
    const double source_anchor = source.times[1];
    const double output_anchor = output.times[second];
    EXPECT_NEAR(output.times.back() - output_anchor, source.times.back() - source_anchor, frame);
    if (!std::isnan(source.sound_start)) {
        ASSERT_FALSE(std::isnan(output.sound_start));
        const double heard = shows_hidden ? source.sound_packets_start : source.sound_start;
        EXPECT_NEAR(output.sound_start - output_anchor, heard - source_anchor, 0.040);
    }
    EXPECT_NEAR(output.display_aspect, source.display_aspect, source.display_aspect * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Sources, NumberedRoads, testing::ValuesIn(Cases()), CaseName);

} // namespace numbered_roads_test
} // namespace pelvor::test
