// Damage a conversion meets is said, and never stretches the output: a presentation time far
// from its picture's decoding time is logged and the picture placed among its neighbours (the
// output lasts as long as the source); a zeroed stretch of a file, which loses pictures and
// sound, logs one line for each, with where the loss starts and how long it lasts; a lone
// late time among pictures seconds apart is told from a pause by the picture after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
#include "tests/media/media_fixtures.h"
#include "tests/media/stream_decoding.h"
#include "tests/media_conversion/matroska_elements.h"
#include "tests/media_conversion/numbered_pictures.h"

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

std::uint32_t BigEndian32(const std::vector<char>& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | std::uint8_t(bytes[offset + i]);
    return value;
}

void PutBigEndian32(std::vector<char>& bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = char(value >> (24 - 8 * i));
}

// Makes the MP4's pictures of one composition-offset entry, two thirds in, show `seconds`
// later than they do (in the time scale of the first track, the video): they claim to show
// far after they decode.
void DamageCompositionOffset(const fs::path& file, std::uint32_t seconds) {
    std::vector<char> bytes = ReadAll(file);
    const auto box = [&bytes](const std::string& name) {
        return std::size_t(std::search(bytes.begin(), bytes.end(), name.begin(), name.end()) -
                           bytes.begin());
    };
    const std::size_t table = box("ctts") + 8, header = box("mdhd") + 4;
    ASSERT_LT(header + 24, bytes.size());
    const std::size_t scale_at = header + (bytes[header] == 1 ? 20 : 12);
    const std::uint32_t time_scale = BigEndian32(bytes, scale_at);
    ASSERT_LT(table, bytes.size());
    const std::uint32_t entries = BigEndian32(bytes, table);
    const std::size_t entry = table + 4 + 8 * std::size_t(entries * 2 / 3);
    ASSERT_LE(entry + 8, bytes.size());
    PutBigEndian32(bytes, entry + 4, BigEndian32(bytes, entry + 4) + seconds * time_scale);
    WriteAll(file, bytes);
}

// Stretches of 64 KiB zeroed, spread evenly over a file's packet data: an AVI's "movi" list
// (its index, which may be most of the file, stays whole), any other file whole.
constexpr std::size_t kZeroed = 64 * 1024;
std::vector<std::size_t> ZeroedStarts(const std::vector<char>& bytes, int stretches) {
    std::size_t from = 0, to = bytes.size();
    const auto find = [&](const std::string& tag) {
        return std::size_t(std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end()) -
                           bytes.begin());
    };
    if (bytes.size() > 12 && std::string(bytes.begin() + 8, bytes.begin() + 12) == "AVI ") {
        from = find("movi");
        to = std::min(find("idx1"), bytes.size());
    }
    std::vector<std::size_t> starts;
    for (int k = 1; k <= stretches; ++k)
        starts.push_back(from + (to - from) * std::size_t(k) / std::size_t(stretches + 1));
    return starts;
}

