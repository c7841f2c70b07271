// Every time and size field of a small MP4 set, one at a time, to 0, to its largest value and
// (times) an hour later: the movie's, the tracks' and the media's durations and time scales,
// edit lists, one entry of each sample table and the boxes' sizes, each held to the bounds
// of field_sweep.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "media/codec_registry.h"
#include "tests/common/made_once.h"
#include "tests/media/input_test_support.h"
#include "tests/media_conversion/field_sweep.h"
#include "tests/media_conversion/numbered_pictures.h"

namespace pelvor::test {
namespace mp4_field_sweep_test {

namespace fs = std::filesystem;
using Bytes = SweepBytes;

constexpr double kSeconds = 1;

// A second of numbered H.264 pictures with B pictures and AAC, as ffmpeg writes them:
// the sound interleaved with the pictures keeps each chunk to a picture or two.
const fs::path& Intact() {
    static const fs::path file = [] {
        const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "mp4-field-sweep-2";
        MakeOnceUnderLock(root, [](const fs::path& where) {
            fs::create_directories(where);
            MakeMedia("-f lavfi -i color=gray:size=96x72:rate=25:duration=1 -f lavfi -i "
                      "sine=f=440:r=44100:d=1 -vf \"" +
                          NumberBarsFilter() +
                          "\" -c:v libx264 -preset veryfast -bf 2 -g 10 -c:a aac -b:a 64k",
                      where / "intact.mp4");
            std::ofstream(where / "complete") << "1";
        });
        return root / "intact.mp4";
    }();
    return file;
}

// Boxes that hold boxes.
bool IsContainer(std::uint32_t type) {
    static const char* const kContainers[] = {"moov", "trak", "mdia", "minf", "stbl", "edts"};
    for (const char* container : kContainers)
        if (type == LoadBE32(reinterpret_cast<const std::uint8_t*>(container))) return true;
    return false;
}

// The position of the first box of `type` in the file, in track `track` (-1: any).
std::size_t FindBox(const Bytes& bytes, const char* type, int track = -1) {
    const std::uint32_t wanted = LoadBE32(reinterpret_cast<const std::uint8_t*>(type));
    const std::uint32_t trak = LoadBE32(reinterpret_cast<const std::uint8_t*>("trak"));
    int tracks = -1;
    std::vector<std::size_t> ends{bytes.size()};
    for (std::size_t at = 0; at + 8 <= ends.back();) {
        const std::uint32_t size = LoadBE32(&bytes[at]);
        const std::uint32_t found = LoadBE32(&bytes[at + 4]);
        tracks += found == trak;
        if (found == wanted && (track < 0 || track == tracks)) return at;
        if (IsContainer(found)) {
            ends.push_back(at + size);
            at += 8;
        } else {
            at += size;
        }
        while (ends.size() > 1 && at + 8 > ends.back()) {
            at = ends.back();
            ends.pop_back();
        }
    }
    ADD_FAILURE() << "no " << type << " box";
    return 0;
}

// A field `offset` bytes into the box (from its size).
std::function<std::size_t(const Bytes&)> In(const char* type, int track, std::size_t offset) {
    return [=](const Bytes& b) { return FindBox(b, type, track) + offset; };
}

// An hour in the movie's time scale, or in a track's media time scale.
std::function<std::uint32_t(const Bytes&)> Hour(int track = -1) {
    return [=](const Bytes& b) {
        return 3600 * LoadBE32(&b[FindBox(b, track < 0 ? "mvhd" : "mdhd", track) + 20]);
    };
}

constexpr int kVideo = 0;
constexpr int kSound = 1;

// Mends rows wait for, with what the rows do now.
constexpr const char* kFarFirstOffsetMend =
    "the first picture's composition offset an hour late placed by its decoding time on the "
    "file read without edit lists (the timeline starts at the next picture shown and the "
    "conversion loses the first pictures and sound now)";
constexpr const char* kSampleTableMend =
    "sample size and chunk tables that disagree with the file bounded by it, the samples that "
    "lie in it kept (every picture lost or the file refused now)";
constexpr const char* kMdatMend =
    "an mdat size of 0 or past the file taken up to the movie box (FFmpeg's reader refuses the "
    "file)";

const std::vector<SweepField>& Fields() {
    constexpr unsigned kLargest = SweepBit(SweepValue::Largest);
    static const std::vector<SweepField> fields{
        {"mvhd time scale", In("mvhd", -1, 20)},
        {"mvhd duration", In("mvhd", -1, 24), 4, Hour()},
        {"video tkhd duration", In("tkhd", kVideo, 28), 4, Hour()},
        {"video elst duration", In("elst", kVideo, 16), 4, Hour()},
        {"video elst media time", In("elst", kVideo, 20), 4, Hour(kVideo)},
        {"sound elst media time", In("elst", kSound, 20), 4, Hour(kSound)},
        {"video mdhd time scale", In("mdhd", kVideo, 20)},
        {"video mdhd duration", In("mdhd", kVideo, 24), 4, Hour(kVideo)},
        {"sound mdhd time scale", In("mdhd", kSound, 20)},
        {"sound mdhd duration", In("mdhd", kSound, 24), 4, Hour(kSound)},
        {"video stts count", In("stts", kVideo, 16)},
        {"video stts delta", In("stts", kVideo, 20), 4, Hour(kVideo)},
        {"sound stts delta", In("stts", kSound, 20), 4, Hour(kSound)},
        {"video ctts count", In("ctts", kVideo, 16)},
        {"video ctts offset", In("ctts", kVideo, 20), 4, Hour(kVideo), 0, kFarFirstOffsetMend,
         SweepBit(SweepValue::HourLater)},
        {"video stsz entry", In("stsz", kVideo, 20 + 4 * 10), 4, nullptr, 1, kSampleTableMend,
         kLargest},
        {"video stsz count", In("stsz", kVideo, 16), 4, nullptr, 0, kSampleTableMend},
        {"video stco entry", In("stco", kVideo, 16 + 4 * 10), 4, nullptr, 1, kSampleTableMend,
         kLargest},
        {"video stco count", In("stco", kVideo, 12), 4, nullptr, 0, kSampleTableMend},
        {"moov size", In("moov", -1, 0)},
        {"video trak size", In("trak", kVideo, 0)},
        {"video stbl size", In("stbl", kVideo, 0)},
        {"video stsz size", In("stsz", kVideo, 0), 4, nullptr, 0, kSampleTableMend},
        {"mdat size", In("mdat", -1, 0), 4, nullptr, 0, kMdatMend},
    };
    return fields;
}

class Mp4FieldSweep : public testing::TestWithParam<SweepCase> {
protected:
    static void SetUpTestSuite() { RegisterOwnItemTable(); }
};

TEST_P(Mp4FieldSweep, KeepsEveryIntactPictureWithinTheDataLength) {
    RunSweepCase(Intact(), GetParam(), true, kSeconds);
}

INSTANTIATE_TEST_SUITE_P(Fields, Mp4FieldSweep, testing::ValuesIn(SweepCases(Fields())),
                         SweepCaseName);

} // namespace mp4_field_sweep_test
} // namespace pelvor::test
