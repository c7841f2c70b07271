// A menu page played as an encoder's source: its timeline, the order frames and the button
// sub-picture come in, seeking, the frame options and the NTSC rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>

#include "dvd/menu/menu_player.h"
#include "dvd/menu/sample_template.h"
#include "tests/dvd/menu_media_fixtures.h"

namespace pelvor {
namespace menu_player_test {

// tone.wav: 1 s of a 440 Hz tone, 48 kHz stereo.
std::string ToneFile() {
    // A function-local static: the folder is prepared on the first call, and later calls in the
    // same run reuse its path.
    static const std::filesystem::path folder =
        test::MakeMediaOnce("menu_player_sound_v1", [](const std::filesystem::path& f) {
            return std::vector<std::string>{
                "ffmpeg -nostdin -y -v error -f lavfi -i sine=frequency=440:sample_rate=48000:"
                "duration=1 -ac 2 -c:a pcm_s16le " +
                test::Quote(f / "tone.wav")};
        });
    return (folder / "tone.wav").string();
}

// The fixture owns the template, and the players are locals of each test body, so a player is
// destroyed before the page it plays.
class MenuPlayerTest : public ::testing::Test {
protected:
    // The sample's root page with the given parts.
    TMenu_Scene& Page(double intro, double main, double outro, bool ntsc = false) {
        // Replaces the template and with it the page returned by an earlier call. Tests that call
        // this in a loop create the player inside the loop, so none outlives its page.
        sample = BuildSampleMenuTemplate(ntsc);
        TMenu_Scene& page = *sample->pages.Page(0);
        page.Setintro_duration(intro);
        page.Setmain_duration(main);
        page.Setoutro_duration(outro);
        return page;
    }

    // Every unit until the end: its media type and time.
    static std::vector<std::pair<AVMediaType, double>> PlayAll(TV4Menu_Player& player) {
        std::vector<std::pair<AVMediaType, double>> units;
        std::shared_ptr<TMultimediaStream> stream;
        // Any status other than DECSTAT_DATA ends the loop, so the state is checked afterwards to
        // tell a normal end from an error.
        while (player.decode_packet(stream) == DECSTAT_DATA) {
            // Every lock_params is paired with unlock_params before the next unit is decoded.
            EXPECT_TRUE(stream->lock_params().pkt_decoded);
            stream->unlock_params();
            units.emplace_back(stream->codec_type(), stream->zerobased_ts());
        }
        EXPECT_EQ(player.state(), DECSTAT_END);
        return units;
    }

