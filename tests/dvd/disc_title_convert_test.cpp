// The titles of a disc converted by the names pelvor-dvdtool list prints for it, and by the
// disc itself: a dvdauthor disc of two titles, each with a tone of its own, picked as its
// folder, as its VIDEO_TS.IFO and as a genisoimage image. Each name converts its own title
// whole; the disc (folder, VIDEO_TS.IFO or image alike) converts its first listed title. A disc
// without a title of 30 s or more is refused with its reason.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "dvd_fixtures.h"
#include "foundation/format.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/dvd/tone_titles.h"
#include "tests/media_encoding/quiet_runs.h"

namespace pelvor::test {
namespace disc_title_convert_test {

#ifdef PELVOR_DVDTOOL
// Two titles long enough for the title analysis to keep both as episodes, in small frames.
constexpr DiscTitle kTitles[] = {{31, 300}, {34, 700}};

const fs::path& TwoTitleDisc() {
    static const fs::path root = MakeMediaOnce("two_title_disc_v1", [](const fs::path& f) {
        return ToneTitleDiscCommands(f, {{kTitles[0], kTitles[1]}});
    });
    return root;
}

struct Converted {
    double seconds = 0;
    double tone_hz = 0;
};

Converted Convert(const std::string& input, const fs::path& output) {
    const Result run = RunPeer(std::string(PELVOR_MEDIATOOL) + " convert codec=pcm_s16le " +
                               Quote(input) + " " + Quote(output));
    EXPECT_EQ(run.Status, 0) << input << ": " << run.Output;
    const std::vector<float> sound = DecodedAudioStream(output, "a:0");
    return {double(sound.size()) / 48000, ToneFrequency(sound, 48000)};
}

// The disc title a conversion holds: its length and tone, each within a little.
void ExpectTitle(const Converted& converted, const DiscTitle& title) {
    EXPECT_NEAR(converted.seconds, title.seconds, 0.1);
    EXPECT_NEAR(converted.tone_hz, title.tone_hz, 5);
}

const DiscTitle* TitleOfTone(double tone_hz) {
    for (const DiscTitle& title : kTitles)
        if (std::abs(title.tone_hz - tone_hz) < 5) return &title;
    return nullptr;
}

class DiscTitleConvert : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Picks, DiscTitleConvert,
                         ::testing::Values("folder", "video_ts_ifo", "image"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(DiscTitleConvert, EachListedTitleConvertsWhole) {
    const std::string pick = GetParam();
    const fs::path& root = TwoTitleDisc();
    const std::string disc = pick == "folder" ? (root / "disc").string()
                             : pick == "video_ts_ifo"
                                 ? (root / "disc/VIDEO_TS/VIDEO_TS.IFO").string()
                                 : (root / "disc.iso").string();
    const Result listed = RunPeer(std::string(PELVOR_DVDTOOL) + " list " + Quote(disc));
    ASSERT_EQ(listed.Status, 0) << listed.Output;
    std::vector<std::string> prototypes;
    std::istringstream lines(listed.Output);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("[ZEL-DVD]")) prototypes.push_back(line);
    ASSERT_EQ(prototypes.size(), 2u) << listed.Output;

    ScratchFolder out;
    std::vector<const DiscTitle*> found;
    for (std::size_t i = 0; i < prototypes.size(); ++i) {
        SCOPED_TRACE(prototypes[i]);
        const Converted converted = Convert(prototypes[i], out / Format("title%d.wav", int(i)));
        const DiscTitle* title = TitleOfTone(converted.tone_hz);
        ASSERT_NE(title, nullptr) << converted.tone_hz << " Hz";
        ExpectTitle(converted, *title);
        found.push_back(title);
    }
    EXPECT_NE(found[0], found[1]) << "each name converts a title of its own";
    SCOPED_TRACE("the disc itself");
    ExpectTitle(Convert(disc, out / "disc.wav"), *found[0]);
}

// A readable disc whose titles all last under 30 s has no main feature: converting it says
// why, not only that it cannot be read, and its classification ("Error") says it too, keeps
// the disc's name and fails as listing it does.
TEST(DiscTitleConvertRefused, ADiscWithoutATitleOf30SecondsSaysWhy) {
    const fs::path disc = pelvor::testing::AuthoredDvd("pal_one").folder.parent_path();
    const std::string why = "no title lasts 30 s or more";
    ScratchFolder out;
    const Result converted = RunPeer(std::string(PELVOR_MEDIATOOL) + " convert codec=pcm_s16le " +
                                     Quote(disc) + " " + Quote(out / "disc.wav"));
    EXPECT_EQ(converted.Status, 1) << converted.Output;
    EXPECT_NE(converted.Output.find(why), std::string::npos) << converted.Output;
    const Result classified = RunPeer(std::string(PELVOR_DVDTOOL) + " classify " + Quote(disc));
    EXPECT_EQ(classified.Status, 1) << classified.Output;
    EXPECT_NE(classified.Output.find("name " + disc.filename().string() + "\nresult Error\n"),
              std::string::npos)
        << classified.Output;
    EXPECT_NE(classified.Output.find(why), std::string::npos) << classified.Output;
    EXPECT_EQ(RunPeer(std::string(PELVOR_DVDTOOL) + " list " + Quote(disc)).Status, 1);
}
#endif

} // namespace disc_title_convert_test
} // namespace pelvor::test
