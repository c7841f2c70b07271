// Discs muxed from ffmpeg-made clips, checked end to end by the peers: folders made by
// pelvor-dvdtool mux (one title) and by the folder builder over two muxed title sets, chained
// and looping. libdvdnav plays them from first play, dvdunauthor reads their chains back and
// their images list as the folders do.
#include <gtest/gtest.h>

#include "disc_checks.h"
#include "dvd/mux/dvd_ifo_builder.h"
#include "dvd/mux/vob_encoder_muxer.h"
#include "foundation/format.h"
#include "media/encoding/cluster_encoder_source.h"
#include "media/encoding/mm_encoder.h"
#include "storage/file_cluster.h"
#include "storage/file_cluster_stream.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"

namespace pelvor {
namespace disc_checks_test {

#if defined(PELVOR_DVDTOOL) && defined(PELVOR_IMAGETOOL)

namespace fs = std::filesystem;
using test::Quote;

// DVD program streams of a few seconds, made once per build tree.
const fs::path& Clips() {
    static const fs::path root = test::MakeMediaOnce("disc_checks_v2", [](const fs::path& f) {
        const auto clip = [&](const char* video, int seconds, const char* target,
                              const char* name) {
            return Format("ffmpeg -nostdin -y -v error -f lavfi -i testsrc=duration=%d:%s "
                          "-f lavfi -i sine=duration=%d -target %s ",
                          seconds, video, seconds, target) +
                   Quote(f / name);
        };
        return std::vector<std::string>{
            clip("rate=25:size=720x576", 4, "pal-dvd", "pal.mpg"),
            clip("rate=25:size=720x576", 5, "pal-dvd", "pal_long.mpg"),
            clip("rate=30000/1001:size=720x480", 4, "ntsc-dvd", "ntsc.mpg"),
        };
    });
    return root;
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

// The discs, made once for the test program in a folder of its own.
class DiscChecks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new test::ScratchFolder();
        for (const char* name : {"pal", "ntsc"}) {
            const fs::path videoTs = Disc(name) / "VIDEO_TS";
            fs::create_directories(videoTs);
            const test::Result mux =
                test::RunPeer(Quote(PELVOR_DVDTOOL) + " mux " +
                              Quote(Clips() / (std::string(name) + ".mpg")) + " " + Quote(videoTs));
            ASSERT_EQ(mux.Status, 0) << mux.Output;
        }
        // Two title sets, built once chained and once looping (and playing at once, without
        // the title menu) over the same VOBs.
        TDVDMux4_IfoBuilder builder;
        fs::create_directories(Disc("chained") / "VIDEO_TS");
        builder.SetIFO_Path((Disc("chained") / "VIDEO_TS").string());
        MuxTitleSet(builder, 1, Clips() / "pal.mpg");
        MuxTitleSet(builder, 2, Clips() / "pal_long.mpg");
        ASSERT_TRUE(builder.Build_DVD());
        fs::copy(Disc("chained"), Disc("looping"), fs::copy_options::recursive);
        builder.SetIFO_Path((Disc("looping") / "VIDEO_TS").string());
        for (const int n : {1, 2})
            builder.provide_titleset(n, false);
        builder.SetLoop_Playback(true);
        builder.SetAuto_Play(true);
        ASSERT_TRUE(builder.Build_DVD());
    }
    static void TearDownTestSuite() {
        delete scratch_;
        scratch_ = nullptr;
    }
    static fs::path Disc(const std::string& name) { return *scratch_ / name; }

    static inline test::ScratchFolder* scratch_ = nullptr;
};

TEST_F(DiscChecks, DiscsPlayEveryTitleInTurnFromFirstPlay) {
    const struct {
        const char* disc;
        bool loop;
    } cases[] = {{"pal", false}, {"ntsc", false}, {"chained", false}, {"looping", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disc);
        testing::ExpectPlaysEveryTitleInTurn(Disc(c.disc), c.loop);
    }
}

TEST_F(DiscChecks, DvdunauthorReadsOurChainsBack) {
    for (const char* disc : {"pal", "ntsc", "chained", "looping"}) {
        SCOPED_TRACE(disc);
        testing::ExpectDvdunauthorReadsOurChains(Disc(disc));
    }
}

TEST_F(DiscChecks, ImagesListAsTheirFoldersWithTheTitleSetsWhereTheTitleTableSays) {
    for (const char* disc : {"pal", "ntsc", "chained"}) {
        SCOPED_TRACE(disc);
        testing::ExpectImageListsAsFolder(Disc(disc), PELVOR_IMAGETOOL);
    }
}

#endif

} // namespace disc_checks_test
} // namespace pelvor