void ZeroStretches(const fs::path& whole, const fs::path& damaged, int stretches) {
    std::vector<char> bytes = ReadAll(whole);
    ASSERT_GT(bytes.size(), 4 * kZeroed * std::size_t(stretches));
    for (const std::size_t start : ZeroedStarts(bytes, stretches))
        std::fill_n(bytes.begin() + std::ptrdiff_t(start), kZeroed, '\0');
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
// seconds of MPEG-4 video and AC-3 in Matroska and AVI, and six of MPEG-4 and Vorbis in AVI
// (copied from Matroska, as ffmpeg writes it then: a chunk a sample), whole and with zeroed
// stretches (the Matroska demuxer goes on at the next cluster, the AVI demuxer by its index,
// and the packets after them keep their times); six seconds of AC-3 with frames left out; six
// seconds of Ogg Vorbis without its middle page. Pictures are encoded on one thread: an
// encoder's slices follow its thread count, so the bytes a zeroed stretch hits would follow
// the machine's cores.
fs::path Damaged(const char* name) {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "media-conversion-damage-v7";
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        const std::string ffmpeg = "ffmpeg -nostdin -y -v error ";
        const std::string tone = " -f lavfi -i sine=r=48000:d=10 ";
        PeerOutput(
            ffmpeg + "-f lavfi -i testsrc2=size=64x36:rate=25:duration=10" + tone +
            "-c:v libx264 -threads 1 -preset veryfast -pix_fmt yuv420p -bf 2 -g 25 -c:a aac " +
            Quote(where / "damaged-time.mp4"));
        DamageCompositionOffset(where / "damaged-time.mp4", 200);
        const std::string mpeg4_ac3 = ffmpeg +
                                      "-f lavfi -i testsrc2=size=160x90:rate=25:duration=10" +
                                      tone + "-c:v mpeg4 -threads 1 -q:v 2 -c:a ac3 -b:a 192k ";
        PeerOutput(mpeg4_ac3 + "-cluster_time_limit 500 " + Quote(where / "whole.mkv"));
        PeerOutput(mpeg4_ac3 + Quote(where / "whole.avi"));
        PeerOutput(ffmpeg + "-f lavfi -i sine=r=48000:d=6 -c:a libvorbis " +
                   Quote(where / "vorbis.mkv"));
        PeerOutput(ffmpeg + "-f lavfi -i testsrc2=size=160x90:rate=25:duration=6 -i " +
                   Quote(where / "vorbis.mkv") +
                   " -map 0:v -map 1:a -c:v mpeg4 -threads 1 -q:v 2 -c:a copy " +
                   Quote(where / "whole-vorbis.avi"));
        for (const char* kind : {".mkv", ".avi", "-vorbis.avi"})
            ZeroStretches(where / ("whole" + std::string(kind)),
                          where / ("zeroed" + std::string(kind)), 1);
        ZeroStretches(where / "whole-vorbis.avi", where / "zeroed-twice-vorbis.avi", 2);
        // Healthy ones whose sound pauses for a second (written as empty chunks) or holds a
        // second of digital silence (Vorbis packets of a single zero byte).
        const struct {
            const char* name;
            const char* filter;
        } healthy_vorbis[] = {{"gap-vorbis", "aselect='not(between(t,3,4))'"},
                              {"silent-vorbis", "volume=enable='between(t,3,4)':volume=0"}};
        for (const auto& source : healthy_vorbis) {
            const fs::path sound = where / (std::string(source.name) + ".mkv");
            PeerOutput(ffmpeg + "-f lavfi -i sine=r=48000:d=6 -af \"" + source.filter +
                       "\" -c:a libvorbis " + Quote(sound));
            PeerOutput(ffmpeg + "-f lavfi -i testsrc2=size=160x90:rate=25:duration=6 -i " +
                       Quote(sound) + " -map 0:v -map 1:a -c:v mpeg4 -threads 1 -q:v 2 -c:a copy " +
                       Quote(where / (std::string(source.name) + ".avi")));
        }
        // Every 40th AC-3 frame (32 ms) left out, its time left open.
        PeerOutput(ffmpeg +
                   "-f lavfi -i testsrc2=size=64x36:rate=25:duration=6 -f lavfi -i "
                   "sine=r=48000:d=6 -c:v mpeg4 -threads 1 -c:a ac3 -bsf:a "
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
    // MP4's index check gives the picture back the time no other picture shows at.
    EXPECT_EQ(LinesWith(log, "Damaged composition offset in stream").size(), 1u);
    EXPECT_TRUE(LinesWith(log, "Damaged time in stream").empty());
    EXPECT_NEAR(PeerDuration(output), 10, 0.5);
}

// The span of a stream's packets of the whole file that each zeroed stretch covers a byte
// of, as the peer places them (seconds), or as it places the same packets of the file they
// were copied from (`times_of`: ffmpeg counts a Vorbis packet in AVI a tick, wherever the
// muxer put it).
struct Span {
    double from = 1e9;
    double to = -1e9;
};

std::vector<Span> ZeroedPackets(const fs::path& whole, const char* stream, int stretches,
                                const fs::path& times_of) {
    const std::vector<std::size_t> starts = ZeroedStarts(ReadAll(whole), stretches);
    std::vector<Span> spans(starts.size());
    const std::string select = std::string("-select_streams ") + stream;
    const std::vector<ProbeRecord> packets =
        ProbeRecords("packet=pts_time,duration_time,pos,size", whole, select);
    const std::vector<ProbeRecord> timed =
        times_of.empty() ? packets
                         : ProbeRecords("packet=pts_time,duration_time", times_of, select);
    if (timed.size() != packets.size()) ADD_FAILURE() << "the file copied from holds other packets";
    for (std::size_t i = 0; i < std::min(packets.size(), timed.size()); ++i) {
        const ProbeRecord& packet = packets[i];
        if (!packet.count("pos") || !packet.count("size") || !timed[i].count("duration_time"))
            continue;
        const double pos = ProbeNumber(packet.at("pos"));
        const double at = ProbeNumber(timed[i].at("pts_time"));
        for (std::size_t k = 0; k < starts.size(); ++k) {
            if (pos + ProbeNumber(packet.at("size")) <= double(starts[k]) ||
                pos >= double(starts[k] + kZeroed))
                continue;
            spans[k].from = std::min(spans[k].from, at);
            spans[k].to = std::max(spans[k].to, at + ProbeNumber(timed[i].at("duration_time")));
        }
    }
    return spans;
}

// One line for the pictures and one for the sound that each zeroed stretch loses, however
// many packets it covers (Vorbis packets of zeros would each still decode to a sound of
// their own, and leave a gap line each between them), a second stretch said apart.
TEST_F(ConversionDamageTest, AZeroedStretchLogsOneLineForThePicturesAndOneForTheSound) {
    const struct {
        const char* line;
        const char* stream;
    } losses[] = {{"Video: the source has no picture from %lf s for %lf s", "v:0"},
                  {"Sound: the source has none from %lf s for %lf s", "a:0"}};
    const struct {
        const char* damaged;
        const char* whole;
        int stretches;
        const char* sound_copied_from = nullptr;
    } sources[] = {
        {"zeroed.mkv", "whole.mkv", 1},
        {"zeroed.avi", "whole.avi", 1},
        {"zeroed-vorbis.avi", "whole-vorbis.avi", 1, "vorbis.mkv"},
        {"zeroed-twice-vorbis.avi", "whole-vorbis.avi", 2, "vorbis.mkv"},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.damaged);
        const std::size_t first_line = log.Lines().size();
        ASSERT_TRUE(ConvertLossless(Damaged(source.damaged), folder / "out.mkv"));
        for (const auto& loss : losses) {
            SCOPED_TRACE(loss.line);
            const std::string start(loss.line, std::string(loss.line).find(" from"));
            const std::vector<std::string> lines = LinesWith(log, start, first_line);
            const bool sound = loss.stream == std::string("a:0");
            const std::vector<Span> zeroed = ZeroedPackets(
                Damaged(source.whole), loss.stream, source.stretches,
                sound && source.sound_copied_from ? Damaged(source.sound_copied_from) : fs::path());
            ASSERT_EQ(lines.size(), zeroed.size());
            for (std::size_t k = 0; k < lines.size(); ++k) {
                double from = 0, length = 0;
                ASSERT_EQ(std::sscanf(lines[k].c_str(), loss.line, &from, &length), 2);
                // The loss covers what the zeroed bytes held, and for the pictures at most
                // the rest of their group (predicted from what was lost).
                ASSERT_LT(zeroed[k].from, zeroed[k].to);
                EXPECT_LE(from, zeroed[k].from + 0.05);
                EXPECT_GE(from + length, zeroed[k].to - 0.05);
                EXPECT_LT(from + length, zeroed[k].to + 1);
            }
        }
    }
}

// The same files whole lose nothing: no line says a gap or damage, in pictures or in sound;
// a healthy Vorbis AVI whose sound pauses gets one line saying so, and one holding digital
// silence (packets of a zero byte) none, and neither a line of damage.
TEST_F(ConversionDamageTest, AWholeFileLogsOnlyItsOwnGaps) {
    const struct {
        const char* file;
        std::size_t gaps;
    } sources[] = {
        {"whole.mkv", 0},      {"whole.avi", 0},         {"whole-vorbis.avi", 0},
        {"gap-vorbis.avi", 1}, {"silent-vorbis.avi", 0},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.file);
        const std::size_t first_line = log.Lines().size();
        ASSERT_TRUE(ConvertLossless(Damaged(source.file), folder / "out.mkv"));
        EXPECT_EQ(LinesWith(log, "the source has", first_line).size(), source.gaps);
        EXPECT_EQ(LinesWith(log, "amaged", first_line), std::vector<std::string>{});
    }
}

