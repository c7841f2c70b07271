// The AVI demuxer against ffprobe on files ffmpeg made, and on copies patched or cut to reach
// each index source and repair.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/md5.h>
}

#include "foundation/byte_order.h"
#include "media/codec_registry.h"
#include "media/demux_source.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/avi_fixtures.h"
#include "tests/media/avi_stream_start.h"
#include "tests/media/demuxed_packets.h"
#include "tests/media/ffmpeg_log_pieces.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/stream_decoding.h"

namespace pelvor {
namespace avi_demuxer_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Packets = std::map<int, std::vector<test::PeerPacket>>;

using test::ExpectSamePackets;
std::string Md5(const AVPacket& packet) {
    return test::PacketMd5(packet);
}
std::unique_ptr<TDemuxSource> Open(const fs::path& file) {
    return test::OpenDemuxed(file);
}
Packets ReadAll(TDemuxSource& source) {
    return test::ReadAllDemuxed(source);
}
Bytes ReadFile(const fs::path& path) {
    return test::ReadFileBytes(path);
}
void WriteFile(const fs::path& path, const Bytes& bytes) {
    test::WriteFileBytes(path, bytes);
}

std::size_t Find(const Bytes& bytes, const char* fourcc) {
    const auto it = std::search(bytes.begin(), bytes.end(), fourcc, fourcc + 4);
    return std::size_t(it - bytes.begin());
}

// The "idx1" entries of a file: each 16 bytes, id, flags, offset, size.
struct Idx1 {
    std::size_t first = 0;
    std::size_t count = 0;
};
Idx1 FindIdx1(const Bytes& bytes) {
    const std::size_t at = Find(bytes, "idx1");
    return {at + 8, LoadLE32(&bytes[at + 4]) / 16};
}

TEST(AviDemuxer, PacketsAndStreamsMatchThePeers) {
    for (const fs::path& file : test::MadeAviFixtures().own()) {
        SCOPED_TRACE(file.filename().string());
        const auto source = Open(file);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->format().name(), "AVI");
        const test::PeerFile peer = test::ProbePeerFile(file);
        ASSERT_GE(peer.codec_tags.size(), source->streams().size());
        for (std::size_t i = 0; i < source->streams().size(); ++i)
            EXPECT_EQ(source->streams()[i]->codecpar->codec_tag, peer.codec_tags[i]);
        ExpectSamePackets(ReadAll(*source), peer.packets);
    }
}

// A stream the header starts late (dwStart, in ticks of its scale and rate) has every packet
// that much later, sound or pictures, however it is timed (frames, bytes), as ffprobe gives
// them; a start past an hour is a damaged header, and the stream starts at 0 as ffprobe takes
// it.
TEST(AviDemuxer, StreamStartsOfTheHeaderMoveTheirPackets) {
    const test::ScratchFolder scratch;
    const test::AviFixtures& fixtures = test::MadeAviFixtures();
    const struct {
        const char* name;
        fs::path file;
        int stream;
        double seconds;
    } cases[] = {
        {"mp3 late", fixtures.dx50_mp3, 1, 0.5},    {"ac3 late", fixtures.div3_ac3, 1, 0.5},
        {"pcm late", fixtures.mjpeg_pcm, 1, 0.5},   {"mpeg-4 late", fixtures.dx50_mp3, 0, 0.4},
        {"mjpeg late", fixtures.mjpeg_pcm, 0, 0.4}, {"past an hour", fixtures.div3_ac3, 1, 7200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = scratch.path() / "late.avi";
        fs::copy_file(c.file, file, fs::copy_options::overwrite_existing);
        test::SetAviStreamStart(file, c.stream, c.seconds);
        const auto source = Open(file);
        ASSERT_TRUE(source);
        const Packets ours = ReadAll(*source);
        ExpectSamePackets(ours, test::PeerPackets(file));
        if (c.seconds < 3600) {
            EXPECT_NEAR(ours.at(c.stream).front().dts, c.seconds, 0.03);
        }
    }
}

TEST(AviDemuxer, StreamTitlesNamingALanguageSetIt) {
    const auto source = Open(test::MadeAviFixtures().two_audio);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->streams().size(), 3u);
    const struct {
        int stream;
        const char* title;
    } cases[] = {{1, "English"}, {2, "German"}};
    for (const auto& c : cases) {
        const AVDictionary* metadata = source->streams()[std::size_t(c.stream)]->metadata;
        const AVDictionaryEntry* name = av_dict_get(metadata, "name", nullptr, 0);
        ASSERT_TRUE(name) << c.title;
        EXPECT_STREQ(name->value, c.title);
        const AVDictionaryEntry* language = av_dict_get(metadata, "language", nullptr, 0);
        ASSERT_TRUE(language) << c.title;
        EXPECT_EQ(std::strlen(language->value), 3u);
    }
    EXPECT_STREQ(av_dict_get(source->streams()[1]->metadata, "language", nullptr, 0)->value, "eng");
}

