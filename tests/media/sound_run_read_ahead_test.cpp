// A hostile Matroska file for the reading that places displaced sound runs: one picture, whose
// clock reads the file far ahead, then thousands of sound blocks each leaping off the end of
// the one before. Finding where each block's run ends looks at each held packet about once,
// not at every held packet for every block that steps off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/av_owners.h"
#include "media/av_records.h"
#include "media/codec_registry.h"
#include "media/demux_source.h"
#include "media/input/presentation_order_clock.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::test {
namespace sound_run_read_ahead_test {

namespace fs = std::filesystem;

constexpr int kSoundBlocks = 6000;
constexpr int kSamplesPerBlock = 1024; // 21 ms at 48 kHz, 8-bit mono: 1 KiB a block
constexpr int kSampleRate = 48000;

AVStream* AddStream(AVFormatContext& out, AVMediaType type, AVCodecID codec) {
    AVStream* stream = avformat_new_stream(&out, nullptr);
    if (!stream) return nullptr;
    stream->codecpar->codec_type = type;
    stream->codecpar->codec_id = codec;
    if (type == AVMEDIA_TYPE_VIDEO) {
        stream->codecpar->width = 16;
        stream->codecpar->height = 16;
    } else {
        stream->codecpar->sample_rate = kSampleRate;
        stream->codecpar->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    }
    return stream;
}

bool WritePacket(AVFormatContext& out, int stream, std::int64_t ms, int size, bool key) {
    TPacket packet;
    if (av_new_packet(packet.get(), size) < 0) return false;
    std::fill_n(packet->data, size, std::uint8_t(0x80));
    packet->stream_index = stream;
    packet->pts = packet->dts = av_rescale_q(ms, {1, 1000}, out.streams[stream]->time_base);
    packet->flags = key ? AV_PKT_FLAG_KEY : 0;
    return av_write_frame(&out, packet.get()) == 0;
}

// The picture at 0, then the sound: each block starts a block's length after the one before
// ends, so that each steps off it and no run of them is ever placed.
bool WriteHostileFile(const fs::path& file) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "matroska", file.c_str()) < 0) return false;
    const TAvOutputFilePtr owner(out);
    if (!AddStream(*out, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MJPEG) ||
        !AddStream(*out, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_U8) ||
        avio_open(&out->pb, file.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(out, nullptr) < 0 || !WritePacket(*out, 0, 0, 64, true))
        return false;
    const std::int64_t block_ms = std::int64_t(kSamplesPerBlock) * 1000 / kSampleRate;
    for (int i = 0; i < kSoundBlocks; ++i)
        if (!WritePacket(*out, 1, 2 * block_ms * i, kSamplesPerBlock, true)) return false;
    return av_write_trailer(out) == 0;
}

TEST(SoundRunReadAhead, LooksAtEachHeldPacketAboutOnce) {
    RegisterOwnItemTable();
    const ScratchFolder scratch;
    const fs::path file = scratch / "hostile.mkv";
    ASSERT_TRUE(WriteHostileFile(file));
    TDemuxOpenRequest request;
    request.file_name = file.string();
    std::unique_ptr<TDemuxSource> source;
    ASSERT_GE(TDemuxSource::Open(std::move(request), source), 0);
    TPresentationTimedSource timed;
    TDamageLines lines;
    timed.Open(*source->context(), source->format(), lines);
    std::int64_t packets = 0;
    for (TPacket packet; timed.Read(*source, packet) == 0; av_packet_unref(packet.get()))
        ++packets;
    EXPECT_EQ(packets, 1 + kSoundBlocks);
    // Each block that steps off looks at itself and the block after it; the whole file held
    // at once and looked at again for every block would be millions.
    EXPECT_GE(timed.sound_run_visits(), kSoundBlocks - 1);
    EXPECT_LE(timed.sound_run_visits(), 3 * packets);
}

} // namespace sound_run_read_ahead_test
} // namespace pelvor::test
