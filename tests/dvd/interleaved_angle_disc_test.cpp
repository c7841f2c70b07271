// Discs whose angle block is interleaved as pressed discs hold one (the two angles' VOBUs in
// units, each NAV pack linking its unit's end and the next unit of each angle;
// `interleaved_angle_disc.h`), the block shorter and longer than half the title. A player
// plays one angle: the title is listed as long as lsdvd and libdvdnav play it, and converted
// and copied as angle 1 alone, each of its pictures once, in order, at its time, as libdvdnav
// reads them, and nothing is said of damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

#include "dvd/ifo/ifo.h"
#include "dvd_fixtures.h"
#include "dvdnav_walk.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/demuxed_packets.h"
#include "tests/media_conversion/numbered_pictures.h"

namespace pelvor::test {
namespace interleaved_angle_disc_test {

#if defined(PELVOR_MEDIATOOL) && defined(PELVOR_DVDTOOL)

constexpr double kPictureSeconds = 1 / 25.0;
// Our length of a title against libdvdnav's: its NAV packs' times, whole frames apart.
constexpr double kSecondsSlack = 0.25;
// What a reader says where it takes something for damage or for a gap it fills, or for sound
// given twice (each clip's sound runs past its pictures into the next cell: no repeat).
constexpr const char* kDamageLines[] = {"DVD:",
                                        "no navigation pack",
                                        "damaged sectors",
                                        "the source has no picture",
                                        "the source has none",
                                        "repeated itself"};

void ExpectNothingSaid(const Result& run) {
    for (const char* line : kDamageLines)
        EXPECT_EQ(run.Output.find(line), std::string::npos) << run.Output;
}

// Title 1 as libdvdnav plays it: its seconds.
double PeerSeconds(const testing::DiscWalk& walk) {
    EXPECT_TRUE(walk.stopped && walk.error.empty()) << walk.error;
    double seconds = 0;
    for (const testing::PlayedCell& cell : walk.cells)
        if (cell.title == 1) seconds += cell.seconds;
    return seconds;
}

// lsdvd's length of title 1 and its angles.
struct LsdvdTitle {
    double seconds = 0;
    int angles = 0;
};
LsdvdTitle ListedByLsdvd(const fs::path& disc) {
    const Result listing = RunPeer("lsdvd -x " + Quote(disc) + " 2>/dev/null");
    EXPECT_EQ(listing.Status, 0) << listing.Output;
    std::smatch length, angles;
    const bool found =
        std::regex_search(listing.Output, length,
                          std::regex(R"(Title: 01, Length: (\d+):(\d+):([0-9.]+))")) &&
        std::regex_search(listing.Output, angles, std::regex(R"(Number of Angles: (\d+))"));
    EXPECT_TRUE(found) << listing.Output;
    if (!found) return {};
    return {std::stoi(length[1]) * 3600 + std::stoi(length[2]) * 60 + std::stod(length[3]),
            std::stoi(angles[1])};
}

class InterleavedAngleDisc : public ::testing::TestWithParam<std::string> {
protected:
    fs::path Disc() const { return testing::AuthoredDvd(GetParam()).folder.parent_path(); }
    fs::path TitleSetIfo() const {
        return testing::AuthoredDvd(GetParam()).folder / "VTS_01_0.IFO";
    }
};

INSTANTIATE_TEST_SUITE_P(ShortAndLongBlock, InterleavedAngleDisc,
                         ::testing::Values("ilvu_angle_block", "ilvu_angle_long_block"));

TEST_P(InterleavedAngleDisc, EachAngleIsListedAsLongAsLsdvdAndLibdvdnavPlayIt) {
    const LsdvdTitle lsdvd = ListedByLsdvd(Disc());
    EXPECT_EQ(lsdvd.angles, 2);
    const double peer = PeerSeconds(testing::WalkFromFirstPlay(Disc(), 100));
    EXPECT_NEAR(peer, lsdvd.seconds, kSecondsSlack);

    const Result classified = RunPeer(std::string(PELVOR_DVDTOOL) + " classify " + Quote(Disc()));
    ASSERT_EQ(classified.Status, 0) << classified.Output;
    ExpectNothingSaid(classified);
    const std::regex listed(R"(set 1 chain 1 angle (\d+) seconds ([0-9.]+))");
    std::vector<int> angles;
    for (auto it = std::sregex_iterator(classified.Output.begin(), classified.Output.end(), listed);
         it != std::sregex_iterator(); ++it) {
        angles.push_back(std::stoi((*it)[1]));
        EXPECT_NEAR(std::stod((*it)[2]), lsdvd.seconds, kPictureSeconds) << classified.Output;
        EXPECT_NEAR(std::stod((*it)[2]), peer, kSecondsSlack) << classified.Output;
    }
    EXPECT_EQ(angles, (std::vector<int>{0, 1})) << classified.Output;
}

// What libdvdnav plays of title 1 (angle 1's path): its pictures, numbered from 0, each once
// (its stream starts each cell's clock again, so only the numbers, not their order, are
// compared), and its seconds.
struct PeerAngleOne {
    std::vector<int> numbers;
    double seconds = 0;
};
PeerAngleOne PlayedByLibdvdnav(const fs::path& disc, const fs::path& scratch) {
    const fs::path played = scratch / "played.vob";
    const double seconds = PeerSeconds(testing::WalkKeepingTitleSectors(disc, 100, played));
    std::vector<int> numbers = ReadShownPictures(played).numbers;
    std::ranges::sort(numbers);
    std::vector<int> angle_one(numbers.size());
    std::iota(angle_one.begin(), angle_one.end(), 0);
    EXPECT_EQ(ListedNumbers(numbers), ListedNumbers(angle_one));
    EXPECT_NEAR(double(angle_one.size()) * kPictureSeconds, seconds, kSecondsSlack);
    return {angle_one, seconds};
}

// Converts `input` through `profile`: angle 1's pictures, each once, in order, at its time, as
// long as libdvdnav plays them, and nothing said.
void ExpectAngleOne(const fs::path& input, const char* profile, const fs::path& output,
                    const PeerAngleOne& peer) {
    const Result run = RunPeer(std::string(PELVOR_MEDIATOOL) + " convert \"" + profile + "\" " +
                               Quote(input) + " " + Quote(output));
    ASSERT_EQ(run.Status, 0) << run.Output;
    ExpectNothingSaid(run);
    const ShownPictures shown = ReadShownPictures(output);
    ASSERT_TRUE(shown.opened);
    ASSERT_FALSE(shown.times.empty());
    EXPECT_EQ(ListedNumbers(shown.numbers), ListedNumbers(peer.numbers));
    std::string misplaced;
    for (std::size_t i = 0; i < shown.times.size() && misplaced.size() < 200; ++i)
        if (std::abs(shown.times[i] - shown.times.front() - double(i) * kPictureSeconds) >
            kPictureSeconds / 2)
            misplaced += std::to_string(i) + " at " + std::to_string(shown.times[i]) + "; ";
    EXPECT_TRUE(misplaced.empty()) << "pictures out of their time: " << misplaced;
    EXPECT_NEAR(shown.times.back() + kPictureSeconds, peer.seconds, kSecondsSlack);
}

constexpr const char* kConversion = "video:codec=mpeg4;audio:codec=pcm_s16le";
constexpr const char* kCopy = "video:codec=raw;audio:codec=raw";

TEST_P(InterleavedAngleDisc, ConvertsAndCopiesAngleOneAsLibdvdnavPlaysIt) {
    const ScratchFolder scratch;
    const PeerAngleOne peer = PlayedByLibdvdnav(Disc(), scratch.path());
    const struct {
        const char* road;
        fs::path input;
        const char* profile;
    } rows[] = {
        {"the disc's title converted", Disc(), kConversion},
        {"the disc's title copied", Disc(), kCopy},
        {"the chain copied", TitleSetIfo(), kCopy},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.road);
        ExpectAngleOne(row.input, row.profile, scratch.path() / "out.mkv", peer);
    }
}

// The title of four clips the disc was made from, as dvdauthor wrote it (no angles): a healthy
// title whose sound runs past its pictures at each of its three cell seams.
TEST_P(InterleavedAngleDisc, TheFourClipTitleItWasMadeFromConvertsWithNothingSaid) {
    const ScratchFolder scratch;
    const fs::path clips = Disc().parent_path() / (GetParam() + "_cells");
    for (const char* profile : {kConversion, kCopy}) {
        SCOPED_TRACE(profile);
        const Result run = RunPeer(std::string(PELVOR_MEDIATOOL) + " convert \"" + profile + "\" " +
                                   Quote(clips) + " " + Quote(scratch.path() / "out.mkv"));
        ASSERT_EQ(run.Status, 0) << run.Output;
        ExpectNothingSaid(run);
    }
}

// Angle 2's units, by the cell address table's entries of the chain's third cell.
std::vector<std::pair<std::uint32_t, std::uint32_t>> AngleTwoUnits(const fs::path& ifo_path) {
    TIfo ifo;
    ifo.LoadFromFile(ifo_path);
    const TPGC_Table* chain = ifo.VTS_PGCI_Table().GetVTS_PGC(0);
    const TCell_Address_Table& cells = ifo.VTS_C_ADT_Table();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> units;
    for (int i = 0; chain && i < int(cells.NumberOfCells()); ++i)
        if (cells.GetVOBIdn(i) == chain->GetCpoVobID(2))
            units.emplace_back(cells.GetStartingSectorWithinVOB(i),
                               cells.GetEndingSectorWithinVOB(i));
    return units;
}

// Angle 2's units lie between angle 1's but are none of its title's sectors: damage there
// costs angle 1 nothing and is not said, as libdvdnav, which never reads them, plays it.
TEST_P(InterleavedAngleDisc, DamageInAngleTwosUnitsCostsAngleOneNothing) {
    const ScratchFolder scratch;
    const fs::path disc = scratch.path() / "disc";
    fs::copy(Disc(), disc, fs::copy_options::recursive);
    const fs::path vob_path = disc / "VIDEO_TS" / "VTS_01_1.VOB";
    const FileBytes vob = ReadFileBytes(vob_path);
    const auto units = AngleTwoUnits(TitleSetIfo());
    ASSERT_GE(units.size(), 3u);
    const auto [first, last] = units[units.size() / 2];
    const struct {
        const char* name;
        std::uint32_t last;
    } rows[] = {{"its NAV pack zeroed", first}, {"a whole unit zeroed", last}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FileBytes damaged = vob;
        std::fill(damaged.begin() + std::ptrdiff_t(first) * 2048,
                  damaged.begin() + std::ptrdiff_t(row.last + 1) * 2048, 0);
        WriteFileBytes(vob_path, damaged);
        ExpectAngleOne(disc, kConversion, scratch.path() / "out.mkv",
                       PlayedByLibdvdnav(disc, scratch.path()));
    }
}

#endif

} // namespace interleaved_angle_disc_test
} // namespace pelvor::test
