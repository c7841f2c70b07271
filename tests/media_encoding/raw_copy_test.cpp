// Raw copies keep every packet's bytes and the languages; sources that differ are refused.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/probe_compact.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/media_fixtures.h"
#include "tests/media_encoding/encode_runs.h"
#include "tests/media_encoding/encoding_fixtures.h"

namespace pelvor::test {
namespace raw_copy_test {

// The packets' bytes, without their times (a container may shift them).
std::vector<std::string> WithoutTimes(const std::vector<std::string>& packets) {
    std::vector<std::string> hashes;
    for (const std::string& line : packets) {
        const std::size_t hash = line.find("MD5:");
        if (hash != std::string::npos) hashes.push_back(line.substr(hash));
    }
    return hashes;
}

std::vector<std::string> Hashes(const std::filesystem::path& file, const std::string& type) {
    return WithoutTimes(PacketHashes(file, type));
}

// Those of the first video and the first audio stream, from one ffprobe run.
std::map<std::string, std::vector<std::string>>
VideoAndAudioHashes(const std::filesystem::path& file) {
    auto packets = PacketHashesByType(file);
    return {{"v", WithoutTimes(packets["v"])}, {"a", WithoutTimes(packets["a"])}};
}

TEST(RawCopyTest, Mp3IntoMatroskaKeepsEveryPacket) {
    ScratchFolder folder;
    const auto output = folder / "copy.mka";
    ASSERT_EQ(Encode(EncodeSources().mp3, output, {{"", {}, AVMEDIA_TYPE_AUDIO}}), ENCRES_SUCCESS);
    const auto source = Hashes(EncodeSources().mp3, "a");
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(Hashes(output, "a"), source);
    EXPECT_EQ(ProbeStream(output, "a").at("codec_name"), "mp3");
    EXPECT_EQ(DecodeErrors(output), "");
}

TEST(RawCopyTest, VideoAndAudioIntoMatroskaKeepPacketsAndLanguages) {
    ScratchFolder folder;
    const auto output = folder / "copy.mkv";
    ASSERT_EQ(Encode(EncodeSources().movie, output,
                     {{"", {}, AVMEDIA_TYPE_VIDEO}, {"", {}, AVMEDIA_TYPE_AUDIO}}),
              ENCRES_SUCCESS);
    auto source = VideoAndAudioHashes(EncodeSources().movie);
    auto copied = VideoAndAudioHashes(output);
    for (const char* type : {"v", "a"}) {
        SCOPED_TRACE(type);
        ASSERT_FALSE(source[type].empty());
        EXPECT_EQ(copied[type], source[type]);
    }
    std::map<std::string, std::string> languages; // of the first stream of each type
    for (const auto& [section, record] :
         ProbeCompact(output, "-show_entries stream=codec_type:stream_tags=language"))
        if (section == "stream" && record.count("tag:language"))
            languages.emplace(record.at("codec_type"), record.at("tag:language"));
    EXPECT_EQ(languages["video"], "eng");
    EXPECT_EQ(languages["audio"], "fre");
    EXPECT_EQ(DecodeErrors(output), "");
}

TEST(RawCopyTest, CopiedVideoAndEncodedAudioAreInterleavedInOneOutput) {
    ScratchFolder folder;
    const auto output = folder / "mixed.mkv";
    ASSERT_EQ(Encode(EncodeSources().movie, output,
                     {{"", {}, AVMEDIA_TYPE_VIDEO}, {"mp2", {"ab=128000"}, AVMEDIA_TYPE_AUDIO}}),
              ENCRES_SUCCESS);
    EXPECT_EQ(Hashes(output, "v"), Hashes(EncodeSources().movie, "v"));
    EXPECT_EQ(ProbeStream(output, "a").at("codec_name"), "mp2");
    EXPECT_EQ(DecodeErrors(output), "");
    // Packets leave in time order: the file never goes back by more than one packet.
    const std::string times = PeerOutput("ffprobe -v error -show_entries packet=dts_time -of "
                                         "csv=p=0 " +
                                         Quote(output));
    std::istringstream lines(times);
    double latest = 0;
    for (std::string line; std::getline(lines, line);) {
        const double dts = std::stod(line);
        EXPECT_GE(dts, latest - 0.1) << line;
        latest = std::max(latest, dts);
    }
    EXPECT_NEAR(PeerDuration(output), PeerDuration(EncodeSources().movie), 0.05);
}

// The final packets of a program stream whose first decoding time lies before the container's
// start lie past the container's duration counted from that time.
TEST(RawCopyTest, ProgramStreamsIntoMatroskaKeepEveryPacket) {
    for (const ProgramStreamClip& clip : kProgramStreamClips) {
        SCOPED_TRACE(clip.name);
        ScratchFolder folder;
        const auto source = MakeMedia(clip.arguments, folder / "source.mpg");
        const auto output = folder / "copy.mkv";
        ASSERT_EQ(
            Encode(source, output, {{"", {}, AVMEDIA_TYPE_VIDEO}, {"", {}, AVMEDIA_TYPE_AUDIO}}),
            ENCRES_SUCCESS);
        auto packets = VideoAndAudioHashes(source);
        auto copied = VideoAndAudioHashes(output);
        for (const char* type : {"v", "a"}) {
            SCOPED_TRACE(type);
            ASSERT_FALSE(packets[type].empty());
            EXPECT_EQ(copied[type], packets[type]);
        }
    }
}

// H.264 with B-frames (x264's default, the commonest film file) in the containers users meet
// it in (in Matroska also starting at 10 s), and ffmpeg's own stream copy of each into each
// output container.
constexpr const char* kReorderedSources[] = {"source.mp4", "source.mkv", "source.ts",
                                             "start10s.mkv"};

std::filesystem::path ReorderedVideo(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "media-reordered-copy-v2";
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        const std::string ffmpeg = "ffmpeg -nostdin -y -v error ";
        const fs::path mp4 = where / "source.mp4";
        PeerOutput(ffmpeg +
                   "-f lavfi -i testsrc=size=160x90:rate=25:duration=2 -f lavfi -i "
                   "sine=f=440:r=48000:d=2 -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 "
                   "-bf 3 -c:a aac -ac 2 " +
                   Quote(mp4));
        PeerOutput(ffmpeg + "-i " + Quote(mp4) + " -c copy " + Quote(where / "source.mkv") +
                   " -c copy " + Quote(where / "source.ts") + " -c copy -output_ts_offset 10 " +
                   Quote(where / "start10s.mkv"));
        for (const char* source : kReorderedSources)
            PeerOutput(ffmpeg + "-i " + Quote(where / source) + " -c copy " +
                       Quote(where / ("peer_" + std::string(source) + ".mkv")) + " -c copy " +
                       Quote(where / ("peer_" + std::string(source) + ".mp4")));
        std::ofstream(where / "complete") << "v2\n";
    });
    return root / name;
}

