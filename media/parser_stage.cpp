#include "media/parser_stage.h"

#include <cstring>

extern "C" {
#include <libavcodec/codec_desc.h>
}

#include "media/codec_registry.h"

namespace pelvor {

namespace {

class TFFmpegParser : public IParser {
public:
    TFFmpegParser(AVCodecParserContext* parser, AVCodecContext* context)
        : FParser(parser), FContext(context) {}
    ~TFFmpegParser() override {
        av_parser_close(FParser);
        avcodec_free_context(&FContext);
    }
    TFFmpegParser(const TFFmpegParser&) = delete;
    TFFmpegParser& operator=(const TFFmpegParser&) = delete;

    int Parse(const std::uint8_t* data, int size, const std::uint8_t** out, int* out_size,
              std::int64_t pts, std::int64_t dts, std::int64_t pos) override {
        std::uint8_t* frame = nullptr;
        const int used =
            av_parser_parse2(FParser, FContext, &frame, out_size, data, size, pts, dts, pos);
        *out = frame;
        return used;
    }
    std::int64_t pts() const override { return FParser->pts; }
    std::int64_t dts() const override { return FParser->dts; }
    bool key_frame() const override { return FParser->key_frame == 1; }

private:
    AVCodecParserContext* FParser;
    AVCodecContext* FContext;
};

std::unique_ptr<IParser> OpenFFmpegParser(AVCodecID id) {
    AVCodecParserContext* parser = av_parser_init(id);
    if (!parser) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    if (!context) {
        av_parser_close(parser);
        return nullptr;
    }
    context->codec_id = id;
    return std::make_unique<TFFmpegParser>(parser, context);
}

std::unique_ptr<IParser> FirstCreated(const std::vector<const TOwnParser*>& parsers) {
    for (const TOwnParser* parser : parsers)
        if (auto made = parser->create()) return made;
    return nullptr;
}

} // namespace

std::unique_ptr<IParser> OpenParser(AVCodecID id) {
    const TOwnParsers own = OwnParsersFor(id);
    if (auto parser = FirstCreated(own.first)) return parser;
    if (auto parser = OpenFFmpegParser(id)) return parser;
    return FirstCreated(own.appended);
}

TParserStage::TParserStage(std::unique_ptr<IParser> parser, AVCodecID id)
    : FParser(std::move(parser)) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
    FIntraOnly = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
}

void TParserStage::Feed(const AVPacket* packet, int stream_index, std::deque<TPacket>& frames) {
    const bool flush = packet == nullptr;
    const std::uint8_t* data = flush ? nullptr : packet->data;
    int size = flush ? 0 : packet->size;
    std::int64_t pts = flush ? AV_NOPTS_VALUE : packet->pts;
    std::int64_t dts = flush ? AV_NOPTS_VALUE : packet->dts;
    std::int64_t pos = flush ? -1 : packet->pos;
    bool got_frame = flush; // a flush runs the parser at least once
    while (size > 0 || (flush && got_frame)) {
        const std::uint8_t* out = nullptr;
        int out_size = 0;
        const int used = FParser->Parse(data, size, &out, &out_size, pts, dts, pos);
        // Timestamps belong to the first frame that starts in this packet.
        pts = dts = AV_NOPTS_VALUE;
        pos = -1;
        if (used < 0 || used > size) return;
        data = used > 0 ? data + used : data;
        size -= used;
        got_frame = out && out_size > 0;
        if (!got_frame) {
            if (used == 0) return; // a parser that neither takes nor gives would loop
            continue;
        }
        TPacket frame;
        if (!frame.av_alloc(out_size, true)) return;
        std::memcpy(frame->data, out, static_cast<std::size_t>(out_size));
        frame->stream_index = stream_index;
        frame->pts = FParser->pts();
        frame->dts = FParser->dts();
        if (FIntraOnly || FParser->key_frame()) frame->flags |= AV_PKT_FLAG_KEY;
        frames.push_back(std::move(frame));
    }
}

} // namespace pelvor
