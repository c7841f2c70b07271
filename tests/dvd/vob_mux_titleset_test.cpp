// The title-set muxer on outputs described in memory: how it reads the output's streams,
// how it cuts VOBUs into cells, and the VOBs it writes, read back by libdvdread.
#include "dvd/mux/vob_mux_titleset.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "dvd/mux/nav_pack.h"
#include "dvd/mux/program_stream.h"
#include "dvd_memory_stream.h"
#include "foundation/byte_order.h"
#include "media/av_owners.h"
#include "tests/common/recording_log.h"
#include "vob_nav_checker.h"

namespace pelvor {
namespace vob_mux_titleset_test {

// A stream to be made up. Type and codec must be given; the other fields default to full-size PAL
// with square samples, 25 frames/s and a GOP of 12. The cases below fill it by position, so the
// order of the fields matters.
struct StreamSpec {
    AVMediaType type;
    AVCodecID codec;
    int id = 0;
    int width = 720;
    int height = 576;
    AVRational sar{1, 1};
    // The length of one frame, the inverse of the rate: 1001/30000 stands for 29.97 frames/s.
    AVRational encoder_time_base{1, 25};
    int gop = 12;
};

// An output context as the encoder allocates it, with one encoder context per video stream.
struct Output {
    TAvFormatContextPtr ctx;
    // One entry per stream, null for sound and sub-pictures, so that a stream's index finds its
    // encoder. These are owned here and freed in the destructor, apart from ctx.
    std::vector<AVCodecContext*> encoders;
    Output(const std::vector<StreamSpec>& streams, double seconds,
           const std::vector<std::pair<std::int64_t, double>>& chapters = {}) {
        AVFormatContext* allocated = nullptr;
        avformat_alloc_output_context2(&allocated, nullptr, "dvd", nullptr);
        ctx.reset(allocated);
        // libavformat counts this duration in microseconds, not in the 90 kHz ticks used for the
        // packets.
        ctx->duration = std::int64_t(seconds * AV_TIME_BASE);
        for (const StreamSpec& spec : streams) {
            AVStream* st = avformat_new_stream(ctx.get(), nullptr);
            st->id = spec.id;
            st->codecpar->codec_type = spec.type;
            st->codecpar->codec_id = spec.codec;
            AVCodecContext* encoder = nullptr;
            if (spec.type == AVMEDIA_TYPE_VIDEO) {
                st->codecpar->width = spec.width;
                st->codecpar->height = spec.height;
                st->codecpar->sample_aspect_ratio = spec.sar;
                // Allocated without a codec and never opened: it just carries the frame time and
                // the GOP length.
                encoder = avcodec_alloc_context3(nullptr);
                encoder->time_base = spec.encoder_time_base;
                encoder->gop_size = spec.gop;
            }
            if (spec.type == AVMEDIA_TYPE_AUDIO) {
                av_channel_layout_default(&st->codecpar->ch_layout, 2);
                st->codecpar->sample_rate = 48000;
            }
            // Null is pushed too; leaving it out would shift the later encoders against their
            // streams.
            encoders.push_back(encoder);
        }
        // ctx frees its chapters together with itself, so they come from libavutil's allocator and
        // the destructor leaves them alone. av_dynarray_add wants a signed count, hence the copy;
        // without the write back the context would not know of the new chapter.
        for (std::size_t i = 0; i < chapters.size(); ++i) {
            AVChapter* chapter = avpriv_new_chapter_compat(chapters[i].first, chapters[i].second);
            int count = int(ctx->nb_chapters);
            av_dynarray_add(&ctx->chapters, &count, chapter);
            ctx->nb_chapters = unsigned(count);
        }
    }
    ~Output() {
        // Taken by reference because avcodec_free_context also clears the pointer. It accepts the
        // null entries.
        for (AVCodecContext*& encoder : encoders)
            avcodec_free_context(&encoder);
    }
    // Makes a chapter timed in microseconds from a start in seconds. It has no length of its own:
    // the end equals the start.
    AVChapter* avpriv_new_chapter_compat(std::int64_t id, double start) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        chapter->id = id;
        chapter->time_base = {1, 1000000};
        chapter->start = std::int64_t(start * 1e6);
        chapter->end = chapter->start;
        return chapter;
    }
    // A view of the encoders, valid while this object lives and the vector is not changed.
    std::span<const AVCodecContext* const> encoder_span() const {
        return {const_cast<const AVCodecContext* const*>(encoders.data()), encoders.size()};
    }
};

const StreamSpec kPalVideo{AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO};

TEST(VobMuxTitleset, PrepareReadsSizeRateAndAspectOfTheVideo) {
    // The refused cases leave the fields after ok at their defaults. vobu_duration is one GOP in
    // 90 kHz ticks: 12 PAL frames of 3600 make 43200, while 15 frames of 1001/30000 s and 12 of
    // 1001/24000 s both make 45045. The picture's aspect is its size times the sample aspect:
    // 720/576 x 64/45 = 16/9.
    const struct {
        const char* name;
        StreamSpec video;
        EDVDDisplayMode preset;
        bool ok;
        bool pal = false;
        EOutputResolutionMode mode{};
        EDVDDisplayMode display{};
        bool pulldown = false;
        std::int64_t vobu_duration = 0;
    } cases[] = {
        {"PAL D1 square", kPalVideo, DVDDM_NARROW, true, true, ORM_FULL_D1, DVDDM_NARROW, false,
         43200},
        {"16:9 keeps a wide mode",
         {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, 0, 720, 576, {64, 45}},
         DVDDM_WIDE_AUTO_PANSCAN,
         true,
         true,
         ORM_FULL_D1,
         DVDDM_WIDE_AUTO_PANSCAN,
         false,
         43200},
        {"16:9 from narrow",
         {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, 0, 720, 576, {64, 45}},
         DVDDM_NARROW,
         true,
         true,
         ORM_FULL_D1,
         DVDDM_WIDE_AUTO_LETTERBOXED,
         false,
         43200},
        {"unknown sample aspect is square",
         {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, 0, 720, 576, {0, 1}},
         DVDDM_NARROW,
         true,
         true,
         ORM_FULL_D1,
         DVDDM_NARROW,
         false,
         43200},
        {"NTSC film pulls down",
         {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, 0, 720, 480, {8, 9}, {1001, 24000}, 12},
         DVDDM_NARROW,
         true,
         false,
         ORM_FULL_D1,
         DVDDM_NARROW,
         true,
         45045},
        {"NTSC half D1",
         {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, 0, 352, 480, {20, 11}, {1001, 30000}, 15},
         DVDDM_NARROW,
         true,
         false,
         ORM_HALF_D1,
         DVDDM_NARROW,
         false,
         45045},
        {"SIF PAL",
         {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, 0, 352, 288},
         DVDDM_NARROW,
         true,
         true,
         ORM_SIF,
         DVDDM_NARROW,
         false,
         43200},
        {"29.97 for PAL",
         {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, 0, 720, 576, {1, 1}, {1001, 30000}},
         DVDDM_NARROW,
         false},
        {"640x480", {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, 0, 640, 480}, DVDDM_NARROW, false},
        {"not MPEG video", {AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264}, DVDDM_NARROW, false},
    };
    for (const auto& c : cases) {
        Output out({c.video}, 10);
        testing::DvdMemoryStream stream;
        TDVDMux4_titleset titleset;
        titleset.SetOutput(&stream);
        // Set before prepare, which starts from this mode: 16:9 video keeps a wide mode but turns
        // the narrow one into automatic letterboxing.
        titleset.SetDisplay_mode(c.preset);
        EXPECT_EQ(titleset.prepare(*out.ctx, out.encoder_span()), c.ok) << c.name;
        // For a refused output just the refusal is checked.
        if (!c.ok) continue;
        EXPECT_EQ(titleset.Pal(), c.pal) << c.name;
        EXPECT_EQ(titleset.resolution_code(), c.mode) << c.name;
        EXPECT_EQ(titleset.display_mode(), c.display) << c.name;
        EXPECT_EQ(titleset.pulldown(), c.pulldown) << c.name;
        EXPECT_EQ(titleset.vobu_std_duration(), c.vobu_duration) << c.name;
        // prepare also moves the stream to the 90 kHz clock, the one in which the tests give their
        // packets.
        EXPECT_EQ(out.ctx->streams[0]->time_base.den, 90000) << c.name;
    }
}

TEST(VobMuxTitleset, PrepareSaysWhyAnOutputCannotBeADvds) {
    // In the second case the 576 lines make the output PAL, and the rate then does not fit; the
    // message prints the inverse of the frame time. In the third, id 11 falls on slot 3 like the
    // AC-3 stream before it, 11 - 8 = 3, and the stream number counts from 0 with the video
    // included.
    const struct {
        std::vector<StreamSpec> streams;
        const char* message;
    } cases[] = {
        {{{AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, 0, 640, 480}},
         "video resolution (640x480) is unsupported on DVD"},
        {{{AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, 0, 720, 576, {1, 1}, {1001, 30000}}},
         "Video frame rate (30000/1001) is incompatible for a pal DVD."},
        {{kPalVideo,
          {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 3},
          {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2, 11}},
         "audio stream #2: audio slot 3 is already taken"},
        {{kPalVideo, {AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_SUBRIP}},
         "subtitle codec subrip is unsupported on DVD"},
    };
    for (const auto& c : cases) {
        Output out(c.streams, 5);
        testing::DvdMemoryStream stream;
        TDVDMux4_titleset titleset;
        titleset.SetOutput(&stream);
        test::RecordingLog log;
        EXPECT_FALSE(titleset.prepare(*out.ctx, out.encoder_span())) << c.message;
        const auto lines = log.Lines();
        ASSERT_FALSE(lines.empty()) << c.message;
        // Just the last message is compared, so others may come before it.
        EXPECT_EQ(lines.back().text, c.message);
    }
}

TEST(VobMuxTitleset, DurationRoundsUpToWholeGopsAndFilmGetsRateCodeFour) {
    Output pal({kPalVideo}, 10);
    testing::DvdMemoryStream stream;
    TDVDMux4_titleset titleset;
    titleset.SetOutput(&stream);
    ASSERT_TRUE(titleset.prepare(*pal.ctx, pal.encoder_span()));
    // 250 frames are 20.8 GOPs of 12. The 21 GOPs needed make 252 frames, and 252 x 3600 = 907200
    // ticks.
    EXPECT_EQ(titleset.duration(), 907200); // 250 frames rounded up to 252

    Output film(
        {{AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, 0, 720, 480, {1, 1}, {1001, 24000}, 12}}, 10);
    TDVDMux4_titleset ntsc;
    ntsc.SetOutput(&stream);
    ASSERT_TRUE(ntsc.prepare(*film.ctx, film.encoder_span()));
    // Film at 23.976 frames/s shown at 29.97 takes 2.5 fields a frame. The code 4 below is
    // MPEG-2's for 29.97, so it gives the rate shown and not the rate coded.
    EXPECT_DOUBLE_EQ(ntsc.fields_per_frame(), 2 * (30000.0 / 1001) * 1001 / 24000);
    EXPECT_EQ(ntsc.rate_code(), 4);
    EXPECT_EQ(ntsc.drop_frame_flag(), 0x80);
}

TEST(VobMuxTitleset, AudioAndSubPictureStreamsTakeTheirSlots) {
    Output out({kPalVideo,
                {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 0},
                {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2, 1},
                {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_S16BE, 2},
                {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS, 3},
                {AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVD_SUBTITLE, 1}},
               5);
    av_dict_set(&out.ctx->streams[1]->metadata, "language", "fre", 0);
    // Comes back below as code extension 1 of the sub-picture's slot.
    out.ctx->streams[5]->disposition = 4;
    testing::DvdMemoryStream stream;
    TDVDMux4_titleset titleset;
    titleset.SetOutput(&stream);
    ASSERT_TRUE(titleset.prepare(*out.ctx, out.encoder_span()));
    // Before prepare the ids are slot numbers; after it each is the codec's base plus the slot:
    // 0x80 for AC-3, 0xC0 for MP2, 0xA0 for PCM, 0x88 for DTS and 0x20 for sub-pictures. The first
    // entry stands for the video and is not compared.
    const int ids[] = {0, 0x80, 0xC1, 0xA2, 0x8B, 0x21};
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(out.ctx->streams[i]->id, ids[i]) << i;
    EXPECT_EQ(titleset.audio_count(), 4);
    // The coding numbers in slot order: AC-3, MP2, PCM, DTS.
    const std::uint8_t codings[] = {0, 2, 4, 6};
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(titleset.audio_slots()[std::size_t(slot)].coding, codings[slot]) << slot;
    EXPECT_EQ(titleset.audio_slots()[0].language, (std::array<char, 2>{'f', 'r'}));
    EXPECT_TRUE(titleset.subtitle_slots()[1].used);
    EXPECT_EQ(titleset.subtitle_slots()[1].code_extension, 1);
}

TEST(VobMuxTitleset, ASecondStreamOnATakenSlotFailsPrepare) {
    // Audio ids wrap at 8 and sub-picture ids at 32, so both second streams fall on slot 0, which
    // the first one already holds.
    const struct {
        const char* name;
        StreamSpec second;
    } cases[] = {
        {"audio", {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 8}},
        {"sub-picture", {AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVD_SUBTITLE, 32}},
    };
    for (const auto& c : cases) {
        // A copy with the same type and codec, so that nothing but the slot can clash.
        StreamSpec first = c.second;
        first.id = 0;
        Output out({kPalVideo, first, c.second}, 5);
        testing::DvdMemoryStream stream;
        TDVDMux4_titleset titleset;
        titleset.SetOutput(&stream);
        EXPECT_FALSE(titleset.prepare(*out.ctx, out.encoder_span())) << c.name;
    }
}

TEST(VobMuxTitleset, NamesFollowTheDomain) {
    // The menu and the titles of a set share one IFO but have VOBs of their own, _0 for the menu
    // and _1 for the titles. Number 0 gets the VIDEO_TS names.
    const struct {
        int number;
        bool menu;
        const char* vob;
        const char* ifo;
    } cases[] = {
        {2, true, "/dvd/VTS_02_0.VOB", "/dvd/VTS_02_0.IFO"},
        {2, false, "/dvd/VTS_02_1.VOB", "/dvd/VTS_02_0.IFO"},
        {0, true, "/dvd/VIDEO_TS.VOB", "/dvd/VIDEO_TS.IFO"},
    };
    for (const auto& c : cases) {
        TDVDMux4_titleset titleset;
        titleset.SetPath("/dvd");
        titleset.SetNumber(c.number);
        titleset.SetMenu(c.menu);
        EXPECT_EQ(titleset.vob_name(), c.vob);
        EXPECT_EQ(titleset.ifo_name(), c.ifo);
    }
    TDVDMux4_titleset titleset;
    // Ids start at 1 in an empty domain. After 1 and 3 the next is 4: the gap at 2 is not filled.
    EXPECT_EQ(titleset.next_vob_id(), 1);
    titleset.add_vob(1, 0);
    titleset.add_vob(3, 0);
    EXPECT_EQ(titleset.next_vob_id(), 4);
}

// Feeds `seconds` of PAL video (GOPs of `gop` pictures, IBBP order) and AC-3 frames to the
// title set.
void FeedPal(TDVDMux4_titleset& titleset, double seconds, bool mux_as_we_go, int gop = 12) {
    const int frames = int(seconds * 25);
    std::vector<std::uint8_t> picture(3000, 0x11);
    // An AC-3 frame holds 1536 samples, which last 32 ms at 48 kHz, or 2880 ticks.
    std::vector<std::uint8_t> audio(768, 0x22);
    int audio_frame = 0;
    for (int f = 0; f < frames; ++f) {
        TCodedFrameInfo info;
        info.key_frame = f % gop == 0;
        // 1, 2 and 3 are MPEG's I, P and B pictures. With a GOP of 12, picture 0 is I, pictures 3,
        // 6 and 9 are P and the others up to 11 are B.
        info.picture_type = info.key_frame ? 1 : f % 3 == 0 ? 2 : 3;
        info.display_picture_number = f;
        TDVDMux4_InputPacket video;
        video.data = picture;
        video.dts = std::int64_t(f) * 3600;
        // Shown one picture after it is decoded, whatever its type: B pictures are marked as such,
        // but the times are not reordered.
        video.pts = video.dts + 3600;
        video.duration = 3600;
        video.key_frame = info.key_frame;
        video.frame = &info;
        // A fatal check leaves this function and not the test that called it, which runs on.
        ASSERT_TRUE(titleset.store_AVPacket(0, video));
        // Brings the sound up to the end of this picture: picture 0 ends at 3600 and takes the
        // frames at 0 and 2880, picture 1 ends at 7200 and takes the one at 5760. Neither stream
        // runs far ahead, so muxing along the way finds both.
        for (; audio_frame * 2880 < (f + 1) * 3600; ++audio_frame) {
            TDVDMux4_InputPacket a;
            a.data = audio;
            a.pts = a.dts = std::int64_t(audio_frame) * 2880;
            a.duration = 2880;
            a.key_frame = true;
            ASSERT_TRUE(titleset.store_AVPacket(1, a));
        }
        // With false, mux writes the VOBUs it can complete so far. 0 is a normal answer while it
        // waits for more packets; below 0 is a failure.
        if (mux_as_we_go) {
            ASSERT_GE(titleset.mux(false), 0);
        }
    }
}

TEST(VobMuxTitleset, TwoChaptersBecomeTwoCellsWithFinalSearchInformation) {
    // The chapter ids are 1 << 8 | 1 and 1 << 8 | 2, and they come out as cells 1 and 2 of one
    // VOB. 2.88 s is six GOPs of 0.48 s, so the second chapter begins on a key frame.
    Output out({kPalVideo, {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 0}}, 6, {{257, 0}, {258, 2.88}});
    testing::DvdMemoryStream stream;
    TDVDMux4_titleset titleset;
    titleset.SetOutput(&stream);
    ASSERT_TRUE(titleset.prepare(*out.ctx, out.encoder_span()));
    FeedPal(titleset, 6, true);
    // The last GOP has no key frame after it to close it, so it takes mux(true) to write what is
    // left.
    ASSERT_GE(titleset.mux(true), 0);
    ASSERT_EQ(titleset.vob_count(), 1);
    ASSERT_EQ(titleset.Getvob_list(0).cell_count(), 2);
    const TDVDMux4_Cell& second = titleset.Getvob_list(0).cell_list(1);
    EXPECT_EQ(second.cell_id(), 2);
    EXPECT_EQ(second.chapter(), 1);
    // Chapter 2 begins with the key frame at 2.88 s (frame 72).
    EXPECT_EQ(second.first()->absolute_spt(), 72 * 3600);
    // The domain starts at sector 0 of an empty stream, so the next free sector gives the whole
    // size: no gaps and no part sectors.
    EXPECT_EQ(std::size_t(titleset.next_lba()) * 2048, stream.data().size());
    EXPECT_EQ(titleset.total_sector_count(), titleset.next_lba());
    // The cells cover the VOBUs in writing order, each VOBU in its cell.
    std::vector<const TDVDMux4_Vobu*> in_cells;
    titleset.EnumCell([&](TDVDMux4_Cell& cell) {
        // The next links run on past the end of a cell into the following one, so the walk has to
        // stop at last().
        for (const TDVDMux4_Vobu* v = cell.first(); v; v = v->next) {
            EXPECT_EQ(v->cell, &cell);
            in_cells.push_back(v);
            if (v == cell.last()) break;
        }
    });
    std::vector<const TDVDMux4_Vobu*> written;
    titleset.EnumVobu([&](TDVDMux4_Vobu& v) { written.push_back(&v); });
    // Equal lists mean that no VOBU is missing from the cells, counted twice or out of order.
    EXPECT_EQ(in_cells, written);
    // Each VOBU has one header sector, its NAV pack.
    EXPECT_EQ(written.size(), titleset.header_sector_count);
    const auto vobus = testing::CheckVobNavPacks(stream.data(), true);
    ASSERT_FALSE(vobus.empty());
    EXPECT_EQ(vobus.front().cell_id, 1);
    EXPECT_EQ(vobus.back().cell_id, 2);
}

TEST(VobMuxTitleset, ADomainAppendsFromTheSectorAfterWhatTheStreamHolds) {
    Output out({kPalVideo, {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 0}}, 2);
    // Three sectors and 100 bytes: the part sector counts as taken, so the domain starts at sector
    // 4.
    testing::DvdMemoryStream stream(std::vector<std::uint8_t>(3 * 2048 + 100, 0x5A));
    TDVDMux4_titleset titleset;
    titleset.SetOutput(&stream);
    ASSERT_TRUE(titleset.prepare(*out.ctx, out.encoder_span()));
    EXPECT_EQ(titleset.starting_lba(), 4u);
    FeedPal(titleset, 2, true);
    ASSERT_GT(titleset.mux(true), 0);
    EXPECT_EQ(titleset.first_vobu()->lba, 4u);
    EXPECT_EQ(stream.data()[3 * 2048 + 99], 0x5A) << "what was there stays";
    // Sector addresses count from the start of the stream and not of the domain, so the checker is
    // also given the 4 sectors cut off here.
    const std::vector<std::uint8_t> domain(stream.data().begin() + 4 * 2048, stream.data().end());
    const auto vobus = testing::CheckVobNavPacks(domain, true, 4);
    EXPECT_FALSE(vobus.empty());
}

TEST(VobMuxTitleset, NothingIsWrittenUntilEveryChainHoldsAKeyFrameBeyondTheVobu) {
    Output out({kPalVideo, {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 0}}, 6);
    testing::DvdMemoryStream stream;
    TDVDMux4_titleset titleset;
    titleset.SetOutput(&stream);
    ASSERT_TRUE(titleset.prepare(*out.ctx, out.encoder_span()));
    FeedPal(titleset, 0.4, false); // 10 frames: no second key frame yet
    // The first VOBU would be closed by the key frame of picture 12, but the feed stops at picture
    // 9. That is no error: the result is 0 and the stream stays empty.
    EXPECT_EQ(titleset.mux(false), 0);
    EXPECT_EQ(std::int64_t(stream.data().size()), 0);
}

TEST(VobMuxTitleset, StreamsEndingEarlyEndTheDomainWithTheirLastPicture) {
    Output out({kPalVideo, {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 0}}, 4);
    testing::DvdMemoryStream stream;
    TDVDMux4_titleset titleset;
    titleset.SetOutput(&stream);
    ASSERT_TRUE(titleset.prepare(*out.ctx, out.encoder_span()));
    FeedPal(titleset, 2, true);
    const int written = titleset.mux(true);
    EXPECT_GT(written, 0);
    const auto vobus = testing::CheckVobNavPacks(stream.data(), true);
    // Key frames 0, 12, 24, 36 and 48 start the five VOBUs, and the last one holds two pictures.
    ASSERT_EQ(vobus.size(), 5u); // 2 s of GOPs of 0.48 s, not the 4 s the output expected
    for (const auto& vobu : vobus)
        EXPECT_TRUE(vobu.video) << "VOBU at sector " << vobu.sector;
    // 50 pictures of 3600 ticks end at 180000; no empty VOBUs fill up the missing 2 s.
    EXPECT_EQ(titleset.Getvob_list(0).cell_list(0).last()->absolute_ept(), 2 * 90000);
}

// A copy brings GOPs longer than the nominal VOBU: the last one, whole or cut short, ends
// with its last picture and takes the rest of the sound along.
TEST(VobMuxTitleset, TheLastVobuEndsWithItsLastPicture) {
    // The encoder names a GOP of 12, so the nominal VOBU is 43200 ticks, while FeedPal is told 15
    // pictures, 54000 ticks.
    const StreamSpec copiedVideo{
        AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, 0, 720, 576, {1, 1}, {1, 25}, 12};
    for (const int frames : {75, 50}) { // the last GOP whole, or of 5 pictures
        SCOPED_TRACE(frames);
        const double seconds = frames / 25.0;
        Output out({copiedVideo, {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 0}}, seconds);
        testing::DvdMemoryStream stream;
        TDVDMux4_titleset titleset;
        titleset.SetOutput(&stream);
        ASSERT_TRUE(titleset.prepare(*out.ctx, out.encoder_span()));
        FeedPal(titleset, seconds, true, 15);
        ASSERT_GE(titleset.mux(true), 0);
        const auto vobus = testing::CheckVobNavPacks(stream.data(), true);
        // The division rounds up: 75 pictures give 89 / 15 = 5 VOBUs, and 50 give 64 / 15 = 4,
        // three whole GOPs and the 5 pictures left.
        ASSERT_EQ(vobus.size(), std::size_t((frames + 14) / 15));
        for (const auto& vobu : vobus)
            EXPECT_TRUE(vobu.video) << "VOBU at sector " << vobu.sector;
        // The VOB lasts as long as its pictures, 50 x 3600 = 180000 ticks, although the last of
        // the 63 sound frames fed runs on to 181440.
        EXPECT_EQ(vobus.back().end_ptm - vobus.front().start_ptm, std::uint32_t(frames) * 3600);
        ASSERT_EQ(titleset.cell_count(), 1);
        EXPECT_EQ(titleset.Getvob_list(0).cell_list(0).playback_time(), frames);
    }
}

// A folder built before the menus were muxed left the ready-made VOB in the menu domain.
TEST(VobMuxTitleset, MuxedPagesReplaceTheReadyMadeVob) {
    std::ifstream file(ReadyMadeVobPath(true), std::ios::binary);
    testing::DvdMemoryStream readyMade(
        std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}));
    TDVDMux4_titleset menu;
    menu.SetMenu(true);
    menu.SetPal(true);
    // Fills the domain from the ready-made VOB, which the prepare for real pages must then drop.
    // Were it kept, the domain would count two VOBs, and more sectors than the new stream holds.
    ASSERT_NE(menu.prepare_dummy(readyMade), nullptr);
    EXPECT_TRUE(menu.ready_made());
    Output out({kPalVideo, {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 0}}, 1);
    testing::DvdMemoryStream stream;
    // The pages go to a stream of their own, still empty, so their first sector is 0.
    menu.SetOutput(&stream);
    ASSERT_TRUE(menu.prepare(*out.ctx, out.encoder_span()));
    EXPECT_FALSE(menu.ready_made());
    FeedPal(menu, 1, true);
    ASSERT_GT(menu.mux(true), 0);
    EXPECT_EQ(menu.vob_count(), 1);
    EXPECT_EQ(menu.first_vobu()->lba, 0u);
    EXPECT_EQ(menu.total_sector_count(), menu.next_lba());
    EXPECT_EQ(std::size_t(menu.next_lba()) * 2048, stream.data().size());
}