// Frames of sound shorter than the encoder's (FLAC's 4608 samples) lost one by one are each
// filled and said, the first four where they lie and the fifth counted at the end: the sound
// after them keeps its time, and the output its length.
TEST_F(ConversionDamageTest, ShortLossesOfSoundAreFilledAndSaid) {
    const fs::path output = folder / "out.mkv";
    ASSERT_TRUE(ConvertLossless(Damaged("lost-frames.mkv"), output));
    const std::vector<std::string> lines = LinesWith(log, "Sound: the source has none from");
    ASSERT_EQ(lines.size(), 5u);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_NE(lines[i].find("for 0.032 s"), std::string::npos) << lines[i];
    EXPECT_NE(lines.back().find("in 1 more stretches, 0.032 s in all"), std::string::npos)
        << lines.back();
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

// A stream copy of the zeroed AVI: its reader passes over the AC-3 chunks of zeros (said where
// the stretch starts), so no container meets frames of zeros, which MP4 refuses; every container
// gets the sound after the stretch at its time, as the whole file's copy has it, and the whole
// file's copies say nothing of damage.
TEST_F(ConversionDamageTest, AZeroedStretchIsCopiedIntoEveryContainer) {
    const auto last_sound = [](const fs::path& file) {
        const auto packets = ProbeRecords("packet=pts_time", file, "-select_streams a");
        return packets.empty() ? 0.0 : ProbeNumber(packets.back().at("pts_time"));
    };
    for (const std::string container : {"mp4", "mkv", "ts"}) {
        SCOPED_TRACE(container);
        double whole_end = 0;
        for (const char* source : {"whole", "zeroed"}) {
            SCOPED_TRACE(source);
            const std::size_t first_line = log.Lines().size();
            TZELEncoderContext profile;
            profile.SetDefaultFileExtension(container);
            profile.SetVideoProfile("codec=raw\n");
            profile.SetAudioProfile("codec=raw\n");
            const fs::path output = folder / (std::string(source) + "." + container);
            TOptionLines output_options{"output_filename=" + output.string()};
            TVideoConverter converter;
            ASSERT_TRUE(converter.Init(
                            std::vector<std::string>{
                                Damaged((std::string(source) + ".avi").c_str()).string()},
                            output_options, profile) &&
                        converter.Encode());
            const bool zeroed = std::string(source) == "zeroed";
            EXPECT_EQ(LinesWith(log, "Damaged data in the copied", first_line).size(), 0u);
            if (!zeroed) whole_end = last_sound(output);
            EXPECT_NEAR(last_sound(output), whole_end, 0.002);
        }
    }
}

// A PES header's 33-bit time field at `at` (90 kHz ticks).
std::int64_t PesTimeAt(const std::vector<char>& bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return std::int64_t(std::uint8_t(bytes[at + i])); };
    return (byte(0) >> 1 & 7) << 30 | byte(1) << 22 | (byte(2) >> 1) << 15 | byte(3) << 7 |
           byte(4) >> 1;
}

