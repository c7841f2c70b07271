// Damage a conversion meets is said, and never stretches the output: a presentation time far
// from its picture's decoding time is logged and the picture placed among its neighbours (the
// output lasts as long as the source); a zeroed stretch of a file, which loses pictures and
// sound, logs one line for each, with where the loss starts and how long it lasts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/codec_registry.h"
#include "media/conversion/video_converter.h"
#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/media_fixtures.h"

namespace pelvor::test {
namespace conversion_damage_test {

namespace fs = std::filesystem;

std::vector<char> ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& file, const std::vector<char>& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Gives the MP4's pictures of one composition-offset entry, two thirds in, an offset of
// `seconds` (the video's time scale is 12800): they claim to show far after they decode.
void DamageCompositionOffset(const fs::path& file, std::uint32_t seconds) {
    std::vector<char> bytes = ReadAll(file);
    const std::string box = "ctts";
    const auto at = std::search(bytes.begin(), bytes.end(), box.begin(), box.end());
    ASSERT_NE(at, bytes.end());
    auto word = [&](std::size_t offset) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | std::uint8_t(bytes[offset + std::size_t(i)]);
        return value;
    };
    const std::size_t table = std::size_t(at - bytes.begin()) + 8;
    const std::uint32_t entries = word(table);
    const std::size_t entry = table + 4 + 8 * std::size_t(entries * 2 / 3);
    ASSERT_LE(entry + 8, bytes.size());
    const std::uint32_t offset = seconds * 12800;
    for (int i = 0; i < 4; ++i)
        bytes[entry + 4 + std::size_t(i)] = char(offset >> (24 - 8 * i));
    WriteAll(file, bytes);
}

// 64 KiB zeroed in the middle of a file.
constexpr std::size_t kZeroed = 64 * 1024;
std::size_t ZeroedStart(std::size_t file_size) {
    return file_size / 2;
}

void ZeroMiddle(const fs::path& whole, const fs::path& damaged) {
    std::vector<char> bytes = ReadAll(whole);
    ASSERT_GT(bytes.size(), 4 * kZeroed);
    std::fill_n(bytes.begin() + std::ptrdiff_t(ZeroedStart(bytes.size())), kZeroed, '\0');
    WriteAll(damaged, bytes);
}

// An Ogg file without its middle page: the packets after it keep their times.
void CutMiddleOggPage(const fs::path& whole, const fs::path& cut) {
    std::vector<char> bytes = ReadAll(whole);
    const std::string capture = "OggS";
    std::vector<std::ptrdiff_t> pages;
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), capture.begin(), capture.end())) != bytes.end(); ++at)
        pages.push_back(at - bytes.begin());
    ASSERT_GT(pages.size(), 4u);
    const std::size_t middle = pages.size() / 2;
    bytes.erase(bytes.begin() + pages[middle], bytes.begin() + pages[middle + 1]);
    WriteAll(cut, bytes);
}

