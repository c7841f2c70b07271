// pelvor-dvdtool group on the authored fixture discs, folder and image, against lsdvd: every
// title lsdvd lists stands once in the grouped list or the trash, with lsdvd's length and
// cell count, and only titles with an angle block are split (keeping one cell of the block);
// the list stands in title-set and chain order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

#include "dvd_fixtures.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace dvd_title_group_tool_test {

#ifdef PELVOR_DVDTOOL

namespace fs = std::filesystem;

struct Track {
    int set = 0;
    int number = 0;
    double seconds = 0;
    std::size_t cells = 0;
    int angles = 1;
};

std::vector<Track> LsdvdTracks(const std::string& disc) {
    const test::Result listing = test::RunPeer("lsdvd -x -Ox " + test::Quote(disc));
    EXPECT_EQ(listing.Status, 0) << listing.Output;
    std::vector<Track> tracks;
    const std::string& text = listing.Output;
    for (std::size_t at = text.find("<track>"); at != std::string::npos;) {
        const std::size_t next = text.find("<track>", at + 1);
        const std::string track = text.substr(at, next == std::string::npos ? next : next - at);
        const auto field = [&](const char* name) {
            std::smatch match;
            std::regex_search(track, match, std::regex(std::string("<") + name + ">([^<]*)<"));
            return match.size() > 1 ? match[1].str() : std::string("0");
        };
        Track t{std::stoi(field("vts")), std::stoi(field("ttn")), std::stod(field("length")), 0,
                std::stoi(field("angles"))};
        for (std::size_t c = track.find("<cell>"); c != std::string::npos;
             c = track.find("<cell>", c + 1))
            ++t.cells;
        tracks.push_back(t);
        at = next;
    }
    return tracks;
}

struct GroupedTitle {
    int set, chain, number, entry, angle;
    double declared;
    std::size_t cells;
};

std::vector<GroupedTitle> GroupedTitles(const std::string& output) {
    std::vector<GroupedTitle> titles;
    const std::regex line(R"(set (\d+) chain (\d+) number (\d+) entry (\d) angle (\d+) )"
                          R"(seconds [0-9.]+ declared ([0-9.]+) cells (\d+))");
    std::istringstream lines(output);
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        if (!std::regex_search(text, m, line)) continue;
        titles.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]),
                          std::stoi(m[5]), std::stod(m[6]),
                          static_cast<std::size_t>(std::stoul(m[7]))});
    }
    return titles;
}

// The title set and chain of each title at the list's top level, in the order printed.
std::vector<std::pair<int, int>> TopLevelOrder(const std::string& output) {
    std::vector<std::pair<int, int>> order;
    const std::regex line(R"(^  kinds "[^"]*" set (\d+) chain (\d+) )");
    std::istringstream lines(output.substr(0, output.find("\ntrash\n")));
    for (std::string text; std::getline(lines, text);)
        if (std::smatch m; std::regex_search(text, m, line))
            order.emplace_back(std::stoi(m[1]), std::stoi(m[2]));
    return order;
}

class DvdTitleGroupToolTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DvdTitleGroupToolTest, EveryLsdvdTitleStandsOnceWithItsLengthAndCells) {
    const testing::DvdFixture& dvd = testing::AuthoredDvd(GetParam());
    const std::pair<std::string, std::string> inputs[] = {
        {(dvd.folder / "VIDEO_TS.IFO").string(), dvd.folder.parent_path().string()},
        {dvd.image.string(), dvd.image.string()}};
    for (const auto& [ours, peers] : inputs) {
        SCOPED_TRACE(ours);
        const test::Result grouped =
            test::RunPeer(std::string(PELVOR_DVDTOOL) + " group " + test::Quote(ours));
        ASSERT_EQ(grouped.Status, 0) << grouped.Output;
        EXPECT_NE(grouped.Output.find("list\n"), std::string::npos) << grouped.Output;
        EXPECT_NE(grouped.Output.find("\ntrash\n"), std::string::npos) << grouped.Output;
        const auto order = TopLevelOrder(grouped.Output);
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()))
            << "listed as the analysis orders its results: " << grouped.Output;
        const std::vector<GroupedTitle> titles = GroupedTitles(grouped.Output);
        const std::vector<Track> tracks = LsdvdTracks(peers);
        ASSERT_FALSE(tracks.empty());
        const double frame = dvd.pal ? 1 / 25.0 : 1001 / 30000.0;
        bool angleBlocks = false;
        for (const Track& track : tracks) {
            SCOPED_TRACE(track.set * 100 + track.number);
            std::vector<const GroupedTitle*> found;
            for (const GroupedTitle& title : titles)
                if (title.set == track.set && title.number == track.number && title.entry)
                    found.push_back(&title);
            ASSERT_EQ(found.size(), 1u) << grouped.Output;
            EXPECT_LE(std::abs(found[0]->declared - track.seconds), frame + 0.0005);
            EXPECT_EQ(found[0]->cells + track.angles - 1, track.cells);
            angleBlocks = angleBlocks || track.angles > 1;
        }
        for (const GroupedTitle& title : titles)
            if (!angleBlocks) {
                EXPECT_EQ(title.angle, 255) << "a title was split: " << grouped.Output;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFixtureDisc, DvdTitleGroupToolTest,
                         ::testing::ValuesIn(testing::AuthoredDvdNames()));