void MovePesTime(std::vector<char>& bytes, std::size_t at, std::int64_t ticks) {
    const std::int64_t time = (PesTimeAt(bytes, at) + ticks) & ((std::int64_t(1) << 33) - 1);
    bytes[at] = char((std::uint8_t(bytes[at]) & 0xF0) | (time >> 30 & 7) << 1 | 1);
    bytes[at + 1] = char(time >> 22);
    bytes[at + 2] = char((time >> 15 & 0x7F) << 1 | 1);
    bytes[at + 3] = char(time >> 7);
    bytes[at + 4] = char((time & 0x7F) << 1 | 1);
}

// Whether an MPEG-2 PES header holding its presentation time starts at `header`, of a stream
// whose id lies in [first_id, last_id].
bool TimedPesHeader(const std::vector<char>& bytes, std::size_t header, std::uint8_t first_id,
                    std::uint8_t last_id) {
    const auto byte = [&](std::size_t i) { return std::uint8_t(bytes[header + i]); };
    return header + 14 <= bytes.size() && byte(0) == 0 && byte(1) == 0 && byte(2) == 1 &&
           byte(3) >= first_id && byte(3) <= last_id && (byte(6) & 0xC0) == 0x80 &&
           (byte(7) & 0x80);
}

// Sets the times of `count` PES headers from the middle of a program or transport stream on,
// of every stream, `seconds` earlier: a stretch whose decoding times go back, as a damaged
// recording holds one.
void MoveStretchOfPesTimes(const fs::path& whole, const fs::path& damaged, int count,
                           double seconds) {
    std::vector<char> bytes = ReadAll(whole);
    const auto shift = std::int64_t(seconds * 90000);
    const std::string start_code("\0\0\1", 3);
    int moved = 0;
    for (auto at = bytes.begin() + std::ptrdiff_t(bytes.size() / 2); moved < count; at += 3) {
        at = std::search(at, bytes.end() - 20, start_code.begin(), start_code.end());
        ASSERT_NE(at, bytes.end() - 20) << "only " << moved << " PES times in the second half";
        const auto header = std::size_t(at - bytes.begin());
        // A video or MPEG audio stream's.
        if (!TimedPesHeader(bytes, header, 0xC0, 0xEF)) continue;
        MovePesTime(bytes, header + 9, shift);
        if (std::uint8_t(bytes[header + 7]) & 0x40) MovePesTime(bytes, header + 14, shift);
        ++moved;
    }
    WriteAll(damaged, bytes);
}

// Four seconds of MPEG-2 video with B pictures and MP2 sound as a program stream and as a
// transport stream of two programmes, each whole and with a stretch of times 2 s back.
fs::path BackwardTimes(const char* name) {
    const fs::path root =
        fs::path(PELVOR_BINARY_DIR) / "tests" / "media-conversion-backward-times-1";
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        const std::string ffmpeg = "ffmpeg -nostdin -y -v error ";
        const std::string programme =
            " -f lavfi -i testsrc=size=176x144:rate=25:duration=4 -f lavfi -i sine=d=4 ";
        const std::string mpeg2 = " -c:v mpeg2video -bf 2 -g 12 -c:a mp2 ";
        PeerOutput(ffmpeg + programme + mpeg2 + "-f vob " + Quote(where / "program.mpg"));
        PeerOutput(ffmpeg + programme + programme + "-map 0 -map 1 -map 2 -map 3" + mpeg2 +
                   "-program st=0:st=1 -program st=2:st=3 " + Quote(where / "two-programs.ts"));
        MoveStretchOfPesTimes(where / "program.mpg", where / "program-back.mpg", 12, -2);
        MoveStretchOfPesTimes(where / "two-programs.ts", where / "two-programs-back.ts", 24, -2);
        std::ofstream(where / "complete") << "v1\n";
    });
    return root / name;
}