// Every video entry of the index claims a key frame: the VOP coding type decides.
TEST(AviDemuxer, KeyFlagsOfVopFramesFollowTheirCodingType) {
    const test::ScratchFolder scratch;
    Bytes bytes = ReadFile(test::MadeAviFixtures().dx50_global);
    const Idx1 idx1 = FindIdx1(bytes);
    for (std::size_t i = 0; i < idx1.count; ++i) {
        std::uint8_t* entry = &bytes[idx1.first + i * 16];
        if (std::memcmp(entry, "00dc", 4) == 0) StoreLE32(entry + 4, 0x10);
    }
    const fs::path patched = scratch.path() / "all_key.avi";
    WriteFile(patched, bytes);

    const auto source = Open(patched);
    ASSERT_TRUE(source);
    const Packets ours = ReadAll(*source);
    std::istringstream frames(
        test::PeerOutput("ffprobe -v error -select_streams v -of csv=p=0 -show_entries "
                         "frame=key_frame " +
                         test::Quote(test::MadeAviFixtures().dx50_global)));
    int peer_keys = 0;
    std::string line;
    while (std::getline(frames, line))
        peer_keys += line == "1";
    int our_keys = 0;
    for (const test::PeerPacket& packet : ours.at(0))
        our_keys += packet.key;
    EXPECT_TRUE(ours.at(0).front().key);
    EXPECT_GT(peer_keys, 1);
    EXPECT_EQ(our_keys, peer_keys);
}

TEST(AviDemuxer, EveryIndexSourceGivesTheSamePackets) {
    const test::ScratchFolder scratch;
    const fs::path original = test::MadeAviFixtures().mjpeg_pcm;
    const Bytes bytes = ReadFile(original);
    const Idx1 idx1 = FindIdx1(bytes);
    const std::size_t movi = Find(bytes, "movi");
    const struct {
        const char* name;
        void (*patch)(Bytes&, const Idx1&, std::size_t movi);
    } cases[] = {
        {"relative offsets", [](Bytes&, const Idx1&, std::size_t) {}},
        {"absolute offsets",
         [](Bytes& b, const Idx1& x, std::size_t movi) {
             for (std::size_t i = 0; i < x.count; ++i) {
                 std::uint8_t* offset = &b[x.first + i * 16 + 8];
                 StoreLE32(offset, std::uint32_t(LoadLE32(offset) + movi));
             }
         }},
        {"entry past the file",
         [](Bytes& b, const Idx1& x, std::size_t) {
             StoreLE32(&b[x.first + 5 * 16 + 8], 0x7FFFFFF0);
         }},
        {"idx1 larger than the file",
         [](Bytes& b, const Idx1& x, std::size_t) { StoreLE32(&b[x.first - 4], 0xFFFFFFF0); }},
        {"no idx1",
         [](Bytes& b, const Idx1& x, std::size_t) { std::memcpy(&b[x.first - 8], "JUNK", 4); }},
    };
    const Packets expected = test::PeerPackets(original);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes patched = bytes;
        c.patch(patched, idx1, movi);
        const fs::path file = scratch.path() / "patched.avi";
        WriteFile(file, patched);
        const auto source = Open(file);
        ASSERT_TRUE(source);
        ExpectSamePackets(ReadAll(*source), expected);
    }
}

TEST(AviDemuxer, OpenDmlFileMatchesThePeers) {
    const fs::path& file = test::OpenDmlFixture();
    const auto source = Open(file);
    ASSERT_TRUE(source);
    ExpectSamePackets(ReadAll(*source), test::PeerPackets(file));
}

// ffprobe's packet count of each stream, by index.
std::map<int, int> PeerPacketCounts(const fs::path& file) {
    std::map<int, int> counts;
    std::istringstream lines(
        test::PeerOutput("ffprobe -v error -count_packets -of csv=p=0 -show_entries "
                         "stream=index,nb_read_packets " +
                         test::Quote(file)));
    int stream = 0, count = 0;
    for (std::string line; std::getline(lines, line);)
        if (std::sscanf(line.c_str(), "%d,%d", &stream, &count) == 2) counts[stream] = count;
    return counts;
}

// FFmpeg's log lines of the test's thread, while it lives.
class FfmpegLogLines {
public:
    FfmpegLogLines() {
        Lines().clear();
        av_log_set_callback([](void*, int level, const char* format, va_list args) {
            if (level > AV_LOG_ERROR) return;
            char line[512];
            std::vsnprintf(line, sizeof line, format, args);
            Lines() += line;
        });
    }
    ~FfmpegLogLines() { av_log_set_callback(av_log_default_callback); }
    FfmpegLogLines(const FfmpegLogLines&) = delete;
    FfmpegLogLines& operator=(const FfmpegLogLines&) = delete;
    static std::string& Lines() {
        static std::string lines;
        return lines;
    }
};