    std::unique_ptr<Tmenu_Template> sample;
};

TEST_F(MenuPlayerTest, PartsBecomeSectionsAndChapters) {
    TV4Menu_Player player(Page(2, 10, 0));
    // The frame rate is known once the page is open; before that it reads 0.
    EXPECT_EQ(player.frame_rate(), 0);
    ASSERT_TRUE(player.open());
    EXPECT_EQ(player.state(), DECSTAT_READY);
    EXPECT_DOUBLE_EQ(player.duration(), 12);
    EXPECT_DOUBLE_EQ(player.frame_rate(), 25);
    EXPECT_DOUBLE_EQ(player.aspect_ratio(), 16.0 / 9.0);
    // Chapter times are in ticks of 1/90000 s: 2 s is 180000 and 12 s is 1080000. The empty outro
    // gets no chapter, yet three sections are listed below.
    EXPECT_EQ(player.chapters(),
              (std::vector<TMenuPageChapter>{{"intro", 0, 180000}, {"main", 180000, 1080000}}));
    ASSERT_EQ(player.sections().Count(), 3u);
    EXPECT_DOUBLE_EQ(player.sections().Items(1)->TimeIn(), 2);
    EXPECT_DOUBLE_EQ(player.sections().Items(1)->TimeOut(), 12);
    EXPECT_EQ(player.sections().Items(1)->Kind(), skKeep);
    ASSERT_EQ(player.streams().Count(), 2u);
    EXPECT_EQ(player.streams().Getstream_by_index(0)->codec_type(), AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(player.streams().Getstream_by_index(1)->codec_type(), AVMEDIA_TYPE_SUBTITLE);
}

// The intro holds its last instant: the main part starts with the frame after it.
TEST_F(MenuPlayerTest, ButtonsComeOnceBeforeTheFirstFrameOfTheMainPart) {
    TV4Menu_Player player(Page(0.1, 0.2, 0.08));
    ASSERT_TRUE(player.open());
    const auto units = PlayAll(player);
    // Frames fall on multiples of 0.04 s. The intro ends at 0.1, between frames, so 0.08 is its
    // last frame and 0.12 the first of the main part; the buttons carry that same time and come
    // just before it. The page lasts 0.38 s, which makes 0.36 the last frame.
    const std::vector<std::pair<AVMediaType, double>> expected = {
        {AVMEDIA_TYPE_VIDEO, 0},       {AVMEDIA_TYPE_VIDEO, 0.04}, {AVMEDIA_TYPE_VIDEO, 0.08},
        {AVMEDIA_TYPE_SUBTITLE, 0.12}, {AVMEDIA_TYPE_VIDEO, 0.12}, {AVMEDIA_TYPE_VIDEO, 0.16},
        {AVMEDIA_TYPE_VIDEO, 0.2},     {AVMEDIA_TYPE_VIDEO, 0.24}, {AVMEDIA_TYPE_VIDEO, 0.28},
        {AVMEDIA_TYPE_VIDEO, 0.32},    {AVMEDIA_TYPE_VIDEO, 0.36}};
    ASSERT_EQ(units.size(), expected.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i].first, expected[i].first) << i;
        EXPECT_NEAR(units[i].second, expected[i].second, 1e-9) << i;
    }
    // The sub-picture shows the buttons over the main part.
    TPreviewParam& params = player.streams().Getstream_by_index(1)->lock_params();
    EXPECT_EQ(params.stt.num_rects, 1u);
    // The end is given in page time, 0.1 + 0.2, where the main part stops, and is not rounded to a
    // frame.
    EXPECT_NEAR(params.stt.GetEndTime(), 0.3, 1e-9);
    player.streams().Getstream_by_index(1)->unlock_params();
}

// An intro of whole frames: its end is the main part's first instant, which the buttons
// come with (a frame later, the main part's first frame would show none).
TEST_F(MenuPlayerTest, ButtonsComeWithTheFrameAtTheMainPartsFirstInstant) {
    // Both rates are run because 1001/30000 has no exact binary form: three such frames must still
    // compare as the intro's end.
    for (const bool ntsc : {false, true}) {
        const double frame = ntsc ? 1001.0 / 30000 : 0.04;
        TV4Menu_Player player(Page(3 * frame, 0.2, 0, ntsc));
        ASSERT_TRUE(player.open());
        const auto units = PlayAll(player);
        ASSERT_GT(units.size(), 4u);
        // Frames 0 to 2 fill the intro, so the fourth unit is the sub-picture and the fifth the
        // frame at the same instant. TMenu_Scene::part counts a boundary instant to the part it
        // ends, so the buttons cannot depend on that answer alone.
        EXPECT_EQ(units[3].first, AVMEDIA_TYPE_SUBTITLE) << ntsc;
        EXPECT_NEAR(units[3].second, 3 * frame, 1e-9) << ntsc;
        EXPECT_EQ(units[4].first, AVMEDIA_TYPE_VIDEO) << ntsc;
    }
}

TEST_F(MenuPlayerTest, SoundInterleavesWithTheFramesAudioFirstWhenItLags) {
    TMenu_Scene& page = Page(2, 10, 0);
    page.audios.Add().Setvalue(ToneFile());
    TV4Menu_Player player(page);
    ASSERT_TRUE(player.open());
    ASSERT_EQ(player.streams().Count(), 3u);
    // A block of 1536 samples at 48 kHz lasts 0.032 s. The stream whose next time is lower goes
    // first, and video wins the tie at 0. After the frame at 0 the next is due at 0.04, so the
    // blocks at 0 and 0.032 both come before it. The buttons do not appear, as the 2 s intro is
    // still running.
    const std::vector<std::pair<AVMediaType, double>> expected = {
        {AVMEDIA_TYPE_VIDEO, 0},     {AVMEDIA_TYPE_AUDIO, 0},     {AVMEDIA_TYPE_AUDIO, 0.032},
        {AVMEDIA_TYPE_VIDEO, 0.04},  {AVMEDIA_TYPE_AUDIO, 0.064}, {AVMEDIA_TYPE_VIDEO, 0.08},
        {AVMEDIA_TYPE_AUDIO, 0.096}, {AVMEDIA_TYPE_VIDEO, 0.12}};
    std::shared_ptr<TMultimediaStream> stream;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(player.decode_packet(stream), DECSTAT_DATA) << i;
        EXPECT_EQ(stream->codec_type(), expected[i].first) << i;
        EXPECT_NEAR(stream->zerobased_ts(), expected[i].second, 1e-9) << i;
        // Leaves before the lock, so that only audio units are locked and unlocked here.
        if (stream->codec_type() != AVMEDIA_TYPE_AUDIO) continue;
        const TAudioSampleBase& block = stream->lock_params().aud;
        EXPECT_EQ(block.sample_count(), 1536) << i;
        EXPECT_EQ(block.sample_rate, 48000);
        EXPECT_EQ(block.channel_count, 2);
        EXPECT_NEAR(block.timestamp, expected[i].second, 1e-9) << i;
        stream->unlock_params();
    }
}