// A stretch of a program stream, or of both programmes of a transport stream, 2 s back whose
// next packets come back (decoding times a copy's muxer would refuse): each picture of it is
// placed after the one before, the run said once, and every picture is copied. The same files
// whole copy every picture and say nothing of damage.
TEST_F(ConversionDamageTest, AStretchOfTimesGoneBackIsPlacedAndSaidOnce) {
    const struct {
        const char* source;
        const char* whole;
    } sources[] = {{"program.mpg", "program.mpg"},
                   {"program-back.mpg", "program.mpg"},
                   {"two-programs.ts", "two-programs.ts"},
                   {"two-programs-back.ts", "two-programs.ts"}};
    const auto pictures = [](const fs::path& file) {
        return ProbeRecords("packet=pts_time", file, "-select_streams v:0").size();
    };
    for (const auto& source : sources)
        for (const std::string container : {"mp4", "ts"}) {
            SCOPED_TRACE(std::string(source.source) + " into " + container);
            const std::size_t first_line = log.Lines().size();
            TZELEncoderContext profile;
            profile.SetDefaultFileExtension(container);
            profile.SetVideoProfile("codec=raw\n");
            profile.SetAudioProfile("codec=raw\n");
            const fs::path output = folder / (std::string(source.source) + "." + container);
            TOptionLines output_options{"output_filename=" + output.string()};
            TVideoConverter converter;
            ASSERT_TRUE(converter.Init(std::vector<std::string>{BackwardTimes(source.source)},
                                       output_options, profile) &&
                        converter.Encode());
            const std::vector<std::string> damage = LinesWith(log, "amaged", first_line);
            if (std::string(source.source) == source.whole) {
                EXPECT_EQ(damage, std::vector<std::string>{});
            } else {
                ASSERT_EQ(damage.size(), 1u);
                EXPECT_NE(damage[0].find("Damaged time in stream 0"), std::string::npos)
                    << damage[0];
            }
            EXPECT_EQ(pictures(output), pictures(BackwardTimes(source.whole)));
        }
}

} // namespace conversion_damage_test
} // namespace pelvor::test

namespace pelvor::test {
namespace conversion_damage_test {

// Where each SimpleBlock or Block of a Matroska file holds its time (the 16-bit offset from
// its cluster's time), for the track numbered `track`, in the file's order. The file is one
// ffmpeg wrote: its track numbers take one byte.
std::vector<std::size_t> BlockTimeOffsets(const std::vector<char>& bytes, std::uint64_t track) {
    constexpr std::uint64_t kSimpleBlock = 0xA3, kBlock = 0xA1;
    std::vector<std::size_t> offsets;
    for (const MatroskaElement& element : MatroskaElements(bytes)) {
        if ((element.id != kSimpleBlock && element.id != kBlock) || element.size < 3) continue;
        const auto number = std::uint8_t(bytes[element.body]);
        if (number == (0x80 | track)) offsets.push_back(element.body + 1);
    }
    return offsets;
}

// The intact file's pictures in decoding order: which one is a reference picture (shown
// after every picture decoded before it) and which a B picture (shown before the one
// decoded before it), the first of each after a third of the stream.
struct DamagedPicture {
    const char* name;
    bool reference;
    std::int16_t (*time)(std::int16_t intact);
};

std::size_t PictureToDamage(const fs::path& intact, bool reference) {
    const std::vector<ProbeRecord> packets =
        ProbeRecords("packet=pts_time", intact, "-select_streams v:0");
    double latest = -1e9;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const double shown = ProbeNumber(packets[i].at("pts_time"));
        const bool after_all = shown > latest;
        latest = std::max(latest, shown);
        if (i >= packets.size() / 3 && after_all == reference) return i;
    }
    ADD_FAILURE() << "no such picture";
    return 0;
}

// Twelve seconds of 25 fps H.264 with a pyramid of B pictures in Matroska (300 pictures).
fs::path IntactBlockTimes() {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "media-conversion-block-times-1";
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        PeerOutput("ffmpeg -nostdin -y -v error -f lavfi -i "
                   "testsrc2=size=64x36:rate=25:duration=12 -c:v libx264 -preset veryfast "
                   "-pix_fmt yuv420p -bf 3 -x264-params b-pyramid=normal -g 50 " +
                   Quote(where / "intact.mkv"));
        std::ofstream(where / "complete") << "v1\n";
    });
    return root / "intact.mkv";
}

