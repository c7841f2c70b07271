// Every picture of a DVD title, copied or converted, shows at the time a player shows it: each
// source picture lasts its own fields, three where it repeats its first one (NTSC film with
// 3:2 pull-down flags, where only each group's first picture carries a time on the disc, or
// only its B pictures where ffmpeg muxed it), and its sound keeps its place against them, as
// ffmpeg reads the title's VOB. A healthy table: film, film joined to plain video in one
// title, plain NTSC and PAL video, with AC-3, LPCM and MP2 sound, read through the title set's
// IFO and its VOB, and film as a disc's second title, through its image and its title's name;
// no row logs damage, a hole or repeated sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/healthy_run_lines.h"
#include "tests/common/kept_peer_answers.h"
#include "tests/common/probe_compact.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/dvd/film_clip_commands.h"
#include "tests/media/demuxed_packets.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/stream_decoding.h"

namespace pelvor::test {
namespace film_title_times_test {

#if defined(PELVOR_MEDIATOOL) && defined(PELVOR_DVDTOOL)
constexpr double kNtscField = 1001.0 / 60000;
constexpr double kPalField = 1.0 / 50;

struct Title {
    const char* name;
    double field_seconds;
    // The one warning the conversion gives of the healthy title, if any.
    const char* said = nullptr;
    // The title's first picture carries no time in its VOB: ffmpeg shows it at its decoding
    // time, up to a field before its fields place it.
    bool first_picture_untimed = false;
};

const Title kTitles[] = {
    {"film_ac3", kNtscField},
    // Its sound starts three fields before its first picture: black fills them.
    {"ffmpeg_muxed_film", kNtscField, "black fills it", true},
    // Joined of clips whose sound outlasts their pictures by a few milliseconds: the title
    // holds that sound twice at the join, which the conversion says it gives once.
    {"film_then_video", kNtscField, "repeated itself"},
    {"ntsc_video_lpcm", kNtscField},
    {"pal_video_mp2", kPalField},
};

const std::string kFfmpeg = "ffmpeg -nostdin -v error -y ";

// NAME.mpg, two seconds of plain video made by ffmpeg for a DVD target, and NAME.m2v, its
// video.
std::vector<std::string> VideoCommands(const fs::path& folder, const std::string& name,
                                       const std::string& size_rate, const std::string& target,
                                       const std::string& options) {
    auto at = [&](const std::string& file) { return Quote(folder / (name + file)); };
    return {kFfmpeg + "-f lavfi -i testsrc2=size=" + size_rate + ":duration=2 " + GatedTone("3") +
                "-shortest -target " + target + " " + options + " " + at(".mpg"),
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
    static const fs::path root = MakeMediaOnce("film_title_times_v2", [](const fs::path& f) {
        auto at = [&](const std::string& file) { return Quote(f / file); };
        const std::string ntsc = "720x480:rate=30000/1001";
        return Joined(
            {FilmCommands(f, "film_ac3", "720x480", 3),
             VideoCommands(f, "video_ac3", ntsc, "ntsc-dvd", "-aspect 16:9 -c:a ac3"),
             {"cat " + at("film_ac3.m2v") + " " + at("video_ac3.m2v") + " > " +
              at("film_then_video.m2v")},
             // ffmpeg's DVD muxer stamps only the B pictures of the film it copies.
             {"ln -f " + at("film_ac3.m2v") + " " + at("ffmpeg_muxed_film.m2v"),
              kFfmpeg + "-i " + at("film_ac3.m2v") + " " + GatedTone("3") +
                  "-map 0:v -map 1:a -target ntsc-dvd -c:v copy -c:a ac3 -shortest " +
                  at("ffmpeg_muxed_film.mpg")},
             VideoCommands(f, "ntsc_video_lpcm", ntsc, "ntsc-dvd", "-aspect 4:3 -c:a pcm_s16be"),
             VideoCommands(f, "pal_video_mp2", "720x576:rate=25", "pal-dvd",
                           "-aspect 4:3 -c:a mp2 -b:a 224k"),
             DiscCommands(f, "film_ac3", "NTSC", "-t " + at("film_ac3.mpg")),
             DiscCommands(f, "ffmpeg_muxed_film", "NTSC", "-t " + at("ffmpeg_muxed_film.mpg")),
             DiscCommands(f, "film_then_video", "NTSC",
                          "-t " + at("film_ac3.mpg") + " " + at("video_ac3.mpg")),
             DiscCommands(f, "ntsc_video_lpcm", "NTSC", "-t " + at("ntsc_video_lpcm.mpg")),
             DiscCommands(f, "pal_video_mp2", "PAL", "-t " + at("pal_video_mp2.mpg"))});
    });
    return root;
}

// A disc whose second title is film long enough for the title analysis to list it (the
// short first one it leaves out), and its image. Its pictures are 352x480 (ListedFilmClip),
// half the width and still two fields of whole macroblock rows: mpeg2enc spends more than a
// second of processor time on each second of full-width film.
const fs::path& FilmDisc() {
    static const fs::path root = MakeMediaOnce("film_disc_v4", [](const fs::path& f) {
        auto at = [&](const std::string& file) { return Quote(f / file); };
        return Joined({VideoCommands(f, "opening", "352x480:rate=30000/1001", "ntsc-dvd",
                                     "-s 352x480 -aspect 16:9 -c:a ac3"),
                       DiscCommands(f, "", "NTSC",
                                    "-t " + at("opening.mpg") + " -t " +
                                        Quote(ListedFilmClip() / "film.mpg")),
                       {"genisoimage -quiet -dvd-video -o " + at("disc.iso") + " " + at("disc")}});
    });
    return root;
}

// The pictures of an elementary stream in display order, each at the time a player shows it:
// after the fields of every picture before it (two, plus FFmpeg's repeat_pict).
std::vector<PeerShownPicture> ShownByFields(const fs::path& m2v, double field_seconds) {
    std::vector<PeerShownPicture> pictures = PeerShownPictures(m2v);
    // Asked of the same stream by a title's copy and its conversion: kept.
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries frame=repeat_pict -of csv=p=0 " +
        Quote(m2v);
    std::istringstream repeats(
        KeptPeerAnswer("ffprobe", command, {m2v}, [&command] { return RunPeer(command); }));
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
// (counted from where the first source picture shows: black may fill the output's start
// where the title's sound starts before it; Matroska keeps milliseconds).
void ExpectEachPictureAtItsTime(const std::vector<PeerShownPicture>& output,
                                const std::vector<PeerShownPicture>& source, double field) {
    ASSERT_FALSE(output.empty());
    ASSERT_FALSE(source.empty());
    std::map<std::string, double> first_shown;
    for (const PeerShownPicture& picture : output)
        first_shown.try_emplace(picture.md5, picture.time);
    const auto first = first_shown.find(source[0].md5);
    ASSERT_NE(first, first_shown.end()) << "the first picture is missing";
    const double start = first->second;
    for (auto& [md5, time] : first_shown)
        time -= start;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const auto shown = first_shown.find(source[i].md5);
        ASSERT_NE(shown, first_shown.end()) << "picture " << i << " is missing";
        EXPECT_NEAR(shown->second, source[i].time, field + 0.001) << "picture " << i;
    }
}

// The onsets of a tone in mono float samples at 48 kHz (a tenth of a second quiet, then
// loud), in seconds.
std::vector<double> SoundOnsets(const FileBytes& raw) {
    constexpr int kRate = 48000;
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    std::vector<double> onsets;
    std::size_t quiet = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const bool loud = std::abs(samples[i]) > 0.1f;
        if (loud && quiet >= kRate / 10) onsets.push_back(double(i) / kRate);
        quiet = loud ? 0 : quiet + 1;
    }
    return onsets;
}

// How ffmpeg reads a file, all on the file's own clock: its pictures as shown and the onsets
// of its first sound's tone (the sound padded back to the clock's zero).
struct PeerReading {
    std::vector<PeerShownPicture> pictures;
    std::vector<double> onsets;
};

PeerReading ReadByPeer(const fs::path& file) {
    const ScratchFolder folder;
    const fs::path sound = folder / "sound.f32";
    const std::string pictures = PeerOutput(
        "ffmpeg -nostdin -v error -copyts -i " + Quote(file) +
        " -map 0:v:0 -fps_mode passthrough -enc_time_base -1 -f framemd5 - -map 0:a:0 -af "
        "'aresample=48000:async=1:first_pts=0,pan=mono|c0=c0' -f f32le " +
        Quote(sound));
    return {ShownPicturesInFramemd5(pictures), SoundOnsets(ReadFileBytes(sound))};
}

const PeerReading& PeerReadingOfVob(const fs::path& vob) {
    static std::map<fs::path, PeerReading> read;
    auto [at, added] = read.try_emplace(vob);
    if (added) at->second = ReadByPeer(vob);
    return at->second;
}

// The output's sound keeps its place against its pictures as ffmpeg reads the title's VOB:
// each onset within `tolerance` of it, the pictures placed where most of them say (a VOB
// holding two clips restarts its clock, which ffmpeg's reading does not follow; whether each
// picture shows at its time its fields tell).
void ExpectSoundInSyncWithPeer(const PeerReading& output, const PeerReading& vob,
                               double tolerance) {
    std::map<std::string, double> first_shown;
    for (const PeerShownPicture& picture : output.pictures)
        first_shown.try_emplace(picture.md5, picture.time);
    std::vector<double> leads; // of each picture in the output over its time in the VOB
    for (const PeerShownPicture& picture : vob.pictures)
        if (const auto shown = first_shown.find(picture.md5); shown != first_shown.end())
            leads.push_back(shown->second - picture.time);
    ASSERT_FALSE(leads.empty());
    std::nth_element(leads.begin(), leads.begin() + std::ptrdiff_t(leads.size() / 2), leads.end());
    const double lead = leads[leads.size() / 2];
    int paired = 0;
    for (const double onset : vob.onsets) {
        const auto heard = std::ranges::find_if(
            output.onsets, [&](double at) { return std::abs(at - lead - onset) < 0.3; });
        if (heard == output.onsets.end()) continue;
        ++paired;
        EXPECT_NEAR(*heard - lead, onset, tolerance)
            << "the tone ffmpeg plays at " << onset << " s";
    }
    EXPECT_GE(paired, 2) << "onsets: ffmpeg " << vob.onsets.size() << ", output "
                         << output.onsets.size();
}

// The output starts where ffmpeg's reading of the title's VOB starts: the title's first
// picture shows as long after the output's start as after the VOB's, within `tolerance` (a
// copy that started where that picture decodes showed every picture a frame late).
void ExpectFirstPictureWhereThePeerShowsIt(const PeerReading& output, const fs::path& vob,
                                           const std::string& first_md5, double tolerance) {
    double vob_start = NAN;
    for (auto& [section, fields] : ProbeCompact(vob, "-show_entries format=start_time"))
        if (section == "format") vob_start = std::stod(fields["start_time"]);
    const auto first_in = [&](const std::vector<PeerShownPicture>& pictures) {
        const auto found = std::ranges::find(pictures, first_md5, &PeerShownPicture::md5);
        return found == pictures.end() ? NAN : found->time;
    };
    EXPECT_NEAR(first_in(output.pictures), first_in(PeerReadingOfVob(vob).pictures) - vob_start,
                tolerance)
        << "the first picture against the output's and the VOB's start";
}

// The tool prints the output's name, and its warnings: none but the one the title names.
void ExpectNoDamageSaid(const std::string& printed, const fs::path& output, const char* said) {
    std::vector<std::string> expected{output.string()};
    if (said) expected.emplace_back(said);
    EXPECT_EQ(UnexpectedLines(printed, expected), "");
}

// Copied and converted, the input shows each picture of `m2v` at its time, in sync with its
// sound as ffmpeg reads the title's `vob` (when it holds the title alone: ffmpeg's reading
// does not follow the clock restarting at the next title), and says nothing of damage.
void ExpectEachPictureAtItsTimeThrough(const std::string& input, const fs::path& m2v,
                                       const std::optional<fs::path>& vob, const Title& title) {
    const std::vector<PeerShownPicture> source = ShownByFields(m2v, title.field_seconds);
    const ScratchFolder folder;
    // A copy keeps every time within 8 ms, its start within Matroska's millisecond; a
    // conversion moves each picture to its output's frames, up to half a frame (a field) from
    // its own time, while the sound keeps its own. Where ffmpeg guesses the first picture's
    // time, the start may differ by a field more.
    const double field = title.field_seconds + 0.001;
    const double guess = title.first_picture_untimed ? title.field_seconds : 0;
    const struct {
        std::string profile;
        double sync;
        double start;
    } roads[] = {{"video:codec=raw;audio:codec=raw", 0.008, 0.001 + guess},
                 {"video:codec=ffv1;audio:codec=flac", field, field + guess}};
    for (const auto& [profile, sync, start] : roads) {
        SCOPED_TRACE(profile);
        const fs::path output = folder / (profile.substr(12, 3) + ".mkv");
        const Result run = RunPeer(std::string(PELVOR_MEDIATOOL) + " convert '" + profile + "' " +
                                   Quote(input) + " " + Quote(output));
        ASSERT_EQ(run.Status, 0) << run.Output;
        ExpectNoDamageSaid(run.Output, output, title.said);
        const PeerReading shown = ReadByPeer(output);
        ExpectEachPictureAtItsTime(shown.pictures, source, title.field_seconds);
        if (!vob) continue;
        ExpectSoundInSyncWithPeer(shown, PeerReadingOfVob(*vob), sync);
        ExpectFirstPictureWhereThePeerShowsIt(shown, *vob, source.front().md5, start);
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
    const fs::path folder = Titles() / title.name / "disc" / "VIDEO_TS";
    ExpectEachPictureAtItsTimeThrough((folder / road.file).string(),
                                      Titles() / (std::string(title.name) + ".m2v"),
                                      folder / "VTS_01_1.VOB", title);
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
    ExpectEachPictureAtItsTimeThrough(input, ListedFilmClip() / "film.m2v", std::nullopt,
                                      {"film", kNtscField});
}

INSTANTIATE_TEST_SUITE_P(Roads, FilmDiscRoads, ::testing::Values("image", "title_name"),
                         [](const auto& info) { return std::string(info.param); });
#endif

} // namespace film_title_times_test
} // namespace pelvor::test