// A page sounds one source only: with two, its sound is silence, still block after block.
TEST_F(MenuPlayerTest, TwoSourcesGiveSilenceOfThePagesLength) {
    TMenu_Scene& page = Page(0, 0.2, 0);
    page.audios.Add().Setvalue(ToneFile());
    page.audios.Add().Setvalue(ToneFile());
    TV4Menu_Player player(page);
    // Without the sub-picture stream the page yields just frames and sound.
    player.options().push_back("stt_width=0");
    ASSERT_TRUE(player.open());
    std::shared_ptr<TMultimediaStream> stream;
    double sound = 0;
    while (player.decode_packet(stream) == DECSTAT_DATA) {
        if (stream->codec_type() != AVMEDIA_TYPE_AUDIO) continue;
        const TAudioSampleBase& block = stream->lock_params().aud;
        sound += block.get_duration();
        std::int32_t loudest = 0;
        // The samples of both channels are interleaved in the first plane, hence a loop over
        // sample_count times channel_count.
        const auto planes = block.int16_planes();
        for (std::int32_t i = 0; i < block.sample_count() * block.channel_count; ++i)
            loudest = std::max<std::int32_t>(loudest, std::abs(planes[0][i]));
        EXPECT_EQ(loudest, 0);
        stream->unlock_params();
    }
    // A block lasts 0.032 s. Six give 0.192 and fall short of 0.2, so a seventh is sent whole and
    // the sound runs slightly past the page.
    EXPECT_NEAR(sound, 0.224, 1e-9) << "7 blocks reach the page's 0.2 s";
}