fs::path DamageBlockTime(const fs::path& intact, const DamagedPicture& damage,
                         const fs::path& damaged) {
    std::vector<char> bytes = ReadAll(intact);
    const std::vector<std::size_t> times = BlockTimeOffsets(bytes, 1);
    const std::size_t picture = PictureToDamage(intact, damage.reference);
    EXPECT_LT(picture, times.size());
    if (picture >= times.size()) return damaged;
    const std::size_t at = times[picture];
    const auto intact_time =
        std::int16_t(std::uint16_t(std::uint8_t(bytes[at])) << 8 | std::uint8_t(bytes[at + 1]));
    const auto time = std::uint16_t(damage.time(intact_time));
    bytes[at] = char(time >> 8);
    bytes[at + 1] = char(time & 0xFF);
    WriteAll(damaged, bytes);
    return damaged;
}

// One damaged block time in Matroska, 20 s late or before the file's start, on a reference
// picture or a B picture: the copy keeps the source's decoding order, so every picture
// decodes as the intact file's does, and exits as a success; the intact file copies whole.
TEST_F(ConversionDamageTest, ADamagedMatroskaBlockTimeLeavesEveryCopiedPictureIntact) {
    const auto late = [](std::int16_t intact) { return std::int16_t(intact + 20000); };
    const auto before_zero = [](std::int16_t) { return std::int16_t(-32768); };
    const auto intact_time = [](std::int16_t intact) { return intact; };
    const DamagedPicture damages[] = {
        {"intact", true, intact_time},
        {"reference_20_s_late", true, late},
        {"reference_before_zero", true, before_zero},
        {"b_picture_20_s_late", false, late},
        {"b_picture_before_zero", false, before_zero},
    };
    const fs::path intact = IntactBlockTimes();
    std::multiset<std::string> intact_pictures;
    for (const PeerShownPicture& picture : PeerShownPictures(intact))
        intact_pictures.insert(picture.md5);
    ASSERT_EQ(intact_pictures.size(), 300u);
    for (const DamagedPicture& damage : damages) {
        for (const std::string container : {"mkv", "mp4"}) {
            SCOPED_TRACE(std::string(damage.name) + " into " + container);
            const fs::path source =
                DamageBlockTime(intact, damage, folder / (std::string(damage.name) + ".mkv"));
            TZELEncoderContext profile;
            profile.SetDefaultFileExtension(container);
            profile.SetVideoProfile("codec=raw\n");
            const fs::path output = folder / ("copy." + container);
            TOptionLines output_options{"output_filename=" + output.string()};
            TVideoConverter converter;
            ASSERT_TRUE(converter.Init(std::vector<std::string>{source.string()}, output_options,
                                       profile) &&
                        converter.Encode());
            std::multiset<std::string> missing = intact_pictures;
            std::size_t shown = 0;
            for (const PeerShownPicture& picture : PeerShownPictures(output)) {
                ++shown;
                if (const auto found = missing.find(picture.md5); found != missing.end())
                    missing.erase(found);
            }
            EXPECT_EQ(shown, 300u);
            EXPECT_EQ(missing.size(), 0u) << "pictures not decoded as the intact file's";
        }
    }
}

} // namespace conversion_damage_test
} // namespace pelvor::test