TEST(VobMuxTitleset, PacketsBeyondTheDurationAreStillWritten) {
    Output out({kPalVideo, {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 0}}, 1);
    testing::DvdMemoryStream stream;
    TDVDMux4_titleset titleset;
    titleset.SetOutput(&stream);
    ASSERT_TRUE(titleset.prepare(*out.ctx, out.encoder_span()));
    FeedPal(titleset, 3, true);
    ASSERT_GE(titleset.mux(true), 0);
    const auto vobus = testing::CheckVobNavPacks(stream.data(), true);
    // A data pack has a 14-byte header and then the 3-byte start code prefix, so byte 17 is the
    // stream id, 0xE0 for video. In a NAV pack that byte belongs to the system header, 0xBB, and
    // is not counted.
    std::size_t video_sectors = 0;
    for (std::size_t s = 0; s < stream.data().size(); s += 2048)
        video_sectors += stream.data()[s + 17] == 0xE0 ? 1 : 0;
    // 75 pictures of 3000 bytes, 2025 payload bytes a pack at most.
    EXPECT_GE(video_sectors * 2025, 75u * 3000);
    // The 225000 bytes need at least 112 packs; the 25 pictures of the announced second would fill
    // just 38. The last VOBU must hold pictures as well, not sound alone.
    EXPECT_TRUE(vobus.back().video);
}