// Ten seconds of 25 fps H.264 with B-frames and AAC whose one picture shows at 200 s; ten
// seconds of MPEG-4 video and AC-3 in Matroska and AVI, whole and with a zeroed stretch (the
// Matroska demuxer goes on at the next cluster, the AVI demuxer by its index, and the packets
// after it keep their times); six seconds of
// AC-3 with frames left out; six seconds of Ogg Vorbis without its middle page.
fs::path Damaged(const char* name) {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "media-conversion-damage-v5";
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        const std::string ffmpeg = "ffmpeg -nostdin -y -v error ";
        const std::string tone = " -f lavfi -i sine=r=48000:d=10 ";
        PeerOutput(ffmpeg + "-f lavfi -i testsrc2=size=64x36:rate=25:duration=10" + tone +
                   "-c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 2 -g 25 -c:a aac " +
                   Quote(where / "damaged-time.mp4"));
        DamageCompositionOffset(where / "damaged-time.mp4", 200);
        const std::string mpeg4_ac3 = ffmpeg +
                                      "-f lavfi -i testsrc2=size=160x90:rate=25:duration=10" +
                                      tone + "-c:v mpeg4 -q:v 2 -c:a ac3 -b:a 192k ";
        PeerOutput(mpeg4_ac3 + "-cluster_time_limit 500 " + Quote(where / "whole.mkv"));
        PeerOutput(mpeg4_ac3 + Quote(where / "whole.avi"));
        for (const char* container : {"mkv", "avi"})
            ZeroMiddle(where / (std::string("whole.") + container),
                       where / (std::string("zeroed.") + container));
        // Every 40th AC-3 frame (32 ms) left out, its time left open.
        PeerOutput(ffmpeg +
                   "-f lavfi -i testsrc2=size=64x36:rate=25:duration=6 -f lavfi -i "
                   "sine=r=48000:d=6 -c:v mpeg4 -c:a ac3 -bsf:a "
                   "\"noise=drop='eq(mod(n\\,40)\\,20)'\" " +
                   Quote(where / "lost-frames.mkv"));
        PeerOutput(ffmpeg + "-f lavfi -i sine=r=44100:d=6 -c:a libvorbis " +
                   Quote(where / "whole.ogg"));
        CutMiddleOggPage(where / "whole.ogg", where / "lost-page.ogg");
        std::ofstream(where / "complete") << "v1\n";
    });
    return root / name;
}

// Converts the source into an FFV1/FLAC Matroska file.
bool ConvertLossless(const fs::path& source, const fs::path& output) {
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension("mkv");
    profile.SetVideoProfile("codec=ffv1\n");
    profile.SetAudioProfile("codec=flac\n");
    TOptionLines output_options{"output_filename=" + output.string()};
    TVideoConverter converter;
    return converter.Init(std::vector<std::string>{source.string()}, output_options, profile) &&
           converter.Encode();
}

// The lines holding `part`, from the line numbered `first` on.
std::vector<std::string> LinesWith(const RecordingLog& log, const std::string& part,
                                   std::size_t first = 0) {
    std::vector<std::string> found;
    const std::vector<LoggedLine> lines = log.Lines();
    for (std::size_t i = first; i < lines.size(); ++i)
        if (lines[i].text.find(part) != std::string::npos) found.push_back(lines[i].text);
    return found;
}

// A conversion with its data folder, a folder for its output and the log it writes.
class ConversionDamageTest : public ::testing::Test {
protected:
    // As the program does when it loads the libraries: AVI is read by the own demuxer, which
    // times the packets by the index.
    static void SetUpTestSuite() { RegisterOwnItemTable(); }

    ScratchDataFolder data;
    ScratchFolder folder;
    RecordingLog log;
};

TEST_F(ConversionDamageTest, AFarPresentationTimeIsLoggedAndLeavesTheLengthAlone) {
    const fs::path output = folder / "out.mkv";
    ASSERT_TRUE(ConvertLossless(Damaged("damaged-time.mp4"), output));
    EXPECT_EQ(LinesWith(log, "Damaged time in stream").size(), 1u);
    EXPECT_NEAR(PeerDuration(output), 10, 0.5);
}

// The span of a stream's packets of the whole file that the zeroed stretch covers a byte of,
// as the peer places them (seconds).
struct Span {
    double from = 1e9;
    double to = -1e9;
};

Span ZeroedPackets(const fs::path& whole, const char* stream) {
    const std::size_t start = ZeroedStart(fs::file_size(whole));
    Span span;
    for (const ProbeRecord& packet : ProbeRecords("packet=pts_time,duration_time,pos,size", whole,
                                                  std::string("-select_streams ") + stream)) {
        if (!packet.count("pos") || !packet.count("size") || !packet.count("duration_time"))
            continue;
        const double pos = ProbeNumber(packet.at("pos"));
        const double at = ProbeNumber(packet.at("pts_time"));
        if (pos + ProbeNumber(packet.at("size")) <= double(start) || pos >= double(start + kZeroed))
            continue;
        span.from = std::min(span.from, at);
        span.to = std::max(span.to, at + ProbeNumber(packet.at("duration_time")));
    }
    return span;
}

