// Subtitles whose end is not known when they arrive: each pins the interleaver just past its
// time, is ended by the next one, and the last is ended by the end of the stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "media/av_owners.h"
#include "media/encoding/mm_stream_base.h"

namespace pelvor::test {
namespace subtitle_timing_test {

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
    double end_time() const override { return 10.0; }
    double timeline_origin(double) override { return 0; }
    std::shared_ptr<TMultimediaStream> MainInputVideoStream() override { return nullptr; }

    std::vector<std::pair<std::int64_t, std::int64_t>> packets; // pts, duration (ms)
    std::vector<std::pair<int, double>> pins;

private:
    TAvFormatContextPtr FContext;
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

// A DVD sub-picture source and an output stream encoding it for `owner`.
class SubtitleTimingTest : public ::testing::Test {
protected:
    void Start(IEncoderStreamOwner& owner) {
        AVStream* st = avformat_new_stream(input.get(), nullptr);
        st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
        st->codecpar->codec_id = AV_CODEC_ID_DVD_SUBTITLE;
        st->codecpar->width = 720;
        st->codecpar->height = 576;
        source = std::make_shared<TMultimediaStream>(st);
        stream = std::make_unique<TMMStream_base>(owner, 0);
        stream->set_codec_id(CodecIdFromName("dvd_subtitle"));
        ASSERT_TRUE(stream->add_source(source));
        ASSERT_TRUE(stream->init_encoding());
        ASSERT_EQ(stream->av_stream()->time_base.den, 1000);
    }
    void TearDown() override {
        if (stream) stream->done_encoding();
    }

    TAvFormatContextPtr input{avformat_alloc_context()};
    std::shared_ptr<TMultimediaStream> source;
    std::unique_ptr<TMMStream_base> stream;
};

TEST_F(SubtitleTimingTest, OpenEndsPinTheInterleaverAndAreClosedByTheNextOrTheEnd) {
    RecordingOwner owner;
    Start(owner);
    TMMStream_base& stream = *this->stream;

    FeedOpenSubtitle(stream, *source, 1.0);
    EXPECT_TRUE(owner.packets.empty());
    ASSERT_EQ(owner.pins.size(), 1u);
    EXPECT_NEAR(owner.pins[0].second, 1.0, 0.001);

    FeedOpenSubtitle(stream, *source, 3.0);
    EXPECT_EQ(owner.packets, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1000, 2000}}));
    ASSERT_EQ(owner.pins.size(), 2u);
    EXPECT_NEAR(owner.pins[1].second, 3.0, 0.001);

    // The end of the stream ends the last one at the end of the output, and lifts the pin.
    EXPECT_TRUE(stream.encode_end());
    EXPECT_EQ(owner.packets,
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{1000, 2000}, {3000, 7000}}));
    ASSERT_EQ(owner.pins.size(), 3u);
    EXPECT_TRUE(std::isnan(owner.pins[2].second));
}

// The stream's packets and pins go into a real interleaver beside a video stream.
class InterleavingOwner : public RecordingOwner {
public:
    bool write_packet(TMMStream_base& stream, const AVPacket& pkt,
                      const TCodedFrameInfo*) override {
        return interleaver.push(stream.av_stream()->index, pkt);
    }
    double lock_stream(int stream_index, double ts) override {
        return interleaver.lock(stream_index, ts);
    }
    // Adds the video stream once the subtitle stream exists.
    int AddVideoStream() {
        AVStream* video = avformat_new_stream(output_context(), nullptr);
        video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        video->time_base = {1, 1000};
        interleaver.register_streams(*output_context());
        return video->index;
    }
    // The streams of the packets released so far, in order.
    std::vector<int> Released() {
        std::vector<int> streams;
        TPacket pkt;
        while (interleaver.pop(pkt, false) == EInterleaverPop::Packet)
            streams.push_back(pkt->stream_index);
        return streams;
    }

    Tavpacket_interleaver interleaver{nullptr, 0};
};

TEST_F(SubtitleTimingTest, TheSubtitleBeforeAnOpenOneLeavesItsPinInPlace) {
    InterleavingOwner owner;
    Start(owner);
    const int video = owner.AddVideoStream();
    FeedOpenSubtitle(*stream, *source, 1.0);
    // Ends the first at 3 s, where the second starts.
    FeedOpenSubtitle(*stream, *source, 3.0);
    TPacket picture;
    ASSERT_TRUE(picture.av_alloc(16, true));
    picture->stream_index = video;
    picture->pts = picture->dts = 3500;
    picture->duration = 40;
    ASSERT_TRUE(owner.interleaver.push(video, *picture.get()));
    EXPECT_EQ(owner.Released(), (std::vector<int>{0})) << "the picture waits for the 3 s one";
    EXPECT_TRUE(stream->encode_end());
    EXPECT_EQ(owner.Released(), (std::vector<int>{0, video}));
}

} // namespace subtitle_timing_test
} // namespace pelvor::test