namespace pelvor::test {
namespace conversion_damage_test {

// Moves the presentation time of the transport stream's `picture`-th video PES (in the
// file's order) `seconds` later; its decoding time, where it has one, stays.
void DamagePesTime(const fs::path& file, std::size_t picture, std::uint32_t seconds) {
    constexpr std::size_t kPacket = 188;
    std::vector<char> bytes = ReadAll(file);
    std::size_t seen = 0;
    for (std::size_t at = 0; at + kPacket <= bytes.size(); at += kPacket) {
        const auto byte = [&](std::size_t i) { return std::uint8_t(bytes[at + i]); };
        if (!(byte(1) & 0x40)) continue; // no PES starts here
        const std::size_t pes = at + 4 + (byte(3) & 0x20 ? 1 + std::size_t(byte(4)) : 0);
        if (pes + 14 > at + kPacket || !TimedPesHeader(bytes, pes, 0xE0, 0xEF) || seen++ != picture)
            continue;
        MovePesTime(bytes, pes + 9, std::int64_t(seconds) * 90000);
        WriteAll(file, bytes);
        return;
    }
    ADD_FAILURE() << "no PES of picture " << picture;
}

// The same in a program stream, whose pictures each start in a PES of their own that holds
// their time, among PES packets that hold none.
void DamageProgramPesTime(const fs::path& file, std::size_t picture, std::uint32_t seconds) {
    std::vector<char> bytes = ReadAll(file);
    std::size_t seen = 0;
    for (std::size_t at = 0; at + 14 <= bytes.size(); ++at) {
        if (!TimedPesHeader(bytes, at, 0xE0, 0xEF) || seen++ != picture) continue;
        MovePesTime(bytes, at + 9, std::int64_t(seconds) * 90000);
        WriteAll(file, bytes);
        return;
    }
    ADD_FAILURE() << "no PES of picture " << picture;
}

// Moves the Matroska video block of the first picture in the file's second half whose
// cluster offset leaves room `seconds` later.
void DamageLateBlockTime(const fs::path& file, std::int16_t milliseconds) {
    std::vector<char> bytes = ReadAll(file);
    const std::vector<std::size_t> times = BlockTimeOffsets(bytes, 1);
    for (std::size_t i = times.size() / 2; i < times.size(); ++i) {
        const std::size_t at = times[i];
        const auto time =
            std::int16_t(std::uint16_t(std::uint8_t(bytes[at])) << 8 | std::uint8_t(bytes[at + 1]));
        if (time > INT16_MAX - milliseconds) continue;
        const auto late = std::uint16_t(time + milliseconds);
        bytes[at] = char(late >> 8);
        bytes[at + 1] = char(late & 0xFF);
        WriteAll(file, bytes);
        return;
    }
    ADD_FAILURE() << "no block leaves room";
}

// Numbered pictures at a picture every 4 s (a timelapse) for two minutes and at 25 a second
// for four seconds, each with one picture's time 30 s late: in H.264 in Matroska (a block
// time; MPEG-4 Visual too), HEVC with B pictures in MP4 (a composition offset), H.264 and
// MPEG-4 Visual in a transport stream and MPEG-4 Visual in a program stream (a PES's
// presentation time). Healthy ones that look alike: the timelapse paused
// for 30 s (every picture after the pause truly 30 s later) and a slide show whose pictures come
// two seconds apart, then twelve.
constexpr const char* kTimelapse = "-f lavfi -i color=gray:size=96x72:rate=1/4:duration=120 ";
// The timelapse paused for 30 s after its fifteenth picture.
constexpr const char* kPause = "settb=1/1000,setpts='PTS+gte(N\\,15)*30/TB' -enc_time_base 1/1000";
const struct TimelapseSource {
    const char* name;
    const char* make;
    const char* intact = nullptr; // the file the damaged one was made from
    void (*damage)(const fs::path&) = nullptr;
} kTimelapseSources[] = {
    {"intact-h264.mkv", "{bars} -c:v libx264 -preset veryfast -pix_fmt yuv420p"},
    {"late-h264.mkv", nullptr, "intact-h264.mkv",
     [](const fs::path& f) { DamageLateBlockTime(f, 30000); }},
    {"intact-hevc.mp4", "{bars} -c:v libx265 -x265-params log-level=error -pix_fmt yuv420p"},
    {"late-hevc.mp4", nullptr, "intact-hevc.mp4",
     [](const fs::path& f) { DamageCompositionOffset(f, 30); }},
    {"intact-h264.ts", "{bars} -c:v libx264 -preset veryfast -pix_fmt yuv420p"},
    {"late-h264.ts", nullptr, "intact-h264.ts",
     [](const fs::path& f) { DamagePesTime(f, 15, 30); }},
    {"intact-mpeg4.mkv", "{bars} -c:v mpeg4 -q:v 3"},
    {"late-mpeg4.mkv", nullptr, "intact-mpeg4.mkv",
     [](const fs::path& f) { DamageLateBlockTime(f, 30000); }},
    {"intact-25.mkv",
     "-f lavfi -i color=gray:size=96x72:rate=25:duration=4 -vf {bars} -c:v libx264 -preset "
     "veryfast -pix_fmt yuv420p"},
    {"late-25.mkv", nullptr, "intact-25.mkv",
     [](const fs::path& f) { DamageLateBlockTime(f, 30000); }},
    {"paused.mkv", "{bars},{pause} -c:v libx264 -preset veryfast -pix_fmt yuv420p"},
    {"intact-mpeg4.ts", "{bars} -c:v mpeg4 -q:v 3"},
    {"late-mpeg4.ts", nullptr, "intact-mpeg4.ts",
     [](const fs::path& f) { DamagePesTime(f, 15, 30); }},
    {"paused-mpeg4.ts", "{bars},{pause} -c:v mpeg4 -q:v 3"},
    {"paused-h264.ts", "{bars},{pause} -c:v libx264 -preset veryfast -pix_fmt yuv420p"},
    // A program stream packs pictures smaller than its packs together under one time: noise
    // keeps each in packs of its own. Its muxer writes a constant rate unless told not to.
    {"paused-h264.mpg", "{bars},noise=alls=40:allf=t,{pause} -fps_mode passthrough -c:v libx264 "
                        "-preset veryfast -pix_fmt yuv420p"},
    // MPEG-4 Visual in MPEG-2 packs: in MPEG-1 ones FFmpeg's reader loses the time of a
    // picture whose start code the packs cut in two, so the peer shows it elsewhere.
    {"intact-mpeg4.mpg", "{bars},noise=alls=40:allf=t -fps_mode passthrough -c:v mpeg4 -q:v 3 "
                         "-f vob"},
    {"late-mpeg4.mpg", nullptr, "intact-mpeg4.mpg",
     [](const fs::path& f) { DamageProgramPesTime(f, 15, 30); }},
    {"paused-mpeg4.mpg", "{bars},noise=alls=40:allf=t,{pause} -fps_mode passthrough -c:v mpeg4 "
                         "-q:v 3 -f vob"},
    {"slides.mkv", "{bars},settb=1/1000,setpts='(floor(N/2)*14+mod(N\\,2)*2)/TB' "
                   "-enc_time_base 1/1000 -c:v libx264 -preset veryfast -pix_fmt yuv420p"},
};

fs::path TimelapseSourcePath(const char* name) {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "media-conversion-timelapse-3";
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        for (const TimelapseSource& source : kTimelapseSources) {
            const fs::path file = where / source.name;
            if (source.intact) {
                fs::copy_file(where / source.intact, file);
                source.damage(file);
                continue;
            }
            std::string make = source.make;
            if (make.rfind("{bars}", 0) == 0) make = kTimelapse + std::string("-vf ") + make;
            const std::size_t bars = make.find("{bars}");
            make.replace(bars, 6, "\"" + NumberBarsFilter() + "\"");
            if (const std::size_t pause = make.find("{pause}"); pause != std::string::npos)
                make.replace(pause, 7, kPause);
            PeerOutput("ffmpeg -nostdin -y -v error " + make + " " + Quote(file));
        }
        std::ofstream(where / "complete") << "v1\n";
    });
    return root / name;
}