// Damaged times far from the rest: the domain still holds about a second of VOBUs, not the
// hours of empty ones between.
TEST(VobMuxTitleset, TimesFarFromTheRestDoNotStretchTheDomain) {
    struct Packet {
        int stream; // 0 video, 1 AC-3
        std::int64_t dts;
        bool key_frame;
    };
    const struct {
        // A billion ticks are about 3 hours, and bridging them would take some 23000 VOBUs of 0.48
        // s.
        const char* name;
        std::vector<Packet> packets;
        int most_vobus; // two a second, and one per GOP besides
    } cases[] = {
        {"a picture far before the start", {{0, -1'000'000'000, true}, {0, 0, true}}, 4},
        {"a key frame running back with sound waiting ahead",
         {{0, 0, true}, {0, 36000, false}, {0, -2'000'000'000, true}, {1, 90000, true}},
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Output out({kPalVideo, {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 0}}, 1);
        testing::DvdMemoryStream stream;
        TDVDMux4_titleset titleset;
        titleset.SetOutput(&stream);
        ASSERT_TRUE(titleset.prepare(*out.ctx, out.encoder_span()));
        std::vector<std::uint8_t> data(100, 0x11);
        for (const Packet& p : c.packets) {
            TDVDMux4_InputPacket packet;
            packet.data = data;
            packet.pts = packet.dts = p.dts;
            packet.duration = p.stream == 0 ? 3600 : 2880;
            packet.key_frame = p.key_frame;
            // A time that runs backwards is no reason to refuse a packet; the limit is put on what
            // mux writes.
            ASSERT_TRUE(titleset.store_AVPacket(p.stream, packet));
        }
        // mux returns the number of VOBUs it wrote.
        const int written = titleset.mux(true);
        EXPECT_GT(written, 0);
        EXPECT_LE(written, c.most_vobus);
        EXPECT_EQ(std::int64_t(stream.data().size()) % 2048, 0);
    }
}

// Takes `limit` bytes, then every write fails as a full disk's does.
class FailingStream : public testing::DvdMemoryStream {
public:
    // The limit is a position in the stream in bytes, not a number of writes.
    explicit FailingStream(std::int64_t limit) : limit_(limit) {}
    // A write that would cross the limit takes nothing at all, not even the part that fits. errno
    // is set before returning because the muxer's message is expected to quote it.
    std::int32_t Write(const void* buffer, std::int32_t count) override {
        if (Position() + count <= limit_) return DvdMemoryStream::Write(buffer, count);
        errno = ENOSPC;
        return 0;
    }

private:
    std::int64_t limit_;
};

TEST(VobMuxTitleset, PacksLaterThanTheirDecodeTimeAreReportedOncePerVobu) {
    Output out({kPalVideo}, 0.96); // two GOPs
    testing::DvdMemoryStream stream;
    TDVDMux4_titleset titleset;
    titleset.SetOutput(&stream);
    ASSERT_TRUE(titleset.prepare(*out.ctx, out.encoder_span()));
    // 200 kB pictures: 40 Mbit/s, four times what the packs' clock can carry.
    std::vector<std::uint8_t> picture(200000, 0x11);
    for (int f = 0; f < 24; ++f) {
        TDVDMux4_InputPacket video;
        video.data = picture;
        video.pts = video.dts = std::int64_t(f) * 3600;
        video.duration = 3600;
        video.key_frame = f % 12 == 0;
        ASSERT_TRUE(titleset.store_AVPacket(0, video));
    }
    // Each GOP of 2.4 MB needs more than a thousand packs, yet just two lines are expected, one
    // per VOBU and not one per late pack. Lateness is no failure either: mux still writes both
    // VOBUs.
    test::RecordingLog log;
    ASSERT_EQ(titleset.mux(true), 2);
    int late = 0;
    for (const auto& line : log.Lines())
        late += line.text.find("after their decode time") != std::string::npos ? 1 : 0;
    EXPECT_EQ(late, 2);
}

TEST(VobMuxTitleset, AFailedWriteFailsTheMux) {
    Output out({kPalVideo, {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 0}}, 3);
    // Room for 40960 bytes, far less than the 225000 bytes of pictures fed below.
    FailingStream stream(20 * 2048);
    TDVDMux4_titleset titleset;
    titleset.SetOutput(&stream);
    ASSERT_TRUE(titleset.prepare(*out.ctx, out.encoder_span()));
    // Nothing is muxed while feeding, so the write fails in the mux(true) below and not inside
    // FeedPal's own check.
    FeedPal(titleset, 3, false);
    const test::RecordingLog log;
    EXPECT_EQ(titleset.mux(true), -1);
    ASSERT_FALSE(log.Lines().empty());
    // The text after the colon is the system's wording for the ENOSPC that the stream left in
    // errno.
    EXPECT_NE(log.Lines().back().text.find("can't be written: No space left on device"),
              std::string::npos)
        << log.Lines().back().text;
}

TEST(VobMuxTitleset, SearchEntriesNameTheVobuHoldingEachStep) {
    // Twenty VOBUs of 40000 ticks and 10 sectors each in one chapter, all with video, so
    // that no step lands on a boundary.
    std::vector<TDVDMux4_Vobu> vobus(20);
    for (std::size_t i = 0; i < vobus.size(); ++i) {
        vobus[i].lba = std::uint32_t(i * 10);
        vobus[i].sector_size = 10;
        vobus[i].vobu_spt = std::int64_t(i) * 40000;
        vobus[i].vobu_ept = std::int64_t(i + 1) * 40000;
        vobus[i].have_video = true;
        if (i > 0) {
            // The VOBUs point at each other inside the vector, so it must not grow after this;
            // moving its elements would leave the links dangling.
            vobus[i].prev = &vobus[i - 1];
            vobus[i - 1].next = &vobus[i];
        }
    }
    TDVDMux4_navpack_infos infos;
    vobus[0].build_sri(infos);
    EXPECT_EQ(infos.sri_nv, 0x80000000u | 10);
    // A step is found by its time: 45000 ticks on from 0 lies in VOBU 1, which runs from 40000 to
    // 80000, 10 sectors away. Entry 9 stands for 450000 ticks, which lie in VOBU 11. The top bit
    // is set in the entries that name a VOBU.
    EXPECT_EQ(infos.sri_fwda[0], 0x80000000u | 10) << "0.5 s on lies in the next VOBU";
    EXPECT_EQ(infos.sri_fwda[9], 0x80000000u | 110) << "5 s on, the sri_fwda10 field";
    // 10 s are 900000 ticks, while the last VOBU ends at 800000. The mask leaves the flag bits
    // above the address out of the comparison.
    EXPECT_EQ(infos.sri_fwda[15] & kSriNone, kSriNone) << "10 s on is past the last VOBU";
    EXPECT_EQ(infos.sri_pv, kSriNoneFlagged);
    // VOBU 12 starts at 480000. Half a second back is 435000, in VOBU 10; 5 s back is 30000, in
    // VOBU 0; 5.5 s back lies before the first VOBU, so there is no entry.
    vobus[12].build_sri(infos);
    EXPECT_EQ(infos.sri_pv, 0x80000000u | 10);
    EXPECT_EQ(infos.sri_bwda[0], 0x80000000u | 20);
    EXPECT_EQ(infos.sri_bwda[9], 0x80000000u | 120);
    EXPECT_EQ(infos.sri_bwda[10] & kSriNone, kSriNone);
    // A VOBU of another chapter ends the walk.
    vobus[5].chapter_id = 1;
    // 2 s on, 180000, is still in VOBU 4, but 225000 falls in VOBU 5, now of the other chapter.
    // infos is reused, so build_sri must also overwrite the address that this entry held from the
    // calls before.
    vobus[0].build_sri(infos);
    EXPECT_EQ(infos.sri_fwda[3], 0x80000000u | 40);
    EXPECT_EQ(infos.sri_fwda[4] & kSriNone, kSriNone);

    // The last VOBU has nothing forward: its NAV pack's first search word reads 0xBFFFFFFF
    // and the next-VOBU word 0x3FFFFFFF once written.
    testing::DvdMemoryStream stream(std::vector<std::uint8_t>(200 * 2048, 0));
    ASSERT_TRUE(vobus[19].Write_Sri(stream));
    // The last VOBU starts at sector 190. The pointer is taken after the write, when the stream's
    // bytes are final.
    const std::uint8_t* sri = stream.data().data() + 190 * 2048 + kNavSriOffset;
    EXPECT_EQ(LoadBE32(sri), kSriNoneFlagged);
    // Words 20 and 21, in the middle of the 42, name the next and the previous VOBU, while the
    // outermost, 0 and 41, name the nearest ones with video. Every VOBU here has video, so words
    // 21 and 41 agree.
    EXPECT_EQ(LoadBE32(sri + 20 * 4), kSriNone);
    EXPECT_EQ(LoadBE32(sri + 21 * 4), 0x80000000u | 10) << "the previous VOBU";
    EXPECT_EQ(LoadBE32(sri + 41 * 4), 0x80000000u | 10);
}

// The data packs' clock references of a muxed VOB, VOBU by VOBU.
TEST(VobMuxTitleset, PackClocksStepByOnePackTimeUnlessTooFarAhead) {
    Output out({kPalVideo, {AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3, 0}}, 3);
    testing::DvdMemoryStream stream;
    TDVDMux4_titleset titleset;
    titleset.SetOutput(&stream);
    ASSERT_TRUE(titleset.prepare(*out.ctx, out.encoder_span()));
    FeedPal(titleset, 3, true);
    ASSERT_GT(titleset.mux(true), 0);
    const auto& bytes = stream.data();
    // Reads a pack's clock reference from behind its 4-byte start code: a 33-bit base at 90 kHz,
    // split up by marker bits, and a 9-bit extension. Base x 300 + extension gives ticks of 27
    // MHz.
    const auto scr_of = [&](std::size_t sector) {
        const std::uint8_t* f = bytes.data() + sector * 2048 + 4;
        const std::uint64_t base =
            (std::uint64_t((f[0] >> 3) & 7) << 30) | (std::uint64_t(f[0] & 3) << 28) |
            (std::uint64_t(f[1]) << 20) | (std::uint64_t(f[2] >> 3) << 15) |
            (std::uint64_t(f[2] & 3) << 13) | (std::uint64_t(f[3]) << 5) | (f[4] >> 3);
        return base * 300 + ((std::uint64_t(f[4] & 3) << 7) | (f[5] >> 1));
    };
    int steps = 0;
    int jumps = 0;
    // Compares each pack with the one before it, across VOBU borders and NAV packs too. A step is
    // either the fixed increment or a longer one, where the muxer waited.
    for (std::size_t s = 1; s < bytes.size() / 2048; ++s) {
        const std::uint64_t step = scr_of(s) - scr_of(s - 1);
        if (step == ScrPackIncrement)
            ++steps;
        else {
            EXPECT_GT(step, ScrPackIncrement) << "sector " << s;
            ++jumps;
        }
    }
    EXPECT_GT(steps, 0);
    // 3 s of a slow stream: the packs wait for their decode time less 0.667 s.
    EXPECT_GT(jumps, 0);
}

const StreamSpec kSubPicture{AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVD_SUBTITLE, 0};

// One unit of stream 1: start and length in 90 kHz ticks.
struct SubPictureUnit {
    std::int64_t pts, duration;
};

// `frames` PAL pictures (a GOP each 12) on stream 0, then the units on stream 1.
void FeedVideoAndUnits(TDVDMux4_titleset& titleset, int frames,
                       std::initializer_list<SubPictureUnit> units) {
    std::vector<std::uint8_t> picture(3000, 0x11);
    std::vector<std::uint8_t> unit(500, 0x33);
    for (int f = 0; f < frames; ++f) {
        TDVDMux4_InputPacket video;
        video.data = picture;
        video.pts = video.dts = std::int64_t(f) * 3600;
        video.duration = 3600;
        video.key_frame = f % 12 == 0;
        ASSERT_TRUE(titleset.store_AVPacket(0, video));
    }
    // Stored behind the last picture instead of in between, so mux has to place the units by their
    // times. Nothing is muxed before that, so the VOBU a unit belongs to is still unwritten.
    for (const SubPictureUnit& u : units) {
        TDVDMux4_InputPacket subtitle;
        subtitle.data = unit;
        subtitle.pts = subtitle.dts = u.pts;
        subtitle.duration = u.duration;
        ASSERT_TRUE(titleset.store_AVPacket(1, subtitle));
    }
}

// The NAV pack's sub-picture offset of stream 0 in each VOBU of the VOB `vob_id`.
std::vector<std::uint32_t> SubPictureOffsets(const TDVDMux4_titleset& titleset,
                                             const testing::DvdMemoryStream& stream,
                                             std::uint16_t vob_id,
                                             std::vector<std::uint32_t>* sectors = nullptr) {
    // Filled in step with sectors, if that is asked for: the same index gives a VOBU's offset and
    // its start sector.
    std::vector<std::uint32_t> offsets;
    for (const TDVDMux4_Vobu* v = titleset.first_vobu(); v; v = v->next) {
        // The chain of VOBUs runs through the whole domain, so those of other VOBs are passed
        // over.
        if (v->cell->vob().vob_id() != vob_id) continue;
        // Copies the sector from byte 42 on, behind the 14-byte pack header, the 24-byte system
        // header and the first packet's 4-byte start code.
        testing::DvdMemoryStream nav(
            std::vector<std::uint8_t>(stream.data().begin() + std::ptrdiff_t(v->lba) * 2048 + 42,
                                      stream.data().begin() + std::ptrdiff_t(v->lba + 1) * 2048));
        TMPEG2_Nav_Pack pack;
        // Not a fatal check, since gtest allows those just in functions that return void.
        EXPECT_GT(pack.LoadFromStream(nav), 2);
        offsets.push_back(pack.GetOffsetToSubT(0));
        if (sectors) sectors->push_back(v->lba);
    }
    return offsets;
}

TEST(VobMuxTitleset, SubPictureOffsetsCountFromTheVobuWhereTheUnitStarted) {
    Output out({kPalVideo, kSubPicture}, 3);
    testing::DvdMemoryStream stream;
    TDVDMux4_titleset titleset;
    titleset.SetOutput(&stream);
    ASSERT_TRUE(titleset.prepare(*out.ctx, out.encoder_span()));
    FeedVideoAndUnits(titleset, 75, {{1000, 3 * 90000}}); // shown through the whole VOB
    // 75 pictures make 7 VOBUs; the checks below need at least three.
    ASSERT_GT(titleset.mux(true), 2);
    std::vector<std::uint32_t> sectors;
    const std::vector<std::uint32_t> offsets = SubPictureOffsets(titleset, stream, 1, &sectors);
    ASSERT_EQ(offsets.size(), sectors.size());
    ASSERT_GT(offsets.size(), 2u);
    EXPECT_EQ(offsets[0], 0x7FFFFFFFu) << "the unit starts in the first VOBU";
    // The top bit marks an offset that points back. The unit began in the VOBU at sector 0, so the
    // distance back equals this VOBU's own sector.
    EXPECT_EQ(offsets[2], 0x80000000u + sectors[2]) << "two VOBUs on";
}

// Each page of a menu domain is a VOB of its own whose times start again from 0: the units of
// the page before neither overlap the next page's units nor show in its NAV packs, while two
// units of one page that overlap are still reported.
TEST(VobMuxTitleset, SubPictureUnitsEndWithTheirPage) {
    testing::DvdMemoryStream stream;
    TDVDMux4_titleset menu;
    menu.SetMenu(true);
    menu.SetOutput(&stream);
    // Kept across both pages, so that an overlap wrongly found between them would be recorded too.
    test::RecordingLog log;
    Output first({kPalVideo, kSubPicture}, 1.44, {{1 << 8 | 1, 0}});
    ASSERT_TRUE(menu.prepare(*first.ctx, first.encoder_span()));
    // The first unit runs to 91000 and the second starts at 45000: 46000 ticks, or 511 ms, of
    // overlap at 0.50 s, which is the one line expected below.
    FeedVideoAndUnits(menu, 36, {{1000, 90000}, {45000, 45000}});
    ASSERT_GT(menu.mux(true), 0);
    Output second({kPalVideo, kSubPicture}, 1.44, {{2 << 8 | 1, 0}});
    // The same title set is prepared again and goes on in the same stream; this page is looked up
    // as VOB 2 below.
    ASSERT_TRUE(menu.prepare(*second.ctx, second.encoder_span()));
    // Were the times of the first page still in force, this unit at 45000 would overlap the one
    // that ran there until 90000.
    FeedVideoAndUnits(menu, 36, {{45000, 90000}});
    ASSERT_GT(menu.mux(true), 0);

    std::vector<std::string> overlaps;
    for (const auto& line : log.Lines())
        if (line.text.find("overlap") != std::string::npos) overlaps.push_back(line.text);
    EXPECT_EQ(overlaps, std::vector<std::string>{"subtitle #1 overlap of 511 mS at 0.50 seconds"});
    // The page's unit at 45000 lies beyond its first VOBU, which ends at 43200. A unit left over
    // from the page before would show in that first NAV pack as an offset pointing back.
    const std::vector<std::uint32_t> offsets = SubPictureOffsets(menu, stream, 2);
    ASSERT_FALSE(offsets.empty());
    EXPECT_EQ(offsets.front(), 0x7FFFFFFFu) << "the page's own unit starts in its second VOBU";
}

} // namespace vob_mux_titleset_test
} // namespace pelvor
