// Discs made from ffmpeg-made clips, checked end to end by the peers: libdvdnav plays them
// from first play, mpv plays them without an error, dvdunauthor reads their chains back and
// their images list as the folders do.
#include <gtest/gtest.h>

#include <fstream>

#include "disc_checks.h"
#include "dvd/mux/dvd_ifo_builder.h"
#include "dvd/mux/vob_encoder_muxer.h"
#include "foundation/format.h"
#include "foundation/stderr_log.h"
#include "media/encoding/cluster_encoder_source.h"
#include "media/encoding/mm_encoder.h"
#include "storage/file_cluster.h"
#include "storage/file_cluster_stream.h"
#include "tests/dvd/ffmpeg_made_media.h"

namespace pelvor {
namespace disc_checks_test {

#if defined(PELVOR_DVDTOOL) && defined(PELVOR_IMAGETOOL)

namespace fs = std::filesystem;
using test::Quote;

// DVD program streams of a few seconds, made once per build tree: PAL 4:3 (three lengths, one
// ending on a whole GOP), PAL 16:9 and NTSC.
const fs::path& Clips() {
    static const fs::path root = test::MakeMediaOnce("disc_checks_v4", [](const fs::path& f) {
        const auto clip = [&](const char* video, int seconds, const char* options,
                              const char* name) {
            return Format("ffmpeg -nostdin -y -v error -f lavfi -i testsrc=duration=%d:%s "
                          "-f lavfi -i sine=duration=%d %s ",
                          seconds, video, seconds, options) +
                   Quote(f / name);
        };
        return std::vector<std::string>{
            clip("rate=25:size=720x576", 4, "-target pal-dvd", "pal.mpg"),
            clip("rate=25:size=720x576", 5, "-target pal-dvd", "pal_long.mpg"),
            clip("rate=25:size=720x576", 3, "-target pal-dvd", "pal_whole_gops.mpg"),
            clip("rate=25:size=720x576", 4, "-target pal-dvd -aspect 16:9", "pal_wide.mpg"),
            clip("rate=30000/1001:size=720x480", 4, "-target ntsc-dvd", "ntsc.mpg"),
        };
    });
    return root;
}

std::string ClipArgument(const char* name) {
    return Quote(Clips() / name);
}

// Copies the clip's video and audio as they are into title set `number` of the folder.
void MuxTitleSet(TDVDMux4_IfoBuilder& folder, int number, const fs::path& clip) {
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    cluster->Add_file(clip.string(), 0);
    ASSERT_GT(cluster->open(), 0) << clip;
    TMMEncoder encoder;
    TDVDMux4_titleset& titleSet = *folder.provide_titleset(number, false);
    encoder.set_file_name(titleSet.vob_name());
    encoder.set_output_format(av_guess_format("dvd", nullptr, nullptr));
    encoder.set_source(std::make_shared<TClusterEncoderSource>(cluster));
    for (const AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        TMMStream_base& stream = encoder.add_stream(TCodecID::None);
        stream.set_raw_copy(true);
        stream.add_source(cluster->streams()->getstream_by_type(type, 0));
    }
    TFileCluster vobs;
    vobs.SetPath(folder.IFO_Path());
    vobs.BuildVobWriterCluster(number, false);
    const auto output = vobs.GetRWStream(false);
    titleSet.SetOutput(output.get());
    encoder.set_muxer(std::make_shared<TDVDTitlesetMuxer>(titleSet));
    ASSERT_EQ(encoder.encode(), ENCRES_SUCCESS) << clip;
}

// Every disc checked, and whether it plays on for ever.
const struct {
    const char* name;
    bool loop;
} kCheckedDiscs[] = {
    {"mux_pal", false},       {"mux_ntsc", false},     {"mux_pal_whole_gops", false},
    {"built_chained", false}, {"built_looping", true}, {"author_pal", false},
    {"author_wide", true},    {"author_ntsc", true},
};

// The discs, made once per build tree in a folder of their own, which every test shard reads:
// by pelvor-dvdtool mux (one title), by the folder builder over two muxed title sets, and by
// pelvor-dvdtool author.
class DiscChecks : public ::testing::Test {
public:
    static void SetUpTestSuite() { test::MakeOnceUnderLock(Root(), MakeDiscs); }

protected:
    static void MakeDiscs(const fs::path& root) {
        fs::remove_all(root);
        const TStderrLog log; // the builder's reasons, should it fail
        for (const char* clip : {"pal", "ntsc", "pal_whole_gops"}) {
            const fs::path videoTs = Disc(std::string("mux_") + clip) / "VIDEO_TS";
            fs::create_directories(videoTs);
            Run(" mux " + ClipArgument((std::string(clip) + ".mpg").c_str()) + " " +
                Quote(videoTs));
        }
        BuildTwoTitleSets("built_chained", false);
        BuildTwoTitleSets("built_looping", true);
        // A title of two files in a row beside a second title, chapters every 2 s; a wide
        // disc playing at once; an NTSC disc of two titles and chapters, both looping.
        for (const char* name : {"author_pal", "author_wide", "author_ntsc"})
            fs::create_directories(Disc(name));
        Run(" author --target-mb 4 --chapters-every 2 " + Quote(Disc("author_pal")) + " " +
            ClipArgument("pal.mpg") + "+" + ClipArgument("pal.mpg") + " " +
            ClipArgument("pal_long.mpg"));
        Run(" author --target-mb 2 --wide --auto-play --loop " + Quote(Disc("author_wide")) + " " +
            ClipArgument("pal_wide.mpg"));
        Run(" author --target-mb 3 --ntsc --chapters-every 2 --loop " + Quote(Disc("author_ntsc")) +
            " " + ClipArgument("ntsc.mpg") + " " + ClipArgument("ntsc.mpg"));
        // A disc that failed to be made is made again by the next test process.
        if (!HasFailure()) std::ofstream(root / "complete");
    }
    static fs::path Root() {
        return fs::path(PELVOR_BINARY_DIR) / "tests" / "disc_checks_discs_v1";
    }
    static fs::path Disc(const std::string& name) { return Root() / name; }
    // Two title sets muxed from the PAL clips by the folder builder, chained, or looping and
    // playing at once without the title menu.
    static void BuildTwoTitleSets(const std::string& name, bool loop) {
        const fs::path videoTs = Disc(name) / "VIDEO_TS";
        fs::create_directories(videoTs);
        TDVDMux4_IfoBuilder builder;
        builder.SetIFO_Path(videoTs.string());
        MuxTitleSet(builder, 1, Clips() / "pal.mpg");
        MuxTitleSet(builder, 2, Clips() / "pal_long.mpg");
        builder.SetLoop_Playback(loop);
        builder.SetAuto_Play(loop);
        ASSERT_TRUE(builder.Build_DVD());
    }
    static void Run(const std::string& dvdtoolArguments) {
        const test::Result run = test::RunPeer(Quote(PELVOR_DVDTOOL) + dvdtoolArguments);
        ASSERT_EQ(run.Status, 0) << dvdtoolArguments << "\n" << run.Output;
    }
};

// The discs (and the clips they are made of) are made before the test shards: see
// shared_fixtures_test.cpp.
TEST(DvdSharedFixtures, DiscCheckDiscs) {
    DiscChecks::SetUpTestSuite();
}

TEST_F(DiscChecks, DiscsPlayEveryTitleInTurnFromFirstPlay) {
    for (const auto& disc : kCheckedDiscs) {
        SCOPED_TRACE(disc.name);
        testing::ExpectPlaysEveryTitleInTurn(Disc(disc.name), disc.loop);
    }
}

TEST_F(DiscChecks, DvdunauthorReadsOurChainsBack) {
    for (const auto& disc : kCheckedDiscs) {
        SCOPED_TRACE(disc.name);
        testing::ExpectDvdunauthorReadsOurChains(Disc(disc.name));
    }
}

// Every disc, the looping ones cut off after a few passes of their titles.
TEST_F(DiscChecks, MpvPlaysTheDiscsWithoutAnError) {
    std::vector<fs::path> discs;
    for (const auto& disc : kCheckedDiscs)
        discs.push_back(Disc(disc.name));
    testing::ExpectMpvPlaysWithoutError(discs, 1000);
}

TEST_F(DiscChecks, ImagesListAsTheirFoldersWithTheTitleSetsWhereTheTitleTableSays) {
    for (const auto& disc : kCheckedDiscs) {
        SCOPED_TRACE(disc.name);
        testing::ExpectImageListsAsFolder(Disc(disc.name), PELVOR_IMAGETOOL);
    }
}

#endif

} // namespace disc_checks_test
} // namespace pelvor