// Healthy angle discs, their block shorter and longer than half the title: classify lists
// each angle as long as a player plays it (one cell of the block), and says nothing.
TEST(DvdAngleDiscs, EachAngleIsListedAsLongAsItPlaysWithNothingSaid) {
    const struct {
        const char* fixture;
        double seconds;
    } rows[] = {{"own_angle_block", 70}, {"own_angle_long_block", 30}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fixture);
        const test::Result classified =
            test::RunPeer(std::string(PELVOR_DVDTOOL) + " classify " +
                          test::Quote(testing::AuthoredDvd(row.fixture).folder.parent_path()));
        ASSERT_EQ(classified.Status, 0) << classified.Output;
        EXPECT_EQ(classified.Output.find("DVD:"), std::string::npos) << classified.Output;
        const std::regex listed(R"(set 1 chain 1 angle (\d+) seconds ([0-9.]+))");
        std::vector<int> angles;
        for (auto it =
                 std::sregex_iterator(classified.Output.begin(), classified.Output.end(), listed);
             it != std::sregex_iterator(); ++it) {
            angles.push_back(std::stoi((*it)[1]));
            EXPECT_NEAR(std::stod((*it)[2]), row.seconds, 0.5) << classified.Output;
        }
        EXPECT_EQ(angles, (std::vector<int>{0, 1})) << classified.Output;
    }
}

// The pictures ffprobe reads of a VOB, as seconds of PAL video.
double PeerVideoSeconds(const fs::path& vob) {
    const test::Result count =
        test::RunPeer("ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                      "stream=nb_read_packets -of csv=p=0 " +
                      test::Quote(vob));
    return std::stod(count.Output) / 25;
}

// A copy of the episodes disc whose VOB set is cut inside its second episode (the first, 100 s,
// lies whole before the cut): classify gives the episode as long as its data plays, either
// listed or set aside with that length.
TEST(DvdCutDiscs, ACutTitleIsListedAsLongAsItsDataPlays) {
    const fs::path intact = testing::AuthoredDvd("pal_episodes").folder;
    for (const double kept : {0.9, 0.75}) {
        SCOPED_TRACE(kept);
        const test::ScratchFolder scratch;
        const fs::path folder = scratch.path() / "VIDEO_TS";
        fs::copy(intact, folder);
        const fs::path vob = folder / "VTS_01_1.VOB";
        fs::resize_file(vob, std::uintmax_t(double(fs::file_size(vob)) * kept) / 2048 * 2048);
        const double readable = PeerVideoSeconds(vob) - 100;
        const test::Result classified =
            test::RunPeer(std::string(PELVOR_DVDTOOL) + " classify " + test::Quote(scratch.path()));
        std::smatch match;
        ASSERT_TRUE(std::regex_search(classified.Output, match,
                                      std::regex("chain 2[^\\n]*?(?:seconds |\\()([0-9.]+)")))
            << classified.Output;
        EXPECT_NEAR(std::stod(match[1]), readable, 0.1) << classified.Output;
    }
}

#endif

} // namespace dvd_title_group_tool_test
} // namespace pelvor
