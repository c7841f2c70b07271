#include "tests/media/demuxed_packets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

extern "C" {
#include <libavutil/md5.h>
}

#include "media/codec_registry.h"

namespace pelvor::test {

namespace fs = std::filesystem;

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
        packets[packet->stream_index].push_back(
            {double(packet->dts) * av_q2d(st->time_base), packet->size,
             (packet->flags & AV_PKT_FLAG_KEY) != 0, PacketMd5(*packet.get())});
    }
    EXPECT_EQ(result, AVERROR_EOF);
    return packets;
}

void ExpectSamePackets(const DemuxedPackets& ours, const DemuxedPackets& peers) {
    ASSERT_EQ(ours.size(), peers.size());
    for (const auto& [stream, list] : peers) {
        SCOPED_TRACE("stream " + std::to_string(stream));
        const auto found = ours.find(stream);
        ASSERT_NE(found, ours.end());
        ASSERT_EQ(found->second.size(), list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE("packet " + std::to_string(i));
            EXPECT_NEAR(found->second[i].dts, list[i].dts, 0.0015);
            EXPECT_EQ(found->second[i].size, list[i].size);
            EXPECT_EQ(found->second[i].key, list[i].key);
            EXPECT_EQ(found->second[i].md5, list[i].md5);
        }
    }
}

FileBytes ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return FileBytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const fs::path& path, const FileBytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace pelvor::test
