/*
 * Cuts a stream's packets into frames through an IParser, or in Headers mode passes them whole and
 * uses the parser only to learn the stream's parameters. Feed takes each packet, and null at the
 * end; CutFrames runs the parser over the bytes, copies out each frame with its times, position
 * and key flag, and HandOut appends it to the queue or gives it to the picture clock that MPEG-1
 * and MPEG-2 video have in Full mode. After lost data, FlushAtLoss empties the parser without
 * finishing that clock, and StartAfterLoss lets another stage carry on with it.
 */
#include "media/parser_stage.h"

#include <cstring>
#include <optional>

extern "C" {
#include <libavcodec/codec_desc.h>
#include <libavutil/mathematics.h>
}

#include "media/codec_registry.h"
#include "picture/core/av_owners.h"

namespace pelvor {

namespace {

// Spans kept for frames not yet cut: a frame longer than this many packets is timed as the
// parser times it.
constexpr std::size_t kTimedSpansKept = 1024;

// Codecs whose every frame, as their parser cuts it, opens with a start code.
bool FramesOpenWithStartCodes(AVCodecID codec) {
    // Only for these codecs can the first frame after a loss be judged by its opening bytes; with
    // others it is kept.
    return codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO ||
           codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_HEVC || codec == AV_CODEC_ID_VC1;
}

// Both lengths need a test, because 0 0 0 1 does not match the short code at its third byte. The
// size is checked first, so a tiny frame is not read past its end.
bool OpensWithStartCode(const AVPacket& frame) {
    static constexpr std::uint8_t kShort[] = {0, 0, 1};
    static constexpr std::uint8_t kLong[] = {0, 0, 0, 1};
    const auto opens = [&](const auto& code) {
        return frame.size >= int(sizeof code) && std::memcmp(frame.data, code, sizeof code) == 0;
    };
    return opens(kShort) || opens(kLong);
}

// In MPEG-1 and MPEG-2 video these values mark slices, numbered by their row from the top of the
// picture.
constexpr int kFirstSliceCode = 0x01;
constexpr int kLastSliceCode = 0xAF;

// The value of the first start code in `data`; none without one.
std::optional<int> FirstStartCode(const std::uint8_t* data, int size) {
    for (int i = 0; i + 3 < size; ++i) {
        // memchr jumps to the next zero and stops short of the last three bytes, so data[i + 3]
        // stays in range. In 5, 0, 0, 1, 179 it finds index 1 and the answer is 179.
        const auto* zero = static_cast<const std::uint8_t*>(
            std::memchr(data + i, 0, static_cast<std::size_t>(size - 3 - i)));
        if (!zero) return std::nullopt;
        i = int(zero - data);
        if (data[i + 1] == 0 && data[i + 2] == 1) return data[i + 3];
    }
    return std::nullopt;
}

// The value of the last start code in `data`; -1 without one.
int LastStartCode(const std::uint8_t* data, int size) {
    // Starts four bytes from the end, so a code whose value byte is not in the data does not
    // count.
    for (int i = size - 4; i >= 0; --i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return data[i + 3];
    return -1;
}

// Fits FFmpeg's parser to IParser. The parser leaves part of its findings in the codec context and
// part in itself, so both are owned here and stream_info reads from the two.
class TFFmpegParser : public IParser {
public:
    TFFmpegParser(TAvParserPtr parser, TAvCodecContextPtr context)
        : FParser(std::move(parser)), FContext(std::move(context)) {}

    int Parse(const std::uint8_t* data, int size, const std::uint8_t** out, int* out_size,
              std::int64_t pts, std::int64_t dts, std::int64_t pos) override {
        std::uint8_t* frame = nullptr;
        const int used = av_parser_parse2(FParser.get(), FContext.get(), &frame, out_size, data,
                                          size, pts, dts, pos);
        *out = frame;
        return used;
    }
    std::int64_t pts() const override { return FParser->pts; }
    std::int64_t dts() const override { return FParser->dts; }
    // FFmpeg's own rule: a parser that does not tell (-1) flags its I-pictures.
    bool key_frame() const override {
        return FParser->key_frame == 1 ||
               (FParser->key_frame == -1 && FParser->pict_type == AV_PICTURE_TYPE_I);
    }
    std::int64_t pos() const override { return FParser->pos; }
    std::int64_t first_byte_pos() const override {
        // A frame beginning 40 bytes into a packet at position 1000 gives 1040.
        return FParser->pos >= 0 ? FParser->pos + FParser->offset : -1;
    }
    TParsedStreamInfo stream_info() const override {
        TParsedStreamInfo info;
        info.codec_id = FContext->codec_id;
        info.sample_rate = FContext->sample_rate;
        info.channels = FContext->ch_layout.nb_channels;
        // Other channel orders have no plain mask; the 0 left here makes TakeHeader go by the
        // channel count.
        if (FContext->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
            info.channel_layout = FContext->ch_layout.u.mask;
        info.frame_size = FParser->duration > 0 ? FParser->duration : FContext->frame_size;
        info.bit_rate = FContext->bit_rate;
        return info;
    }

private:
    TAvParserPtr FParser;
    TAvCodecContextPtr FContext;
};

std::unique_ptr<IParser> OpenFFmpegParser(AVCodecID id) {
    TAvParserPtr parser(av_parser_init(id));
    if (!parser) return nullptr;
    TAvCodecContextPtr context(avcodec_alloc_context3(nullptr));
    if (!context) return nullptr;
    context->codec_id = id;
    context->bit_rate = 0; // so that only a rate the parser found is passed on
    return std::make_unique<TFFmpegParser>(std::move(parser), std::move(context));
}

std::unique_ptr<IParser> FirstCreated(const std::vector<const TOwnParser*>& parsers) {
    for (const TOwnParser* parser : parsers)
        if (auto made = parser->create()) return made;
    return nullptr;
}

} // namespace

// Own parsers listed as first win over FFmpeg's, and the appended ones serve only where FFmpeg's
// cannot be opened. Null when none of them can be made.
std::unique_ptr<IParser> OpenParser(AVCodecID id) {
    const TOwnParsers own = OwnParsersFor(id);
    if (auto parser = FirstCreated(own.first)) return parser;
    if (auto parser = OpenFFmpegParser(id)) return parser;
    return FirstCreated(own.appended);
}

TParserStage::TParserStage(std::unique_ptr<IParser> parser, AVCodecParameters& parameters,
                           ::AVRational time_base, EStreamParsing mode)
    : FParser(std::move(parser)), FParameters(parameters), FMode(mode) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters.codec_id);
    // With intra-only codecs every frame is a key frame, whatever the parser says. An unknown
    // codec has no descriptor and counts as not intra-only.
    FIntraOnly = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    if (mode == EStreamParsing::Full && (parameters.codec_id == AV_CODEC_ID_MPEG1VIDEO ||
                                         parameters.codec_id == AV_CODEC_ID_MPEG2VIDEO))
        FPictureClock.emplace(time_base);
}

// Calls CutFrames rather than Feed with null, because Feed would also finish the picture clock,
// which has to go on after the gap. In Headers mode no frame is held back, so there is nothing to
// flush.
void TParserStage::FlushAtLoss(int stream_index, std::deque<TPacket>& frames) {
    if (FMode == EStreamParsing::Headers) return;
    CutFrames(nullptr, stream_index, frames);
    if (FPictureClock) FPictureClock->ResumeAfterLoss(frames);
}

TParserStage::EAfterLoss TParserStage::LossSettledBy(const AVPacket& next) const {
    const std::optional<int> first = FirstStartCode(next.data, next.size);
    if (!first) return EAfterLoss::Undecided;
    // Slice values rise down a picture, so a last code of 0x12 and a next one of 0x13 can belong
    // to the same picture and join. A next code of 0x12 again, or a picture start 0x00, means a
    // restart.
    const bool slice_before = FLastStartCode >= kFirstSliceCode && FLastStartCode <= kLastSliceCode;
    const bool later_slice = *first > FLastStartCode && *first <= kLastSliceCode;
    return slice_before && later_slice ? EAfterLoss::Joins : EAfterLoss::Restarts;
}

void TParserStage::StartAfterLoss(TParserStage& before) {
    FAfterLoss = true;
    if (FPictureClock && before.FPictureClock) FPictureClock = std::move(before.FPictureClock);
}

void TParserStage::TakeHeader() {
    if (FHeaderTaken) return;
    const TParsedStreamInfo info = FParser->stream_info();
    // Neither rate nor channels means no audio header was read yet; the header stays untaken and
    // the next frame is tried.
    if (info.sample_rate <= 0 && info.channels <= 0) return;
    FHeaderTaken = true;
    if (info.codec_id != AV_CODEC_ID_NONE) FParameters.codec_id = info.codec_id;
    if (info.sample_rate > 0) FParameters.sample_rate = info.sample_rate;
    if (info.channels > 0) {
        av_channel_layout_uninit(&FParameters.ch_layout);
        // The mask is believed only if it has one bit per channel: 0x3F fits 6 channels, while a
        // two-bit mask with 6 channels gives way to the default layout for 6.
        if (info.channel_layout != 0 && av_popcount64(info.channel_layout) == info.channels)
            av_channel_layout_from_mask(&FParameters.ch_layout, info.channel_layout);
        else
            av_channel_layout_default(&FParameters.ch_layout, info.channels);
    }
    if (info.frame_size > 0) FParameters.frame_size = info.frame_size;
    if (info.bit_rate > 0) FParameters.bit_rate = info.bit_rate;
}

void TParserStage::FeedHeaders(const AVPacket* packet, std::deque<TPacket>& frames) {
    if (!packet) return;
    // Until a frame's header was read the packet's bytes go through the parser too; the
    // packet itself passes whole either way.
    for (int offset = 0; !FHeaderTaken && offset < packet->size;) {
        const std::uint8_t* out = nullptr;
        int out_size = 0;
        const int used = FParser->Parse(packet->data + offset, packet->size - offset, &out,
                                        &out_size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, -1);
        if (used < 0 || used > packet->size - offset) break;
        if (out && out_size > 0) TakeHeader();
        // Without progress and without a frame the loop would never end.
        if (used == 0 && !(out && out_size > 0)) break;
        offset += used;
    }
    TPacket whole;
    if (av_packet_ref(whole.get(), packet) < 0) return;
    frames.push_back(std::move(whole));
}

void TParserStage::NoteSpan(const AVPacket& packet) {
    // A span needs a position, a size and a duration, since TimeByBytes interpolates over them and
    // divides by the size.
    if (packet.pos < 0 || packet.size <= 0 || packet.duration <= 0) return;
    if (FSpans.size() == kTimedSpansKept) FSpans.pop_front();
    FSpans.push_back({packet.pos, packet.size, packet.dts, packet.pts, packet.duration});
}

void TParserStage::TimeByBytes(AVPacket& frame, std::int64_t first_byte) {
    if (first_byte < 0) return;
    // Spans ending at or before this byte are dropped for good, which relies on frames coming in
    // rising byte order.
    while (!FSpans.empty() && FSpans.front().pos + FSpans.front().size <= first_byte)
        FSpans.pop_front();
    if (FSpans.empty() || FSpans.front().pos > first_byte) return;
    const TTimedSpan& span = FSpans.front();
    // Time is spread evenly over the packet's bytes: with position 1000, size 400 and duration
    // 200, a frame starting at 1100 is 50 later than the packet. If no span covers the byte, the
    // parser's own times stay.
    const std::int64_t offset = av_rescale(first_byte - span.pos, span.duration, span.size);
    frame.dts = span.dts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : span.dts + offset;
    frame.pts = span.pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : span.pts + offset;
}

void TParserStage::Feed(const AVPacket* packet, int stream_index, std::deque<TPacket>& frames) {
    if (FMode == EStreamParsing::Headers) {
        FeedHeaders(packet, frames);
        return;
    }
    if (packet && FPictureClock) {
        const int last = LastStartCode(packet->data, packet->size);
        // A packet without a start code leaves the earlier value, so LossSettledBy still knows
        // where in the picture the data broke off.
        if (last >= 0) FLastStartCode = last;
    }
    CutFrames(packet, stream_index, frames);
    // Comes after CutFrames, so that the clock has received the parser's last frame before it
    // finishes.
    if (!packet && FPictureClock) FPictureClock->Finish(frames);
}

void TParserStage::CutFrames(const AVPacket* packet, int stream_index,
                             std::deque<TPacket>& frames) {
    const bool by_bytes = FMode == EStreamParsing::Timestamps;
    if (by_bytes && packet) NoteSpan(*packet);
    const bool flush = packet == nullptr;
    const std::uint8_t* data = flush ? nullptr : packet->data;
    int size = flush ? 0 : packet->size;
    std::int64_t pts = flush ? AV_NOPTS_VALUE : packet->pts;
    std::int64_t dts = flush ? AV_NOPTS_VALUE : packet->dts;
    std::int64_t pos = flush ? -1 : packet->pos;
    bool got_frame = flush; // a flush runs the parser at least once
    // A packet is worked through until its bytes are used up; a flush repeats until the parser
    // gives no more frames.
    while (size > 0 || (flush && got_frame)) {
        const std::uint8_t* out = nullptr;
        int out_size = 0;
        const int used = FParser->Parse(data, size, &out, &out_size, pts, dts, pos);
        // Timestamps belong to the first frame that starts in this packet.
        pts = dts = AV_NOPTS_VALUE;
        pos = -1;
        // A count outside the data would carry the pointer past its end, so the rest of the packet
        // is given up.
        if (used < 0 || used > size) return;
        data = used > 0 ? data + used : data;
        size -= used;
        got_frame = out && out_size > 0;
        if (!got_frame) {
            if (used == 0) return; // a parser that neither takes nor gives would loop
            continue;
        }
        // Must precede the start code test below, as it may change the codec id that the test
        // looks at.
        TakeHeader();
        TPacket frame;
        if (!frame.av_alloc(out_size, true)) return;
        // The parser's output is valid only until its next call, so the frame gets its own copy.
        std::memcpy(frame->data, out, static_cast<std::size_t>(out_size));
        frame->stream_index = stream_index;
        frame->pts = FParser->pts();
        frame->dts = FParser->dts();
        frame->pos = FParser->pos();
        if (by_bytes) TimeByBytes(*frame.get(), FParser->first_byte_pos());
        if (FIntraOnly || FParser->key_frame()) frame->flags |= AV_PKT_FLAG_KEY;
        // The flag is cleared by the first frame cut, kept or not, so at most one frame is
        // dropped: one that lacks a start code is the tail of a picture whose beginning was lost.
        if (std::exchange(FAfterLoss, false) && FramesOpenWithStartCodes(FParameters.codec_id) &&
            !OpensWithStartCode(*frame.get()))
            continue;
        HandOut(std::move(frame), frames);
    }
}

void TParserStage::HandOut(TPacket frame, std::deque<TPacket>& frames) {
    if (FPictureClock)
        FPictureClock->Take(std::move(frame), frames);
    else
        frames.push_back(std::move(frame));
}

} // namespace pelvor
