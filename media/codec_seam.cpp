/*
 * Opens codecs and puts FFmpeg's behind the same decoder and encoder interfaces as our own. For an
 * FFmpeg codec a context is allocated, filled in, opened and only then moved into a wrapper, whose
 * calls turn FFmpeg's result codes into statuses. Our own codecs build their object themselves
 * through their create function. The output pointer is cleared first and filled on success, so a
 * failed opening leaves it null.
 */
#include "media/codec_seam.h"

#include <algorithm>

#include "foundation/cpu_info.h"
#include "media/av_records.h"
#include "media/codec_registry.h"
#include "media/packet_buffer_pool.h"
#include "picture/core/av_owners.h"

namespace pelvor {

namespace {

class TFFmpegDecoder : public IDecoder {
public:
    explicit TFFmpegDecoder(TAvCodecContextPtr context) : FContext(std::move(context)) {}
    // DATA here means the packet was not taken: the caller must receive frames and then send the
    // same packet again.
    EDecoderStatus SendPacket(const AVPacket* packet) override {
        return DecoderStatusFromFFmpeg(avcodec_send_packet(FContext.get(), packet), true);
    }
    EDecoderStatus ReceiveFrame(AVFrame* frame) override {
        return DecoderStatusFromFFmpeg(avcodec_receive_frame(FContext.get(), frame), false);
    }
    void Flush() override { avcodec_flush_buffers(FContext.get()); }
    const AVCodecContext* Context() const override { return FContext.get(); }

private:
    TAvCodecContextPtr FContext;
};

class TFFmpegEncoder : public IEncoder {
public:
    // The context must already be open and tied to this very pool. Moving the unique_ptr keeps the
    // pool's address, so the context's link to it stays valid.
    TFFmpegEncoder(TAvCodecContextPtr context, std::unique_ptr<TPacketBufferPool> packets)
        : FPackets(std::move(packets)), FContext(std::move(context)) {}
    EDecoderStatus SendFrame(const AVFrame* frame) override {
        return DecoderStatusFromFFmpeg(avcodec_send_frame(FContext.get(), frame), true);
    }
    EDecoderStatus ReceivePacket(AVPacket* packet) override {
        return DecoderStatusFromFFmpeg(avcodec_receive_packet(FContext.get(), packet), false);
    }
    // An encoder with a fixed size reports what FFmpeg set while opening, for example 1024 samples
    // for AAC-LC.
    int FrameSize() const override {
        const bool any = FContext->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
        return any ? 0 : FContext->frame_size;
    }
    const AVCodecContext* Context() const override { return FContext.get(); }

private:
    std::unique_ptr<TPacketBufferPool> FPackets; // outlives the context that takes from it
    // Members are destroyed in reverse order of declaration, so this must stay below FPackets for
    // the context to go first.
    TAvCodecContextPtr FContext;
};

// Opens an FFmpeg codec context with the option lines as its options; what it did not take
// goes to `remaining` when given.
int OpenContext(AVCodecContext* context, const AVCodec* codec,
                const std::vector<std::string>& options,
                std::vector<std::string>* remaining = nullptr) {
    // avcodec_open2 swaps the dictionary for one with the entries it did not use. That is why
    // `remaining` is read only afterwards, and why the dictionary is freed here whether opening
    // worked or not.
    AVDictionary* dict = AVDictionaryFromStrings(options);
    const int result = avcodec_open2(context, codec, &dict);
    if (remaining) {
        remaining->clear();
        build_stringlist(dict, *remaining);
    }
    av_dict_free(&dict);
    return result;
}

// Video decoders use frame and slice threads as FFmpeg's own tools do by default: one more
// thread than processors, at most 16, unless the options name a count. Audio frames are too
// small to gain from threads.
void SetDefaultDecoderThreads(AVCodecContext& context, const std::vector<std::string>& options) {
    constexpr int kMostDecoderThreads = 16;
    if (context.codec_type != AVMEDIA_TYPE_VIDEO) return;
    for (const std::string& line : options)
        if (line.starts_with("threads=")) return;
    // A processor count below 1 is treated as 1.
    const int processors = std::max(1, CpuInfo().ProcessCpuCount);
    // 4 processors give 5 threads, 15 or more give 16, and a single one stays at 1 thread.
    context.thread_count = processors > 1 ? std::min(processors + 1, kMostDecoderThreads) : 1;
    context.thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
}

} // namespace

// The same code means opposite things in the two directions, yet the caller's next move agrees:
// DATA means there is output to deal with, READY that input can go in.
EDecoderStatus DecoderStatusFromFFmpeg(int result, bool sending) {
    if (result == 0) return sending ? DECSTAT_READY : DECSTAT_DATA;
    if (result == AVERROR(EAGAIN)) return sending ? DECSTAT_DATA : DECSTAT_READY;
    if (result == AVERROR_EOF) return DECSTAT_END;
    return DECSTAT_ERROR;
}

int OpenDecoder(const TCodecRef& codec, const AVCodecParameters& parameters,
                ::AVRational packet_time_base, const std::vector<std::string>& options,
                std::unique_ptr<IDecoder>& decoder) {
    decoder.reset();
    if (!codec.IsDecoder()) return AVERROR(EINVAL);
    if (const TOwnCodec* own = codec.own()) {
        const int result = own->create_decoder(parameters, packet_time_base, options, decoder);
        // A decoder left behind by a failed call is dropped. Success without a decoder becomes
        // AVERROR_BUG, and a positive result is reported as 0.
        if (result < 0 || !decoder) decoder.reset();
        return result < 0 ? result : decoder ? 0 : AVERROR_BUG;
    }
    TAvCodecContextPtr context(avcodec_alloc_context3(codec.ffmpeg()));
    if (!context) return AVERROR(ENOMEM);
    // This overwrites context fields from the stream's parameters, so it comes before the settings
    // made by hand. The thread settings in turn must be in place before opening, which is when
    // FFmpeg starts its threads.
    int result = avcodec_parameters_to_context(context.get(), &parameters);
    if (result < 0) return result;
    context->pkt_timebase = packet_time_base;
    SetDefaultDecoderThreads(*context, options);
    result = OpenContext(context.get(), codec.ffmpeg(), options);
    if (result < 0) return result;
    // A stream header that takes back the sample rate the stream showed (a FLAC's STREAMINFO
    // with rate 0) is damaged: its timestamps cannot be trusted either.
    if (context->codec_type == AVMEDIA_TYPE_AUDIO && parameters.sample_rate > 0 &&
        context->sample_rate <= 0)
        return AVERROR_INVALIDDATA;
    decoder = std::make_unique<TFFmpegDecoder>(std::move(context));
    return 0;
}

int OpenEncoder(const TCodecRef& codec, const std::function<void(AVCodecContext&)>& configure,
                const std::vector<std::string>& options, std::unique_ptr<IEncoder>& encoder,
                std::vector<std::string>* remaining_options) {
    encoder.reset();
    if (!codec.IsEncoder()) return AVERROR(EINVAL);
    TAvCodecContextPtr context(avcodec_alloc_context3(codec.ffmpeg()));
    if (!context) return AVERROR(ENOMEM);
    // For our own codecs ffmpeg() is null and the context starts without a codec, so type and id
    // are set here, ahead of `configure`, which can then rely on them.
    context->codec_type = codec.type();
    context->codec_id = codec.id();
    configure(*context);
    if (const TOwnCodec* own = codec.own()) {
        // The context is freed when this function returns, so an own encoder must copy what it
        // needs from it.
        encoder = own->create_encoder(*context);
        return encoder ? 0 : AVERROR(EINVAL);
    }
    auto packets = std::make_unique<TPacketBufferPool>();
    // The pool is attached before opening, so it is in place by the time the encoder asks for its
    // first packet buffer.
    packets->Serve(*context);
    const int result = OpenContext(context.get(), codec.ffmpeg(), options, remaining_options);
    if (result < 0) return result;
    encoder = std::make_unique<TFFmpegEncoder>(std::move(context), std::move(packets));
    return 0;
}

} // namespace pelvor
