// A title of three cells whose VOBs are damaged VOBU by VOBU, as a scratched disc reads: the
// title analysis keeps every cell that still plays, and converting the disc loses only the
// pictures of the damaged VOBUs, the others shown at their own times, with each stretch
// skipped named in the log. The title keeps its own timeline wherever the damage lies: it
// starts at the output's 0 and lasts its whole length, the stretch lost at its start or end
// filled and said as one in its middle is. The disc is dvdauthor's: 32 s of small numbered
// pictures, cells of 4, 4 and 24 s, VOBUs of one 15-picture GOP without B-pictures (so that no
// picture after a damaged VOBU depends on it); each row flips or zeroes whole VOBUs of a copy of
// it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "dvd/analysis/dvd_discriminator.h"
#include "dvd/analysis/dvd_playlist_wrapper.h"
#include "foundation/format.h"
#include "nav_pack_peer.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/media/demuxed_packets.h"
#include "tests/media_conversion/numbered_pictures.h"

namespace pelvor::test {
namespace damaged_vobu_disc_test {

#if defined(PELVOR_MEDIATOOL) && defined(PELVOR_DVDTOOL)
using pelvor::testing::PeerVobu;

constexpr int kFrameTicks = 3600; // 90 kHz ticks of a PAL picture

// The encoder runs on one thread: its bytes depend on how many it has, and with them where a
// row's damage cuts a picture (the run of ctest pins a test to one processor, a run by hand
// does not), so every build tree damages the same disc.
const fs::path& NumberedCellsDisc() {
    static const fs::path root = MakeMediaOnce("numbered_cells_disc_v2", [](const fs::path& f) {
        const fs::path clip = f / "clip.mpg";
        const std::string disc = Quote(f / "disc");
        return std::vector<std::string>{
            "ffmpeg -nostdin -y -v error -f lavfi -i color=gray:size=352x288:rate=25:duration=32 "
            "-f lavfi -i sine=f=440:r=48000:d=32 -vf \"" +
                NumberBarsFilter() +
                "\" -target pal-dvd -s 352x288 -b:v 200k -maxrate 400k -bufsize 224k -bf 0 "
                "-threads 1 -c:a ac3 -b:a 64k " +
                Quote(clip),
            "VIDEO_FORMAT=PAL dvdauthor -o " + disc + " -t -c 0,4,8 " + Quote(clip) +
                " >/dev/null 2>&1",
            "VIDEO_FORMAT=PAL dvdauthor -o " + disc + " -T >/dev/null 2>&1"};
    });
    return root;
}

// Made before the test shards, which read it side by side (see shared_fixtures_test.cpp).
TEST(DvdSharedFixtures, NumberedCellsDisc) {
    EXPECT_TRUE(fs::exists(NumberedCellsDisc() / "complete"));
}

fs::path VobOf(const fs::path& disc) {
    return disc / "VIDEO_TS" / "VTS_01_1.VOB";
}

// The length of the main feature the title analysis finds, in pictures; -1 without one.
std::int64_t AnalysedLength(const fs::path& disc) {
    TV2DvdDiscriminator analysis((disc / "VIDEO_TS" / "VIDEO_TS.IFO").string(), nullptr, false,
                                 false);
    if (!analysis.Distribute(false, false, false) || analysis.MainFeatures().Empty()) return -1;
    const TVscDvdVtst* title = analysis.MainFeatures().GetEntry(0).Playlist();
    return title ? title->Duration() : -1;
}

enum class EDamage { Flipped, Zeroed };
enum class EStretch { FirstVobu, FirstThreeVobus, MiddleVobu, LastVobu };

struct Row {
    const char* name;
    EDamage damage;
    EStretch stretch;
    // Sectors damaged before the stretch, in the VOBU before it: before the last cell they
    // leave a picture's header without its slices, which must not take the key picture after
    // the gap with it.
    std::uint32_t lead = 0;
};
constexpr Row kRows[] = {
    {"flipped first VOBU", EDamage::Flipped, EStretch::FirstVobu},
    {"zeroed first VOBU", EDamage::Zeroed, EStretch::FirstVobu},
    {"flipped first three VOBUs", EDamage::Flipped, EStretch::FirstThreeVobus},
    {"zeroed first three VOBUs", EDamage::Zeroed, EStretch::FirstThreeVobus},
    {"flipped from two sectors before the cell", EDamage::Flipped, EStretch::FirstVobu, 2},
    {"zeroed from two sectors before the cell", EDamage::Zeroed, EStretch::FirstVobu, 2},
    {"flipped middle VOBU", EDamage::Flipped, EStretch::MiddleVobu},
    {"zeroed middle VOBU", EDamage::Zeroed, EStretch::MiddleVobu},
    {"flipped last VOBU", EDamage::Flipped, EStretch::LastVobu},
    {"zeroed last VOBU", EDamage::Zeroed, EStretch::LastVobu},
};

// The VOBUs of the cell a row damages, first and last.
std::pair<std::size_t, std::size_t> DamagedVobus(std::size_t first, std::size_t count,
                                                 EStretch stretch) {
    switch (stretch) {
    case EStretch::FirstVobu:
        return {first, first};
    case EStretch::FirstThreeVobus:
        return {first, first + 2};
    case EStretch::MiddleVobu:
        return {first + count / 2, first + count / 2};
    case EStretch::LastVobu:
        break;
    }
    return {first + count - 1, first + count - 1};
}

// Sectors `first` to `last` of the VOB.
void Damage(FileBytes& vob, std::uint32_t first, std::uint32_t last, EDamage damage) {
    const auto begin = vob.begin() + std::ptrdiff_t(first) * 2048;
    const auto end = vob.begin() + std::ptrdiff_t(last + 1) * 2048;
    for (auto at = begin; at != end; ++at)
        *at = damage == EDamage::Zeroed ? 0 : std::uint8_t(~*at);
}

// The picture numbers of VOBUs, from their presentation times on the disc's one clock.
int FirstPicture(const PeerVobu& vobu, const PeerVobu& title_start) {
    return int((vobu.start_ptm - title_start.start_ptm) / kFrameTicks);
}
int EndPicture(const PeerVobu& vobu, const PeerVobu& title_start) {
    return int((vobu.end_ptm - title_start.start_ptm) / kFrameTicks);
}

// Adds an entry to a list of faults, up to a length worth reading.
void Note(std::string& list, const std::string& entry) {
    if (list.size() < 400) list += entry;
}

// Every picture outside the damaged VOBUs' [lost_first, lost_end) is shown once, at its own
// time on the title's timeline (before and after the damage alike, so nothing moves), but the
// last one before them: a decoder gives a reference picture when the next one comes, so it
// shows late, over the damaged VOBUs' time, as it does when ffmpeg decodes the VOB. What else
// that time shows is free. The title starts at the output's 0 and its pictures and sound last
// its whole length, whatever was lost at either end.
void ExpectOnlyTheDamagedPicturesLost(const ShownPictures& shown, int pictures, int lost_first,
                                      int lost_end) {
    ASSERT_TRUE(shown.opened);
    // The title's start on the output's timeline: where most pictures say it is.
    std::map<long, int> starts;
    for (std::size_t i = 0; i < shown.numbers.size(); ++i)
        ++starts[std::lround((shown.times[i] - shown.numbers[i] / 25.0) * 1000)];
    ASSERT_FALSE(starts.empty());
    const long start =
        std::ranges::max_element(starts, {}, [](const auto& s) { return s.second; })->first;
    // Within the few milliseconds the title's sound may start before its first picture.
    EXPECT_LE(std::abs(start), 10) << "the title starts at " << start << " ms";
    const double length = pictures / 25.0;
    EXPECT_NEAR(shown.times.back() + 1 / 25.0, length, 0.015) << "the pictures' end";
    EXPECT_NEAR(shown.sound_start, 0, 0.015);
    EXPECT_NEAR(shown.sound_end, length, 0.04) << "the sound's end";
    const int held = lost_first - 1;
    bool held_shown = held < 0;
    std::vector<int> times_shown(std::size_t(pictures), 0);
    std::string misplaced;
    for (std::size_t i = 0; i < shown.numbers.size(); ++i) {
        const int slot = int(std::lround(double(std::lround(shown.times[i] * 1000) - start) / 40));
        if (slot >= held && slot < lost_end) {
            held_shown = held_shown || shown.numbers[i] == held;
            continue;
        }
        if (shown.numbers[i] != slot)
            Note(misplaced, Format(" %d at %.3f s", shown.numbers[i], shown.times[i]));
        else if (slot >= 0 && slot < pictures)
            ++times_shown[std::size_t(slot)];
    }
    std::string missing;
    for (int n = 0; n < pictures; ++n)
        if ((n < held || n >= lost_end) && times_shown[std::size_t(n)] != 1)
            Note(missing, Format(" %d (%d times)", n, times_shown[std::size_t(n)]));
    EXPECT_TRUE(misplaced.empty()) << "pictures shown out of their time:" << misplaced;
    EXPECT_TRUE(missing.empty()) << "pictures not shown once:" << missing;
    EXPECT_TRUE(held_shown) << "picture " << held << " is not shown";
}

// To MPEG-4 pictures and PCM sound, the cheapest encoders here whose pictures keep their bars
// readable: every row converts the whole title.
Result ConvertDisc(const fs::path& disc, const fs::path& output) {
    fs::remove(output);
    return RunPeer(std::string(PELVOR_MEDIATOOL) +
                   " convert \"video:codec=mpeg4;audio:codec=pcm_s16le\" " + Quote(disc) + " " +
                   Quote(output));
}

bool Says(const Result& run, const std::string& text) {
    return run.Output.find(text) != std::string::npos;
}

constexpr const char* kNoPicture = "Video: the source has no picture from";
constexpr const char* kNoSound = "Sound: the source has none from";

// The undamaged title: every picture once at its time, its whole length, and no line of a loss.
TEST(IntactVobuDisc, ConvertsWholeWithoutALossSaid) {
    const fs::path disc = NumberedCellsDisc() / "disc";
    const std::vector<PeerVobu> vobus = pelvor::testing::PeerVobus(ReadFileBytes(VobOf(disc)));
    ASSERT_FALSE(vobus.empty());
    const int pictures = EndPicture(vobus.back(), vobus.front());
    const ScratchFolder scratch;
    const fs::path output = scratch.path() / "title.mkv";
    const Result converted = ConvertDisc(disc, output);
    ASSERT_EQ(converted.Status, 0) << converted.Output;
    ExpectOnlyTheDamagedPicturesLost(ReadShownPictures(output), pictures, pictures, pictures);
    EXPECT_FALSE(Says(converted, kNoPicture) || Says(converted, kNoSound)) << converted.Output;
}

// The cell a test damages, 1 to 3.
class DamagedVobuDisc : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(
    EachCell, DamagedVobuDisc, ::testing::Values(1, 2, 3), [](const auto& info) {
        return std::string(info.param == 1 ? "First" : info.param == 2 ? "Middle" : "Last");
    });

TEST_P(DamagedVobuDisc, OnlyTheDamagedVobusPicturesAreLost) {
    const fs::path intact = NumberedCellsDisc() / "disc";
    const FileBytes vob = ReadFileBytes(VobOf(intact));
    const std::vector<PeerVobu> vobus = pelvor::testing::PeerVobus(vob);
    ASSERT_FALSE(vobus.empty());
    const int pictures = EndPicture(vobus.back(), vobus.front());
    const std::int64_t length = AnalysedLength(intact);
    ASSERT_EQ(length, pictures);
    const auto first = std::ranges::find(vobus, GetParam(), &PeerVobu::cell_id);
    const std::size_t count =
        std::size_t(std::ranges::count(vobus, GetParam(), &PeerVobu::cell_id));
    ASSERT_GE(count, 5u) << "too few VOBUs in cell " << GetParam();

    const ScratchFolder scratch;
    const fs::path disc = scratch.path() / "disc";
    fs::copy(intact, disc, fs::copy_options::recursive);
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const auto [from, to] =
            DamagedVobus(std::size_t(first - vobus.begin()), count, row.stretch);
        // The first cell has nothing before it.
        const std::uint32_t lead = from > 0 ? row.lead : 0;
        FileBytes damaged = vob;
        Damage(damaged, vobus[from].first_sector - lead, vobus[to].last_sector, row.damage);
        WriteFileBytes(VobOf(disc), damaged);

        EXPECT_EQ(AnalysedLength(disc), length);
        const fs::path output = scratch.path() / "title.mkv";
        const Result converted = ConvertDisc(disc, output);
        ASSERT_EQ(converted.Status, 0) << converted.Output;
        // The lost stretch is said wherever it lies, the title's start and end alike.
        EXPECT_TRUE(Says(converted, kNoPicture) && Says(converted, kNoSound)) << converted.Output;
        ExpectOnlyTheDamagedPicturesLost(
            ReadShownPictures(output), pictures,
            FirstPicture(vobus[lead > 0 ? from - 1 : from], vobus.front()),
            EndPicture(vobus[to], vobus.front()));
        // The demuxer names the sector where it found no NAV pack, mid-cell or to its end.
        const std::uint32_t sector = vobus[from].first_sector;
        const bool named =
            converted.Output.find(Format("no navigation pack at sector %u:", sector)) !=
                std::string::npos ||
            converted.Output.find(Format("no navigation pack from sector %u to the end", sector)) !=
                std::string::npos;
        EXPECT_TRUE(named) << converted.Output;
        // The damaged end of the VOBU before, which has its NAV pack, is named by its own.
        if (lead > 0) {
            EXPECT_NE(converted.Output.find(Format(
                          "no pack at sector %u: %u damaged sectors skipped", sector - lead, lead)),
                      std::string::npos)
                << converted.Output;
        }
    }

