// Bitmap subtitles decoded through a stream: two sub-pictures muxed by spumux into a PAL
// DVD programme stream, the second one forced.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "media/demux_source.h"
#include "media/streams/multimedia_stream.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/media_fixtures.h"

namespace pelvor {
namespace {

namespace fs = std::filesystem;

struct SubPicture {
    const char* colour;
    int w, h, x, y;
};
constexpr SubPicture kPictures[] = {{"red", 64, 32, 100, 200}, {"blue", 48, 20, 40, 300}};

const fs::path& SubtitledMovie() {
    static const test::ScratchFolder folder;
    static const fs::path movie = [] {
        const fs::path root = folder.path();
        const std::string ffmpeg = "cd '" + root.string() + "' && ffmpeg -nostdin -y -v error ";
        for (int i = 0; i < 2; ++i) {
            const SubPicture& p = kPictures[i];
            test::PeerOutput(ffmpeg + "-f lavfi -i color=c=" + p.colour +
                             ":s=" + std::to_string(p.w) + "x" + std::to_string(p.h) +
                             " -frames:v 1 sub" + std::to_string(i) + ".png");
        }
        test::PeerOutput(ffmpeg + "-f lavfi -i testsrc=size=720x576:rate=25:duration=4 -f lavfi -i "
                                  "anullsrc=r=48000:cl=stereo -t 4 -target pal-dvd plain.mpg");
        std::ofstream(root / "subs.xml")
            << "<subpictures><stream>\n"
               "<spu start=\"00:00:00.50\" end=\"00:00:01.50\" image=\"sub0.png\" "
               "xoffset=\"100\" yoffset=\"200\"/>\n"
               "<spu start=\"00:00:02.00\" end=\"00:00:03.00\" image=\"sub1.png\" "
               "xoffset=\"40\" yoffset=\"300\" force=\"yes\"/>\n"
               "</stream></subpictures>\n";
        test::PeerOutput("cd '" + root.string() +
                         "' && spumux -s0 subs.xml < plain.mpg > subtitled.mpg 2>/dev/null");
        return root / "subtitled.mpg";
    }();
    return movie;
}

struct Decoded {
    EDecoderStatus status;
    int x, y, w, h;
    double timestamp;
    bool forced;
};

std::vector<Decoded> DecodeSubtitles(bool only_forced) {
    TDemuxOpenRequest request;
    request.file_name = SubtitledMovie().string();
    std::unique_ptr<TDemuxSource> source;
    EXPECT_EQ(TDemuxSource::Open(std::move(request), source), 0);
    AVStream* st = nullptr;
    for (AVStream* s : source->streams())
        if (s->codecpar->codec_id == AV_CODEC_ID_DVD_SUBTITLE) st = s;
    EXPECT_NE(st, nullptr);
    std::vector<Decoded> decoded;
    if (!st) return decoded;
    TMultimediaStream stream(st);
    stream.set_only_forced_sub(only_forced);
    TPacket packet;
    while (source->ReadPacket(packet) == 0) {
        if (packet->stream_index != st->index) continue;
        const EDecoderStatus status = stream.process(*packet.get(), st);
        TPreviewParam& pp = stream.lock_params();
        Decoded d{status, 0, 0, 0, 0, pp.stt.timestamp, pp.stt.ForceDisplay};
        if (pp.stt.num_rects == 1) {
            const AVSubtitleRect& r = *pp.stt.rects[0];
            d = {status, r.x, r.y, r.w, r.h, pp.stt.timestamp, pp.stt.ForceDisplay};
        } else {
            EXPECT_EQ(pp.stt.num_rects, 0u);
        }
        stream.unlock_params();
        decoded.push_back(d);
    }
    return decoded;
}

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
        EXPECT_EQ((std::array{decoded[i].x, decoded[i].y, decoded[i].w, decoded[i].h}),
                  (std::array{p.x, p.y, p.w, p.h}));
        EXPECT_NEAR(decoded[i].timestamp, times[i], 1e-6);
        EXPECT_EQ(decoded[i].forced, i == 1);
    }
}

TEST(MultimediaStreamSubtitles, OnlyForcedDropsTheOthers) {
    const std::vector<Decoded> decoded = DecodeSubtitles(true);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].status, DECSTAT_ERROR);
    EXPECT_EQ(decoded[0].w, 0) << "no rectangles left";
    EXPECT_EQ(decoded[1].status, DECSTAT_DATA);
    EXPECT_EQ(decoded[1].w, kPictures[1].w);
}

} // namespace
} // namespace pelvor
