// Subtitles whose end is not known when they arrive: each pins the interleaver at its time,
// is ended by the next one, and the last is ended by the end of the stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "media/encoding/mm_stream_base.h"

namespace pelvor::test {
namespace {

struct FreeContext {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};

// An encoder stand-in that keeps what a stream hands it.
class RecordingOwner : public IEncoderStreamOwner {
public:
    RecordingOwner() {
        AVFormatContext* context = nullptr;
        avformat_alloc_output_context2(&context, nullptr, "matroska", nullptr);
        FContext.reset(context);
    }
    AVFormatContext* output_context() const override { return FContext.get(); }
    bool write_packet(TMMStream_base&, const AVPacket& pkt, const TCodedFrameInfo*) override {
        packets.push_back({pkt.pts, pkt.duration});
        return true;
    }
    double lock_stream(int stream_index, double ts) override {
        pins.push_back({stream_index, ts});
        return 0;
    }
    double duration() const override { return 10.0; }
    double timeline_origin(double) override { return 0; }
    std::shared_ptr<TMultimediaStream> MainInputVideoStream() override { return nullptr; }

    std::vector<std::pair<std::int64_t, std::int64_t>> packets; // pts, duration (ms)
    std::vector<std::pair<int, double>> pins;

private:
    std::unique_ptr<AVFormatContext, FreeContext> FContext;
};

// Hands `stream` a 8x4 sub-picture at `time` whose end is not known yet.
void FeedOpenSubtitle(TMMStream_base& stream, TMultimediaStream& source, double time) {
    TPreviewParam& params = source.lock_params();
    TAVSubtitle& stt = params.stt;
    stt.free_rect();
    AVSubtitleRect* rect = stt.new_rect();
    ASSERT_NE(rect, nullptr);
    rect->type = SUBTITLE_BITMAP;
    rect->x = 100, rect->y = 200, rect->w = 8, rect->h = 4;
    rect->nb_colors = 4;
    rect->linesize[0] = 8;
    rect->data[0] = static_cast<std::uint8_t*>(av_mallocz(32));
    rect->data[1] = static_cast<std::uint8_t*>(av_mallocz(AVPALETTE_SIZE));
    const std::uint32_t palette[4] = {0, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF};
    std::memcpy(rect->data[1], palette, sizeof palette);
    for (int i = 0; i < 32; ++i)
        rect->data[0][i] = std::uint8_t(i % 4);
    stt.timestamp = time;
    stt.start_display_time = 0;
    stt.end_display_time = TAVSubtitle::EndTimeUnknown;
    stt.render_width = 720;
    stt.render_height = 576;
    source.set_zerobased_ts(time);
    source.unlock_params();
    stream.process(source);
}

TEST(SubtitleTimingTest, OpenEndsPinTheInterleaverAndAreClosedByTheNextOrTheEnd) {
    RecordingOwner owner;
    std::unique_ptr<AVFormatContext, FreeContext> input(avformat_alloc_context());
    AVStream* st = avformat_new_stream(input.get(), nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    st->codecpar->codec_id = AV_CODEC_ID_DVD_SUBTITLE;
    st->codecpar->width = 720;
    st->codecpar->height = 576;
    auto source = std::make_shared<TMultimediaStream>(st);

    TMMStream_base stream(owner, 0);
    stream.set_codec_id(CodecIdFromName("dvd_subtitle"));
    ASSERT_TRUE(stream.add_source(source));
    ASSERT_TRUE(stream.init_encoding());
    ASSERT_EQ(stream.av_stream()->time_base.den, 1000);

    FeedOpenSubtitle(stream, *source, 1.0);
    EXPECT_TRUE(owner.packets.empty());
    EXPECT_EQ(owner.pins, (std::vector<std::pair<int, double>>{{0, 1.0}}));

    FeedOpenSubtitle(stream, *source, 3.0);
    EXPECT_EQ(owner.packets, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1000, 2000}}));
    ASSERT_EQ(owner.pins.size(), 2u);
    EXPECT_EQ(owner.pins[1], (std::pair<int, double>{0, 3.0}));

    // The end of the stream ends the last one at the end of the output, and lifts the pin.
    EXPECT_TRUE(stream.encode_end());
    EXPECT_EQ(owner.packets,
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{1000, 2000}, {3000, 7000}}));
    ASSERT_EQ(owner.pins.size(), 3u);
    EXPECT_TRUE(std::isnan(owner.pins[2].second));
    stream.done_encoding();
}

} // namespace
} // namespace pelvor::test
