// One damaged time or length field of a small Matroska file at a time, set to nothing, to
// the largest number its bytes hold, an hour on, or (a cluster's time) back by fewer
// pictures than a decoder holds, or on by one or two: each copy and conversion succeeds,
// lasts no longer than the pictures the file holds (as ffmpeg times them where the damaged
// field is one its reader takes as it stands: the time scale) and a second more, and keeps
// every picture of the intact file. In a WebM file with sound, a cluster's time set back or
// on by two pictures, and one picture's block time set 20 s on, keep the sound whole, with no
// silence the intact file lacks; where one damaged time is all there is to mend, every
// picture shows at its time in the intact file, as ffmpeg reads that. A slide show written
// live and cut short in a cluster shows every picture ffmpeg shows of it, at its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "media/codec_registry.h"
#include "media/conversion/video_converter.h"
#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/libav_peer.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/stream_decoding.h"
#include "tests/media_conversion/matroska_elements.h"
#include "tests/media_conversion/numbered_pictures.h"

namespace pelvor::test {
namespace matroska_damage_sweep_test {

namespace fs = std::filesystem;

constexpr double kIntactSeconds = 2;
constexpr double kHalfPicture = 0.02;

enum class Source {
    // Two seconds of 25 fps H.264 with B pictures that B pictures refer to (50 pictures) in
    // clusters of about a second.
    H264,
    // The same in VP9 with Opus sound, as WebM.
    Vp9WithSound,
};

fs::path Intact(Source source) {
    const bool webm = source == Source::Vp9WithSound;
    const fs::path root =
        fs::path(PELVOR_BINARY_DIR) / "tests" /
        (webm ? "media-conversion-matroska-sweep-webm-1" : "media-conversion-matroska-sweep-3");
    const fs::path intact = root / (webm ? "intact.webm" : "intact.mkv");
    MakeOnceUnderLock(root, [&](const fs::path& where) {
        fs::create_directories(where);
        const std::string codecs =
            webm ? "-f lavfi -i sine=f=440:r=48000:d=2 -c:v libvpx-vp9 -deadline realtime "
                   "-cpu-used 8 -c:a libopus "
                 : "-c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 3 ";
        PeerOutput("ffmpeg -nostdin -y -v error -f lavfi -i "
                   "testsrc2=size=64x36:rate=25:duration=2 " +
                   codecs + "-g 25 -cluster_time_limit 900 " + Quote(intact));
        std::ofstream(where / "complete") << "v1\n";
    });
    return intact;
}

enum class Value {
    Intact,
    Zero,
    Largest,
    HourOn,
    PictureBack,
    TwoPicturesBack,
    ThreePicturesBack,
    PictureOn,
    TwoPicturesOn,
    TwentySecondsOn,
};

struct Field {
    const char* name;
    std::uint64_t id;
    std::size_t occurrence; // which element of the id: the second cluster's time
    std::uint64_t hour;     // an hour in the field's unit
    std::uint64_t picture;  // a picture's length in the field's unit, where it is a time
    bool timed_as_peer;     // ffmpeg's reader takes the field as it stands
    Source source = Source::H264;
};

constexpr std::uint64_t kHourInNanoseconds = 3'600'000'000'000;
constexpr std::uint64_t kHourInMilliseconds = 3'600'000;
constexpr Field kTimeScale{"time_scale", 0x2AD7B1, 0, kHourInNanoseconds, 0, true};
constexpr Field kDefaultDuration{"default_duration", 0x23E383, 0, kHourInNanoseconds, 0, false};
constexpr Field kClusterTime{"second_cluster_time", 0xE7, 1, kHourInMilliseconds, 40, false};
constexpr Field kSoundClusterTime{
    "webm_second_cluster_time", 0xE7, 1, kHourInMilliseconds, 40, false, Source::Vp9WithSound};
// A simple block's time, from its cluster's: the 25th picture's, in the second cluster (more
// pictures follow it than a decoder holds back).
constexpr std::uint64_t kSimpleBlock = 0xA3;
constexpr Field kPictureBlockTime{"webm_picture_block_time", kSimpleBlock, 24,
                                  kHourInMilliseconds,       40,           false,
                                  Source::Vp9WithSound};

struct Row {
    Field field;
    Value value;
    const char* value_name;
    // One damaged time is all there is to mend: every picture shows at its intact time.
    bool in_place = false;
};

// The bytes of the element's field: a simple block's time follows its track number (the
// video's, track 1, in one byte).
std::optional<MatroskaElement> FieldBytes(const std::vector<char>& bytes,
                                          const MatroskaElement& element) {
    if (element.id != kSimpleBlock) return element;
    constexpr char kVideoTrack = char(0x81);
    if (element.size < 3 || bytes[element.body] != kVideoTrack) return std::nullopt;
    return MatroskaElement{element.id, element.body + 1, 2};
}

// The file with the row's field set, in as many bytes as it had (a sum wraps around them).
fs::path Damage(const Row& row, const fs::path& folder) {
    const fs::path intact_file = Intact(row.field.source);
    std::ifstream in(intact_file, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<MatroskaElement> found;
    for (const MatroskaElement& element : MatroskaElements(bytes))
        if (element.id == row.field.id)
            if (const auto field = FieldBytes(bytes, element)) found.push_back(*field);
    EXPECT_GT(found.size(), row.field.occurrence);
    if (found.size() <= row.field.occurrence || row.value == Value::Intact) return intact_file;
    const MatroskaElement& element = found[row.field.occurrence];
    const std::uint64_t width_mask =
        element.size >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * element.size)) - 1;
    const std::uint64_t intact = MatroskaUnsigned(bytes, element);
    const std::uint64_t picture = row.field.picture;
    const std::uint64_t twenty_seconds = row.field.hour / 180;
    const std::uint64_t values[] = {0,
                                    0,
                                    width_mask,
                                    intact + row.field.hour,
                                    intact - picture,
                                    intact - 2 * picture,
                                    intact - 3 * picture,
                                    intact + picture,
                                    intact + 2 * picture,
                                    intact + twenty_seconds};
    const std::uint64_t value = values[int(row.value)] & width_mask;
    for (std::size_t i = 0; i < element.size; ++i)
        bytes[element.body + i] = char(value >> (8 * (element.size - 1 - i)));
    const fs::path damaged = folder / (std::string(row.field.name) + "-" + row.value_name +
                                       intact_file.extension().string());
    std::ofstream(damaged, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return damaged;
}

// Where the file's last picture ends as ffmpeg times its packets.
double PeerPicturesEnd(const fs::path& file) {
    double end = 0;
    for (const auto& packet :
         ProbeRecords("packet=pts_time,duration_time", file, "-select_streams v:0")) {
        const double at = ProbeNumber(packet.at("pts_time"));
        const auto duration = packet.find("duration_time");
        const double length = duration == packet.end() ? 0 : ProbeNumber(duration->second);
        if (!std::isnan(at)) end = std::max(end, at + (std::isnan(length) ? 0 : length));
    }
    return end;
}

struct Road {
    const char* name;
    const char* video_profile;
    const char* audio_profile;
};

class MatroskaDamageSweepTest : public ::testing::Test {
protected:
    ScratchDataFolder data;
    ScratchFolder folder;
    RecordingLog log;
};

// The sound heard as long as the intact file's, with no quiet run it lacks; where the row
// asks, every picture at its intact time (counted from the first), none at another's.
void ExpectAsIntact(const Row& row, const ShownPictures& intact, const fs::path& output) {
    const ShownPictures shown = ReadShownPictures(output);
    ASSERT_TRUE(shown.opened);
    if (!std::isnan(intact.first_heard)) {
        constexpr double kSoundFrame = 0.021;
        EXPECT_NEAR(shown.sound_seconds, intact.sound_seconds, kSoundFrame);
        EXPECT_EQ(shown.quiet_runs.size(), intact.quiet_runs.size()) << "silence put in";
    }
    if (!row.in_place) return;
    std::vector<PeerShownPicture> output_pictures, intact_pictures;
    for (std::size_t i = 0; i < shown.times.size(); ++i)
        output_pictures.push_back({shown.times[i], shown.hashes[i]});
    for (std::size_t i = 0; i < intact.times.size(); ++i)
        intact_pictures.push_back({intact.times[i], intact.hashes[i]});
    ExpectShownAsSource(output_pictures, intact_pictures, kHalfPicture);
}

TEST_F(MatroskaDamageSweepTest, EveryCopyAndConversionKeepsThePicturesWithinTheirSpan) {
    const Row rows[] = {
        {kTimeScale, Value::Intact, "intact"},
        {kTimeScale, Value::Zero, "zero"},
        {kTimeScale, Value::Largest, "largest"},
        {kTimeScale, Value::HourOn, "hour_on"},
        {kDefaultDuration, Value::Zero, "zero"},
        {kDefaultDuration, Value::Largest, "largest"},
        {kDefaultDuration, Value::HourOn, "hour_on"},
        {kClusterTime, Value::Zero, "zero"},
        {kClusterTime, Value::Largest, "largest"},
        {kClusterTime, Value::HourOn, "hour_on"},
        // Set back into the pictures before it by fewer than a decoder holds back: a cluster
        // that seems to reorder more deeply, but shows pictures at times already taken.
        {kClusterTime, Value::PictureBack, "picture_back"},
        {kClusterTime, Value::ThreePicturesBack, "three_pictures_back"},
        // Set on by whole pictures, more of them following than are read ahead: the cluster
        // is placed back, and the pictures after it keep their times.
        {kClusterTime, Value::PictureOn, "picture_on", true},
        {kClusterTime, Value::TwoPicturesOn, "two_pictures_on", true},
        // A cluster of sound and pictures set back or on: its sound follows the sound before
        // it as its pictures follow theirs.
        {kSoundClusterTime, Value::Intact, "intact", true},
        {kSoundClusterTime, Value::TwoPicturesBack, "two_pictures_back", true},
        {kSoundClusterTime, Value::TwoPicturesOn, "two_pictures_on", true},
        // One picture's time far on while the next come back: it shows between its neighbours.
        {kPictureBlockTime, Value::TwentySecondsOn, "twenty_seconds_on", true},
    };
    const Road roads[] = {{"copy", "codec=raw\n", "codec=raw\n"},
                          {"conversion", "codec=ffv1\n", "codec=flac\n"}};
    std::map<Source, ShownPictures> intact_read;
    std::map<Source, std::multiset<std::string>> intact_md5s;
    for (const Source source : {Source::H264, Source::Vp9WithSound}) {
        intact_read[source] = ReadShownPictures(Intact(source));
        for (const PeerShownPicture& picture : PeerShownPictures(Intact(source)))
            intact_md5s[source].insert(picture.md5);
        ASSERT_EQ(intact_md5s[source].size(), 50u);
    }
    for (const Row& row : rows) {
        const ShownPictures& intact = intact_read[row.field.source];
        const std::multiset<std::string>& intact_pictures = intact_md5s[row.field.source];
        const fs::path source = Damage(row, folder.path());
        const double span = row.field.timed_as_peer && row.value != Value::Intact
                                ? std::max(kIntactSeconds, PeerPicturesEnd(source))
                                : kIntactSeconds;
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(row.field.name) + " " + row.value_name + ", " + road.name);
            TZELEncoderContext profile;
            profile.SetDefaultFileExtension("mkv");
            profile.SetVideoProfile(road.video_profile);
            profile.SetAudioProfile(road.audio_profile);
            const fs::path output = folder / (std::string(row.field.name) + "-" + row.value_name +
                                              "-" + road.name + ".out.mkv");
            TOptionLines output_options{"output_filename=" + output.string()};
            TVideoConverter converter;
            ASSERT_TRUE(converter.Init(std::vector<std::string>{source.string()}, output_options,
                                       profile) &&
                        converter.Encode());
            EXPECT_LE(PeerDuration(output), span + 1);
            std::multiset<std::string> missing = intact_pictures;
            double last_shown = 0;
            for (const PeerShownPicture& picture : PeerShownPictures(output)) {
                if (const auto found = missing.find(picture.md5); found != missing.end())
                    missing.erase(found);
                last_shown = std::max(last_shown, picture.time);
            }
            EXPECT_LE(last_shown, span + 1);
            EXPECT_EQ(missing.size(), 0u) << "intact pictures lost";
            ExpectAsIntact(row, intact, output);
        }
    }
}