// The decoding times of the first video stream's packets, in file order, as ffprobe reads
// them (Matroska stores none: its reader leaves the first ones open).
std::vector<double> VideoDecodingTimes(const std::filesystem::path& file) {
    std::istringstream lines(PeerOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                        "packet=dts_time -of csv=p=0 " +
                                        Quote(file)));
    std::vector<double> times;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "N/A") times.push_back(std::stod(line));
    return times;
}

// FFmpeg's Matroska reader gives the first pictures of a reordered stream no decoding time;
// the copy keeps every packet, in decoding order, whatever the source and output container,
// also beside encoded sound.
TEST(RawCopyTest, ReorderedH264IsCopiedWholeBetweenContainers) {
    const struct {
        const char* source;
        const char* output;
        const char* audio_codec; // "" copies the sound
    } cases[] = {
        {"source.mkv", "mkv", ""},   {"source.mkv", "mp4", ""},   {"source.mp4", "mkv", ""},
        {"source.mp4", "mp4", ""},   {"source.ts", "mkv", ""},    {"source.ts", "mp4", ""},
        {"start10s.mkv", "mkv", ""}, {"start10s.mkv", "mp4", ""}, {"source.mkv", "mkv", "mp2"},
    };
    for (const auto& c : cases) {
        const std::string source_name = c.source;
        SCOPED_TRACE(source_name + " into " + c.output + " " + c.audio_codec);
        ScratchFolder folder;
        const auto output = folder / (std::string("copy.") + c.output);
        ASSERT_EQ(Encode(ReorderedVideo(source_name), output,
                         {{"", {}, AVMEDIA_TYPE_VIDEO}, {c.audio_codec, {}, AVMEDIA_TYPE_AUDIO}}),
                  ENCRES_SUCCESS);
        auto source = VideoAndAudioHashes(ReorderedVideo(source_name));
        // The output container may store the payload otherwise (H.264 from a transport
        // stream gets length prefixes): the bytes are held against ffmpeg's copy.
        auto peer = VideoAndAudioHashes(ReorderedVideo("peer_" + source_name + "." + c.output));
        auto copied = VideoAndAudioHashes(output);
        for (const char* type : {"v", "a"}) {
            SCOPED_TRACE(type);
            if (*c.audio_codec && type == std::string("a")) continue;
            ASSERT_GT(source[type].size(), 40u);
            EXPECT_EQ(copied[type].size(), source[type].size());
            EXPECT_EQ(copied[type], peer[type]);
        }
        const std::vector<double> times = VideoDecodingTimes(output);
        EXPECT_GT(times.size(), 40u);
        for (std::size_t i = 1; i < times.size(); ++i)
            EXPECT_LT(times[i - 1], times[i]) << "packet " << i;
        EXPECT_EQ(DecodeErrors(output), "");
    }
}