    // Nothing of the cell left to read: only then is it left out, and classify says so.
    for (const EDamage damage : {EDamage::Flipped, EDamage::Zeroed}) {
        const std::size_t from = std::size_t(first - vobus.begin());
        FileBytes damaged = vob;
        Damage(damaged, vobus[from].first_sector, vobus[from + count - 1].last_sector, damage);
        WriteFileBytes(VobOf(disc), damaged);
        const int cell_pictures = EndPicture(vobus[from + count - 1], vobus.front()) -
                                  FirstPicture(vobus[from], vobus.front());
        const Result classified = RunPeer(std::string(PELVOR_DVDTOOL) + " classify " + Quote(disc));
        EXPECT_NE(classified.Output.find(Format("seconds %.3f", (pictures - cell_pictures) / 25.0)),
                  std::string::npos)
            << classified.Output;
        EXPECT_NE(classified.Output.find(Format("no VOBU of cell %d of title set 1", GetParam())),
                  std::string::npos)
            << classified.Output;
    }
}

// A VOBU whose NAV pack is lost, followed by another angle's unit (its NAV pack names a cell
// this title does not play): the VOBU's packs are read on the times before them and only the
// foreign unit is left out.
TEST(AngleInterleavedVobuDisc, ALostNavPackBeforeAnotherAnglesUnitCostsOnlyThatUnit) {
    const fs::path intact = NumberedCellsDisc() / "disc";
    const FileBytes vob = ReadFileBytes(VobOf(intact));
    const std::vector<PeerVobu> vobus = pelvor::testing::PeerVobus(vob);
    ASSERT_GE(vobus.size(), 4u);
    const int pictures = EndPicture(vobus.back(), vobus.front());
    const std::size_t lost_nav = vobus.size() / 2;
    const PeerVobu& foreign = vobus[lost_nav + 1];
    ASSERT_EQ(vobus[lost_nav].cell_id, foreign.cell_id);

    const ScratchFolder scratch;
    const fs::path disc = scratch.path() / "disc";
    fs::copy(intact, disc, fs::copy_options::recursive);
    FileBytes damaged = vob;
    Damage(damaged, vobus[lost_nav].first_sector, vobus[lost_nav].first_sector, EDamage::Zeroed);
    // The cell id of the unit's DSI.
    constexpr std::size_t kDsiCellId = 0x422;
    damaged[std::size_t(foreign.first_sector) * 2048 + kDsiCellId] = 9;
    WriteFileBytes(VobOf(disc), damaged);

    const fs::path output = scratch.path() / "title.mkv";
    const Result converted = ConvertDisc(disc, output);
    ASSERT_EQ(converted.Status, 0) << converted.Output;
    ExpectOnlyTheDamagedPicturesLost(ReadShownPictures(output), pictures,
                                     FirstPicture(foreign, vobus.front()),
                                     EndPicture(foreign, vobus.front()));
    EXPECT_TRUE(Says(converted, Format("no navigation pack at sector %u: the packs up to sector "
                                       "%u are read on the times before them",
                                       vobus[lost_nav].first_sector, foreign.first_sector)))
        << converted.Output;
}
#endif

} // namespace damaged_vobu_disc_test
} // namespace pelvor::test