TEST(AviDemuxer, CutFilesReportWhatIsLeft) {
    const test::ScratchFolder scratch;
    const fs::path small = scratch.path() / "cut.avi";
    const fs::path odml = scratch.path() / "cut_opendml.avi";
    fs::copy_file(test::MadeAviFixtures().mjpeg_pcm, small);
    fs::resize_file(small, fs::file_size(small) * 6 / 10);
    // Inside the AVIX part, which starts after the first GiB.
    const auto status = test::RunPeer("cp --reflink=auto " + test::Quote(test::OpenDmlFixture()) +
                                      " " + test::Quote(odml));
    ASSERT_EQ(status.Status, 0);
    fs::resize_file(odml, 1100000000);
    const struct {
        fs::path file;
        std::string expected_duration; // in microseconds
    } cases[] = {{small, "1000000"}, {odml, std::to_string(test::kOpenDmlSeconds * 1000000)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const FfmpegLogLines log;
        const auto source = Open(c.file);
        ASSERT_TRUE(source);
        EXPECT_NE(FfmpegLogLines::Lines().find("truncated AVI. Expected size "), std::string::npos)
            << FfmpegLogLines::Lines();
        const AVDictionaryEntry* truncated =
            av_dict_get(source->context()->metadata, "truncated", nullptr, 0);
        ASSERT_TRUE(truncated);
        EXPECT_EQ(truncated->value, c.expected_duration);
        const Packets ours = ReadAll(*source);
        const AVStream* video = source->streams()[0];
        // The packet cut by the end of the file is delivered as far as it goes; ffprobe
        // sometimes leaves it out.
        const std::map<int, int> peer_counts = PeerPacketCounts(c.file);
        const int frames = int(ours.at(0).size());
        const int peer_frames = peer_counts.at(0);
        EXPECT_TRUE(frames == peer_frames ||
                    (frames == peer_frames + 1 && ours.at(0).back().size < ours.at(0).front().size))
            << frames << " " << peer_frames;
        EXPECT_EQ(video->duration, frames);
        EXPECT_NEAR(double(source->context()->duration) / AV_TIME_BASE,
                    frames * av_q2d(video->time_base), 0.05);
        EXPECT_EQ(int(ours.at(1).size()), peer_counts.at(1));
    }
}

// The first video hash of `ffmpeg -ss T -i F -c copy -f framemd5`.
std::string PeerFirstVideoHash(const fs::path& file, double seconds) {
    std::istringstream lines(test::PeerOutput("ffmpeg -v error -ss " + std::to_string(seconds) +
                                              " -i " + test::Quote(file) +
                                              " -map 0:v -c copy -f framemd5 -"));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#') return line.substr(line.rfind(' ') + 1);
    return {};
}

// Without B-frames a key frame's dts is its display time, which ffmpeg -ss aims at.
TEST(AviDemuxer, SeeksLandWhereFfmpegStarts) {
    const fs::path file = test::MadeAviFixtures().div3_ac3;
    const auto source = Open(file);
    ASSERT_TRUE(source);
    // The key frames of the video stream: time, position and hash.
    struct Key {
        double seconds;
        std::int64_t pos;
        std::string md5;
    };
    std::vector<Key> keys;
    TPacket packet;
    while (source->ReadPacket(packet) == 0)
        if (packet->stream_index == 0 && (packet->flags & AV_PKT_FLAG_KEY))
            keys.push_back({double(packet->dts) * av_q2d(source->streams()[0]->time_base),
                            packet->pos, Md5(*packet.get())});
    ASSERT_GE(keys.size(), 2u);
    for (const Key& key : {keys.front(), keys.back()}) {
        SCOPED_TRACE(key.seconds);
        const std::string peer = PeerFirstVideoHash(file, key.seconds);
        EXPECT_EQ(peer, key.md5);
        const struct {
            std::int64_t target;
            int flags;
        } seeks[] = {{std::int64_t(key.seconds * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD},
                     {key.pos, AVSEEK_FLAG_BYTE}};
        for (const auto& seek : seeks) {
            ASSERT_EQ(source->Seek(-1, seek.target, seek.flags), 0);
            do
                ASSERT_EQ(source->ReadPacket(packet), 0);
            while (packet->stream_index != 0);
            EXPECT_EQ(Md5(*packet.get()), peer);
        }
    }
}

TEST(AviDemuxer, DvIsHandedToFfmpegsDemuxer) {
    const auto source = Open(test::MadeAviFixtures().dv);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->format().name(), "avi");
    ExpectSamePackets(ReadAll(*source), test::PeerPackets(test::MadeAviFixtures().dv));
}

Bytes Chunk(const char* fourcc, const Bytes& payload) {
    Bytes chunk(8);
    std::memcpy(chunk.data(), fourcc, 4);
    StoreLE32(&chunk[4], std::uint32_t(payload.size()));
    chunk.insert(chunk.end(), payload.begin(), payload.end());
    if (payload.size() & 1) chunk.push_back(0);
    return chunk;
}

Bytes List(const char* type, const char* list, const std::vector<Bytes>& children) {
    Bytes payload(type, type + 4);
    for (const Bytes& child : children)
        payload.insert(payload.end(), child.begin(), child.end());
    return Chunk(list, payload);
}

// An AVI of one audio stream holding these chunks, with "idx1". Its stream header counts
// 16000 samples a second, or with `byte_samples` samples of a byte at the byte rate, as
// muxers write sound in chunks of any byte count; `extradata` follows the format header.
Bytes AudioOnlyAvi(std::uint16_t tag, std::uint32_t average_bytes, std::uint16_t block_align,
                   const std::vector<Bytes>& payloads, std::uint32_t sample_rate = 44100,
                   bool byte_samples = false, const Bytes& extradata = {}) {
    Bytes avih(56), strh(56), strf(18);
    StoreLE32(&avih[0], 62500);
    StoreLE32(&avih[16], std::uint32_t(payloads.size()));
    StoreLE32(&avih[24], 1);
    std::memcpy(&strh[0], "auds", 4);
    StoreLE32(&strh[20], 1);                                    // scale
    StoreLE32(&strh[24], byte_samples ? average_bytes : 16000); // rate
    StoreLE32(&strh[44], byte_samples ? 1 : 0);                 // sample size
    StoreLE16(&strf[16], std::uint16_t(extradata.size()));
    strf.insert(strf.end(), extradata.begin(), extradata.end());
    StoreLE16(&strf[0], tag);
    StoreLE16(&strf[2], 2);
    StoreLE32(&strf[4], sample_rate);
    StoreLE32(&strf[8], average_bytes);
    StoreLE16(&strf[12], block_align);
    StoreLE16(&strf[14], 16);
    std::vector<Bytes> chunks;
    Bytes idx1;
    std::uint32_t offset = 4;
    for (const Bytes& payload : payloads) {
        chunks.push_back(Chunk("00wb", payload));
        Bytes entry(16);
        std::memcpy(entry.data(), "00wb", 4);
        StoreLE32(&entry[4], 0x10);
        StoreLE32(&entry[8], offset);
        StoreLE32(&entry[12], std::uint32_t(payload.size()));
        idx1.insert(idx1.end(), entry.begin(), entry.end());
        offset += std::uint32_t(chunks.back().size());
    }
    const Bytes header = List(
        "hdrl", "LIST",
        {Chunk("avih", avih), List("strl", "LIST", {Chunk("strh", strh), Chunk("strf", strf)})});
    return List("AVI ", "RIFF", {header, List("movi", "LIST", chunks), Chunk("idx1", idx1)});
}

TEST(AviDemuxer, CompressedAudioAfterZeroBytesStartsLate) {
    const test::ScratchFolder scratch;
    const Bytes frames = ReadFile(test::Fixtures().raw_mp3);
    ASSERT_GT(frames.size(), 4000u);
    // A first chunk of 1000 zero bytes at 16000 bytes a second; chunks need not hold whole
    // frames.
    std::vector<Bytes> payloads = {Bytes(1000, 0)};
    for (long at = 0; at < 4000; at += 400)
        payloads.emplace_back(frames.begin() + at, frames.begin() + at + 400);
    const fs::path file = scratch.path() / "late.avi";
    WriteFile(file, AudioOnlyAvi(0x55, 16000, 1, payloads));
    const auto source = Open(file);
    ASSERT_TRUE(source);
    const Packets ours = ReadAll(*source);
    // Cut into whole frames by the parser, the silent chunk's bytes among none of them.
    ASSERT_FALSE(ours.at(0).empty());
    int bytes = 0;
    for (const test::PeerPacket& packet : ours.at(0))
        bytes += packet.size;
    EXPECT_LE(bytes, 4000) << "the silent chunk was delivered";
    EXPECT_NEAR(ours.at(0).front().dts, 0.0625, 1e-6);
}

// PCM without byte rate or block size is timed by its bytes; a cut file without video keeps
// the durations its packets give.
TEST(AviDemuxer, AudioOnlyFilesWithoutRatesOrVideoOpen) {
    const test::ScratchFolder scratch;
    const std::vector<Bytes> payloads(8, Bytes(1600, 7));
    const Bytes whole = AudioOnlyAvi(1, 0, 0, payloads);
    // Cut 800 bytes into the fourth chunk (8-byte header, 1600 bytes): three whole packets and
    // what is left of the fourth.
    const std::size_t cut = Find(whole, "movi") + 4 + 3 * 1608 + 800;
    const struct {
        const char* name;
        std::size_t size;
        std::size_t packets;
    } cases[] = {{"whole", whole.size(), 8}, {"cut", cut, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = scratch.path() / "pcm.avi";
        WriteFile(file, Bytes(whole.begin(), whole.begin() + long(c.size)));
        const auto source = Open(file);
        ASSERT_TRUE(source);
        const Packets ours = ReadAll(*source);
        ASSERT_EQ(ours.at(0).size(), c.packets);
        EXPECT_NEAR(ours.at(0)[1].dts, 0.1, 1e-9); // 1600 bytes at 16000 ticks a second
        EXPECT_GT(source->streams()[0]->duration, 0);
    }
}

// All samples of the first audio stream decoded through the seam, packed, and their MD5;
// and ffmpeg's MD5 of the same stream decoded and packed alike.
// Our decoder's MD5 of each file's first sound and ffmpeg's, decoded to the same sample
// format, ffmpeg's of every file in one run.
std::vector<std::pair<std::string, std::string>>
DecodedAudioMd5s(const std::vector<fs::path>& files) {
    std::vector<std::string> ours;
    std::string inputs, outputs;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::vector<std::uint8_t> samples;
        std::string encoder;
        test::DecodeFirst(files[i], AVMEDIA_TYPE_AUDIO, [&](const AVFrame& frame) {
            encoder = test::RawEncoderFor(frame, AVMEDIA_TYPE_AUDIO);
            const std::vector<std::uint8_t> bytes = test::FrameBytes(frame, AVMEDIA_TYPE_AUDIO);
            samples.insert(samples.end(), bytes.begin(), bytes.end());
        });
        ours.push_back(test::Md5(samples));
        inputs += "-i " + test::Quote(files[i]) + " ";
        outputs +=
            "-map " + std::to_string(i) + ":a:0 -c:" + std::to_string(i) + " " + encoder + " ";
    }
    const std::map<int, std::string> peers = test::PeerStreamMd5s(inputs + outputs);
    std::vector<std::pair<std::string, std::string>> md5s;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto peer = peers.find(int(i));
        md5s.emplace_back(ours[i], peer == peers.end() ? "" : peer->second);
    }
    return md5s;
}

