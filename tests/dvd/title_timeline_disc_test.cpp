// Titles and their lengths, stills included, as `classify` and `list` read them from discs whose
// IFO carries one damaged time, still or address byte (in the IFO and its backup alike, or the
// IFO alone): each row is judged against libdvdnav's walk of the intact disc (its titles, each
// lasting what its cells play and hold), never against our own reading of it. A damaged field
// the data contradicts is said once; no title vanishes, and a still the disc declares is time
// a title plays. The discs are dvdauthor's, of PAL MPEG-2 and AC-3, and one of NTSC film.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dvdnav_walk.h"
#include "foundation/byte_order.h"
#include "foundation/format.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/dvd/film_clip_commands.h"
#include "tests/media/stream_decoding.h"

namespace pelvor::test {
namespace title_timeline_disc_test {

#if defined(PELVOR_DVDTOOL)

constexpr std::size_t kSector = 2048;
// Our length of a title against libdvdnav's: its NAV packs' times, whole frames apart.
constexpr double kSecondsSlack = 0.25;
constexpr double kShortestListed = 30;

struct TDisc {
    std::string name;
    std::string titles; // dvdauthor's <titles> body
    int damaged_chain;  // 1-based, of title set 1
    int damaged_cell;   // 1-based
    std::string system = "PAL";
};

std::string Clip(const char* source) {
    return Format("<vob file=\"%s.mpg\" chapters=\"0,20\"/>", source);
}

// A 40 s title of three cells, the second held `pause` seconds ("inf": until the viewer goes on).
std::string StillMidTitle(const char* pause) {
    return Format("<pgc><vob file=\"a.mpg\"><cell start=\"0\" end=\"15\" chapter=\"1\"/><cell "
                  "start=\"15\" end=\"30\" chapter=\"1\" pause=\"%s\"/><cell start=\"30\" "
                  "chapter=\"1\"/></vob></pgc>",
                  pause);
}

// A 40 s title, two 40 s titles played in turn (the first jumps to the second), ten 1 s
// photos each held 5 s, a 40 s title holding its second cell 21 s, a 40 s title whose
// second sound stream starts 12 s in (a commentary), a 32 s NTSC film title (3:2
// pull-down flags), and 40 s titles holding their second cell 60 s, 1 s, 254 s (the longest
// a cell declares) and without end.
const std::vector<TDisc>& Discs() {
    static const std::vector<TDisc> discs = {
        {"one title", "<pgc>" + Clip("a") + "</pgc>", 1, 1},
        {"two titles",
         "<pgc>" + Clip("a") + "<post>jump title 2;</post></pgc><pgc>" + Clip("b") + "</pgc>", 2,
         1},
        {"slideshow",
         [] {
             std::string cells;
             for (int photo = 0; photo < 10; ++photo)
                 cells += Format("<cell start=\"%d\" end=\"%d\" chapter=\"1\" pause=\"5\"/>", photo,
                                 photo + 1);
             return "<pgc><vob file=\"photos.mpg\">" + cells + "</vob></pgc>";
         }(),
         1, 3},
        {"still mid-title", StillMidTitle("21"), 1, 2},
        {"late sound stream",
         "<audio lang=\"en\"/><audio lang=\"de\"/><pgc>" + Clip("late") + "</pgc>", 1, 1},
        {"film title", "<pgc>" + Clip("film") + "</pgc>", 1, 1, "NTSC"},
        {"long still mid-title", StillMidTitle("60"), 1, 2},
        {"short still mid-title", StillMidTitle("1"), 1, 2},
        {"longest still mid-title", StillMidTitle("254"), 1, 2},
        {"endless still mid-title", StillMidTitle("inf"), 1, 2},
    };
    return discs;
}

std::string FolderName(const std::string& disc) {
    return std::regex_replace(disc, std::regex("[ -]"), "_");
}

const fs::path& Made() {
    static const fs::path root = MakeMediaOnce("title_timeline_discs_v6", [](const fs::path& f) {
        const auto clip = [&f](const char* name, const char* picture, int seconds) {
            return Format("ffmpeg -nostdin -y -v error -f lavfi -i %s=size=352x288:rate=25:"
                          "duration=%d -f lavfi -i sine=d=%d -target pal-dvd -s 352x288 -b:v "
                          "800k -threads 1 -c:a ac3 -b:a 192k %s",
                          picture, seconds, seconds, Quote(f / (std::string(name) + ".mpg")));
        };
        std::vector<std::string> commands = {
            clip("a", "testsrc2", 40), clip("b", "smptebars", 40), clip("photos", "testsrc", 10),
            "ffmpeg -nostdin -y -v error -f lavfi -i sine=f=900:d=28 -c:a ac3 -b:a 192k " +
                Quote(f / "late.ac3"),
            "ffmpeg -nostdin -y -v error -i " + Quote(f / "a.mpg") + " -itsoffset 12 -i " +
                Quote(f / "late.ac3") + " -map 0:v -map 0:a -map 1:a -c copy -f dvd " +
                Quote(f / "late.mpg")};
        commands.push_back("ln -sf " + Quote(ListedFilmClip() / "film.mpg") + " " +
                           Quote(f / "film.mpg"));
        for (const TDisc& disc : Discs()) {
            const std::string folder = FolderName(disc.name);
            std::ofstream(f / (folder + ".xml"))
                << "<dvdauthor dest=\"" << folder << "\"><vmgm/><titleset><titles>" << disc.titles
                << "</titles></titleset></dvdauthor>";
            commands.push_back("cd " + Quote(f) + " && VIDEO_FORMAT=" + disc.system +
                               " dvdauthor -x " + folder + ".xml >/dev/null 2>&1");
        }
        return commands;
    });
    return root;
}

// Made before the test shards, which read it side by side (see shared_fixtures_test.cpp).
TEST(DvdSharedFixtures, TitleTimelineDiscs) {
    EXPECT_TRUE(fs::exists(Made() / "complete"));
}

// libdvdnav's titles of a disc, by number: what each plays and holds.
std::map<int, double> PeerTitles(const fs::path& disc) {
    const testing::DiscWalk walk = testing::WalkFromFirstPlay(disc, 100);
    EXPECT_TRUE(walk.stopped && walk.error.empty()) << walk.error;
    std::map<int, double> titles;
    for (const testing::PlayedCell& cell : walk.cells)
        if (cell.title > 0) titles[cell.title] += cell.seconds + cell.held_seconds;
    return titles;
}

using Bytes = std::vector<std::uint8_t>;

// Where a chain and its cells' playback entries lie in a title set's IFO.
struct TChainAt {
    std::size_t chain, cells;
};
TChainAt ChainAt(const Bytes& ifo, int chain) {
    const std::size_t table = std::size_t(LoadBE32(&ifo[0xCC])) * kSector;
    const std::size_t at = table + LoadBE32(&ifo[table + 8 + 8 * std::size_t(chain - 1) + 4]);
    return {at, at + LoadBE16(&ifo[at + 0xE8])};
}

// A damage of the IFO's fields of the disc's damaged chain (cell: its damaged cell's entry).
using TDamage = std::function<void(Bytes& ifo, std::uint8_t* chain, std::uint8_t* cell, int cells)>;

// The cell address table's entries of the damaged cell: their starting sectors' high bytes.
std::vector<std::size_t> AddressedStarts(const Bytes& ifo, const std::uint8_t* cell) {
    const std::size_t table = std::size_t(LoadBE32(&ifo[0xE0])) * kSector;
    const std::uint32_t start = LoadBE32(cell + 8);
    std::vector<std::size_t> starts;
    for (std::size_t entry = table + 8; entry + 12 <= table + 1 + LoadBE32(&ifo[table + 4]);
         entry += 12)
        if (LoadBE32(&ifo[entry + 4]) == start) starts.push_back(entry + 4);
    return starts;
}

void SetBcd(std::uint8_t* field, std::uint8_t hours, std::uint8_t minutes, std::uint8_t seconds) {
    field[0] = hours;
    field[1] = minutes;
    field[2] = seconds;
    field[3] &= 0xC0; // the rate stays
}

struct TRow {
    std::string name;
    TDamage damage;
    // A still's byte is the disc's only word on it: the title stays, as long as it says.
    bool lengths = true;
    // Where no witness tells where a cell lies, its title may go: said, by name.
    bool may_set_aside = false;
};

const std::vector<TRow>& Rows() {
    static const std::vector<TRow> rows = {
        {"intact", [](Bytes&, std::uint8_t*, std::uint8_t*, int) {}},
        {"cell time 10:00",
         [](Bytes&, std::uint8_t*, std::uint8_t* cell, int) { SetBcd(cell + 4, 0, 0x10, 0); }},
        {"cell time 0",
         [](Bytes&, std::uint8_t*, std::uint8_t* cell, int) { SetBcd(cell + 4, 0, 0, 0); }},
        {"cell time ff ff ff ff",
         [](Bytes&, std::uint8_t*, std::uint8_t* cell, int) { std::fill_n(cell + 4, 4, 0xFF); }},
        {"chain time 5 s",
         [](Bytes&, std::uint8_t* chain, std::uint8_t*, int) { SetBcd(chain + 4, 0, 0, 5); }},
        {"every time 5 s",
         [](Bytes&, std::uint8_t* chain, std::uint8_t* cell, int cells) {
             SetBcd(chain + 4, 0, 0, 5);
             std::uint8_t* first = chain + LoadBE16(chain + 0xE8);
             for (int c = 0; c < cells; ++c)
                 SetBcd(first + 24 * c + 4, 0, 0, 0);
             SetBcd(cell + 4, 0, 0, 5);
         }},
        {"cell's first sector",
         [](Bytes&, std::uint8_t*, std::uint8_t* cell, int) { cell[8] ^= 0x40; }},
        {"cell's last sector",
         [](Bytes&, std::uint8_t*, std::uint8_t* cell, int) { cell[20] ^= 0x40; }},
        {"still time infinite",
         [](Bytes&, std::uint8_t*, std::uint8_t* cell, int) { cell[2] = 0xFF; }, false},
        {"cell's first sector in the chain and the cell address table",
         [](Bytes& ifo, std::uint8_t*, std::uint8_t* cell, int) {
             for (const std::size_t start : AddressedStarts(ifo, cell))
                 ifo[start] ^= 0x40;
             cell[8] ^= 0x40;
         },
         false, true},
    };
    return rows;
}

struct TClassified {
    double seconds = 0;
    int sound_streams = 0;
};
struct TRead {
    int status = -1;
    std::map<int, TClassified> titles; // by chain
    std::string output;                // standard output and error
};

// classify's main features and bonuses, by chain.
TRead Classify(const fs::path& disc) {
    const Result run = RunPeer(std::string(PELVOR_DVDTOOL) + " classify " + Quote(disc));
    TRead read{run.Status, {}, run.Output};
    const std::regex line("set 1 chain (\\d+) angle \\d+ seconds ([0-9.]+) audio(( 0x[0-9a-f]+)*)");
    for (auto it = std::sregex_iterator(run.Output.begin(), run.Output.end(), line);
         it != std::sregex_iterator(); ++it) {
        const std::string ids = (*it)[3];
        read.titles[std::stoi((*it)[1])] = {std::stod((*it)[2]), int(std::ranges::count(ids, 'x'))};
    }
    return read;
}

std::vector<std::string> LinesNaming(const std::string& text, const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(name) != std::string::npos) lines.push_back(line);
    return lines;
}

// list's prototype names, one a title.
int ListedTitles(const fs::path& disc, int& status) {
    const Result run =
        RunPeer(std::string(PELVOR_DVDTOOL) + " list " + Quote(disc) + " 2>/dev/null");
    status = run.Status;
    int names = 0;
    for (std::size_t at = run.Output.find("[ZEL-DVD]"); at != std::string::npos;
         at = run.Output.find("[ZEL-DVD]", at + 1))
        ++names;
    return names;
}

Bytes ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
void WriteFile(const fs::path& file, const Bytes& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class TitleTimelineDisc : public ::testing::TestWithParam<std::size_t> {};

TEST_P(TitleTimelineDisc, ClassifyAndListReadThePeersTitles) {
    const TDisc& spec = Discs()[GetParam()];
    const fs::path intact = Made() / FolderName(spec.name);
    const std::map<int, double> peer = PeerTitles(intact);
    ASSERT_FALSE(peer.empty());
    // Each title carries every sound stream ffprobe finds in its VOB set.
    const std::string streams =
        RunPeer("ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 " +
                Quote(intact / "VIDEO_TS" / "VTS_01_1.VOB"))
            .Output;
    const int peerSound = int(std::ranges::count(streams, '\n'));
    int listed = 0;
    for (const auto& [title, seconds] : peer)
        listed += seconds >= kShortestListed;
    ScratchFolder scratch;
    const fs::path disc = scratch.path() / "disc";
    for (const TRow& row : Rows())
        for (const bool backupToo : {true, false}) {
            SCOPED_TRACE(spec.name + ", " + row.name + (backupToo ? "" : ", backup whole"));
            fs::remove_all(disc);
            fs::copy(intact, disc, fs::copy_options::recursive);
            for (const char* file : {"VTS_01_0.IFO", "VTS_01_0.BUP"}) {
                if (!backupToo && file[9] == 'B') continue;
                const fs::path path = disc / "VIDEO_TS" / file;
                Bytes ifo = ReadFile(path);
                const TChainAt at = ChainAt(ifo, spec.damaged_chain);
                row.damage(ifo, &ifo[at.chain],
                           &ifo[at.cells + 24 * std::size_t(spec.damaged_cell - 1)],
                           ifo[at.chain + 3]);
                WriteFile(path, ifo);
            }
            const TRead read = Classify(disc);
            const int ours_listed = int(read.titles.size());
            EXPECT_EQ(read.status, ours_listed > 0 ? 0 : 1) << read.output;
            if (!row.may_set_aside) {
                EXPECT_EQ(ours_listed, listed);
            }
            for (const auto& [title, seconds] : peer) {
                const auto ours = read.titles.find(title);
                const std::string setAside = Format("title set 1, chain %d (", title);
                if (seconds < kShortestListed) {
                    EXPECT_EQ(ours, read.titles.end()) << "title " << title << " is too short";
                } else if (ours == read.titles.end()) {
                    EXPECT_TRUE(row.may_set_aside &&
                                read.output.find(setAside) != std::string::npos)
                        << "title " << title << " vanished unsaid" << read.output;
                } else {
                    if (row.lengths) {
                        EXPECT_NEAR(ours->second.seconds, seconds, kSecondsSlack)
                            << "title " << title;
                    }
                    EXPECT_EQ(ours->second.sound_streams, peerSound) << "title " << title;
                }
            }
            // A field the data contradicts is said, once; a healthy disc has nothing said.
            const std::vector<std::string> lines =
                LinesNaming(read.output, Format("title set 1, chain %d", spec.damaged_chain));
            if (row.name == "intact") {
                EXPECT_TRUE(lines.empty()) << read.output;
            } else if (row.lengths) {
                EXPECT_FALSE(lines.empty()) << "the damage is not said";
            }
            EXPECT_EQ(std::set(lines.begin(), lines.end()).size(), lines.size()) << read.output;
            int status = -1;
            EXPECT_EQ(ListedTitles(disc, status), ours_listed);
            EXPECT_EQ(status, ours_listed > 0 ? 0 : 1);
        }
}

INSTANTIATE_TEST_SUITE_P(Discs, TitleTimelineDisc, ::testing::Range<std::size_t>(0, 10));

#if defined(PELVOR_MEDIATOOL)

// `convert PROFILE` of the disc's first title as `list` names it.
Result ConvertListedTitle(const fs::path& disc, const std::string& profile,
                          const fs::path& output) {
    const Result listed = RunPeer(std::string(PELVOR_DVDTOOL) + " list " + Quote(disc));
    if (listed.Status != 0) return listed;
    return RunPeer(std::string(PELVOR_MEDIATOOL) + " convert " + profile + " " +
                   Quote(listed.Output.substr(0, listed.Output.find('\n'))) + " " + Quote(output));
}

// Two titles, the second's first cell given 10:00 by its IFO and backup: each title's
// conversion says what its own timeline overruled, once, and nothing of the other title's.
TEST(TitleTimelineDiscs, AConversionSaysOnlyItsOwnTitlesOverruledFields) {
    const TDisc& spec = Discs()[1];
    ScratchFolder scratch;
    const fs::path disc = scratch.path() / "disc";
    fs::copy(Made() / FolderName(spec.name), disc, fs::copy_options::recursive);
    const TRow& row = Rows()[1];
    ASSERT_EQ(row.name, "cell time 10:00");
    for (const char* file : {"VTS_01_0.IFO", "VTS_01_0.BUP"}) {
        const fs::path path = disc / "VIDEO_TS" / file;
        Bytes ifo = ReadFile(path);
        const TChainAt at = ChainAt(ifo, spec.damaged_chain);
        row.damage(ifo, &ifo[at.chain], &ifo[at.cells + 24 * std::size_t(spec.damaged_cell - 1)],
                   ifo[at.chain + 3]);
        WriteFile(path, ifo);
    }
    const Result listed =
        RunPeer(std::string(PELVOR_DVDTOOL) + " list " + Quote(disc) + " 2>/dev/null");
    ASSERT_EQ(listed.Status, 0) << listed.Output;
    std::vector<std::string> prototypes;
    std::istringstream in(listed.Output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) prototypes.push_back(line);
    ASSERT_EQ(prototypes.size(), 2u) << listed.Output;
    const std::string damaged = Format("cell %d of title set 1, chain %d: the IFO gives it",
                                       spec.damaged_cell, spec.damaged_chain);
    std::vector<std::size_t> said; // by title, how often
    for (const std::string& prototype : prototypes) {
        const fs::path output = scratch.path() / "title.mp3";
        const Result run = RunPeer(std::string(PELVOR_MEDIATOOL) +
                                   " convert ar=44100,sample_fmt=s16,ac=2,codec=CODEC_ID_MP3,"
                                   "ab=128000,threads=1 " +
                                   Quote(prototype) + " " + Quote(output));
        ASSERT_EQ(run.Status, 0) << run.Output;
        said.push_back(LinesNaming(run.Output, damaged).size());
        EXPECT_EQ(LinesNaming(run.Output, "the IFO gives it").size(), said.back()) << run.Output;
    }
    std::ranges::sort(said);
    EXPECT_EQ(said, (std::vector<std::size_t>{0, 1}));
}

// A healthy disc's stills converted: the title lasts what libdvdnav plays and holds, each still
// shows its cell's last picture (of ffmpeg's reading of the VOB, counted through libdvdnav's
// cells), and nothing is said within the title. A cell's sound muxed after its pictures lies
// past the last cell's sectors, where no player reads it either: the title's end may lack it.
class StillDiscConversion : public ::testing::TestWithParam<std::size_t> {};

TEST_P(StillDiscConversion, HoldsEachCellsLastPictureAndSaysNothingWithin) {
    const fs::path disc = Made() / FolderName(Discs()[GetParam()].name);
    const testing::DiscWalk walk = testing::WalkFromFirstPlay(disc, 100);
    double length = 0;
    long pictures = 0;
    std::vector<std::pair<long, double>> stills; // the VOB's picture held, for how long
    for (const testing::PlayedCell& cell : walk.cells) {
        if (cell.title != 1) continue;
        length += cell.seconds + cell.held_seconds;
        pictures += std::lround(cell.seconds * 25);
        if (cell.held_seconds > 0) stills.emplace_back(pictures - 1, cell.held_seconds);
    }
    ScratchFolder scratch;
    const fs::path output = scratch.path() / "title.mkv";
    const Result run = ConvertListedTitle(disc, "'video:codec=ffv1;audio:codec=flac'", output);
    ASSERT_EQ(run.Status, 0) << run.Output;
    EXPECT_EQ(run.Output.find("has no picture"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("Damaged"), std::string::npos) << run.Output;
    const std::regex no_sound("none from ([0-9.]+) s for ([0-9.]+) s");
    for (auto it = std::sregex_iterator(run.Output.begin(), run.Output.end(), no_sound);
         it != std::sregex_iterator(); ++it)
        EXPECT_GE(std::stod((*it)[1]) + std::stod((*it)[2]), length - kSecondsSlack) << run.Output;

    const std::vector<std::string> vob = PeerHashes(
        "-i " + Quote(disc / "VIDEO_TS" / "VTS_01_1.VOB") + " -map 0:v -pix_fmt yuv420p");
    const std::vector<std::string> ours =
        PeerHashes("-i " + Quote(output) + " -map 0:v -pix_fmt yuv420p");
    EXPECT_NEAR(double(ours.size()) / 25, length, kSecondsSlack);
    // Runs of one picture lasting over a second: the stills, in turn.
    std::vector<std::pair<std::string, double>> held;
    for (std::size_t at = 0, run_end = 0; at < ours.size(); at = run_end) {
        while (run_end < ours.size() && ours[run_end] == ours[at])
            ++run_end;
        if (run_end - at > 25) held.emplace_back(ours[at], double(run_end - at) / 25);
    }
    ASSERT_EQ(held.size(), stills.size());
    for (std::size_t i = 0; i < stills.size(); ++i) {
        ASSERT_LT(std::size_t(stills[i].first), vob.size());
        EXPECT_EQ(held[i].first, vob[std::size_t(stills[i].first)]) << "still " << i;
        // The cell's last picture shows its own frame, then the still.
        EXPECT_NEAR(held[i].second, stills[i].second + 1.0 / 25, kSecondsSlack) << "still " << i;
    }
}

// The slideshow and the titles holding their second cell, the endless still held by none.
INSTANTIATE_TEST_SUITE_P(Discs, StillDiscConversion, ::testing::Values(2, 3, 6, 7, 8, 9));

// A healthy disc's stills copied: a copy repeats no picture, so each still lies in its times,
// the held cell's last picture shown until the next cell's first as long as libdvdnav holds it
// (a still after the last picture lies past the copy's last time).
class StillDiscCopy : public ::testing::TestWithParam<std::size_t> {};

TEST_P(StillDiscCopy, LeavesEachHoldBetweenItsCellsPictures) {
    const fs::path disc = Made() / FolderName(Discs()[GetParam()].name);
    const testing::DiscWalk walk = testing::WalkFromFirstPlay(disc, 100);
    long pictures = 0;
    std::vector<std::pair<long, double>> stills; // the cell's last picture, its hold
    std::size_t followed = 0;                    // the stills a cell of pictures plays after
    for (const testing::PlayedCell& cell : walk.cells) {
        if (cell.title != 1) continue;
        if (cell.seconds > 0) followed = stills.size();
        pictures += std::lround(cell.seconds * 25);
        if (cell.held_seconds > 0) stills.emplace_back(pictures - 1, cell.held_seconds);
    }
    // A still after the title's last pictures has no picture after it to lie before.
    stills.resize(followed);
    ScratchFolder scratch;
    const fs::path output = scratch.path() / "title.mkv";
    const Result run = ConvertListedTitle(disc, "'video:codec=raw;audio:codec=raw'", output);
    ASSERT_EQ(run.Status, 0) << run.Output;
    EXPECT_EQ(run.Output.find("has no picture"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("Damaged"), std::string::npos) << run.Output;
    const std::vector<PeerShownPicture> shown = PeerShownPictures(output);
    EXPECT_NEAR(double(shown.size()), double(pictures), 2);
    std::vector<std::pair<long, double>> held; // a picture shown over half a second, how long
    for (std::size_t i = 1; i < shown.size(); ++i)
        if (const double step = shown[i].time - shown[i - 1].time; step > 0.5)
            held.emplace_back(long(i) - 1, step);
    ASSERT_EQ(held.size(), stills.size());
    for (std::size_t i = 0; i < stills.size(); ++i) {
        EXPECT_NEAR(double(held[i].first), double(stills[i].first), 1) << "still " << i;
        EXPECT_NEAR(held[i].second, stills[i].second + 1.0 / 25, kSecondsSlack) << "still " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Discs, StillDiscCopy, ::testing::Values(2, 3, 6, 7, 8, 9));

// The loudness of a sound file, a value a second (mono, 8 kHz).
std::vector<double> LoudnessEachSecond(const fs::path& file) {
    const Result decoded = RunPeer("ffmpeg -nostdin -v error -i " + Quote(file) +
                                   " -map 0:a -ac 1 -ar 8000 -f s16le -");
    EXPECT_EQ(decoded.Status, 0) << file;
    std::vector<double> seconds;
    const std::size_t second = 8000 * 2;
    for (std::size_t at = 0; at + second <= decoded.Output.size(); at += second) {
        double sum = 0;
        for (std::size_t i = at; i < at + second; i += 2) {
            const auto sample =
                std::int16_t(std::uint16_t(std::uint8_t(decoded.Output[i])) |
                             std::uint16_t(std::uint8_t(decoded.Output[i + 1])) << 8);
            sum += double(sample) * sample;
        }
        seconds.push_back(std::sqrt(sum / (second / 2)));
    }
    return seconds;
}

// The sound alone (an MP3) of titles with stills of 1 to 254 s: as long as libdvdnav plays
// and holds the title, silent while each still holds and sounding where each cell plays, with
// nothing said of it.
class StillDiscSound : public ::testing::TestWithParam<std::size_t> {};

TEST_P(StillDiscSound, AnMp3IsSilentWhereThePlayerHoldsEachStill) {
    const fs::path disc = Made() / FolderName(Discs()[GetParam()].name);
    const testing::DiscWalk walk = testing::WalkFromFirstPlay(disc, 100);
    std::vector<std::pair<double, double>> playing, holding; // start, end
    double at = 0;
    for (const testing::PlayedCell& cell : walk.cells) {
        if (cell.title != 1) continue;
        playing.emplace_back(at, at + cell.seconds);
        at += cell.seconds;
        if (cell.held_seconds > 0) holding.emplace_back(at, at + cell.held_seconds);
        at += cell.held_seconds;
    }
    ScratchFolder scratch;
    const fs::path output = scratch.path() / "title.mp3";
    const Result run = ConvertListedTitle(
        disc, "ar=44100,sample_fmt=s16,ac=2,codec=CODEC_ID_MP3,ab=192000,threads=1", output);
    ASSERT_EQ(run.Status, 0) << run.Output;
    EXPECT_EQ(run.Output.find("Sound:"), std::string::npos) << run.Output;
    const std::vector<double> loudness = LoudnessEachSecond(output);
    EXPECT_NEAR(double(loudness.size()), at, 1.5);
    // Whole seconds inside each stretch, a second kept from either end.
    const auto inside = [&loudness](std::pair<double, double> span, auto check) {
        for (auto s = std::size_t(std::ceil(span.first + 1));
             double(s + 1) <= span.second - 1 && s < loudness.size(); ++s)
            check(s, loudness[s]);
    };
    for (const auto& span : holding)
        inside(span, [](std::size_t s, double level) { EXPECT_LT(level, 50) << s << " s"; });
    for (const auto& span : playing)
        inside(span, [](std::size_t s, double level) { EXPECT_GT(level, 1000) << s << " s"; });
}

// The slideshow and the titles holding their second cell, the endless still held by none.
INSTANTIATE_TEST_SUITE_P(Discs, StillDiscSound, ::testing::Values(2, 3, 6, 7, 8, 9));

#endif

#endif

} // namespace title_timeline_disc_test
} // namespace pelvor::test
