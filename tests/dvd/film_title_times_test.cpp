// Every picture of a DVD title, copied or converted, shows at the time a player shows it: each
// source picture lasts its own fields, three where it repeats its first one (NTSC film with
// 3:2 pull-down flags, where only each group's first picture carries a time on the disc). A
// healthy table: film, film joined to plain video in one title, plain NTSC and PAL video,
// with AC-3, LPCM and MP2 sound, read through the title set's IFO and its VOB, and film as a
// disc's second title, through its image and its title's name; no row logs damage, a hole
// or repeated sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/healthy_run_lines.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/media/stream_decoding.h"

namespace pelvor::test {
namespace film_title_times_test {

#if defined(PELVOR_MEDIATOOL) && defined(PELVOR_DVDTOOL)
constexpr double kNtscField = 1001.0 / 60000;
constexpr double kPalField = 1.0 / 50;

struct Title {
    const char* name;
    double field_seconds;
    // Joined of clips whose sound outlasts their pictures by a few milliseconds: the title
    // holds that sound twice at the join, which the conversion says it gives once.
    bool sound_overlaps = false;
};

const Title kTitles[] = {
    {"film_ac3", kNtscField},
    {"film_then_video", kNtscField, true},
    {"ntsc_video_lpcm", kNtscField},
    {"pal_video_mp2", kPalField},
};

const std::string kFfmpeg = "ffmpeg -nostdin -v error -y ";

// NAME.m2v, mpeg2enc's film of `seconds` at 23.976 pictures a second with 3:2 pull-down flags,
// and NAME.mpg, muxed with AC-3 sound by mplex as DVD authoring tools mux film.
std::vector<std::string> FilmCommands(const fs::path& folder, const std::string& name,
                                      const std::string& size, int seconds) {
    auto at = [&](const std::string& file) { return Quote(folder / (name + file)); };
    const std::string duration = std::to_string(seconds);
    return {kFfmpeg + "-f lavfi -i testsrc=size=" + size + ":rate=24000/1001:duration=" + duration +
                " -pix_fmt yuv420p -f yuv4mpegpipe - | mpeg2enc -v 0 -f 8 -F 1 -a 3 -n n -p -R 2 "
                "-o " +
                at(".m2v"),
            kFfmpeg + "-f lavfi -i sine=f=440:r=48000:d=" + duration +
                " -c:a ac3 -ac 2 -b:a 192k " + at(".ac3"),
            "mplex -v 0 -f 8 -o " + at(".mpg") + " " + at(".m2v") + " " + at(".ac3")};
}

// NAME.mpg, two seconds of plain video made by ffmpeg for a DVD target, and NAME.m2v, its
// video.
std::vector<std::string> VideoCommands(const fs::path& folder, const std::string& name,
                                       const std::string& size_rate, const std::string& target,
                                       const std::string& options) {
    auto at = [&](const std::string& file) { return Quote(folder / (name + file)); };
    return {kFfmpeg + "-f lavfi -i testsrc2=size=" + size_rate +
                ":duration=2 -f lavfi -i sine=f=440:r=48000:d=3 -shortest -target " + target + " " +
                options + " " + at(".mpg"),
            kFfmpeg + "-i " + at(".mpg") + " -map 0:v -c copy -f mpeg2video " + at(".m2v")};
}

// A disc folder NAME/disc of the titles dvdauthor's arguments give.
std::vector<std::string> DiscCommands(const fs::path& folder, const std::string& name,
                                      const std::string& system, const std::string& titles) {
    const std::string author =
        "VIDEO_FORMAT=" + system + " dvdauthor -o " + Quote(folder / name / "disc") + " ";
    return {"mkdir -p " + Quote(folder / name), author + titles, author + "-T"};
}

// Joins lists of commands.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> lists) {
    std::vector<std::string> joined;
    for (const std::vector<std::string>& list : lists)
        joined.insert(joined.end(), list.begin(), list.end());
    return joined;
}

// Each title's disc (name/disc) and the elementary video it was made of (name.m2v).
const fs::path& Titles() {
    static const fs::path root = MakeMediaOnce("film_title_times_v1", [](const fs::path& f) {
        auto at = [&](const std::string& file) { return Quote(f / file); };
        const std::string ntsc = "720x480:rate=30000/1001";
        return Joined(
            {FilmCommands(f, "film_ac3", "720x480", 3),
             VideoCommands(f, "video_ac3", ntsc, "ntsc-dvd", "-aspect 16:9 -c:a ac3"),
             {"cat " + at("film_ac3.m2v") + " " + at("video_ac3.m2v") + " > " +
              at("film_then_video.m2v")},
             VideoCommands(f, "ntsc_video_lpcm", ntsc, "ntsc-dvd", "-aspect 4:3 -c:a pcm_s16be"),
             VideoCommands(f, "pal_video_mp2", "720x576:rate=25", "pal-dvd",
                           "-aspect 4:3 -c:a mp2 -b:a 224k"),
             DiscCommands(f, "film_ac3", "NTSC", "-t " + at("film_ac3.mpg")),
             DiscCommands(f, "film_then_video", "NTSC",
                          "-t " + at("film_ac3.mpg") + " " + at("video_ac3.mpg")),
             DiscCommands(f, "ntsc_video_lpcm", "NTSC", "-t " + at("ntsc_video_lpcm.mpg")),
             DiscCommands(f, "pal_video_mp2", "PAL", "-t " + at("pal_video_mp2.mpg"))});
    });
    return root;
}

// A disc whose second title is film long enough for the title analysis to list it (the
// short first one it leaves out), and its image. Its pictures are 352x480, half the width and
// still two fields of whole macroblock rows: mpeg2enc spends more than a second of processor
// time on each second of full-width film, and the analysis sets the film's length.
const fs::path& FilmDisc() {
    static const fs::path root = MakeMediaOnce("film_disc_v2", [](const fs::path& f) {
        auto at = [&](const std::string& file) { return Quote(f / file); };
        return Joined(
            {FilmCommands(f, "film", "352x480", 31),
             VideoCommands(f, "opening", "352x480:rate=30000/1001", "ntsc-dvd",
                           "-s 352x480 -aspect 16:9 -c:a ac3"),
             DiscCommands(f, "", "NTSC", "-t " + at("opening.mpg") + " -t " + at("film.mpg")),
             {"genisoimage -quiet -dvd-video -o " + at("disc.iso") + " " + at("disc")}});
    });
    return root;
}

// The pictures of an elementary stream in display order, each at the time a player shows it:
// after the fields of every picture before it (two, plus FFmpeg's repeat_pict).
std::vector<PeerShownPicture> ShownByFields(const fs::path& m2v, double field_seconds) {
    std::vector<PeerShownPicture> pictures = PeerShownPictures(m2v);
    std::istringstream repeats(
        RunPeer("ffprobe -v error -select_streams v:0 -show_entries frame=repeat_pict -of "
                "csv=p=0 " +
                Quote(m2v))
            .Output);
    std::vector<int> repeat_picts;
    for (std::string line; std::getline(repeats, line);)
        if (int repeat = 0; std::sscanf(line.c_str(), "%d", &repeat) == 1)
            repeat_picts.push_back(repeat);
    EXPECT_EQ(repeat_picts.size(), pictures.size());
    double time = 0;
    for (std::size_t i = 0; i < pictures.size() && i < repeat_picts.size(); ++i) {
        pictures[i].time = time;
        time += (2 + repeat_picts[i]) * field_seconds;
    }
    return pictures;
}

// Each source picture shows in the output, the first time within a field of its own time
// (counted from the output's first picture; Matroska keeps milliseconds).
void ExpectEachPictureAtItsTime(const std::vector<PeerShownPicture>& output,
                                const std::vector<PeerShownPicture>& source, double field) {
    ASSERT_FALSE(output.empty());
    std::map<std::string, double> first_shown;
    for (const PeerShownPicture& picture : output)
        first_shown.try_emplace(picture.md5, picture.time - output[0].time);
    for (std::size_t i = 0; i < source.size(); ++i) {
        const auto shown = first_shown.find(source[i].md5);
        ASSERT_NE(shown, first_shown.end()) << "picture " << i << " is missing";
        EXPECT_NEAR(shown->second, source[i].time, field + 0.001) << "picture " << i;
    }
}

// The tool prints the output's name, and its warnings: none but a sound that repeats itself
// where the title's does.
void ExpectNoDamageSaid(const std::string& printed, const fs::path& output, bool sound_overlaps) {
    std::vector<std::string> expected{output.string()};
    if (sound_overlaps) expected.emplace_back("repeated itself");
    EXPECT_EQ(UnexpectedLines(printed, expected), "");
}

// Copied and converted, the input shows each picture of `m2v` at its time, and says nothing
// of damage.
void ExpectEachPictureAtItsTimeThrough(const std::string& input, const fs::path& m2v,
                                       const Title& title) {
    const std::vector<PeerShownPicture> source = ShownByFields(m2v, title.field_seconds);
    const ScratchFolder folder;
    for (const std::string profile :
         {"video:codec=raw;audio:codec=raw", "video:codec=ffv1;audio:codec=flac"}) {
        SCOPED_TRACE(profile);
        const fs::path output = folder / (profile.substr(12, 3) + ".mkv");
        const Result run = RunPeer(std::string(PELVOR_MEDIATOOL) + " convert '" + profile + "' " +
                                   Quote(input) + " " + Quote(output));
        ASSERT_EQ(run.Status, 0) << run.Output;
        ExpectNoDamageSaid(run.Output, output, title.sound_overlaps);
        ExpectEachPictureAtItsTime(PeerShownPictures(output), source, title.field_seconds);
    }
}

// Made before the test shards, which read them side by side (see shared_fixtures_test.cpp).
TEST(DvdSharedFixtures, FilmTitles) {
    EXPECT_TRUE(fs::exists(Titles() / "complete"));
}

struct Road {
    const char* name;
    const char* file; // inside VIDEO_TS
};

const Road kRoads[] = {{"ifo", "VTS_01_0.IFO"}, {"vob", "VTS_01_1.VOB"}};

class FilmTitleTimes : public ::testing::TestWithParam<std::tuple<Title, Road>> {};

TEST_P(FilmTitleTimes, CopyAndConversionShowEachPictureAtItsTime) {
    const auto& [title, road] = GetParam();
    ExpectEachPictureAtItsTimeThrough(
        (Titles() / title.name / "disc" / "VIDEO_TS" / road.file).string(),
        Titles() / (std::string(title.name) + ".m2v"), title);
}

INSTANTIATE_TEST_SUITE_P(Titles, FilmTitleTimes,
                         ::testing::Combine(::testing::ValuesIn(kTitles),
                                            ::testing::ValuesIn(kRoads)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// Made before the test shards, which read it side by side (see shared_fixtures_test.cpp).
TEST(DvdSharedFixtures, FilmDisc) {
    EXPECT_TRUE(fs::exists(FilmDisc() / "complete"));
}

class FilmDiscRoads : public ::testing::TestWithParam<const char*> {};

TEST_P(FilmDiscRoads, CopyAndConversionShowEachPictureAtItsTime) {
    std::string input = (FilmDisc() / "disc.iso").string();
    if (std::string(GetParam()) == "title_name") {
        const Result listed =
            RunPeer(std::string(PELVOR_DVDTOOL) + " list " + Quote(FilmDisc() / "disc"));
        ASSERT_EQ(listed.Status, 0) << listed.Output;
        input = listed.Output.substr(0, listed.Output.find('\n'));
        ASSERT_TRUE(input.starts_with("[ZEL-DVD]")) << listed.Output;
    }
    ExpectEachPictureAtItsTimeThrough(input, FilmDisc() / "film.m2v", {"film", kNtscField});
}

INSTANTIATE_TEST_SUITE_P(Roads, FilmDiscRoads, ::testing::Values("image", "title_name"),
                         [](const auto& info) { return std::string(info.param); });
#endif

} // namespace film_title_times_test
} // namespace pelvor::test