// Audio in chunks of any byte count (block size 1, as older muxers write MP3 and AC-3) goes
// through the stream's parser into whole frames, and 24-bit PCM is timed by its bytes: the
// samples are ffmpeg's either way, as they are of chunks holding whole frames.
TEST(AviDemuxer, AudioInFrameOrByteChunksDecodesToFfmpegsSamples) {
    const test::ScratchFolder scratch;
    const auto byte_chunks = [&](const fs::path& frames, std::uint16_t tag, const char* name) {
        const Bytes bytes = ReadFile(frames);
        std::vector<Bytes> payloads;
        for (std::size_t at = 0; at < bytes.size(); at += 640)
            payloads.emplace_back(bytes.begin() + long(at),
                                  bytes.begin() + long(std::min(bytes.size(), at + 640)));
        const fs::path file = scratch.path() / name;
        WriteFile(file, AudioOnlyAvi(tag, 16000, 1, payloads));
        return file;
    };
    const fs::path pcm24 = scratch.path() / "pcm24.avi";
    test::RunPeerOrThrow("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=160x120:rate=25:d=1 "
                         "-f lavfi -i sine=r=48000:d=1 -c:v mjpeg -c:a pcm_s24le " +
                         test::Quote(pcm24));
    const std::vector<fs::path> files = {
        test::MadeAviFixtures().dx50_mp3,
        test::MadeAviFixtures().div3_ac3,
        byte_chunks(test::Fixtures().raw_mp3, 0x55, "mp3_bytes.avi"),
        byte_chunks(test::Fixtures().raw_ac3, 0x2000, "ac3_bytes.avi"),
        pcm24,
    };
    const auto md5s = DecodedAudioMd5s(files);
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        EXPECT_EQ(md5s[i].first, md5s[i].second);
    }
    // 24-bit PCM runs beside its video for the second both last.
    const auto source = Open(pcm24);
    ASSERT_TRUE(source);
    const Packets packets = ReadAll(*source);
    const AVStream* audio = source->streams()[1];
    EXPECT_NEAR(double(audio->duration) * av_q2d(audio->time_base), 1.0, 0.05);
    EXPECT_NEAR(packets.at(1).back().dts, packets.at(0).back().dts, 0.1);
}

