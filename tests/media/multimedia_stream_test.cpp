/*
 * Drives TMultimediaStream with made-up packets and checks its clock, packet cache, observer
 * calls, language fields and one-line description. The fixture owns a format context and hands out
 * its streams; a test fills in the codec parameters, wraps the stream and feeds packets through
 * process(). Packets with data go in only with decoding switched off or the stream discarded, so
 * zero bytes will do as payload. The return code and the cache then show what process() did.
 */
#include "media/av_owners.h"
#include "media/streams/multimedia_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/audio/speaker_layouts.h"

namespace pelvor {
namespace multimedia_stream_test {

// Streams of a format context that nothing demuxes: the tests set their parameters.
class StreamFixture : public ::testing::Test {
protected:
    // The stream belongs to FContext and is freed with it, so tests neither free it nor keep it
    // past the fixture. With the default time base of 1/25 a tick lasts 0.04 s, and a duration of
    // 25 ticks is one second.
    AVStream* NewStream(AVMediaType type, ::AVRational time_base = {1, 25}) {
        AVStream* st = avformat_new_stream(FContext.get(), nullptr);
        st->codecpar->codec_type = type;
        st->codecpar->codec_id =
            type == AVMEDIA_TYPE_VIDEO ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MP2;
        st->time_base = time_base;
        return st;
    }