// The pictures the output first shows more than one of its frames away from where `expected`
// shows them (both counted from their first picture).
std::string PicturesOffTheirTime(const ShownPictures& expected, const ShownPictures& shown) {
    double frame = 1e9;
    for (std::size_t i = 1; i < shown.times.size(); ++i)
        frame = std::min(frame, shown.times[i] - shown.times[i - 1]);
    std::string off;
    for (std::size_t i = 0, k = 0; i < expected.numbers.size(); ++i) {
        while (k < shown.numbers.size() && shown.numbers[k] != expected.numbers[i])
            ++k;
        if (k == shown.numbers.size()) break;
        const double at = shown.times[k] - shown.times.front();
        const double due = expected.times[i] - expected.times.front();
        if (std::abs(at - due) > frame + 0.001)
            off += std::to_string(expected.numbers[i]) + " at " + std::to_string(at) + " s, not " +
                   std::to_string(due) + " s; ";
    }
    return off;
}

// Each picture is shown in order at its time, as the intact file shows it; the damaged
// time is said once, and nothing is said damaged in a healthy file.
TEST_F(ConversionDamageTest, ALoneLateTimeAmongSlowPicturesIsPlacedAmongItsNeighbours) {
    for (const TimelapseSource& source : kTimelapseSources) {
        if (std::string(source.name).rfind("intact", 0) == 0) continue; // a damaged one's reference
        SCOPED_TRACE(source.name);
        const fs::path input = TimelapseSourcePath(source.name);
        const ShownPictures expected =
            ReadShownPictures(source.intact ? TimelapseSourcePath(source.intact) : input);
        ASSERT_FALSE(expected.numbers.empty());
        const std::size_t first_line = log.Lines().size();
        const fs::path output = folder / (std::string(source.name) + ".mkv");
        ASSERT_TRUE(ConvertLossless(input, output));
        const ShownPictures shown = ReadShownPictures(output);
        std::vector<int> distinct;
        for (const int number : shown.numbers)
            if (distinct.empty() || distinct.back() != number) distinct.push_back(number);
        EXPECT_EQ(distinct, expected.numbers);
        EXPECT_EQ(PicturesOffTheirTime(expected, shown), "");
        EXPECT_EQ(LinesWith(log, "Damaged time", first_line).size(), source.intact ? 1u : 0u);
        EXPECT_EQ(LinesWith(log, "dropped", first_line), std::vector<std::string>{});
    }
}

} // namespace conversion_damage_test
} // namespace pelvor::test