#ifdef PELVOR_MEDIATOOL
// The first channel of the first sound of each file, decoded by one ffmpeg run to 16 bits.
std::vector<std::vector<std::int16_t>> PeerFirstChannels(const std::vector<fs::path>& files,
                                                         const fs::path& folder) {
    std::string inputs, outputs;
    for (std::size_t i = 0; i < files.size(); ++i) {
        inputs += "-i " + test::Quote(files[i]) + " ";
        outputs += "-map " + std::to_string(i) + ":a:0 -af 'pan=mono|c0=c0' -f s16le " +
                   test::Quote(folder / (std::to_string(i) + ".raw")) + " ";
    }
    test::RunPeerOrThrow("ffmpeg -nostdin -y -v error " + inputs + outputs);
    std::vector<std::vector<std::int16_t>> channels;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Bytes bytes = ReadFile(folder / (std::to_string(i) + ".raw"));
        std::vector<std::int16_t>& samples = channels.emplace_back(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    }
    return channels;
}

// The longest run of near-silent samples between 50 ms after the start and 50 ms before the
// end, in seconds: a tone's edges fade in the codecs, its middle never rests.
double LongestQuietInside(const std::vector<std::int16_t>& samples, int rate) {
    const std::size_t edge = std::size_t(rate / 20);
    std::size_t longest = 0, run = 0;
    for (std::size_t i = edge; i + edge < samples.size(); ++i) {
        run = std::abs(samples[i]) < 30 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return double(longest) / rate;
}

// Byte-timed sound in chunks that cut its frames anywhere: each frame keeps the time of its
// own first byte, as ffprobe gives it, not the time of the chunk it starts in, so the sound
// converts to ffmpeg's samples with no gap opened between frames. 640-byte chunks hold at
// most one AC-3 frame start, 1001-byte chunks up to three MP3 frame starts.
TEST(AviDemuxer, ByteChunkedSoundKeepsEachFramesTimeThroughConversions) {
    const test::ScratchFolder scratch;
    const struct {
        const char* name;
        const char* encoding; // ffmpeg's, of a one-second 440 Hz tone
        std::uint16_t tag;
        int rate, bit_rate, frame_samples;
        std::size_t chunk;
    } cases[] = {
        {"ac3", "-c:a ac3 -f ac3", 0x2000, 48000, 192000, 1536, 640},
        {"mp3", "-c:a libmp3lame -write_xing 0 -id3v2_version 0 -f mp3", 0x55, 44100, 128000, 1152,
         1001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path frames = scratch.path() / (std::string(c.name) + ".frames");
        test::RunPeerOrThrow(
            "ffmpeg -nostdin -v error -f lavfi -i sine=f=440:r=" + std::to_string(c.rate) +
            ":d=1 -ac 2 -b:a " + std::to_string(c.bit_rate) + " " + c.encoding + " " +
            test::Quote(frames));
        const Bytes bytes = ReadFile(frames);
        std::vector<Bytes> payloads;
        for (std::size_t at = 0; at < bytes.size(); at += c.chunk)
            payloads.emplace_back(bytes.begin() + long(at),
                                  bytes.begin() + long(std::min(bytes.size(), at + c.chunk)));
        const fs::path avi = scratch.path() / (std::string(c.name) + ".avi");
        WriteFile(avi, AudioOnlyAvi(c.tag, std::uint32_t(c.bit_rate / 8), 1, payloads,
                                    std::uint32_t(c.rate)));

        const auto source = Open(avi);
        ASSERT_TRUE(source);
        const std::vector<test::PeerPacket> cut = ReadAll(*source).at(0);
        ASSERT_GT(cut.size(), 20u);
        const double frame_seconds = double(c.frame_samples) / c.rate;
        for (std::size_t k = 0; k < cut.size(); ++k)
            ASSERT_NEAR(cut[k].dts, double(k) * frame_seconds, 0.001) << "frame " << k;

        std::vector<fs::path> decoded = {avi};
        for (const char* output : {"codec=pcm_s16le|wav", "codec=flac|flac", "codec=mp3|mp3"}) {
            const std::string_view text(output);
            const std::string profile(text.substr(0, text.find('|')));
            const fs::path converted =
                scratch.path() /
                (std::string(c.name) + "_out." + std::string(text.substr(text.find('|') + 1)));
            const test::Result run =
                test::RunPeer(std::string(PELVOR_MEDIATOOL) + " convert " + profile + " " +
                              test::Quote(avi) + " " + test::Quote(converted));
            ASSERT_EQ(run.Status, 0) << run.Output;
            decoded.push_back(converted);
        }
        const auto channels = PeerFirstChannels(decoded, scratch.path());
        const std::vector<std::int16_t>& peer = channels[0];
        for (std::size_t i = 1; i < decoded.size(); ++i) {
            SCOPED_TRACE(decoded[i].extension().string());
            const std::vector<std::int16_t>& ours = channels[i];
            EXPECT_LT(LongestQuietInside(ours, c.rate), 0.005);
            if (decoded[i].extension() == ".mp3") {
                EXPECT_NEAR(double(ours.size()), double(peer.size()), 1152);
                continue;
            }
            ASSERT_EQ(ours.size(), peer.size());
            for (std::size_t n = 0; n < ours.size(); ++n)
                ASSERT_NEAR(ours[n], peer[n], 1) << "sample " << n;
        }
    }
}
#endif

// Sound in chunks counted in bytes (block size 1, a sample of a byte at the byte rate), as
// muxers other than ffmpeg's write it, one frame a chunk or cut anywhere: each frame takes
// the time ffprobe gives it, its first byte's place at the byte rate, whichever parser cuts
// it (our own for MPEG audio, AC-3 and DTS; FFmpeg's for Vorbis). ffprobe reads the file of
// one frame a chunk; the same frames cut into 1000-byte chunks keep those times. Vorbis
// frames carry no sync word and FLAC chunks pass whole, as FFmpeg passes them: no one cuts
// their frames out of such chunks.
TEST(AviDemuxer, SoundInByteCountedChunksTakesFfprobesFrameTimes) {
    const test::ScratchFolder scratch;
    constexpr double kSeconds = 1;
    const struct {
        const char* name;
        const char* encoding; // ffmpeg's output options
        std::uint16_t tag;
        std::uint32_t byte_rate; // 0: the frames' bytes over their seconds
        bool cut_anywhere;
    } cases[] = {
        {"mp2", "-c:a mp2 -b:a 192k", 0x50, 24000, true},
        {"ac3", "-c:a ac3 -b:a 192k", 0x2000, 24000, true},
        {"mp3", "-c:a libmp3lame -b:a 128k", 0x55, 16000, true},
        {"dts", "-c:a dca -strict -2", 0x2001, 176625, true},
        {"flac", "-c:a flac", 0xF1AC, 0, false},
        {"vorbis", "-c:a libvorbis", 0x566F, 0, false},
    };
    std::string outputs;
    for (const auto& c : cases)
        outputs += std::string(" -ac 2 ") + c.encoding + " " +
                   test::Quote(scratch.path() / (std::string(c.name) + ".mka"));
    test::RunPeerOrThrow("ffmpeg -nostdin -v error -f lavfi -i sine=f=440:r=48000:d=" +
                         std::to_string(kSeconds) + outputs);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = Open(scratch.path() / (std::string(c.name) + ".mka"));
        ASSERT_TRUE(source);
        const AVCodecParameters& parameters = *source->streams()[0]->codecpar;
        const Bytes extradata(parameters.extradata,
                              parameters.extradata + parameters.extradata_size);
        std::vector<Bytes> frames;
        Bytes all;
        TPacket packet;
        while (source->ReadPacket(packet) >= 0) {
            frames.emplace_back(packet->data, packet->data + packet->size);
            all.insert(all.end(), packet->data, packet->data + packet->size);
        }
        const auto byte_rate = c.byte_rate ? c.byte_rate : std::uint32_t(all.size() / kSeconds);
        const auto write = [&](const char* kind, const std::vector<Bytes>& payloads) {
            const fs::path file = scratch.path() / (std::string(c.name) + kind + ".avi");
            WriteFile(file, AudioOnlyAvi(c.tag, byte_rate, 1, payloads, 48000, true, extradata));
            return file;
        };
        const fs::path framed = write("_frames", frames);
        std::vector<double> peer;
        std::istringstream probe(test::PeerOutput(
            "ffprobe -v error -of csv=p=0 -show_entries packet=dts_time " + test::Quote(framed)));
        for (std::string line; std::getline(probe, line);)
            peer.push_back(std::stod(line));
        ASSERT_GT(peer.size(), 8u); // FLAC's frames hold 4608 samples
        std::vector<fs::path> files = {framed};
        if (c.cut_anywhere) {
            std::vector<Bytes> pieces;
            for (std::size_t at = 0; at < all.size(); at += 1000)
                pieces.emplace_back(all.begin() + long(at),
                                    all.begin() + long(std::min(all.size(), at + 1000)));
            files.push_back(write("_bytes", pieces));
        }
        for (const fs::path& file : files) {
            SCOPED_TRACE(file.filename().string());
            const auto avi = Open(file);
            ASSERT_TRUE(avi);
            const std::vector<test::PeerPacket> ours = ReadAll(*avi).at(0);
            ASSERT_EQ(ours.size(), peer.size());
            for (std::size_t k = 0; k < ours.size(); ++k)
                ASSERT_NEAR(ours[k].dts, peer[k], 0.001) << "frame " << k;
        }
    }
}

// The bytes this thread has read from files so far (the kernel's count, whatever reads them).
std::int64_t ThreadReadBytes() {
    std::ifstream io("/proc/thread-self/io");
    for (std::string key; io >> key;) {
        std::int64_t value = 0;
        io >> value;
        if (key == "rchar:") return value;
    }
    return -1;
}

// A hostile index: thousands of Vorbis entries at one chunk of zeros. The chunk is named once
// (the repeats said once and dropped) and read once to tell whether it holds nothing but
// zeros, so opening reads about the file once; no packet of zeros is handed out.
TEST(AviDemuxer, EntriesAtOneChunkOfZerosAreReadOnce) {
    const test::ScratchFolder scratch;
    const fs::path vorbis = scratch.path() / "vorbis.mka";
    test::RunPeerOrThrow("ffmpeg -nostdin -v error -f lavfi -i sine=r=48000:d=0.2 -c:a libvorbis " +
                         test::Quote(vorbis));
    Bytes extradata;
    {
        const auto source = Open(vorbis);
        ASSERT_TRUE(source);
        const AVCodecParameters& parameters = *source->streams()[0]->codecpar;
        extradata.assign(parameters.extradata, parameters.extradata + parameters.extradata_size);
    }
    Bytes bytes = AudioOnlyAvi(0x566F, 16000, 1, {Bytes(256 * 1024, 0)}, 48000, false, extradata);
    // The one index entry, then thousands more like it.
    constexpr std::uint32_t kEntries = 4000;
    const Idx1 idx1 = FindIdx1(bytes);
    ASSERT_EQ(idx1.count, 1u);
    const Bytes entry(bytes.begin() + long(idx1.first), bytes.begin() + long(idx1.first) + 16);
    for (std::uint32_t i = 1; i < kEntries; ++i)
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    StoreLE32(&bytes[idx1.first - 4], kEntries * 16);
    StoreLE32(&bytes[4], std::uint32_t(bytes.size() - 8));
    const fs::path file = scratch.path() / "hostile.avi";
    WriteFile(file, bytes);

    const test::ReceivedPieces pieces;
    const std::int64_t before = ThreadReadBytes();
    const auto source = Open(file);
    ASSERT_TRUE(source);
    const std::int64_t read = ThreadReadBytes() - before;
    ASSERT_GE(before, 0);
    EXPECT_LT(read, 3 * std::int64_t(bytes.size()));
    EXPECT_TRUE(ReadAll(*source).empty());
    const std::vector<std::string> said = pieces.Pieces();
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& piece) {
                                return piece.find("named before") != piece.npos;
                            }),
              1);
}

