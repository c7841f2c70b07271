// Bitmap subtitles decoded through a stream: two sub-pictures muxed by spumux into a PAL
// DVD programme stream, the second one forced.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <tuple>

#include "media/av_owners.h"
#include "media/demux_source.h"
#include "media/streams/multimedia_stream.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/stream_decoding.h"

namespace pelvor {
namespace multimedia_stream_subtitle_test {

namespace fs = std::filesystem;

// Size of a sub-picture and its offset in the video frame, in pixels; the colour is a name ffmpeg
// knows.
struct SubPicture {
    const char* colour;
    int w, h, x, y;
};
// The two differ in every value, so a mixed-up rectangle or a swapped width and height shows. The
// offsets are written out again in the XML below and must be changed in both places.
constexpr SubPicture kPictures[] = {{"red", 64, 32, 100, 200}, {"blue", 48, 20, 40, 300}};

// Builds the movie at the first call and returns the same path afterwards. The folder is static as
// well, and is made first, so the files stay there for as long as later tests, and the DVB movie
// made beside them, need them.
const fs::path& SubtitledMovie() {
    static const test::ScratchFolder folder;
    static const fs::path movie = [] {
        const fs::path root = folder.path();
        // Changing into the folder first lets the commands and the XML name their files without a
        // path.
        const std::string ffmpeg = "cd '" + root.string() + "' && ffmpeg -nostdin -y -v error ";
        for (int i = 0; i < 2; ++i) {
            const SubPicture& p = kPictures[i];
            test::PeerOutput(ffmpeg + "-f lavfi -i color=c=" + p.colour +
                             ":s=" + std::to_string(p.w) + "x" + std::to_string(p.h) +
                             " -frames:v 1 sub" + std::to_string(i) + ".png");
        }
        // The four seconds of video outlast the second subtitle, which ends at 3 s. The sound is
        // silence.
        test::PeerOutput(ffmpeg + "-f lavfi -i testsrc=size=720x576:rate=25:duration=4 -f lavfi -i "
                                  "anullsrc=r=48000:cl=stereo -t 4 -target pal-dvd plain.mpg");
        // The stream is a temporary that is destroyed at the end of this statement, so the XML is
        // flushed and closed before spumux reads it.
        std::ofstream(root / "subs.xml")
            << "<subpictures><stream>\n"
               "<spu start=\"00:00:00.50\" end=\"00:00:01.50\" image=\"sub0.png\" "
               "xoffset=\"100\" yoffset=\"200\"/>\n"
               "<spu start=\"00:00:02.00\" end=\"00:00:03.00\" image=\"sub1.png\" "
               "xoffset=\"40\" yoffset=\"300\" force=\"yes\"/>\n"
               "</stream></subpictures>\n";
        // spumux takes the movie from its input and writes the new one to its output; its messages
        // go to the error output and are dropped, so they cannot get into the movie.
        test::PeerOutput("cd '" + root.string() +
                         "' && spumux -s0 subs.xml < plain.mpg > subtitled.mpg 2>/dev/null");
        return root / "subtitled.mpg";
    }();
    return movie;
}

// Plain values copied out of the preview record while it is locked, because the rectangles belong
// to the stream and the next packet may replace them.
struct Decoded {
    EDecoderStatus status;
    int x, y, w, h;
    double timestamp;
    bool forced;
    std::uint32_t num_rects;
    std::uint32_t end_display_time;
};

// Every answer of a stream fed the packets of the file's first subtitle stream of a codec,
// with the first rectangle that the preview record holds afterwards.
std::vector<Decoded> DecodeSubtitles(const fs::path& file, AVCodecID codec, bool only_forced) {
    const test::DemuxedStream demuxed = test::OpenFirstStream(
        file, [&](const AVStream& st) { return st.codecpar->codec_id == codec; });
    AVStream* st = demuxed.st;
    std::vector<Decoded> decoded;
    // A file without a stream of this codec gives an empty list, which callers notice by its size
    // or by their count of shown pictures.
    if (!st) return decoded;
    TMultimediaStream stream(st);
    stream.set_only_forced_sub(only_forced);
    TPacket packet;
    while (demuxed.source->ReadPacket(packet) == 0) {
        if (packet->stream_index != st->index) continue;
        const EDecoderStatus status = stream.process(*packet.get(), st);
        const TAVSubtitle& stt = stream.lock_params().stt;
        // Position and size start at 0 and stay so when the record has no rectangle; the test of
        // forced subtitles relies on that to see that a dropped picture left nothing behind.
        Decoded d{status,
                  0,
                  0,
                  0,
                  0,
                  stt.timestamp,
                  stt.ForceDisplay,
                  stt.num_rects,
                  stt.end_display_time};
        if (stt.num_rects > 0) {
            const AVSubtitleRect& r = *stt.rects[0];
            std::tie(d.x, d.y, d.w, d.h) = std::tie(r.x, r.y, r.w, r.h);
        }
        stream.unlock_params();
        // Every packet of the stream adds an entry, whatever its status, so a dropped subtitle
        // still has its place and the indexes match those of kPictures.
        decoded.push_back(d);
    }
    return decoded;
}

std::vector<Decoded> DecodeSubtitles(bool only_forced) {
    return DecodeSubtitles(SubtitledMovie(), AV_CODEC_ID_DVD_SUBTITLE, only_forced);
}

// Start times in seconds as ffprobe reads them from the packets, obtained without the code under
// test.
std::vector<double> PacketTimes() {
    std::istringstream in(
        test::PeerOutput("ffprobe -v error -select_streams s:0 -show_entries packet=pts_time -of "
                         "default=nw=1:nk=1 '" +
                         SubtitledMovie().string() + "'"));
    std::vector<double> times;
    for (double t; in >> t;)
        times.push_back(t);
    return times;
}

TEST(MultimediaStreamSubtitles, RectanglesHaveThePicturesSizeOffsetsAndPacketTimes) {
    const std::vector<Decoded> decoded = DecodeSubtitles(false);
    const std::vector<double> times = PacketTimes();
    ASSERT_EQ(decoded.size(), 2u);
    ASSERT_EQ(times.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const SubPicture& p = kPictures[i];
        EXPECT_EQ(decoded[i].status, DECSTAT_DATA);
        EXPECT_EQ(decoded[i].num_rects, 1u);
        EXPECT_EQ((std::array{decoded[i].x, decoded[i].y, decoded[i].w, decoded[i].h}),
                  (std::array{p.x, p.y, p.w, p.h}));
        // ffprobe prints six decimals, so its rounding is off by at most half a millionth of a
        // second, which the tolerance covers.
        EXPECT_NEAR(decoded[i].timestamp, times[i], 1e-6);
        // Only the second sub-picture is written with force="yes" in the XML.
        EXPECT_EQ(decoded[i].forced, i == 1);
    }
}

TEST(MultimediaStreamSubtitles, OnlyForcedDropsTheOthers) {
    const std::vector<Decoded> decoded = DecodeSubtitles(true);
    ASSERT_EQ(decoded.size(), 2u);
    // The unforced picture is still answered, but with an error status instead of data, and its
    // rectangle is gone from the record.
    EXPECT_EQ(decoded[0].status, DECSTAT_ERROR);
    EXPECT_EQ(decoded[0].w, 0) << "no rectangles left";
    EXPECT_EQ(decoded[1].status, DECSTAT_DATA);
    EXPECT_EQ(decoded[1].w, kPictures[1].w);
}

// The sub-pictures turned into DVB subtitles by ffmpeg (each followed by a clearing one).
const fs::path& DvbMovie() {
    static const fs::path movie = [] {
        // Put beside the DVD movie, so it goes away with the same scratch folder. Asking for that
        // path also makes sure the source movie has been built.
        const fs::path dvb = SubtitledMovie().parent_path() / "dvb.ts";
        test::PeerOutput("ffmpeg -nostdin -y -v error -i '" + SubtitledMovie().string() +
                         "' -map 0:s:0 -c:s dvbsub -f mpegts '" + dvb.string() + "'");
        return dvb;
    }();
    return movie;
}

TEST(MultimediaStreamSubtitles, DvbSubtitlesLastUntilTheNextAndAreNeverForced) {
    const std::vector<Decoded> all = DecodeSubtitles(DvbMovie(), AV_CODEC_ID_DVB_SUBTITLE, false);
    int shown = 0;
    for (const Decoded& d : all) {
        // The clearing subtitles have no rectangles and are passed over, so the checks below apply
        // just to those that show a picture.
        if (d.status != DECSTAT_DATA || d.num_rects == 0) continue;
        ++shown;
        EXPECT_EQ(d.end_display_time, TAVSubtitle::EndTimeUnknown);
        EXPECT_FALSE(d.forced);
    }
    // Needed besides the checks in the loop, which would all pass if nothing had been decoded.
    EXPECT_EQ(shown, 2);
    // The decoder never marks a DVB subtitle forced, so none is kept.
    for (const Decoded& d : DecodeSubtitles(DvbMovie(), AV_CODEC_ID_DVB_SUBTITLE, true)) {
        EXPECT_NE(d.status, DECSTAT_DATA);
        EXPECT_EQ(d.num_rects, 0u);
    }
}

// PGS display sets: one 4x2 object at (100, 200) with a two-colour palette, forced or not,
// or a set that clears the screen.
std::vector<std::uint8_t> PgsDisplaySet(char kind) {
    std::vector<std::uint8_t> bytes;
    // Appends one segment: its type, a length of two bytes with the high one first, then the
    // payload. The high byte is fixed at 0, so a payload must stay below 256 bytes.
    const auto segment = [&](std::uint8_t type, std::initializer_list<std::uint8_t> payload) {
        bytes.insert(bytes.end(), {type, 0, std::uint8_t(payload.size())});
        bytes.insert(bytes.end(), payload);
    };
    const std::uint8_t forced = kind == 'F' ? 0x40 : 0x00;
    // A clearing set has the composition alone, without the palette and object segments that a
    // picture needs. A kind other than 'F' and 'C' gives an unforced picture.
    if (kind == 'C') {
        segment(0x16, {0x02, 0xD0, 0x02, 0x40, 0x10, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00});
    } else {
        segment(0x16, {0x02, 0xD0, 0x02, 0x40, 0x10, 0x00, 0x00, 0x80, 0x00, 0x00, 0x01, // PCS
                       0x00, 0x00, 0x00, forced, 0x00, 100, 0x00, 200});
        segment(0x14, {0x00, 0x00, 0x00, 0x10, 0x80, 0x80, 0x00, 0x01, 0xEB, 0x80, 0x80, 0xFF});
        segment(0x15, {0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x10, 0x00, 0x04, 0x00, 0x02, // ODS
                       0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00});
    }
    segment(0x80, {});
    return bytes;
}

// Each letter of sets becomes one packet and needs one entry in expected at the same place.
struct PgsCase {
    const char* name;
    const char* sets; // F forced picture, U unforced picture, C clearing set
    bool only_forced;
    std::vector<EDecoderStatus> expected;
};

TEST(MultimediaStreamSubtitles, PgsForcedRules) {
    constexpr auto D = DECSTAT_DATA, E = DECSTAT_ERROR;
    for (const PgsCase& c : {
             // With the option on, "FCUCF" goes: the forced picture passes, the clearing set after
             // it passes to take it away, the unforced picture is dropped, the next clearing set
             // is dropped too because nothing it could clear was shown, and the last forced
             // picture passes again.
             PgsCase{"everything without the option", "UCFC", false, {D, D, D, D}},
             {"a clearing set passes after a forced picture only", "FCUCF", true, {D, D, E, E, D}},
         }) {
        // The format context is made by hand, with no file behind it, and owns the stream
        // description. The inner block below ends the decoding stream before the context is freed.
        const TAvFormatContextPtr context(avformat_alloc_context());
        AVStream* st = avformat_new_stream(context.get(), nullptr);
        st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
        st->codecpar->codec_id = AV_CODEC_ID_HDMV_PGS_SUBTITLE;
        st->time_base = {1, 90000};
        {
            TMultimediaStream stream(st);
            stream.set_only_forced_sub(c.only_forced);
            std::vector<EDecoderStatus> answers;
            for (int i = 0; c.sets[i]; ++i) {
                const std::vector<std::uint8_t> set = PgsDisplaySet(c.sets[i]);
                TPacket packet;
                ASSERT_TRUE(packet.av_alloc(int(set.size()), true));
                std::copy(set.begin(), set.end(), packet->data);
                // In the time base of 1/90000 s set above, packet i starts at i seconds: the fifth
                // one has 360000 ticks and must come out with a timestamp of 4.
                packet->pts = packet->dts = 90000 * i;
                answers.push_back(stream.process(*packet.get(), st));
                const TAVSubtitle& stt = stream.lock_params().stt;
                // A rectangle is due only from a picture that was let through. After a clearing
                // set or a dropped picture the record must be empty, not still hold the one
                // before.
                const bool picture = c.sets[i] != 'C' && answers.back() == DECSTAT_DATA;
                EXPECT_EQ(stt.num_rects, picture ? 1u : 0u) << c.name << " " << i;
                if (picture) {
                    EXPECT_EQ(stt.ForceDisplay, c.sets[i] == 'F') << c.name << " " << i;
                    EXPECT_EQ((std::array{stt.rects[0]->x, stt.rects[0]->y, stt.rects[0]->w,
                                          stt.rects[0]->h}),
                              (std::array{100, 200, 4, 2}));
                    // The stream made above was given no video size, so this one has to come from
                    // the display set itself.
                    EXPECT_EQ((std::array{stt.render_width, stt.render_height}),
                              (std::array{720, 576}));
                    EXPECT_DOUBLE_EQ(stt.timestamp, i);
                }
                stream.unlock_params();
            }
            EXPECT_EQ(answers, c.expected) << c.name;
        }
    }
}

} // namespace multimedia_stream_subtitle_test
} // namespace pelvor
