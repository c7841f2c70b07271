// Every input that once broke the system (tests/data/fuzz-findings/, found by fuzzing or by
// hand) taken on the road that broke it and on the other one (copied and encoded): read
// through, copied and converted, it ends without a sanitizer report, reads a bounded count of
// packets and bytes, and writes an output no longer than the input's data lasts (known apart
// from our reading), and a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "media/codec_registry.h"
#include "media/input/media_probe.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/packet_span.h"
#include "tests/media_conversion/logged_conversion.h"

namespace pelvor {
namespace fuzz_findings_bounds_test {

namespace fs = std::filesystem;

// An output may end a frame of filled sound after its input's last packet.
constexpr double kSlackSeconds = 1.0;

// The conversions a road runs: the output's extension and the video and sound profiles.
struct Conversion {
    const char* extension;
    const char* video;
    const char* audio;
};
const Conversion kSmallEncode{"mkv", "codec=mpeg2video\nwidth=32\nheight=32\nb=100000\n",
                              "codec=flac\n"};
// The stream-copy fuzz target's roads, chosen by a finding's first byte.
const Conversion kCopyRoads[] = {
    {"mkv", "codec=raw\n", "codec=raw\n"},
    {"mp4", "codec=raw\n", "codec=raw\n"},
    {"mkv", "codec=raw\n", "codec=flac\n"},
};

enum class Road {
    Open,        // read every packet, then a small encode
    CopyVideo,   // the video copied into TS and MKV, the sound encoded
    EncodeSound, // the video copied, the sound encoded
    FirstByte,   // the stream-copy target's input: the first byte chooses its road
};

struct Finding {
    // Under tests/data/fuzz-findings: a fuzz target's folder (its replay reads them too).
    const char* folder;
    const char* file;
    Road road;
    // How long its data lasts, known apart from our reading: ffprobe's packet span of the
    // same bytes where FFmpeg reads them with sound times, else the data's own span (its
    // pictures counted at their header's rate, its sound at its rate); 0 where no two packets
    // tell a time. Every road's output, and the program's reading, are held to it.
    double data_seconds;
};

const Finding kFindings[] = {
    // Nothing FFmpeg or the program reads as a packet.
    {"avi-demuxer", "avi-demuxer-avih-duration-overflow.avi", Road::Open, 0},
    // 15 pictures at 25 a second.
    {"avi-demuxer", "avi-demuxer-colour-primaries-out-of-range.avi", Road::Open, 0.6},
    {"avi-demuxer", "avi-demuxer-dmlh-duration-overflow.avi", Road::Open, 0},
    // 6 pictures at 10 a second, the sound shorter (ffprobe: 0.6 s).
    {"avi-demuxer", "avi-vorbis-index-repeating-one-zero-chunk.avi", Road::Open, 0.6},
    {"avi-demuxer", "avi-index-one-stream-repeats-chunk-cf71eaa5.avi", Road::Open, 0.6},
    // 47,722 pictures at the main header's 25 a second (the stream's tick is damaged).
    {"avi-demuxer", "avi-copy-huge-tick-runaway.avi", Road::CopyVideo, 1908.88},
    // 25 pictures at 25 a second, 28 MP2 frames beside them.
    {"avi-demuxer", "avi-sound-chunks-far-apart-gap-fill.avi", Road::EncodeSound, 1.0},
    // No track FFmpeg or the program reads media of.
    {"mp4-index", "mp4-index-nested-trak-60k.mp4", Road::Open, 0},
    // A few samples of 8-bit sound timed at one tick (ffprobe: 0 s).
    {"mp4-index", "mp4-time-tables-duration-share-cast.mp4", Road::Open, 0},
    {"mp4-index", "mp4-time-tables-duration-share-sum.mp4", Road::Open, 0},
    // No movie box, or tracks of no codec: nothing to convert.
    {"mp4-index", "mp4-top-boxes-moov-search-256k.mp4", Road::Open, 0},
    {"mp4-index", "mp4-top-boxes-moov-search-rereads.mp4", Road::Open, 0},
    {"mp4-index", "mp4-time-tables-ten-tracks-2m-samples.mp4", Road::Open, 0},
    {"stream-copy", "avi-strh-scale-zero-copy-runaway.bin", Road::FirstByte, 0.84},
    {"stream-copy", "copy-mp4-mended-beyond-ffmpeg-71a5215f.bin", Road::FirstByte, 1.0},
    {"stream-copy", "copy-ps-first-dts-damaged-75f8970d.bin", Road::FirstByte, 0.44},
    {"stream-copy", "copy-ps-first-dts-damaged-936d38b7.bin", Road::FirstByte, 0.36},
    {"stream-copy", "copy-ps-first-dts-damaged-d864c10e.bin", Road::FirstByte, 1.05},
    {"stream-copy", "copy-ps-sound-leap-repeated-23016d6d.bin", Road::FirstByte, 23.0},
    // One timed sound packet, a picture and a sound packet untimed (ffprobe: 0 s).
    {"stream-copy", "copy-ps-three-packets-960s-d65e66ef.bin", Road::FirstByte, 0},
    // MP2 sound whose times step back and forth beside a few pictures of no codec, which
    // step back elsewhere (ffprobe: 1.36 s and 1.74 s).
    {"stream-copy", "copy-ps-mp2-steps-back-73b033b8.bin", Road::FirstByte, 1.36},
    {"stream-copy", "copy-ps-mp2-steps-back-249bff15.bin", Road::FirstByte, 1.74},
};

std::vector<char> ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path StoredFile(const Finding& finding) {
    return fs::path(PELVOR_TEST_DATA_DIR) / "fuzz-findings" / finding.folder / finding.file;
}

// The media file of a finding, copied into `folder` (a probe writes its side file beside it):
// a stream-copy input without its road byte.
fs::path MediaFile(const Finding& finding, const fs::path& folder) {
    const std::vector<char> bytes = ReadBytes(StoredFile(finding));
    const std::size_t skipped = finding.road == Road::FirstByte && !bytes.empty() ? 1 : 0;
    const fs::path media =
        folder / (std::string("input") + fs::path(finding.file).extension().string());
    std::ofstream(media, std::ios::binary)
        .write(bytes.data() + skipped, std::streamsize(bytes.size() - skipped));
    return media;
}

// A stream-copy input whose road byte has its top bit set is probed before it is copied.
constexpr std::uint8_t kProbedFirst = 0x80;

std::uint8_t RoadByte(const std::vector<char>& bytes) {
    return bytes.empty() ? 0 : std::uint8_t(bytes[0]);
}

bool ProbedFirst(const Finding& finding) {
    return finding.road == Road::FirstByte &&
           (RoadByte(ReadBytes(StoredFile(finding))) & kProbedFirst) != 0;
}

// The conversions of the road that broke it.
std::vector<Conversion> RoadConversions(const Finding& finding) {
    switch (finding.road) {
    case Road::Open:
        return {kSmallEncode};
    case Road::CopyVideo:
        return {{"ts", "codec=raw\n", "codec=mp2\n"}, {"mkv", "codec=raw\n", "codec=mp2\n"}};
    case Road::EncodeSound:
        return {kCopyRoads[2]};
    case Road::FirstByte:
        break;
    }
    const std::vector<char> bytes = ReadBytes(StoredFile(finding));
    return {kCopyRoads[(RoadByte(bytes) & ~kProbedFirst) % std::size(kCopyRoads)]};
}

bool CopiesVideo(const Conversion& conversion) {
    return std::string(conversion.video) == "codec=raw\n";
}

bool EncodesSound(const Conversion& conversion) {
    return std::string(conversion.audio) != "codec=raw\n";
}

// Its road's conversions, then the other road: a copy where the road only encodes, an encode
// where it only copies. A length that runs away on one road may stay put on the other. The
// pictures' encode is refused where they have no codec: their copy beside the sound encoded
// still measures the sound's road.
std::vector<Conversion> Conversions(const Finding& finding) {
    std::vector<Conversion> conversions = RoadConversions(finding);
    if (std::ranges::none_of(conversions, CopiesVideo)) conversions.push_back(kCopyRoads[0]);
    if (std::ranges::all_of(conversions, CopiesVideo)) conversions.push_back(kSmallEncode);
    if (finding.road == Road::FirstByte &&
        std::ranges::none_of(conversions, [](const Conversion& conversion) {
            return CopiesVideo(conversion) && EncodesSound(conversion);
        }))
        conversions.push_back(kCopyRoads[2]);
    return conversions;
}

class FuzzFindingBounds : public testing::TestWithParam<Finding> {
protected:
    static void SetUpTestSuite() { RegisterOwnItemTable(); }
};

TEST_P(FuzzFindingBounds, EndsWithinItsData) {
    const Finding& finding = GetParam();
    const test::ScratchFolder scratch;
    const fs::path input = MediaFile(finding, scratch.path());
    const auto size = std::int64_t(fs::file_size(input));
    // Reading through: a packet at most for every 8 bytes (a chunk header), each byte given
    // at most twice (an index may name one chunk for several entries).
    const test::PacketSpan read = test::ProgramReadSpan(input);
    EXPECT_LE(read.Packets(), size / 8 + 1);
    EXPECT_LE(read.Bytes(), 2 * size);
    EXPECT_LE(read.Seconds(), finding.data_seconds + kSlackSeconds);
    for (const Conversion& conversion : Conversions(finding)) {
        SCOPED_TRACE(std::string(conversion.extension) + " " + conversion.video);
        if (ProbedFirst(finding)) {
            TMediaProbeResult probed;
            ProbeMediaFile(input.string(), probed);
        }
        // Refused with its lines: no output to hold to a bound.
        const fs::path output_file =
            scratch.path() / (std::string("output.") + conversion.extension);
        if (const auto output =
                test::ConvertedSpan(input, conversion.video, conversion.audio, output_file)) {
            EXPECT_LE(output->Seconds(), finding.data_seconds + kSlackSeconds);
        }
    }
}

std::string FindingName(const testing::TestParamInfo<Finding>& info) {
    std::string name = fs::path(info.param.file).stem().string();
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Findings, FuzzFindingBounds, testing::ValuesIn(kFindings), FindingName);

} // namespace fuzz_findings_bounds_test
} // namespace pelvor