// ffmpeg's muxer counts a sound stream in chunks of one tick each (a frame, or 64 Vorbis
// samples) and fills the time between packets with empty chunks, which players pass over;
// each packet plays from where the samples of those before it end, as the same encoding has
// its times in Matroska. The Vorbis ticks say nothing of a packet's samples (ffprobe's reading
// of such a file ends 6 % early; of E-AC-3 and DTS, hours late). E-AC-3 is named by a GUID of
// its own.
TEST(AviDemuxer, SoundAsFfmpegWritesItKeepsItsPacketTimes) {
    const test::ScratchFolder scratch;
    const struct {
        const char* name;
        const char* encoding; // ffmpeg's output options
    } cases[] = {
        {"vorbis", "-c:a libvorbis"},
        {"vorbis_mono", "-c:a libvorbis -ac 1 -ar 48000"},
        {"aac", "-c:a aac"},
        {"flac", "-c:a flac"},
        {"mp2", "-c:a mp2"},
        {"mp3", "-c:a libmp3lame"},
        {"ac3", "-c:a ac3"},
        {"eac3", "-c:a eac3"},
        {"dts", "-c:a dca -strict -2"},
        {"wmav2", "-c:a wmav2"},
        {"adpcm_ms", "-c:a adpcm_ms"},
        {"adpcm_ima_wav", "-c:a adpcm_ima_wav"},
        {"g726", "-c:a adpcm_g726 -ar 8000 -ac 1"},
        {"s16le", "-c:a pcm_s16le"},
        {"u8", "-c:a pcm_u8"},
        {"s24le", "-c:a pcm_s24le"},
        {"f32le", "-c:a pcm_f32le"},
        {"alaw", "-c:a pcm_alaw"},
    };
    std::string outputs;
    for (const auto& c : cases)
        for (const char* ext : {".avi", ".mka"})
            outputs += std::string(ext == std::string(".avi") ? " -map 0:v -c:v mpeg4 -bf 2" : "") +
                       " -map 1:a -ac 2 " + c.encoding + " " +
                       test::Quote(scratch.path() / (std::string(c.name) + ext));
    test::RunPeerOrThrow("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=96x72:rate=25:d=1 "
                         "-f lavfi -i sine=f=440:r=44100:d=1" +
                         outputs);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> peer;
        std::istringstream probe(
            test::PeerOutput("ffprobe -v error -of csv=p=0 -show_entries packet=pts_time " +
                             test::Quote(scratch.path() / (std::string(c.name) + ".mka"))));
        for (std::string line; std::getline(probe, line);)
            if (!line.empty()) peer.push_back(std::stod(line)); // side data prints a line
        const auto avi = Open(scratch.path() / (std::string(c.name) + ".avi"));
        ASSERT_TRUE(avi);
        EXPECT_EQ(avcodec_get_name(avi->streams()[1]->codecpar->codec_id) + std::string("\n"),
                  test::PeerOutput("ffprobe -v error -of csv=p=0 -show_entries stream=codec_name " +
                                   test::Quote(scratch.path() / (std::string(c.name) + ".mka"))));
        std::vector<test::PeerPacket> ours = ReadAll(*avi).at(1);
        std::erase_if(ours, [](const test::PeerPacket& packet) { return packet.size == 0; });
        ASSERT_EQ(ours.size(), peer.size());
        const auto misplaced = [&](std::size_t k) {
            return std::abs(ours[k].dts - ours[0].dts - (peer[k] - peer[0])) > 0.0015;
        };
        std::size_t k = 0;
        while (k < ours.size() && !misplaced(k))
            ++k;
        EXPECT_EQ(k, ours.size()) << "packet " << k << " at " << ours[k].dts - ours[0].dts
                                  << " s, not " << peer[k] - peer[0];
    }
}