// A slide show written live (no cues, no length stated) and cut short in a cluster: pictures
// half a second apart with B pictures, the tenth held 30 s, beside sound. Made once.
fs::path CutLiveSlideShow() {
    const fs::path root =
        fs::path(PELVOR_BINARY_DIR) / "tests" / "media-conversion-matroska-sweep-cut-1";
    const fs::path cut = root / "cut.mkv";
    MakeOnceUnderLock(root, [&](const fs::path& where) {
        fs::create_directories(where);
        const fs::path whole = where / "whole.mkv";
        PeerOutput("ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=64x36:rate=25:duration="
                   "1.2 -f lavfi -i sine=f=440:r=48000:d=45 -vf \"setpts='(N/2+gt(N\\,9)*29.5)/"
                   "TB'\" -fps_mode vfr -c:v libx264 -preset ultrafast -bf 3 -c:a aac -f "
                   "matroska - > " +
                   Quote(whole));
        std::ifstream in(whole, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        std::ofstream(cut, std::ios::binary)
            .write(bytes.data(), std::streamsize(bytes.size() * 9 / 10));
        std::ofstream(where / "complete") << "v1\n";
    });
    return cut;
}

// The pictures of `source` that `output` does not show at their time: the output's picture
// nearest that time lies further than `tolerance` from it or holds other pixels (times counted
// from the first picture of each). The first few, by their place in `source`.
std::string PicturesNotShownAtTheirTime(const ShownPictures& source, const ShownPictures& output,
                                        double tolerance) {
    std::string wrong;
    for (std::size_t i = 0; i < source.hashes.size() && wrong.size() < 200; ++i) {
        const double at = source.times[i] - source.times.front();
        std::size_t nearest = 0;
        for (std::size_t j = 1; j < output.times.size(); ++j)
            if (std::abs(output.times[j] - output.times.front() - at) <
                std::abs(output.times[nearest] - output.times.front() - at))
                nearest = j;
        if (std::abs(output.times[nearest] - output.times.front() - at) > tolerance ||
            output.hashes[nearest] != source.hashes[i])
            wrong += std::to_string(i) + " ";
    }
    return wrong;
}

// As ffmpeg reads it: every picture it shows, at its time within half a picture of the
// output's steady grid (a copy's within a millisecond), and the sound whole.
TEST_F(MatroskaDamageSweepTest, ACutLiveSlideShowKeepsEveryPictureAtItsTime) {
    const fs::path source = CutLiveSlideShow();
    const ShownPictures peer = ReadShownPictures(source);
    ASSERT_GT(peer.hashes.size(), 20u);
    struct CutRoad {
        Road road;
        double tolerance;
    };
    const CutRoad roads[] = {{{"copy", "codec=raw\n", "codec=raw\n"}, 0.002},
                             {{"conversion", "codec=ffv1\n", "codec=flac\n"}, 0.25}};
    for (const CutRoad& cut_road : roads) {
        SCOPED_TRACE(cut_road.road.name);
        TZELEncoderContext profile;
        profile.SetDefaultFileExtension("mkv");
        profile.SetVideoProfile(cut_road.road.video_profile);
        profile.SetAudioProfile(cut_road.road.audio_profile);
        const fs::path output = folder / (std::string("cut-") + cut_road.road.name + ".mkv");
        TOptionLines output_options{"output_filename=" + output.string()};
        TVideoConverter converter;
        ASSERT_TRUE(
            converter.Init(std::vector<std::string>{source.string()}, output_options, profile) &&
            converter.Encode());
        const ShownPictures shown = ReadShownPictures(output);
        ASSERT_FALSE(shown.times.empty());
        EXPECT_EQ(PicturesNotShownAtTheirTime(peer, shown, cut_road.tolerance), "");
        EXPECT_NEAR(shown.sound_seconds, peer.sound_seconds, 0.03);
        EXPECT_EQ(shown.quiet_runs.size(), peer.quiet_runs.size()) << "silence put in";
    }
}

} // namespace matroska_damage_sweep_test
} // namespace pelvor::test