TEST_F(MenuPlayerTest, SeekStaysInsideThePage) {
    TV4Menu_Player player(Page(0.5, 1, 0));
    std::shared_ptr<TMultimediaStream> stream;
    // Before opening, seeking and decoding both report the closed state.
    EXPECT_EQ(player.seek(1), DECSTAT_CLOSED);
    EXPECT_EQ(player.decode_packet(stream), DECSTAT_CLOSED);
    ASSERT_TRUE(player.open());
    // NaN cannot be clamped to a range and is refused. The player stays usable, as the next seek
    // shows.
    EXPECT_EQ(player.seek(std::nan("")), DECSTAT_ERROR);
    // A negative time is clamped to 0, and decoding starts again with the first frame.
    EXPECT_EQ(player.seek(-5), DECSTAT_READY);
    ASSERT_EQ(player.decode_packet(stream), DECSTAT_DATA);
    EXPECT_EQ(stream->codec_type(), AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(stream->zerobased_ts(), 0);
    // A time past the end is clamped to the duration, 0.5 + 1 = 1.5. The seek itself succeeds; the
    // end is reported by the next decode.
    EXPECT_EQ(player.seek(100), DECSTAT_READY);
    EXPECT_DOUBLE_EQ(player.demux_ts(), 1.5);
    EXPECT_EQ(player.decode_packet(stream), DECSTAT_END);
    EXPECT_EQ(player.state(), DECSTAT_END);
    player.close();
    EXPECT_EQ(player.state(), DECSTAT_CLOSED);
    EXPECT_EQ(player.streams().Count(), 0u);
}

// Parts are read from template files: a page that would never end, or has no frame, is not
// played.
TEST_F(MenuPlayerTest, PagesWithoutAnEndOrAFrameDoNotOpen) {
    const double endless = std::numeric_limits<double>::infinity();
    // NaN fails every ordered comparison, so a plain check for a negative or too large value would
    // let it through; it needs its own case beside infinity and -1.
    for (const double main : {std::nan(""), endless, -1.0}) {
        TV4Menu_Player player(Page(0, main, 0));
        EXPECT_FALSE(player.open()) << main;
        EXPECT_EQ(player.state(), DECSTAT_CLOSED);
    }
    // The parts are valid here, so the refusal comes from the frame width. Options are added
    // before open, which is where they take effect.
    TV4Menu_Player player(Page(0, 1, 0));
    player.options().push_back("width=0");
    EXPECT_FALSE(player.open());
}

TEST_F(MenuPlayerTest, OptionsSetTheSubpictureFrame) {
    struct Case {
        const char* option;
        std::size_t streams;
        int width;
    };
    // A width of 0 drops the sub-picture stream, and text that is not a number leaves the default
    // of 720.
    for (const Case& c :
         {Case{"stt_width=352", 2, 352}, {"stt_width=0", 1, 0}, {"stt_width=wide", 2, 720}}) {
        TV4Menu_Player player(Page(0, 0.04, 0));
        player.options().push_back(c.option);
        ASSERT_TRUE(player.open()) << c.option;
        EXPECT_EQ(player.streams().Count(), c.streams) << c.option;
        const auto units = PlayAll(player);
        // The page lasts 0.04 s, a single frame, so each stream delivers exactly one unit.
        ASSERT_EQ(units.size(), c.streams) << c.option;
        // With the sub-picture off there is no stream at index 1 to look at.
        if (c.streams < 2) continue;
        // Read after playing, once the sub-picture has been decoded into the stream's parameters.
        TPreviewParam& params = player.streams().Getstream_by_index(1)->lock_params();
        EXPECT_EQ(params.stt.render_width, c.width) << c.option;
        player.streams().Getstream_by_index(1)->unlock_params();
    }
}

TEST_F(MenuPlayerTest, NtscPagesPlayAt30000Over1001) {
    TV4Menu_Player player(Page(0, 0.1, 0, true));
    ASSERT_TRUE(player.open());
    EXPECT_DOUBLE_EQ(player.frame_duration(), 1001.0 / 30000.0);
    const auto units = PlayAll(player);
    ASSERT_EQ(units.size(), 4u); // the buttons, then 3 frames
    // Index 2 is the second frame, since the buttons come first on a page without an intro. A
    // fourth frame would start at 0.1001 s, past the page's 0.1 s.
    EXPECT_NEAR(units[2].second, 1001.0 / 30000.0, 1e-12);
    EXPECT_EQ(player.streams().Getstream_by_index(0)->lock_params().pict.height, 480);
    player.streams().Getstream_by_index(0)->unlock_params();
}

} // namespace menu_player_test
} // namespace pelvor
