/*
 * Holds the steps that demuxer tests share, from opening a source to comparing its packets with a
 * peer's list. Packets are reduced to time, size, key flag and MD5 and grouped by stream index, so
 * lists from different readers can be compared one by one. A source can also be copied into a new
 * file, whose key flags are then read back with ffprobe. Reading uses a source up, so each listing
 * or copy needs a freshly opened one.
 */
#include "tests/media/demuxed_packets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

extern "C" {
#include <libavutil/md5.h>
}

#include "media/av_owners.h"
#include "media/codec_registry.h"
#include "tests/common/peer_tools.h"
#include "tests/media/media_fixtures.h"

namespace pelvor::test {

namespace fs = std::filesystem;

// Gives 32 lower-case hex digits, two for each of the 16 digest bytes; the buffer's third
// character is the terminating zero.
std::string PacketMd5(const AVPacket& packet) {
    std::uint8_t digest[16] = {};
    av_md5_sum(digest, packet.data, packet.size);
    std::string text;
    char hex[3];
    for (const std::uint8_t byte : digest) {
        std::snprintf(hex, sizeof hex, "%02x", byte);
        text += hex;
    }
    return text;
}

std::unique_ptr<TDemuxSource> OpenDemuxed(const fs::path& file) {
    RegisterOwnItemTable();
    TDemuxOpenRequest request;
    request.file_name = file.string();
    std::unique_ptr<TDemuxSource> source;
    EXPECT_EQ(TDemuxSource::Open(std::move(request), source), 0) << file;
    return source;
}

DemuxedPackets ReadAllDemuxed(TDemuxSource& source) {
    DemuxedPackets packets;
    TPacket packet;
    int result;
    while ((result = source.ReadPacket(packet)) == 0) {
        const AVStream* st = source.streams()[std::size_t(packet->stream_index)];
        // The time is scaled by the stream's own time base: a dts of 3600 at 1/90000 is 0.04
        // seconds.
        packets[packet->stream_index].push_back(
            {double(packet->dts) * av_q2d(st->time_base), packet->size,
             (packet->flags & AV_PKT_FLAG_KEY) != 0, PacketMd5(*packet.get())});
    }
    EXPECT_EQ(result, AVERROR_EOF);
    return packets;
}

void ExpectSamePackets(const DemuxedPackets& ours, const DemuxedPackets& peers,
                       bool same_payloads) {
    // Equal counts, with each peer stream found below, mean that both sides have the same stream
    // indexes. The sizes are asserted too, since the loop uses one index for both lists.
    ASSERT_EQ(ours.size(), peers.size());
    for (const auto& [stream, list] : peers) {
        SCOPED_TRACE("stream " + std::to_string(stream));
        const auto found = ours.find(stream);
        ASSERT_NE(found, ours.end());
        ASSERT_EQ(found->second.size(), list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE("packet " + std::to_string(i));
            // Times may differ by rounding: 0.040 matches 0.041 but not 0.042.
            EXPECT_NEAR(found->second[i].dts, list[i].dts, 0.0015);
            EXPECT_EQ(found->second[i].size, list[i].size);
            if (!same_payloads) continue;
            EXPECT_EQ(found->second[i].key, list[i].key);
            EXPECT_EQ(found->second[i].md5, list[i].md5);
        }
        if (!list.empty()) {
            EXPECT_EQ(found->second.back().md5, list.back().md5);
        }
    }
}

bool CopyDemuxed(TDemuxSource& source, const fs::path& output) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, nullptr, output.c_str()) < 0) return false;
    // Frees the output context on each early return below.
    const TAvOutputFilePtr owner(out);
    for (const AVStream* in : source.streams()) {
        AVStream* copy = avformat_new_stream(out, nullptr);
        if (!copy) return false;
        copy->time_base = in->time_base;
    }
    // Read first: the parser stage completes the streams' parameters (a sample rate) with
    // their first frames, and the muxer needs them for its header.
    std::vector<TPacket> packets;
    for (TPacket packet; source.ReadPacket(packet) == 0;)
        packets.push_back(std::move(packet));
    for (std::size_t i = 0; i < source.streams().size(); ++i) {
        if (avcodec_parameters_copy(out->streams[i]->codecpar, source.streams()[i]->codecpar) < 0)
            return false;
        // A tag belongs to the source's container and the muxer may refuse it; 0 lets the muxer
        // choose its own.
        out->streams[i]->codecpar->codec_tag = 0;
    }
    if (avio_open(&out->pb, output.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(out, nullptr) < 0)
        return false;
    for (TPacket& packet : packets) {
        const int index = packet->stream_index;
        // Writing the header may change the time base asked for above, so the times are scaled to
        // the one the output stream has now.
        av_packet_rescale_ts(packet.get(), source.streams()[std::size_t(index)]->time_base,
                             out->streams[index]->time_base);
        // The byte position was one in the source file; -1 marks it as unknown.
        packet->pos = -1;
        if (av_interleaved_write_frame(out, packet.get()) < 0) return false;
    }
    // The trailer also writes out packets still held for interleaving, and the file's index.
    return av_write_trailer(out) == 0;
}

std::vector<bool> VideoKeyFlags(const fs::path& file) {
    std::vector<bool> flags;
    std::istringstream lines(PeerOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                        "packet=flags -of csv=p=0 " +
                                        Quote(file)));
    // Only the first character is read, so "K_" and "K__" both count as key packets, however many
    // flags ffprobe prints.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) flags.push_back(line[0] == 'K');
    return flags;
}

void ExpectKeyFlags(const DemuxedPackets& packets, const std::vector<bool>& video_keys) {
    std::vector<bool> keys;
    for (const PeerPacket& packet : packets.at(0))
        keys.push_back(packet.key);
    EXPECT_EQ(keys, video_keys);
    for (const auto& [stream, list] : packets) {
        if (stream == 0) continue;
        for (const PeerPacket& packet : list) {
            EXPECT_TRUE(packet.key) << "stream " << stream;
        }
    }
}

void ExpectCopiesKeepKeyFlags(const std::function<std::unique_ptr<TDemuxSource>()>& open,
                              const fs::path& folder, const std::vector<bool>& video_keys) {
    for (const char* name : {"copy.mkv", "copy.mp4"}) {
        SCOPED_TRACE(name);
        // Opened anew for each copy, because the copy before has read its source to the end.
        const std::unique_ptr<TDemuxSource> source = open();
        ASSERT_TRUE(source);
        const fs::path copy = folder / name;
        ASSERT_TRUE(CopyDemuxed(*source, copy));
        EXPECT_EQ(VideoKeyFlags(copy), video_keys);
    }
}

FileBytes ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return FileBytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const fs::path& path, const FileBytes& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a caller opens it. An existing file is replaced.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace pelvor::test
