// A DVD title converted and copied, intact or damaged at its start or inside a key picture,
// against ffmpeg's reading of the same VOB bytes: the output shows every picture ffmpeg shows
// of the intact VOB that ffmpeg still shows of the damaged one, each at its time on the
// title's timeline (counted from the title's first frame, plus the still a player holds
// before its cell, as lsdvd gives the cells), the still cell's last picture through the
// still, and every sound stream the title's data carries, one starting 12 s in included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/dvd/nav_pack_peer.h"
#include "tests/media/demuxed_packets.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/stream_decoding.h"

namespace pelvor::test {
namespace damaged_title_roads_test {

#if defined(PELVOR_MEDIATOOL) && defined(PELVOR_DVDTOOL)
const std::string kFfmpeg = "ffmpeg -nostdin -v error -y ";
const fs::path kTitleVob = fs::path("VIDEO_TS") / "VTS_01_1.VOB";

struct Title {
    const char* name;
    double frame; // seconds
    double still; // seconds held after the second cell
};

const Title kTitles[] = {
    {"film", 1001.0 / 30000, 0},
    {"late_sound", 1.0 / 25, 0},
    {"still", 1.0 / 25, 2},
};

// ffmpeg's command printing the pictures of a file as it shows them, to `output`.
std::string FramesCommand(const fs::path& file, const std::string& output) {
    return kFfmpeg + "-copyts -i " + Quote(file) +
           " -map 0:v:0 -fps_mode passthrough -enc_time_base -1 -f framemd5 " + output;
}

// Each title's folder NAME/VIDEO_TS: film with 3:2 pull-down flags (only each group's first
// picture timed); PAL video whose second sound stream starts 12 s in (dvdauthor makes its
// first VOBU reach to there); PAL video whose second of three cells is followed by a 2 s
// still, 32 s long so that the title analysis lists it (a still plays in a title of the
// source model, which its name opens). Beside each, NAME.framemd5: ffmpeg's pictures of its
// intact VOB, which every row damaging a copy of it compares with.
const fs::path& Titles() {
    static const fs::path root = MakeMediaOnce("damaged_title_roads_v3", [](const fs::path& f) {
        auto at = [&](const std::string& file) { return Quote(f / file); };
        const std::string pal = "-f lavfi -i testsrc2=size=352x288:rate=25:duration=";
        const std::string tone = "-f lavfi -i sine=f=440:r=48000:d=";
        return std::vector<std::string>{
            kFfmpeg +
                "-f lavfi -i testsrc=size=352x480:rate=24000/1001:duration=8 -pix_fmt "
                "yuv420p -f yuv4mpegpipe - | mpeg2enc -v 0 -f 8 -F 1 -a 2 -n n -p -R 2 -o " +
                at("film.m2v"),
            kFfmpeg + tone + "8 -c:a ac3 -b:a 192k " + at("film.ac3"),
            "mplex -v 0 -f 8 -o " + at("film.mpg") + " " + at("film.m2v") + " " + at("film.ac3"),
            kFfmpeg + pal + "16 " + tone + "16 -itsoffset 12 " + tone +
                "4 -map 0:v -map 1:a -map 2:a -target pal-dvd -s 352x288 -c:a ac3 -b:a 192k " +
                at("late_sound.mpg"),
            kFfmpeg + pal + "32 " + tone + "32 -target pal-dvd -s 352x288 -g 12 -c:a ac3 " +
                at("still.mpg"),
            "printf '%s' '<dvdauthor><vmgm/><titleset><titles><pgc><vob file=\"" +
                (f / "still.mpg").string() +
                "\"><cell start=\"0\" end=\"10\" chapter=\"1\"/><cell start=\"10\" end=\"20\" "
                "chapter=\"1\" pause=\"2\"/><cell start=\"20\" chapter=\"1\"/></vob></pgc>"
                "</titles></titleset></dvdauthor>' > " +
                at("still.xml"),
            "VIDEO_FORMAT=NTSC dvdauthor -o " + at("film") + " -t " + at("film.mpg"),
            "VIDEO_FORMAT=NTSC dvdauthor -o " + at("film") + " -T",
            "VIDEO_FORMAT=PAL dvdauthor -o " + at("late_sound") + " -t " + at("late_sound.mpg"),
            "VIDEO_FORMAT=PAL dvdauthor -o " + at("late_sound") + " -T",
            "VIDEO_FORMAT=PAL dvdauthor -o " + at("still") + " -x " + at("still.xml"),
            FramesCommand(f / "film" / kTitleVob, at("film.framemd5")),
            FramesCommand(f / "late_sound" / kTitleVob, at("late_sound.framemd5")),
            FramesCommand(f / "still" / kTitleVob, at("still.framemd5"))};
    });
    return root;
}

// Made before the test shards, which read them side by side (see shared_fixtures_test.cpp).
TEST(DvdSharedFixtures, DamagedTitleRoads) {
    EXPECT_TRUE(fs::exists(Titles() / "complete"));
}

// How a VOB's bytes are damaged: sectors zeroed or inverted (no pack header is left either
// way); `in_key_picture` puts one sector inside the second group's first picture;
// `whole_first_vobu` zeroes the first VOBU, so the title is read from the second one's key
// picture on, and the B pictures a group shows before it lack their reference.
struct Damage {
    const char* name;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool in_key_picture = false;
    bool whole_first_vobu = false;
};

const Damage kDamages[] = {
    {"intact"},
    {"first_nav_pack", 0, 1},
    {"start_sectors", 0, 40},
    {"key_picture_sector", 0, 1, true},
};

// The sector two after the one the second key picture starts in, as ffprobe reads the VOB.
std::uint32_t SectorInSecondKeyPicture(const fs::path& vob) {
    std::istringstream lines(PeerOutput("ffprobe -v error -select_streams v -show_entries "
                                        "packet=pos,flags -of csv=p=0 " +
                                        Quote(vob)));
    int keys = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find('K') != std::string::npos && ++keys == 2)
            return std::uint32_t(std::stoll(line) / 2048 + 2);
    ADD_FAILURE() << "no second key picture in " << vob;
    return 0;
}

void DamageVob(const fs::path& vob, const Damage& damage) {
    const std::uint32_t first =
        damage.in_key_picture ? SectorInSecondKeyPicture(vob) : damage.first;
    const std::uint32_t count =
        damage.whole_first_vobu ? pelvor::testing::PeerVobus(ReadFileBytes(vob)).at(1).first_sector
                                : damage.count;
    std::fstream file(vob, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> sector(2048);
    for (std::uint32_t n = first; n < first + count; ++n) {
        file.seekg(std::streamoff(n) * 2048);
        file.read(sector.data(), 2048);
        for (char& byte : sector)
            byte = damage.in_key_picture ? char(~byte) : 0;
        file.seekp(std::streamoff(n) * 2048);
        file.write(sector.data(), 2048);
    }
}

// Each picture's first time shown, by its decoded bytes, from FramesCommand's output.
std::map<std::string, double> FirstShownIn(const std::string& framemd5) {
    std::map<std::string, double> shown;
    for (const PeerShownPicture& picture : ShownPicturesInFramemd5(framemd5))
        shown.try_emplace(picture.md5, picture.time);
    return shown;
}

std::string TextOf(const fs::path& file) {
    std::ifstream text(file);
    return std::string(std::istreambuf_iterator<char>(text), {});
}

// ffmpeg's pictures of a file: each picture's first time shown.
std::map<std::string, double> FirstShown(const fs::path& file) {
    return FirstShownIn(PeerOutput(FramesCommand(file, "-")));
}

// Where lsdvd says the title's third cell starts, from its first frame.
double ThirdCellStart(const fs::path& disc) {
    std::istringstream lines(PeerOutput("lsdvd -x " + Quote(disc) + " 2>/dev/null"));
    double start = 0;
    int cells = 0;
    for (std::string line; std::getline(lines, line) && cells < 2;) {
        if (!line.starts_with("\tCell: ")) continue;
        int h = 0, m = 0;
        double s = 0;
        if (std::sscanf(line.c_str() + line.find("Length: "), "Length: %d:%d:%lf", &h, &m, &s) == 3)
            start += h * 3600 + m * 60 + s, ++cells;
    }
    return start;
}

class DamagedTitleRoads : public ::testing::TestWithParam<std::tuple<Title, Damage>> {};

TEST_P(DamagedTitleRoads, PicturesAndSoundAsFfmpegReadsTheSameBytes) {
    const auto& [title, damage] = GetParam();
    const ScratchFolder folder;
    const fs::path disc = folder / "disc";
    fs::copy(Titles() / title.name, disc, fs::copy_options::recursive);
    const fs::path vob = disc / kTitleVob;
    const std::map<std::string, double> intact =
        FirstShownIn(TextOf(Titles() / (std::string(title.name) + ".framemd5")));
    DamageVob(vob, damage);
    const bool intact_vob = damage.count == 0 && !damage.whole_first_vobu;
    const std::map<std::string, double> damaged = intact_vob ? intact : FirstShown(vob);
    ASSERT_FALSE(intact.empty());
    double peer_first = 1e9;
    for (const auto& [md5, time] : intact)
        peer_first = std::min(peer_first, time);
    const double still_from = title.still > 0 ? ThirdCellStart(disc) - title.frame / 2 : 1e9;
    std::string input = (disc / "VIDEO_TS" / "VTS_01_0.IFO").string();
    if (title.still > 0) {
        const Result listed = RunPeer(std::string(PELVOR_DVDTOOL) + " list " + Quote(disc));
        ASSERT_EQ(listed.Status, 0) << listed.Output;
        input = listed.Output.substr(0, listed.Output.find('\n'));
    }

    const struct {
        std::string profile;
        double tolerance; // of each picture against the others
    } roads[] = {{"video:codec=raw;audio:codec=raw", 0.0085},
                 {"video:codec=ffv1;audio:codec=flac", title.frame / 2 + 0.001}};
    for (const auto& [profile, tolerance] : roads) {
        SCOPED_TRACE(profile);
        const fs::path output = folder / (profile.substr(12, 3) + ".mkv");
        const Result run = RunPeer(std::string(PELVOR_MEDIATOOL) + " convert '" + profile + "' " +
                                   Quote(input) + " " + Quote(output));
        ASSERT_EQ(run.Status, 0) << run.Output;
        if (title.still > 0 && intact_vob) {
            // The still is time the disc declares: a healthy disc has no gap said.
            for (const char* gap : {"has no picture", "silence fills it"})
                EXPECT_EQ(run.Output.find(gap), std::string::npos) << run.Output;
        }
        const std::map<std::string, double> ours = FirstShown(output);
        // Where each intact picture shows against where ffmpeg shows it in the intact VOB.
        std::vector<double> leads;
        int kept_by_peer = 0;
        for (const auto& [md5, time] : intact) {
            kept_by_peer += damaged.count(md5) ? 1 : 0;
            const auto shown = ours.find(md5);
            if (shown == ours.end()) continue;
            const double on_title = time - peer_first;
            leads.push_back(shown->second - on_title - (on_title >= still_from ? title.still : 0));
        }
        EXPECT_GE(int(leads.size()), kept_by_peer) << "pictures lost beyond ffmpeg's";
        ASSERT_FALSE(leads.empty());
        const auto [low, high] = std::minmax_element(leads.begin(), leads.end());
        EXPECT_LE(*high - *low, tolerance) << "pictures off their times";
        // The title starts at its first frame: its pictures lie within a frame of their times
        // (film's first a field early, on a frame of the output's rate).
        EXPECT_GE(*low, -title.frame / 2 - 0.001);
        EXPECT_LE(*high, title.frame + 0.001);
        if (std::string(title.name) == "late_sound") {
            // Both sound streams, the late one whole in the copy.
            const auto packets = [](const fs::path& file, const char* stream) {
                const std::string listed =
                    PeerOutput("ffprobe -v error -select_streams " + std::string(stream) +
                               " -show_entries packet=pts -of csv=p=0 " + Quote(file));
                return std::count(listed.begin(), listed.end(), '\n');
            };
            const auto copied = packets(output, "a:1");
            EXPECT_GT(copied, 0);
            if (profile.find("raw") != std::string::npos) {
                EXPECT_EQ(copied, packets(vob, "a:1"));
            }
        }
    }
    if (title.still > 0) {
        // Through the still a player shows the still cell's last picture.
        const fs::path held = folder / "held.framemd5";
        ASSERT_EQ(RunPeer(kFfmpeg + "-ss " + std::to_string(still_from + 1) + " -i " +
                          Quote(folder / "ffv.mkv") + " -frames:v 1 -f framemd5 - > " + Quote(held))
                      .Status,
                  0);
        std::string last_md5;
        double last_time = -1;
        for (const auto& [md5, time] : intact)
            if (time - peer_first < still_from && time > last_time)
                last_md5 = md5, last_time = time;
        const std::string shown = TextOf(held);
        EXPECT_NE(shown.find(last_md5), std::string::npos) << shown;
    }
}

std::string RowName(const ::testing::TestParamInfo<std::tuple<Title, Damage>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Titles, DamagedTitleRoads,
                         ::testing::Combine(::testing::ValuesIn(kTitles),
                                            ::testing::ValuesIn(kDamages)),
                         RowName);

// The film's groups open on B pictures shown before their I picture: read from the second
// group on, those B pictures take no other picture's time (the one after them, which ffmpeg
// shows, was left out of the copy).
INSTANTIATE_TEST_SUITE_P(FilmFromItsSecondVobu, DamagedTitleRoads,
                         ::testing::Combine(::testing::Values(kTitles[0]),
                                            ::testing::Values(Damage{.name = "first_vobu",
                                                                     .whole_first_vobu = true})),
                         RowName);
#endif

} // namespace damaged_title_roads_test
} // namespace pelvor::test