// Sound with a hole: ffmpeg's muxer fills the time with empty chunks, a tick each (64 samples
// when it encodes, one sample when it copies from Matroska), and the packets after the hole
// play at their own times, as the Matroska source has them, not where the samples before
// them end.
TEST(AviDemuxer, VorbisAfterAHoleKeepsItsTime) {
    const test::ScratchFolder scratch;
    const fs::path source = scratch.path() / "hole.mka";
    test::RunPeerOrThrow("ffmpeg -nostdin -v error -f lavfi -i sine=f=440:r=48000:d=3 -af "
                         "\"aselect='not(between(t,1,2))'\" -c:a libvorbis " +
                         test::Quote(source));
    const std::string video = "-f lavfi -i testsrc=size=96x72:rate=25:d=3 ";
    const struct {
        const char* name;
        std::string writing; // ffmpeg's options after the picture input
    } cases[] = {
        {"copied", "-i " + test::Quote(source) + " -map 0:v -map 1:a -c:v mpeg4 -c:a copy"},
        {"encoded", "-f lavfi -i sine=f=440:r=48000:d=3 -af \"aselect='not(between(t,1,2))'\" "
                    "-c:v mpeg4 -c:a libvorbis"},
    };
    std::vector<double> peer;
    std::istringstream probe(test::PeerOutput(
        "ffprobe -v error -of csv=p=0 -show_entries packet=pts_time " + test::Quote(source)));
    for (std::string line; std::getline(probe, line);)
        if (!line.empty()) peer.push_back(std::stod(line));
    ASSERT_GT(peer.size(), 50u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = scratch.path() / (std::string(c.name) + ".avi");
        test::RunPeerOrThrow("ffmpeg -nostdin -v error " + video + c.writing + " " +
                             test::Quote(file));
        const auto avi = Open(file);
        ASSERT_TRUE(avi);
        std::vector<test::PeerPacket> ours = ReadAll(*avi).at(1);
        std::erase_if(ours, [](const test::PeerPacket& packet) { return packet.size == 0; });
        ASSERT_EQ(ours.size(), peer.size());
        // The encoder's own packets start a few milliseconds apart from the source's.
        double worst = 0;
        for (std::size_t k = 0; k < ours.size(); ++k)
            worst = std::max(worst, std::abs(ours[k].dts - ours[0].dts - (peer[k] - peer[0])));
        EXPECT_LT(worst, 0.025);
        EXPECT_NEAR(ours.back().dts, 3.0, 0.05);
    }
}