// A source whose stated exact duration falls short of its packets.
class ShortStatedSource : public TClusterEncoderSource {
public:
    ShortStatedSource(std::shared_ptr<TFFmpegInputFileCluster> cluster, double stated)
        : TClusterEncoderSource(std::move(cluster)), FStated(stated) {}
    double duration() const override { return FStated; }
    bool duration_exact() const override { return true; }

private:
    double FStated;
};

// A whole source ends where its packets end, whatever duration it states; a request cuts.
TEST(RawCopyTest, OnlyARequestedDurationEndsACopyBeforeTheSourceEnds) {
    const struct {
        const char* name;
        double requested; // 0: the whole source
        bool whole;
    } cases[] = {
        {"whole source", 0, true},
        {"request past the source", 10, true},
        {"request within the source", 0.5, false},
    };
    const auto source = Hashes(EncodeSources().movie, "v");
    ASSERT_GT(source.size(), 25u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const auto output = folder / "copy.mkv";
        auto encoder = MakeEncoder(EncodeSources().movie, output, {{"", {}, AVMEDIA_TYPE_VIDEO}});
        const auto cluster =
            std::static_pointer_cast<TClusterEncoderSource>(encoder->source())->cluster();
        encoder->set_source(std::make_shared<ShortStatedSource>(cluster, 1.0));
        encoder->set_duration(c.requested);
        ASSERT_EQ(encoder->encode(), ENCRES_SUCCESS);
        const auto copied = Hashes(output, "v");
        if (c.whole) {
            EXPECT_EQ(copied, source);
            continue;
        }
        // 25 pictures a second: the cut lies near the twelfth, the copy is the source's start.
        ASSERT_GE(copied.size(), 12u);
        ASSERT_LE(copied.size(), 16u);
        EXPECT_TRUE(std::equal(copied.begin(), copied.end(), source.begin()));
    }
}

// The decoded frames' hashes of the first stream of a type, by ffmpeg.
std::vector<std::string> DecodedHashes(const std::filesystem::path& file, const std::string& type) {
    std::istringstream lines(PeerOutput("ffmpeg -nostdin -v error -i " + Quote(file) +
                                        " -map 0:" + type + ":0 -f framemd5 -"));
    std::vector<std::string> hashes;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') hashes.push_back(line.substr(line.rfind(',') + 1));
    return hashes;
}

// Codecs Matroska keeps in a Windows track (Speex, Cinepak), and H.264 whose parameter sets an
// AVI without B pictures keeps only among its pictures: copied into Matroska, each decodes to
// its source's frames.
TEST(RawCopyTest, CodecsMatroskaCarriesAreCopiedIntoIt) {
    const struct {
        const char* name;
        const char* arguments;
        const char* type;
        const char* codec;
    } rows[] = {
        {"speex.ogg", "-f lavfi -i sine=r=16000:d=2 -c:a libspeex", "a", "speex"},
        {"cinepak.avi", "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v cinepak", "v",
         "cinepak"},
        {"h264.avi",
         "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -c:v libx264 -bf 0 -pix_fmt yuv420p",
         "v", "h264"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchFolder folder;
        const auto source = MakeMedia(row.arguments, folder / row.name);
        const auto output = folder / "copy.mkv";
        const AVMediaType type = row.type[0] == 'v' ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
        ASSERT_EQ(Encode(source, output, {{"", {}, type}}), ENCRES_SUCCESS);
        EXPECT_EQ(ProbeStream(output, row.type).at("codec_name"), row.codec);
        const std::vector<std::string> frames = DecodedHashes(source, row.type);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(DecodedHashes(output, row.type), frames);
    }
}

TEST(RawCopyTest, SourcesOfDifferentLanguagesAreRefused) {
    ScratchFolder folder;
    const auto output = folder / "copy.mka";
    auto encoder = MakeEncoder(EncodeSources().movie, output, {{"", {}, AVMEDIA_TYPE_AUDIO}});
    const auto german = OpenCluster(EncodeSources().movie_de);
    ASSERT_TRUE(german);
    encoder->Streams(0).add_source(FirstStream(*german, AVMEDIA_TYPE_AUDIO));
    RecordingLog log;
    EXPECT_EQ(encoder->encode(), ENCRES_INITFAILURE);
    EXPECT_EQ(log.Lines(),
              (std::vector<LoggedLine>{
                  {LK_ERROR, "In raw copy mode, all input streams must exactly match output "
                             "streams"}}));
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

} // namespace raw_copy_test
} // namespace pelvor::test