TEST_F(ConversionDamageTest, AZeroedStretchLogsOneLineForThePicturesAndOneForTheSound) {
    const struct {
        const char* line;
        const char* stream;
    } losses[] = {{"Video: the source has no picture from %lf s for %lf s", "v:0"},
                  {"Sound: the source has none from %lf s for %lf s", "a:0"}};
    for (const std::string container : {"mkv", "avi"}) {
        SCOPED_TRACE(container);
        const std::size_t first_line = log.Lines().size();
        ASSERT_TRUE(ConvertLossless(Damaged(("zeroed." + container).c_str()),
                                    folder / ("out-" + container + ".mkv")));
        for (const auto& loss : losses) {
            SCOPED_TRACE(loss.line);
            const std::string start(loss.line, std::string(loss.line).find(" from"));
            const std::vector<std::string> lines = LinesWith(log, start, first_line);
            ASSERT_EQ(lines.size(), 1u);
            double from = 0, length = 0;
            ASSERT_EQ(std::sscanf(lines[0].c_str(), loss.line, &from, &length), 2);
            // The loss covers what the zeroed bytes held, and for the pictures at most the
            // rest of their group (predicted from what was lost).
            const Span zeroed = ZeroedPackets(Damaged(("whole." + container).c_str()), loss.stream);
            ASSERT_LT(zeroed.from, zeroed.to);
            EXPECT_LE(from, zeroed.from + 0.05);
            EXPECT_GE(from + length, zeroed.to - 0.05);
            EXPECT_LT(from + length, zeroed.to + 1);
        }
    }
}

// The same files whole lose nothing: no line says a gap, in pictures or in sound.
TEST_F(ConversionDamageTest, AWholeFileLogsNoGap) {
    for (const std::string container : {"mkv", "avi"}) {
        SCOPED_TRACE(container);
        const std::size_t first_line = log.Lines().size();
        ASSERT_TRUE(ConvertLossless(Damaged(("whole." + container).c_str()),
                                    folder / ("out-" + container + ".mkv")));
        EXPECT_EQ(LinesWith(log, "the source has", first_line), std::vector<std::string>{});
    }
}

// Frames of sound shorter than the encoder's (FLAC's 4608 samples) lost one by one are each
// said and filled: the sound after them keeps its time, and the output its length.
TEST_F(ConversionDamageTest, ShortLossesOfSoundAreFilledAndSaid) {
    const fs::path output = folder / "out.mkv";
    ASSERT_TRUE(ConvertLossless(Damaged("lost-frames.mkv"), output));
    const std::vector<std::string> lines = LinesWith(log, "Sound: the source has none from");
    EXPECT_EQ(lines.size(), 5u);
    for (const std::string& line : lines)
        EXPECT_NE(line.find("for 0.032 s"), std::string::npos) << line;
    EXPECT_GE(PeerDecodedAudioSeconds(output), 6 - 0.02);
}

// A lost Ogg page is sound the source lacks, though Ogg's times step where they do not:
// said once, filled, and the sound after it keeps its time.
TEST_F(ConversionDamageTest, ALostOggPageIsFilledAndSaid) {
    const fs::path output = folder / "out.mkv";
    ASSERT_TRUE(ConvertLossless(Damaged("lost-page.ogg"), output));
    EXPECT_EQ(LinesWith(log, "Sound: the source has none from").size(), 1u);
    EXPECT_NEAR(PeerDecodedAudioSeconds(output), 6, 0.03);
}

} // namespace conversion_damage_test
} // namespace pelvor::test
