// Feeds arbitrary packets to the VOB muxer of a title set with video, AC-3, LPCM, DTS, MP2
// and sub-picture streams, muxing into memory as an encode does: arbitrary sizes, times and
// key flags, the 3:2 pull-down rewrite of film included.
//
// Input: one byte of settings (bit 0 film for an NTSC set, bit 1 two chapters), then
// records of stream (u8), flags (u8, bit 0 key frame), pts (i32 LE), dts - pts (i16 LE),
// duration (u16 LE), size (u16 LE) and that many data bytes (fewer at the end).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dvd/mux/vob_mux_titleset.h"
#include "foundation/byte_order.h"
#include "media/av_owners.h"
#include "tests/dvd/dvd_memory_stream.h"

namespace {

struct FuzzStream {
    AVMediaType type;
    AVCodecID codec;
};

constexpr FuzzStream kFuzzStreams[] = {
    {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO}, {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_S16BE},  {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS},
    {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2},        {AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVD_SUBTITLE},
};

pelvor::TAvFormatContextPtr FuzzOutput(bool film, bool chapters,
                                       pelvor::TAvCodecContextPtr& video_encoder) {
    AVFormatContext* ctx = nullptr;
    avformat_alloc_output_context2(&ctx, nullptr, "dvd", nullptr);
    ctx->duration = 2 * AV_TIME_BASE;
    int audio = 0;
    for (const FuzzStream& spec : kFuzzStreams) {
        AVStream* st = avformat_new_stream(ctx, nullptr);
        st->codecpar->codec_type = spec.type;
        st->codecpar->codec_id = spec.codec;
        if (spec.type == AVMEDIA_TYPE_VIDEO) {
            st->codecpar->width = 720;
            st->codecpar->height = film ? 480 : 576;
            st->codecpar->sample_aspect_ratio = {16, 15};
        }
        if (spec.type == AVMEDIA_TYPE_AUDIO) {
            st->id = audio++;
            av_channel_layout_default(&st->codecpar->ch_layout, 2);
            st->codecpar->sample_rate = 48000;
        }
    }
    video_encoder.reset(avcodec_alloc_context3(nullptr));
    video_encoder->time_base = film ? AVRational{1001, 24000} : AVRational{1, 25};
    video_encoder->gop_size = 12;
    for (int c = 0; chapters && c < 2; ++c) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        chapter->id = 257 + c;
        chapter->time_base = {1, 1000000};
        chapter->start = c * 1000000;
        int count = int(ctx->nb_chapters);
        av_dynarray_add(&ctx->chapters, &count, chapter);
        ctx->nb_chapters = unsigned(count);
    }
    return pelvor::TAvFormatContextPtr(ctx);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    if (size < 1) return 0;
    TAvCodecContextPtr video_encoder;
    const TAvFormatContextPtr ctx = FuzzOutput(data[0] & 1, data[0] & 2, video_encoder);
    testing::DvdMemoryStream output;
    TDVDMux4_titleset titleset;
    titleset.SetOutput(&output);
    const AVCodecContext* encoders[std::size(kFuzzStreams)] = {video_encoder.get()};
    if (titleset.prepare(*ctx, encoders)) {
        ByteReader in(std::span(data + 1, size - 1));
        while (in.Remaining() >= 12) {
            const int stream = in.U8() % int(std::size(kFuzzStreams));
            const std::uint8_t flags = in.U8();
            TDVDMux4_InputPacket packet;
            packet.pts = static_cast<std::int32_t>(in.LE32());
            packet.dts = packet.pts + static_cast<std::int16_t>(in.LE16());
            packet.duration = in.LE16();
            const std::size_t length = std::min<std::size_t>(in.LE16(), in.Remaining());
            packet.data = in.Bytes(length);
            packet.key_frame = flags & 1;
            if (!titleset.store_AVPacket(stream, packet)) __builtin_trap();
            if (titleset.mux(false) < 0) __builtin_trap();
        }
        if (titleset.mux(true) < 0) __builtin_trap();
        if (output.data().size() % 2048 != 0) __builtin_trap();
    }
    return 0;
}
