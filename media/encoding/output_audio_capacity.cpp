/*
 * Tries a muxer out by having it write a header for one audio stream and, if that is accepted, for
 * two, then compares the answers. Each trial uses a fresh format context, so the first cannot
 * influence the second.
 */
#include "media/encoding/output_audio_capacity.h"

#include <cstdint>

#include "media/av_owners.h"
#include "media/ffmpeg_log.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace pelvor {
namespace {

// Common parameters every audio muxer accepts; only the stream count is under test.
constexpr int kTrialSampleRate = 44100;
constexpr int kTrialChannels = 2;
constexpr int kTrialFrameSize = 1152;
constexpr std::int64_t kTrialBitRate = 128000;

bool MuxerWritesAudioHeader(const AVOutputFormat& format, AVCodecID codec, int count) {
    AVFormatContext* allocated = nullptr;
    if (avformat_alloc_output_context2(&allocated, &format, nullptr, nullptr) < 0 || !allocated)
        return false;
    const TAvFormatContextPtr owner(allocated);
    AVFormatContext* const context = owner.get();
    bool written = true;
    for (int i = 0; i < count && written; ++i) {
        AVStream* st = avformat_new_stream(context, nullptr);
        written = st != nullptr;
        if (!written) break;
        AVCodecParameters& par = *st->codecpar;
        par.codec_type = AVMEDIA_TYPE_AUDIO;
        par.codec_id = codec;
        par.sample_rate = kTrialSampleRate;
        av_channel_layout_default(&par.ch_layout, kTrialChannels);
        par.frame_size = kTrialFrameSize;
        par.bit_rate = kTrialBitRate;
        // One tick is one sample, 1/44100 s.
        st->time_base = {1, kTrialSampleRate};
    }
    // A muxer with AVFMT_NOFILE does its own output and gets no buffer; `pb` is then left alone
    // here.
    if (written && !(format.flags & AVFMT_NOFILE)) written = avio_open_dyn_buf(&context->pb) >= 0;
    if (written) {
        const TQuietFFmpegObject quiet(context); // a refusal is the answer, not an error
        written = avformat_write_header(context, nullptr) >= 0;
    }
    // Runs for a refused header too. avio_close_dyn_buf hands the buffer over to be freed with
    // av_free, and `pb` is cleared so that the context is not released with a closed stream in it.
    if (context->pb) {
        std::uint8_t* bytes = nullptr;
        avio_close_dyn_buf(context->pb, &bytes);
        av_free(bytes);
        context->pb = nullptr;
    }
    return written;
}

} // namespace

bool OutputTakesOneAudioStream(const AVOutputFormat& format, AVCodecID codec) {
    // Without a codec the format's default audio codec is tried; a format that has none gives
    // false.
    if (codec == AV_CODEC_ID_NONE) codec = format.audio_codec;
    if (codec == AV_CODEC_ID_NONE) return false;
    return MuxerWritesAudioHeader(format, codec, 1) && !MuxerWritesAudioHeader(format, codec, 2);
}

} // namespace pelvor