    const TAvFormatContextPtr FContext{avformat_alloc_context()};
};

// A packet of `size` zero bytes lasting `duration` ticks.
TPacket DataPacket(int size, std::int64_t duration) {
    TPacket packet;
    // Clearing only after a successful allocation keeps memset off a missing buffer.
    if (packet.av_alloc(size, true)) std::memset(packet->data, 0, std::size_t(size));
    packet->duration = duration;
    // Zero counts as a real timestamp, unlike the unset one of a fresh packet. As each packet says
    // 0, a stream time that moves on must come from the durations.
    packet->pts = packet->dts = 0;
    return packet;
}

// Records the codes it is told; may change the value of one code.
struct RecordingObserver : IMMStreamOperationNotify {
    std::vector<EStreamOperation> codes;
    EStreamOperation override_code = EStreamOperation(-1);
    bool override_value = false;
    void StreamOperation(IMultimediaStream&, EStreamOperation code, bool& value,
                         AVStream*) override {
        codes.push_back(code);
        // The code is recorded first, so a refused operation still appears in the list.
        if (code == override_code) value = override_value;
    }
};

TEST_F(StreamFixture, PacketsWithoutDataOrTimestampsChangeNothing) {
    TMultimediaStream stream(NewStream(AVMEDIA_TYPE_VIDEO));
    stream.set_need_copy(true);
    // A fresh packet has neither a buffer nor timestamps; even with copying requested it must
    // leave the cache empty.
    TPacket empty;
    EXPECT_EQ(stream.process(*empty.get(), nullptr), DECSTAT_READY);
    EXPECT_EQ(stream.cache_count(), 0u);
}

TEST_F(StreamFixture, WithoutDecodingTheTimeAdvancesByThePacketDurations) {
    AVStream* st = NewStream(AVMEDIA_TYPE_VIDEO);
    TMultimediaStream stream(st);
    stream.set_need_decode(false);
    for (int i = 0; i < 10; ++i) {
        TPacket packet = DataPacket(10, 1);
        EXPECT_EQ(stream.process(*packet.get(), st), DECSTAT_DATA);
    }
    // Ten packets of one tick at 1/25 s give 10 * 0.04 = 0.4 s.
    EXPECT_NEAR(stream.zerobased_ts(), 0.4, 1e-9);
    EXPECT_EQ(stream.cache_count(), 0u) << "no cache duration, no copies";
}

TEST_F(StreamFixture, CacheKeepsPacketsOfTheLastCacheDuration) {
    AVStream* st = NewStream(AVMEDIA_TYPE_VIDEO);
    TMultimediaStream stream(st);
    stream.set_need_decode(false);
    stream.set_cache_duration(2.0);
    for (int i = 0; i <= 10; ++i) { // stream times 0 .. 10 s as the packets arrive
        // 25 ticks at 1/25 s make one second, so packet i arrives at stream time i, though its pts
        // is 0.
        TPacket packet = DataPacket(4, 25);
        stream.process(*packet.get(), st);
    }
    std::vector<double> times;
    // Clearing remove leaves each entry in the cache, so reading does not disturb the later
    // checks. A start time of 0.0 reaches back over everything held.
    stream.cache_get(
        [&](const Tcached_AVpacket& p, bool& remove) {
            times.push_back(p.timestamp);
            remove = false;
        },
        0.0);
    // The last packet arrived at 10 s, and 10 - 2 = 8 is the oldest time still kept; the entry at
    // exactly 8.0 stays.
    EXPECT_EQ(times, (std::vector<double>{8.0, 9.0, 10.0}));

    // A packet replayed from the cache is decoded again but not cached twice.
    const AVPacket* replayed = nullptr;
    stream.cache_get(
        [&](const Tcached_AVpacket& p, bool& remove) {
            // The pointer is borrowed from the cache entry, which is why this callback must not
            // remove it before process() uses it.
            if (!replayed) replayed = p.av_pkt.get();
            remove = false;
        },
        9.5);
    ASSERT_NE(replayed, nullptr);
    EXPECT_EQ(stream.process(*replayed, st), DECSTAT_DATA);
    times.clear();
    stream.cache_get(
        [&](const Tcached_AVpacket& p, bool& remove) {
            times.push_back(p.timestamp);
            remove = false;
        },
        0.0);
    // After eleven packets of one second the clock stands at 11 s, so the two-second window now
    // starts at 9 and the entry at 8.0 drops out. A second copy of the replayed packet would show
    // up as an extra time.
    EXPECT_EQ(times, (std::vector<double>{9.0, 10.0})) << "trimmed, nothing added";
}

TEST_F(StreamFixture, DiscardAllCachesWithoutDecoding) {
    AVStream* st = NewStream(AVMEDIA_TYPE_VIDEO);
    TMultimediaStream stream(st);
    stream.set_need_copy(true);
    stream.set_Discard(AVDISCARD_ALL);
    EXPECT_EQ(st->discard, AVDISCARD_ALL);
    TPacket packet = DataPacket(16, 1);
    // READY instead of DATA tells that nothing was decoded, yet the copy asked for by
    // set_need_copy is still made.
    EXPECT_EQ(stream.process(*packet.get(), st), DECSTAT_READY);
    EXPECT_EQ(stream.cache_count(), 1u);
    EXPECT_FALSE(stream.have_data());
}

TEST_F(StreamFixture, ObserversAreToldAndMayDecide) {
    AVStream* st = NewStream(AVMEDIA_TYPE_VIDEO);
    TMultimediaStream stream(st);
    stream.set_need_copy(true);
    auto observer = std::make_shared<RecordingObserver>();
    observer->override_code = STREAMOP_CACHE; // refuses caching
    EXPECT_TRUE(stream.AddOperationNotifier(observer));
    // Adding the same observer twice is refused and causes no second STREAMOP_REGISTERED in the
    // list below.
    EXPECT_FALSE(stream.AddOperationNotifier(observer));
    stream.set_selected(true);
    stream.set_selected(true); // no change, no call
    stream.set_need_decode(false);
    TPacket packet = DataPacket(8, 1);
    stream.process(*packet.get(), st);
    // Copying was requested, but the observer turned the value for STREAMOP_CACHE to false, and
    // that wins.
    EXPECT_EQ(stream.cache_count(), 0u);
    AVStream* other = NewStream(AVMEDIA_TYPE_VIDEO);
    // Handing in another AVStream makes the stream switch to it, announced before the cache and
    // decode questions for that packet.
    stream.process(*packet.get(), other);
    EXPECT_TRUE(stream.RemoveOperationNotifier(observer));
    // The order is part of the contract: each packet asks about caching before decoding, and
    // STREAMOP_DECODE is reported even with decoding switched off. The removed observer still
    // hears of its own removal.
    EXPECT_EQ(observer->codes,
              (std::vector<EStreamOperation>{STREAMOP_REGISTERED, STREAMOP_SELECTED, STREAMOP_CACHE,
                                             STREAMOP_DECODE, STREAMOP_CURRENT_CHANGED,
                                             STREAMOP_CACHE, STREAMOP_DECODE, STREAMOP_REMOVED}));
    EXPECT_EQ(stream.av_stream(), other);
}

struct LanguageCase {
    const char* value;
    const char* language_latin;
    const char* iso639_2;
};

TEST_F(StreamFixture, LanguageSettersFindTheRowOrKeepTheText) {
    TMultimediaStream stream(NewStream(AVMEDIA_TYPE_AUDIO));
    // Naming the type of the first element is enough for the list to be deduced; the bare braces
    // after it convert to the same type. A three-letter code, a two-letter code and a name each
    // find a row, while "xq" finds none and is kept in both fields.
    for (const LanguageCase& c : {LanguageCase{"eng", "English", "eng"},
                                  {"de", "German", "deu"},
                                  {"french", "French", "fre"},
                                  {"xq", "xq", "xq"},
                                  {"", "", ""}}) {
        stream.set_language_iso639_2(c.value);
        EXPECT_EQ(stream.language_latin(), c.language_latin) << c.value;
        EXPECT_EQ(stream.language_iso639_2(), c.iso639_2) << c.value;
    }
    const std::string long_text(40, 'x');
    stream.set_language(long_text);
    // The text is cut to 27 characters, so a longer language name is shortened rather than
    // refused.
    EXPECT_EQ(stream.language(), long_text.substr(0, 27));
}

TEST_F(StreamFixture, DescriptionOfAnAudioStream) {
    AVStream* st = NewStream(AVMEDIA_TYPE_AUDIO);
    st->codecpar->codec_id = AV_CODEC_ID_AC3;
    st->codecpar->sample_rate = 48000;
    st->codecpar->bit_rate = 192000;
    av_channel_layout_default(&st->codecpar->ch_layout, 6);
    av_dict_set(&st->metadata, "language", "eng", 0);
    TMultimediaStream stream(st);
    // Numbers are scaled for reading: index 0 shows as #1, 48000 Hz as 48 kHz and 192000 bit/s as
    // 192 kbps. The layout name is taken from channel_layout_text, so this test does not fix its
    // wording.
    EXPECT_EQ(stream.desc(), "#1 - ac3 main audio, 48 kHz, " +
                                 channel_layout_text(false, st->codecpar->ch_layout.u.mask) +
                                 ", 192 kbps [English]");

    AVStream* video = NewStream(AVMEDIA_TYPE_VIDEO);
    video->codecpar->width = 160;
    video->codecpar->height = 120;
    video->codecpar->format = AV_PIX_FMT_YUV420P;
    EXPECT_EQ(TMultimediaStream(video).desc(), "#2 - mpeg2video video, 160x120, yuv420p")
        << "no display aspect without a sample aspect";
    video->codecpar->sample_aspect_ratio = {1, 1};
    // A new TMultimediaStream is built after the change. Square samples give 160 / 120 = 1.33 as
    // display aspect.
    EXPECT_EQ(TMultimediaStream(video).desc(), "#2 - mpeg2video video, 160x120, yuv420p, 1.33");
}

} // namespace multimedia_stream_test
} // namespace pelvor
