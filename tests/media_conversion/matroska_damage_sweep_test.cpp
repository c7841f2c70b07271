// One damaged time or length field of a small Matroska file at a time, set to nothing, to
// the largest number its bytes hold, an hour on, or (a cluster's time) back by fewer
// pictures than a decoder holds, or on by one: each copy and conversion succeeds,
// lasts no longer than the pictures the file holds (as ffmpeg times them where the damaged
// field is one its reader takes as it stands: the time scale) and a second more, and keeps
// every picture of the intact file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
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

namespace pelvor::test {
namespace matroska_damage_sweep_test {

namespace fs = std::filesystem;

constexpr double kIntactSeconds = 2;

// Two seconds of 25 fps H.264 with B pictures that B pictures refer to (50 pictures) in
// clusters of about a second.
fs::path Intact() {
    const fs::path root =
        fs::path(PELVOR_BINARY_DIR) / "tests" / "media-conversion-matroska-sweep-3";
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        PeerOutput("ffmpeg -nostdin -y -v error -f lavfi -i "
                   "testsrc2=size=64x36:rate=25:duration=2 -c:v libx264 -preset veryfast "
                   "-pix_fmt yuv420p -bf 3 -g 25 -cluster_time_limit 900 " +
                   Quote(where / "intact.mkv"));
        std::ofstream(where / "complete") << "v1\n";
    });
    return root / "intact.mkv";
}

enum class Value { Intact, Zero, Largest, HourOn, PictureBack, ThreePicturesBack, PictureOn };

struct Field {
    const char* name;
    std::uint64_t id;
    std::size_t occurrence; // which element of the id: the second cluster's time
    std::uint64_t hour;     // an hour in the field's unit
    std::uint64_t picture;  // a picture's length in the field's unit, where it is a time
    bool timed_as_peer;     // ffmpeg's reader takes the field as it stands
};

constexpr std::uint64_t kHourInNanoseconds = 3'600'000'000'000;
constexpr Field kTimeScale{"time_scale", 0x2AD7B1, 0, kHourInNanoseconds, 0, true};
constexpr Field kDefaultDuration{"default_duration", 0x23E383, 0, kHourInNanoseconds, 0, false};
constexpr Field kClusterTime{"second_cluster_time", 0xE7, 1, 3'600'000, 40, false};

struct Row {
    Field field;
    Value value;
    const char* value_name;
};

// The file with the row's field set, in as many bytes as it had (a sum wraps around them).
fs::path Damage(const Row& row, const fs::path& folder) {
    std::ifstream in(Intact(), std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<MatroskaElement> found;
    for (const MatroskaElement& element : MatroskaElements(bytes))
        if (element.id == row.field.id) found.push_back(element);
    EXPECT_GT(found.size(), row.field.occurrence);
    if (found.size() <= row.field.occurrence || row.value == Value::Intact) return Intact();
    const MatroskaElement& element = found[row.field.occurrence];
    const std::uint64_t width_mask =
        element.size >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * element.size)) - 1;
    const std::uint64_t intact = MatroskaUnsigned(bytes, element);
    const std::uint64_t values[] = {0,
                                    0,
                                    width_mask,
                                    intact + row.field.hour,
                                    intact - row.field.picture,
                                    intact - 3 * row.field.picture,
                                    intact + row.field.picture};
    const std::uint64_t value = values[int(row.value)] & width_mask;
    for (std::size_t i = 0; i < element.size; ++i)
        bytes[element.body + i] = char(value >> (8 * (element.size - 1 - i)));
    const fs::path damaged = folder / (std::string(row.field.name) + "-" + row.value_name + ".mkv");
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
};

class MatroskaDamageSweepTest : public ::testing::Test {
protected:
    ScratchDataFolder data;
    ScratchFolder folder;
    RecordingLog log;
};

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
        {kClusterTime, Value::PictureOn, "picture_on"},
    };
    const Road roads[] = {{"copy", "codec=raw\n"}, {"conversion", "codec=ffv1\n"}};
    std::multiset<std::string> intact_pictures;
    for (const PeerShownPicture& picture : PeerShownPictures(Intact()))
        intact_pictures.insert(picture.md5);
    ASSERT_EQ(intact_pictures.size(), 50u);
    for (const Row& row : rows) {
        const fs::path source = Damage(row, folder.path());
        const double span = row.field.timed_as_peer && row.value != Value::Intact
                                ? std::max(kIntactSeconds, PeerPicturesEnd(source))
                                : kIntactSeconds;
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(row.field.name) + " " + row.value_name + ", " + road.name);
            TZELEncoderContext profile;
            profile.SetDefaultFileExtension("mkv");
            profile.SetVideoProfile(road.video_profile);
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
        }
    }
}

} // namespace matroska_damage_sweep_test
} // namespace pelvor::test