TEST(AviDemuxer, DamagedHeadersAreRefused) {
    const test::ScratchFolder scratch;
    const Bytes good = ReadFile(test::MadeAviFixtures().mjpeg_pcm);
    const struct {
        const char* name;
        std::size_t size; // the file cut to this many bytes; 0: whole
        const char* fourcc;
        std::uint32_t size_field;
    } cases[] = {
        {"cut inside the header", 200, nullptr, 0},
        {"bitmap header below 40 bytes", 0, "strf", 20},
        {"no movi list", 0, "movi", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        if (c.size) bytes.resize(c.size);
        if (c.fourcc && std::strcmp(c.fourcc, "movi") == 0) {
            std::memcpy(&bytes[Find(bytes, "movi")], "xxxx", 4);
        } else if (c.fourcc) {
            StoreLE32(&bytes[Find(bytes, c.fourcc) + 4], c.size_field);
        }
        const fs::path file = scratch.path() / "damaged.avi";
        WriteFile(file, bytes);
        RegisterOwnItemTable();
        TDemuxOpenRequest request;
        request.file_name = file.string();
        request.format_name = "AVI";
        std::unique_ptr<TDemuxSource> source;
        EXPECT_LT(TDemuxSource::Open(std::move(request), source), 0);
    }
}

} // namespace avi_demuxer_test
} // namespace pelvor
