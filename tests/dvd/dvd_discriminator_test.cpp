// The DVD title analysis over models built in memory whose cells point into sparse VOB sets
// holding a NAV, a video and an audio pack (or chosen stream ids) at each cell's entry
// sector. Every row also runs with its titles made in reversed and shuffled order.
#include "dvd/analysis/dvd_discriminator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <numeric>
#include <random>

#include "bluray/analysis/hd_discriminator.h"
#include "bluray/database/hd_errors.h"
#include "bluray/database/kind_texts.h"
#include "dvd_fixtures.h"
#include "dvd_title_builder.h"
#include "foundation/format.h"
#include "sparse_dvd_folder.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace dvd_discriminator_test {

using namespace pelvor::testing;
using K = EV2PlaylistKind;
namespace fs = std::filesystem;

// What the VOBs of set `set` hold at `sector` when it is not a video and an AC-3 pack.
struct SectorIds {
    // Title set whose VOB gets the packs. An entry replaces the default pair at a sector where a
    // cell starts, and adds one more pack group where none does, as the row with sector 5000
    // relies on.
    std::int32_t set;
    std::uint32_t sector;
    // Stream ids as a scan reports them: 0xE0 is video, 0x80 the first AC-3 stream, 0x20 a
    // sub-picture.
    std::vector<std::uint16_t> ids;
};

// An aggregate that the rows fill by position, so the field order is part of every table below:
// titles, ids, missingSets, cuts. A row that needs only a later field writes empty braces for
// those before it, as in {titles, {}, {2}, {}}.
struct DiscSpec {
    std::vector<TitleSpec> titles{};
    std::vector<SectorIds> ids{};
    std::vector<std::int32_t> missingSets{}; // sets written without VOBs
    // Sets whose VOB ends `cut` bytes into the VOBU of sector `sector`: {set, sector, cut}.
    std::vector<std::array<std::uint32_t, 3>> cuts{};
};

// The chain serves as the title number too, until Numbered or a direct assignment separates them.
// Its one cell is cell firstCell of VOB 1, so two titles of one set that keep the default share
// cell 1/1; titles meant to be unrelated need different first cells.
TitleSpec Title(std::int32_t chain, std::uint32_t frames, std::uint8_t firstCell = 1) {
    TitleSpec spec;
    spec.chain = chain;
    spec.number = chain;
    spec.cells = Cells(firstCell, 1, frames);
    spec.audio = {{0x80, "en"}};
    return spec;
}

// "VTS_01_0.IFO": a file of title set `set`.
std::string SetFile(std::int32_t set, int part, const char* extension) {
    // "VTS_01_0.IFO" takes 12 characters and the terminator. The remainder by 100 keeps the set at
    // two digits, and snprintf would cut a longer name rather than overrun the buffer.
    char name[16];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.%s", set % 100, part, extension);
    return name;
}

// Writes the VOB sets the titles read and builds the model over them, its titles made in
// `order`.
std::unique_ptr<TDvdVsController> BuildDisc(const DiscSpec& disc, const fs::path& folder,
                                            const std::vector<std::size_t>& order) {
    fs::create_directories(folder);
    auto model = std::make_unique<TDvdVsController>();
    // The disc name is later taken from this path, so the folder above VIDEO_TS matters to the
    // expected text.
    model->SetSourcePath((folder / "VIDEO_TS.IFO").string());
    // Packs by set and then by sector. The ordered maps hand the packs over by ascending sector,
    // whatever order the titles were made in, so the VOBs come out the same for each order.
    std::map<std::int32_t, std::map<std::uint32_t, std::vector<std::uint16_t>>> sectors;
    std::map<std::int32_t, std::uint64_t> ends;
    // Only the order of creation changes here. Each spec carries its own chain, number and set, so
    // the titles keep their identity and the expected text can stay the same.
    for (std::size_t i : order) {
        TitleSpec spec = disc.titles[i];
        spec.source = (folder / SetFile(spec.set, 0, "IFO")).string();
        const TVscDvdVtst& title = AddTitle(*model, spec);
        for (std::size_t c = 0; c < title.Cells.Count(); ++c) {
            const TVscDvdCell& cell = title.Cells.Items(c);
            // Two titles playing the same cell give the same sector; emplace keeps the entry
            // already there, so the cell is written once.
            sectors[spec.set].emplace(cell.EntryVobuSector, std::vector<std::uint16_t>{0xE0, 0x80});
            // Counted in sectors: four past the furthest last-VOBU end of the cells in this set.
            // The map starts a new set at 0, so the first cell fixes the value and later ones can
            // only raise it.
            ends[spec.set] = std::max<std::uint64_t>(ends[spec.set], cell.LastVobuEnd + 4);
        }
    }
    // Must follow the loop over the titles: the assignment overwrites the default video and AC-3
    // pair, while the emplace above would not replace an entry already made here.
    for (const SectorIds& s : disc.ids)
        sectors[s.set][s.sector] = s.ids;
    for (const auto& [set, packs] : sectors) {
        // The titles of such a set are still in the model, but their cells then point into a VOB
        // that does not exist.
        if (std::ranges::count(disc.missingSets, set) > 0) continue;
        std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> at;
        for (const auto& [sector, ids] : packs)
            at.emplace_back(sector, VobuWithStreams(ids));
        // A DVD sector is 2048 bytes. The packs cover only a few sectors of this length and the
        // rest stays sparse, which keeps a 100-minute title cheap to write.
        std::uint64_t bytes = ends[set] * 2048;
        // A cut replaces the full length. {2, 0, 2050} gives set 2 a VOB of 0 * 2048 + 2050 bytes:
        // one whole sector and two bytes of the next, so the second pack is broken off.
        for (const auto& cut : disc.cuts)
            if (static_cast<std::int32_t>(cut[0]) == set)
                bytes = std::uint64_t{cut[1]} * 2048 + cut[2];
        EXPECT_TRUE(WriteSparseVob(folder / SetFile(set, 1, "VOB"), bytes, at));
    }
    return model;
}

// One line for each title at the top level of the list, with its streams as hexadecimal PID and
// coding mode, such as "1.1 audio 80/0". An entry without a title, such as the "dummy" of an angle
// group, is skipped and its children are not visited, which is why the expected texts of groups
// have no audio lines.
std::string AudioOf(const TDscrDvdList& list) {
    std::string text;
    for (std::size_t i = 0; i < list.Count(); ++i)
        if (const TVscDvdVtst* title = list.GetEntry(i).Playlist()) {
            text += Format("%d.%d audio", title->BigIndex, title->LittleIndex);
            for (std::size_t a = 0; a < title->AudioStreams.Count(); ++a)
                text += Format(" %x/%d", title->AudioStreams.Items(a).PID,
                               title->AudioStreams.Items(a).CodingMode);
            text += "\n";
        }
    return text;
}

// The result, the name, the main features and the bonuses.
std::string Describe(const TV2DvdDiscriminator& analysis, bool distributed) {
    // A disc error gets its own words here instead of going through DiscriminatorResultToString.
    const bool discError =
        analysis.ResultType().Contains(EV2DiscriminatorTypeResult::v2dtrDiscError);
    return Format("%s %s \"%s\"\nmain:\n", distributed ? "true" : "false",
                  discError ? "disc error" : DiscriminatorResultToString(analysis.ResultType()),
                  analysis.name()) +
           DescribeTree(analysis.MainFeatures()) + AudioOf(analysis.MainFeatures()) + "bonus:\n" +
           DescribeTree(analysis.Bonuses()) + AudioOf(analysis.Bonuses());
}

// Counts through the child lists as well, since a group holds its titles there and has none
// itself. The row with two angles and a bonus gives 0 + 2 for the group and 1 for the bonus, so 3.
std::size_t TitlesIn(const TDscrDvdList& list) {
    std::size_t titles = 0;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDscrDvdPlaylistWrapper& w = list.GetEntry(i);
        titles += w.Playlist() != nullptr ? 1 : 0;
        for (const TDscrDvdList* child : w.ChildLists())
            titles += TitlesIn(*child);
    }
    return titles;
}

// Builds the disc in a fresh folder, analyses it and returns the text to compare. The folder is
// declared before the analysis and so is destroyed after it, which keeps the VOBs in place as long
// as they may be read.
std::string RunDisc(const DiscSpec& disc, const std::vector<std::size_t>& order) {
    test::ScratchFolder scratch;
    // The VIDEO_TS folder names the disc "Film".
    TV2DvdDiscriminator analysis(BuildDisc(disc, scratch / "Film/VIDEO_TS", order), nullptr, false,
                                 false);
    const bool distributed = analysis.Distribute(false, false, false);
    const std::string text = Describe(analysis, distributed);
    // Only the titles the result keeps are left in the model; a disc error leaves none.
    const std::size_t left = analysis.Controller()->Playlists.Count();
    // The model is held against the lists: a title dropped from the result but left in the model,
    // or the reverse, shows up as a different count. A result of Error, as when each title is too
    // short, is not counted.
    if (!distributed) {
        EXPECT_EQ(left, 0u);
    } else if (!analysis.ResultType().Contains(EV2DiscriminatorTypeResult::v2dtrError)) {
        EXPECT_EQ(left, TitlesIn(analysis.MainFeatures()) + TitlesIn(analysis.Bonuses()));
    }
    return text;
}

// Runs the disc three times, in the order of the row, reversed and shuffled, and expects the same
// text, so a result that depends on how the titles happen to be stored fails. The checks do not
// stop the test, so one run shows which of the orders differ.
void ExpectInEveryOrder(const char* name, const DiscSpec& disc, const std::string& expected) {
    std::vector<std::size_t> order(disc.titles.size());
    std::iota(order.begin(), order.end(), 0);
    EXPECT_EQ(RunDisc(disc, order), expected) << name;
    std::reverse(order.begin(), order.end());
    EXPECT_EQ(RunDisc(disc, order), expected) << name << " (reversed)";
    // A fixed seed, so a failing shuffle comes back on the next run. It shuffles the reversed
    // order, not the original one.
    std::mt19937 random(79);
    std::shuffle(order.begin(), order.end(), random);
    EXPECT_EQ(RunDisc(disc, order), expected) << name << " (shuffled)";
}

// One table row: the disc and the whole text Describe must return for it, from the "true" or
// "false" of Distribute to the last audio line.
struct DistributeCase {
    const char* name;
    DiscSpec disc;
    std::string expected;
};

// Sets the playing time the chain claims, apart from what its cells add up to. The helpers from
// here to NoEntry take the spec by value and return the changed copy, so they can be nested inside
// a table row.
TitleSpec Declared(TitleSpec spec, std::uint32_t frames) {
    spec.declared = frames;
    return spec;
}

// The rows use 0 for 4:3 and 3 for 16:9.
TitleSpec Aspect(TitleSpec spec, std::uint8_t aspect) {
    spec.aspect = aspect;
    return spec;
}

// Gives a chain the title number of another one. The chain still tells them apart in the output:
// chains 1 and 2 of title 1 print as 1.1 and 1.2.
TitleSpec Numbered(TitleSpec spec, int number) {
    spec.number = number;
    return spec;
}

// Replaces the cells made by Title, so the length given there no longer counts and the rows pass
// 0. Each cell starts with VOB, cell and length; {1, 3, Minutes(49)} is cell 3 of VOB 1, 49
// minutes long.
TitleSpec WithCells(TitleSpec spec, std::vector<CellSpec> cells) {
    spec.cells = std::move(cells);
    return spec;
}

// Moves the title to another title set and so to a VOB of its own. Cell 1/1 of set 2 is then a
// different cell from 1/1 of set 1.
TitleSpec InSet(TitleSpec spec, std::int32_t set) {
    spec.set = set;
    return spec;
}

// Leaves the chain in the model without a title that enters it.
TitleSpec NoEntry(TitleSpec spec) {
    spec.entry = false;
    return spec;
}

TEST(DvdDiscriminator, SortsTitlesIntoMainFeaturesAndBonuses) {
    // In the expected text, "1.2 a0 {Bonus} #1/0 cells 1/2" is set 1, chain 2, its flags, two
    // positions and its cells as VOB/cell. The first position runs on from the main features into
    // the bonuses, the second starts again in each. Several rows sit in pairs around a limit: 60
    // of 100 declared minutes sets a title aside and 70 does not; 63 of 100 minutes is a bonus and
    // 64 makes an episode.
    const DistributeCase cases[] = {
        {"every title under 30 s",
         {{Title(1, Seconds(29.9)), Title(2, Seconds(10), 2)}},
         "true Error \"Film\"\nmain:\nbonus:\n"},
        {"a feature, a bonus and a title too short to keep",
         {{Title(1, Minutes(100)), Title(2, Minutes(20), 2), Title(3, Seconds(20), 3)}},
         "true Main title and bonuses \"Film\"\nmain:\n1.1 a0 {MainFeature+Default} #0/0 cells "
         "1/1\n1.1 audio 80/0\nbonus:\n1.2 a0 {Bonus} #1/0 cells 1/2\n1.2 audio 80/0\n"},
        {"100 min declaring 60 is set aside",
         {{Declared(Title(1, Minutes(100)), Minutes(60)), Title(2, Minutes(20), 2)}},
         "true Main title \"Film\"\nmain:\n1.2 a0 {MainFeature+Default} #0/0 cells 1/2\n1.2 "
         "audio 80/0\nbonus:\n"},
        {"100 min declaring 70 stays",
         {{Declared(Title(1, Minutes(100)), Minutes(70)), Title(2, Minutes(20), 2)}},
         "true Main title and bonuses \"Film\"\nmain:\n1.1 a0 {MainFeature+Default} #0/0 cells "
         "1/1\n1.1 audio 80/0\nbonus:\n1.2 a0 {Bonus} #1/0 cells 1/2\n1.2 audio 80/0\n"},
        {"a chain declaring no time is not set aside",
         {{Declared(Title(1, Minutes(100)), 0)}},
         "true Main title \"Film\"\nmain:\n1.1 a0 {MainFeature+Default} #0/0 cells 1/1\n1.1 "
         "audio 80/0\nbonus:\n"},
        {"a title ending on an infinite still lasts what it plays",
         {{WithCells(Title(1, 0), {{1, 1, Seconds(40), CellSpec::kInfiniteStill}})}},
         "true Main title \"Film\"\nmain:\n1.1 a0 {MainFeature+Default} #0/0 cells 1/1\n1.1 "
         "audio 80/0\nbonus:\n"},
        {"63 of 100 min is a bonus",
         {{Title(1, Minutes(100)), Title(2, Minutes(63), 2)}},
         "true Main title and bonuses \"Film\"\nmain:\n1.1 a0 {MainFeature+Default} #0/0 cells "
         "1/1\n1.1 audio 80/0\nbonus:\n1.2 a0 {Bonus} #1/0 cells 1/2\n1.2 audio 80/0\n"},
        {"64 of 100 min makes two episodes",
         {{Title(1, Minutes(100)), Title(2, Minutes(64), 2)}},
         "true Series episodes \"Film\"\nmain:\n1.1 a0 {Episode} #0/0 cells 1/1\n1.2 a0 {Episode} "
         "#1/1 "
         "cells 1/2\n1.1 audio 80/0\n1.2 audio 80/0\nbonus:\n"},
        {"a title of the same number sharing a cell and 99 % of the length is an angle",
         {{WithCells(Title(1, 0), {{1, 1, Minutes(50)}, {1, 2, Minutes(50)}}),
           Numbered(WithCells(Title(2, 0), {{1, 1, Minutes(50)}, {1, 3, Minutes(49)}}), 1),
           Title(3, Minutes(20), 4)}},
         "true Main title with multiple angles and bonuses \"Film\"\nmain:\ndummy "
         "{MultiAngles+MainFeature}\n  1.1 a0 {MainFeature+Default+Angle} #0/0 cells 1/1,1/2\n  "
         "1.2 a0 {MainFeature+Angle} #1/1 cells 1/1,1/3\nbonus:\n1.3 a0 {Bonus} #2/0 cells "
         "1/4\n1.3 audio 80/0\n"},
        {"a title holding the feature and a short cell of its own gives way to it",
         {{Title(1, Minutes(100)),
           WithCells(Title(2, 0), {{1, 1, Minutes(100)}, {1, 9, Seconds(4)}}),
           Title(3, Minutes(20), 2)}},
         "true Main title and bonuses \"Film\"\nmain:\n1.1 a0 {MainFeature+Default} #0/0 cells "
         "1/1\n1.1 audio 80/0\nbonus:\n1.3 a0 {Bonus} #1/0 cells 1/2\n1.3 audio 80/0\n"},
        {"a part no title plays is trashed, its holder no longer counts as a part",
         {{WithCells(Title(1, 0), {{1, 1, Minutes(50)}, {1, 2, Minutes(50)}}),
           NoEntry(WithCells(Title(2, 0), {{1, 1, Minutes(50)}})), Title(3, Minutes(20), 3)}},
         "true Main title and bonuses \"Film\"\nmain:\n1.1 a0 {MainFeature+Default} #0/0 cells "
         "1/1,1/2\n1.1 audio 80/0\nbonus:\n1.3 a0 {Bonus} #1/0 cells 1/3\n1.3 audio 80/0\n"},
        {"a 4:3 feature beside a 16:9 one of its length is a bonus",
         {{Aspect(Title(1, Minutes(100)), 0), Aspect(Title(2, Minutes(100), 2), 3)}},
         "true Main title and bonuses \"Film\"\nmain:\n1.2 a0 {MainFeature+Default} #0/0 cells "
         "1/2\n1.2 audio 80/0\nbonus:\n1.1 a0 {Bonus} #1/0 cells 1/1\n1.1 audio 80/0\n"},
    };
    // No row writes ids of its own, so each cell carries video and AC-3 0x80 and the outcome rests
    // on the titles alone.
    for (const DistributeCase& c : cases)
        ExpectInEveryOrder(c.name, c.disc, c.expected);
}

TEST(DvdDiscriminator, ReadCheckKeepsWhatTheVobsCarry) {
    // Two cells of 50 minutes. The row puts video alone at sector Minutes(50), where the second
    // cell starts, and expects only cell 1/1 to remain.
    TitleSpec twoCells = Title(1, Minutes(50));
    twoCells.cells = Cells(1, 2, Minutes(50));
    // Declares only 0x81, while its row's VOB carries 0x89 and sub-picture 0x20. The declared
    // stream goes, and 0x89 comes in with coding mode 6, printed as "89/6".
    TitleSpec noTitleAudio = Title(1, Minutes(100));
    noTitleAudio.audio = {{0x81, "de"}};
    // Used with three VOBs: 0x81 present at sector 0, present only at sector 5000, and absent. The
    // first two must give the same text, since a stream may start later than the cell; the third
    // loses 0x81.
    TitleSpec twoSounds = Title(1, Minutes(100));
    twoSounds.audio = {{0x80, "en"}, {0x81, "de"}};
    const std::string bothKept = "true Main title \"Film\"\nmain:\n1.1 a0 {MainFeature+Default} "
                                 "#0/0 cells 1/1\n1.1 audio 80/0 81/0\nbonus:\n";
    // A title that loses all its cells, or whose VOBs are missing, goes alone and the other set
    // still makes the main title. A broken pack in set 2 instead ends the whole analysis, with no
    // name and empty lists, though set 1 is whole.
    const DistributeCase cases[] = {
        {"healthy: two declared sound streams, both carried",
         {{twoSounds}, {{1, 0, {0xE0, 0x80, 0x81}}}},
         bothKept},
        {"healthy: a declared stream that starts after the first VOBUs is kept",
         {{twoSounds}, {{1, 5000, {0xE0, 0x80, 0x81}}}},
         bothKept},
        {"a declared stream the VOBs lack is left out",
         {{twoSounds}},
         "true Main title \"Film\"\nmain:\n1.1 a0 {MainFeature+Default} #0/0 cells 1/1\n1.1 "
         "audio 80/0\nbonus:\n"},
        {"a cell with video only is removed",
         {{twoCells}, {{1, Minutes(50), {0xE0}}}},
         "true Main title \"Film\"\nmain:\n1.1 a0 {MainFeature+Default} #0/0 cells 1/1\n1.1 "
         "audio 80/0\nbonus:\n"},
        {"audio 0x89 no title stream has is taken as DTS, an absent stream is dropped",
         {{noTitleAudio}, {{1, 0, {0xE0, 0x89, 0x20}}}},
         "true Main title \"Film\"\nmain:\n1.1 a0 {MainFeature+Default} #0/0 cells 1/1\n1.1 "
         "audio 89/6\nbonus:\n"},
        {"a title left without cells is trashed",
         {{Title(1, Minutes(100)), InSet(Title(1, Minutes(40)), 2)}, {{2, 0, {0xE0}}}},
         "true Main title \"Film\"\nmain:\n1.1 a0 {MainFeature+Default} #0/0 cells 1/1\n1.1 "
         "audio 80/0\nbonus:\n"},
        {"a title whose VOBs are missing is trashed",
         {{Title(1, Minutes(40)), InSet(Title(1, Minutes(100)), 2)}, {}, {2}, {}},
         "true Main title \"Film\"\nmain:\n1.1 a0 {MainFeature+Default} #0/0 cells 1/1\n1.1 "
         "audio 80/0\nbonus:\n"},
        {"a pack cut at the set's end is a disc error",
         {{Title(1, Minutes(100)), InSet(Title(1, Minutes(40)), 2)}, {}, {}, {{2, 0, 2050}}},
         "false disc error \"\"\nmain:\nbonus:\n"},
    };
    // These rows run in each order too, so which title set is read first must not matter.
    for (const DistributeCase& c : cases)
        ExpectInEveryOrder(c.name, c.disc, c.expected);
}

// Every record the sink gets and every event, as "state step/total kind" and
// "state step/total text".
struct RecordingSink : IHdProgressSink {
    std::vector<std::string> records;
    // Keeps the records in the order of arrival as "flag done/total kKind", for example "1 10/80
    // k20".
    void Post(const THdProgressRecord& r) override {
        records.push_back(Format("%d %d/%d k%d", static_cast<int>(r.flag), static_cast<int>(r.done),
                                 static_cast<int>(r.total), static_cast<int>(r.kind)));
    }
};

// The sink hears more than the event. Records of kind 9 come from the read check and raise no
// event, nor does the kind 20 record right after them on a disc that reads to the end. Progress
// therefore does not simply rise: the good disc posts 60/80 before 40/80.
TEST(DvdDiscriminator, ReportsEveryStepToTheSinkAndTheEvent) {
    const std::string step = "DVD content analyser step ";
    struct Row {
        const char* name;
        DiscSpec disc;
        std::vector<std::string> posted;
        std::vector<std::string> events;
    };
    // The last step ends at 80/80 with state 1 on a good disc and 0 when no title is left, in
    // which case 70/80 is skipped. A disc error stops at step 4 with state 0, and its event text
    // carries the reason.
    const Row rows[] = {
        {"a good disc",
         {{Title(1, Minutes(10))}},
         {"1 10/80 k20", "1 20/80 k20", "1 30/80 k20", "1 1/1 k9", "1 60/80 k20", "1 40/80 k20",
          "1 50/80 k20", "1 60/80 k20", "1 70/80 k20", "1 80/80 k20"},
         {"1 10/80 " + step + "1", "1 20/80 " + step + "2", "1 30/80 " + step + "3",
          "1 40/80 " + step + "4", "1 50/80 " + step + "5", "1 60/80 " + step + "6",
          "1 70/80 " + step + "7", "1 80/80 " + step + "7"}},
        // The last title leaves the list empty: its step is the check's last.
        {"no title left after the read check",
         {{Title(1, Minutes(10))}, {{1, 0, {0xE0}}}},
         {"1 10/80 k20", "1 20/80 k20", "1 30/80 k20", "1 0/0 k9", "1 50/80 k9", "1 50/80 k20",
          "1 40/80 k20", "1 50/80 k20", "1 60/80 k20", "0 80/80 k20"},
         {"1 10/80 " + step + "1", "1 20/80 " + step + "2", "1 30/80 " + step + "3",
          "1 40/80 " + step + "4", "1 50/80 " + step + "5", "1 60/80 " + step + "6",
          "0 80/80 " + step + "7"}},
        {"a disc error",
         {{Title(1, Minutes(10))}, {}, {}, {{1, 0, 2050}}},
         {"1 10/80 k20", "1 20/80 k20", "1 30/80 k20", "0 1/1 k9", "0 1/1 k20"},
         {"1 10/80 " + step + "1", "1 20/80 " + step + "2", "1 30/80 " + step + "3",
          "0 1/1 " + step + "4: Disc error"}},
    };
    for (const Row& row : rows) {
        test::ScratchFolder scratch;
        // Declared before the analysis that holds a pointer to it, so it is destroyed later.
        RecordingSink sink;
        TV2DvdDiscriminator analysis(BuildDisc(row.disc, scratch / "VIDEO_TS", {0}), &sink, false,
                                     false);
        std::vector<std::string> events;
        // Set before Distribute, or the first steps would be missed. The handler refers to locals
        // of this loop body, so it may only be called while the body runs.
        analysis.OnProgress() = [&](TV2BaseDiscriminator& sender, std::int32_t state,
                                    std::int32_t done, std::int32_t total,
                                    const std::string& text) {
            EXPECT_EQ(&sender, &analysis);
            events.push_back(Format("%d %d/%d %s", state, done, total, text));
        };
        // The result is not looked at because the rows include a disc error, for which it is
        // false.
        analysis.Distribute(false, false, false);
        EXPECT_EQ(sink.records, row.posted) << row.name;
        EXPECT_EQ(events, row.events) << row.name;
    }
}

TEST(DvdDiscriminator, NamesTheDiscAfterItsFolderImageOrVolumeLabel) {
    test::ScratchFolder folder;
    const fs::path labels = folder / "by-label";
    fs::create_directories(labels);
    // An ordinary one-byte file plays the part of the drive; no real device is needed.
    std::ofstream(folder / "sr0").put('x');
    // udev writes a space in a label link as \x20, so the name must come back as "FAKE DISC". The
    // relative target is resolved from the folder of the link and leads to the sr0 made above.
    fs::create_symlink("../sr0", labels / "FAKE\\x20DISC");
    const fs::path table = folder / "mountinfo";
    // A line in the layout of /proc/self/mountinfo: after the lone hyphen come the file system
    // type, the source and its options. It says that sr0 is mounted at "/", which is the folder
    // above the rows' "/VIDEO_TS". The temporary stream closes at the end of the statement, so the
    // text is on disk before it is read.
    std::ofstream(table) << "22 1 8:1 / / rw - udf " << (folder / "sr0").string() << " ro\n";
    const platform::TVolumeLabelSources fakeLabel{table, labels};
    // The mount is found but there is no folder of labels, so the name falls back to "DVD".
    const platform::TVolumeLabelSources noLabel{table, folder / "none"};
    struct Row {
        std::string source;
        bool iso;
        // A reference to one of the two sources above, which outlive the table.
        const platform::TVolumeLabelSources& labels;
        std::string name;
    };
    // The name is the folder above VIDEO_TS. A folder called DVD is passed over for its parent,
    // but is used when nothing stands above it. The volume label counts only when the path leaves
    // no folder at all, and an image gives its own name without the extension.
    const Row rows[] = {
        {"/home/me/Rips/Film/VIDEO_TS/VIDEO_TS.IFO", false, fakeLabel, "Film"},
        {"/home/me/Film/DVD/VIDEO_TS/VIDEO_TS.IFO", false, fakeLabel, "Film"},
        {"/home/me/film/video_ts/video_ts.ifo", false, fakeLabel, "film"},
        {"/DVD/VIDEO_TS/VIDEO_TS.IFO", false, fakeLabel, "DVD"},
        {"/home/me/Copy/VTS_01_0.IFO", false, fakeLabel, "Copy"},
        {"/VIDEO_TS/VIDEO_TS.IFO", false, fakeLabel, "FAKE DISC"},
        {"/VIDEO_TS/VIDEO_TS.IFO", false, noLabel, "DVD"},
        {"/home/me/Iso/Movie.iso", true, fakeLabel, "Movie"},
        // Relative to the working folder, whatever that is.
        {"Film/VIDEO_TS/VIDEO_TS.IFO", false, fakeLabel, "Film"},
    };
    for (const Row& row : rows) {
        TDvdVsController model;
        model.SetSourcePath(row.source);
        model.SetIsIso(row.iso);
        EXPECT_EQ(DvdDiscName(model, row.labels), row.name) << row.source;
    }
}

TEST(DvdDiscriminator, CopiesOwnTheirModelAndOutliveTheirSource) {
    test::ScratchFolder scratch;
    // A second chain of title 1 that plays the same cell 1/1 as the first, so the copy must also
    // carry titles that share a number and a cell.
    TitleSpec angle = Title(2, Minutes(100));
    angle.number = 1;
    DiscSpec disc{{Title(1, Minutes(100)), angle, Title(3, Minutes(20), 2)}};
    // On the heap so that it can be destroyed while the copy lives on.
    auto source = std::make_unique<TV2DvdDiscriminator>(
        BuildDisc(disc, scratch / "Film/VIDEO_TS", {0, 1, 2}), nullptr, false, false);
    ASSERT_TRUE(source->Distribute(false, false, false));
    // Taken before the copy is made, and compared only once the source is gone.
    const std::string expected = Describe(*source, true);
    TV2DvdDiscriminator copy;
    source->AssignTo(copy);
    // Two analyses sharing one model would leave the copy pointing at freed titles after the reset
    // below.
    ASSERT_NE(copy.Controller(), source->Controller());
    source.reset();
    EXPECT_EQ(Describe(copy, true), expected);
    std::vector<std::string> walked;
    // Unlike AudioOf, which meets entries without a title, this walk must hand out entries that
    // have one. Each title must belong to the copy's model, and formatting its duration reads that
    // model after the source's is gone.
    for (auto walk = copy.MainFeatures().GetEnumerator(); walk.MoveNext();) {
        const TVscDvdVtst* title = walk.GetCurrent()->Playlist();
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->Project(), copy.Controller());
        walked.push_back(
            Format("%d.%d %s", title->BigIndex, title->LittleIndex, title->DurationInString()));
    }
    // Without this the loop could pass by finding nothing to check.
    EXPECT_FALSE(walked.empty());
    EXPECT_EQ(copy.SrcModelPath(), (scratch / "Film/VIDEO_TS/VIDEO_TS.IFO").string());

    // The Blu-ray counterpart is another kind of target, and the assignment must refuse it by
    // throwing.
    TV2HdDiscriminator foreign;
    EXPECT_THROW(copy.AssignTo(foreign), EHdAssignError);
}

TEST(DvdDiscriminator, EnabledStatesAndDurationsFollowTheKeptTitles) {
    test::ScratchFolder scratch;
    TV2DvdDiscriminator analysis(BuildDisc({{Title(1, Minutes(100)), Title(2, Minutes(20), 2)}},
                                           scratch / "VIDEO_TS", {0, 1}),
                                 nullptr, false, false);
    ASSERT_TRUE(analysis.Distribute(false, false, false));
    EXPECT_EQ(analysis.Enabled(), EHDCheckState::hdcsYes);
    // In seconds: the 100-minute feature and the 20-minute bonus.
    EXPECT_FLOAT_EQ(analysis.GetEnabledDuration(), 120 * 60);
    analysis.Bonuses().SetEnabled(EHDCheckState::hdcsNo);
    // The main features are still on and the bonuses off, so the whole reports the mixed state.
    EXPECT_EQ(analysis.Enabled(), EHDCheckState::hdcsChilds);
    analysis.SetEnabled(EHDCheckState::hdcsNo);
    EXPECT_EQ(analysis.Enabled(), EHDCheckState::hdcsNo);
    analysis.Bonuses().GetEntry(0).Playlist()->Enabled = EHDCheckState::hdcsNo;
    // The duration follows the Enabled of the titles themselves. The analysis was already switched
    // off above, yet only the bonus title, switched off directly, drops its 20 minutes.
    EXPECT_FLOAT_EQ(analysis.GetEnabledDuration(), 100 * 60);
}

TEST(DvdDiscriminator, ASourceThatCannotBeLoadedIsNotDistributed) {
    test::ScratchFolder scratch;
    RecordingSink sink;
    // Nothing was written at this path. The constructor does not throw but leaves error code 100,
    // and Distribute then returns false without posting a single record to the sink.
    TV2DvdDiscriminator analysis(scratch.file("VIDEO_TS/VIDEO_TS.IFO"), &sink, false, false);
    EXPECT_EQ(analysis.FErrorCode, 100);
    EXPECT_FALSE(analysis.Distribute(false, false, false));
    EXPECT_TRUE(analysis.UnKnown().Empty());
    EXPECT_TRUE(sink.records.empty());

    // Having no model at all ends in the same error code, and the getters must still answer, with
    // an empty path and a duration of zero.
    TV2DvdDiscriminator none(std::unique_ptr<TDvdVsController>(), &sink, false, false);
    EXPECT_EQ(none.FErrorCode, 100);
    EXPECT_FALSE(none.Distribute(false, false, false));
    EXPECT_EQ(none.SrcModelPath(), "");
    EXPECT_FLOAT_EQ(none.GetEnabledDuration(), 0);
}

TEST(DvdDiscriminator, ReconcilesTheAudioAScanFinds) {
    struct Row {
        const char* name;
        std::vector<std::uint16_t> title;      // the title's audio PIDs
        std::vector<std::uint16_t> candidates; // candidates before
        std::vector<std::uint16_t> ids;        // what the scan found
        // True while the ids contain some audio; the row with only video and sub-pictures expects
        // false.
        bool answer;
        std::string after; // audio, "|", discarded, "|", candidates as PID/mode
    };
    // The coding follows from the id: 0x84 gives 0 (AC-3), 0x89 gives 6 (DTS), 0xA1 gives 4
    // (LPCM), 0xC2 gives 2 and 0x1C3 gives 3 (MPEG). 0x84 is found twice but added once. A
    // candidate already there is left as it is, so 0x89 stays at mode 0 instead of becoming 6.
    const Row rows[] = {
        {"found streams stay", {0x80, 0x81}, {}, {0xE0, 0x80, 0x81}, true, "80 81||"},
        {"a stream not found is discarded", {0x80, 0x81}, {}, {0xE0, 0x81}, true, "81|80|"},
        {"ids no stream has become candidates by their coding",
         {},
         {},
         {0xE0, 0x84, 0x89, 0xA1, 0xC2, 0x1C3, 0x20, 0x84},
         true,
         "||84/0 89/6 A1/4 C2/2 1C3/3"},
        {"a known candidate is not added twice", {}, {0x89}, {0x89}, true, "||89/0"},
        {"video and sub-pictures carry no audio", {0x80}, {}, {0xE0, 0x20, 0x3F}, false, "|80|"},
    };
    for (const Row& row : rows) {
        TDvdVsController model;
        TitleSpec spec = Title(1, Minutes(1));
        // Drops the English 0x80 that Title declares, or it would show up in the rows that start
        // without audio.
        spec.audio.clear();
        for (std::uint16_t pid : row.title)
            spec.audio.push_back({pid, "en"});
        TVscDvdVtst& title = AddTitle(model, spec);
        // Only the PID is set; the mode stays at its default, which the "89/0" row prints.
        for (std::uint16_t pid : row.candidates)
            title.AudioStreamsCandidates.Add().PID = pid;
        EXPECT_EQ(ReconcileAudio(title, row.ids), row.answer) << row.name;
        std::string after;
        for (const TVscDvdAudioStreamsCollection* streams :
             {&title.AudioStreams, &title.AudioStreamsDiscarded, &title.AudioStreamsCandidates}) {
            // A bar goes before the second and third list even when they are empty, so "|80|"
            // reads as no audio left, 0x80 discarded and no candidates.
            if (streams != &title.AudioStreams) after += "|";
            for (std::size_t i = 0; i < streams->Count(); ++i) {
                const TVscDvdAudioStream& audio = streams->Items(i);
                after += Format(i == 0 ? "%x" : " %x", audio.PID);
                if (streams == &title.AudioStreamsCandidates)
                    after += Format("/%d", audio.CodingMode);
            }
        }
        EXPECT_EQ(after, row.after) << row.name;
    }
}

// dvdauthor's discs from ffmpeg's clips and our own IFOs over a dvdauthor VOB set, as folders
// and as images.
TEST(DvdDiscriminator, ClassifiesAuthoredDiscs) {
    struct Row {
        // Also the disc name the analysis must find, from the folder and from the image alike.
        const char* fixture;
        std::string expected; // after the name
    };
    // Here a255 marks a title without an angle of its own, while a0 and a1 are the two angles
    // split out of one chain. With VOBs of 40, 20, 20 and 10 s, the versions of own_versions last
    // 80 s (1.1) and 70 s (1.2), and each angle of own_angle_block lasts 40 + 20 + 10 = 70 s. In
    // own_angle_long_block the block is 20 of 30 s.
    const Row rows[] = {
        {"pal_features",
         "main:\n1.1 a255 {MainFeature+Default} #0/0 cells 1/1\n1.1 audio 80/0\nbonus:\n1.2 a255 "
         "{Bonus} #1/0 cells 2/1\n1.2 audio 80/0\n"},
        {"pal_episodes",
         "main:\n1.1 a255 {Episode} #0/0 cells 1/1\n1.2 a255 {Episode} #1/1 cells 2/1\n1.1 audio "
         "80/0\n1.2 audio 80/0\nbonus:\n"},
        {"pal_aspects",
         "main:\n2.1 a255 {MainFeature+Default} #0/0 cells 1/1\n2.1 audio 80/0\nbonus:\n1.1 a255 "
         "{Bonus} #1/0 cells 1/1\n1.1 audio 80/0\n"},
        // Our own IFOs over cells of 40, 20, 20 and 10 s (VOBs 1 to 4).
        {"own_part",
         "main:\n1.1 a255 {MainFeature+Default} #0/0 cells 1/1,2/1\n1.1 audio 80/0\nbonus:\n"},
        {"own_versions",
         "main:\ndummy {MultiVersions+MainFeature}\n  1.2 a255 {MainFeature+Default+Version} #0/0 "
         "cells 1/1,4/1,3/1\n  1.1 a255 {MainFeature+Version} #1/1 cells 1/1,2/1,3/1\nbonus:\n"},
        {"own_angles", "main:\ndummy {MultiAngles+MainFeature}\n  1.1 a255 "
                       "{MainFeature+Default+Angle} #0/0 cells "
                       "1/1,2/1\n  1.2 a255 {MainFeature+Angle} #1/1 cells 1/1,3/1\nbonus:\n"},
        {"own_angle_block",
         "main:\ndummy {MultiAngles+MainFeature}\n  1.1 a0 {MainFeature+Default+Angle} #0/0 cells "
         "1/1,2/1,4/1\n  1.1 a1 {MainFeature+Angle} #1/1 cells 1/1,3/1,4/1\nbonus:\n"},
        // The block is most of the title: a player plays it once.
        {"own_angle_long_block",
         "main:\ndummy {MultiAngles+MainFeature}\n  1.1 a0 {MainFeature+Default+Angle} #0/0 cells "
         "2/1,4/1\n  1.1 a1 {MainFeature+Angle} #1/1 cells 3/1,4/1\nbonus:\n"},
    };
    for (const Row& row : rows) {
        const DvdFixture& dvd = AuthoredDvd(row.fixture);
        // The folder and the image hold the same disc, so both must give the same text.
        for (const fs::path& source : {dvd.folder / "VIDEO_TS.IFO", dvd.image}) {
            TV2DvdDiscriminator analysis(source.string(), nullptr, false, false);
            // Stops the test here, since the lists of a source that did not load say nothing about
            // the sorting.
            ASSERT_EQ(analysis.FErrorCode, 0) << source;
            const bool distributed = analysis.Distribute(false, false, false);
            const std::string text = Describe(analysis, distributed);
            // Compares from "main:" on, which Describe always writes. The words before it are left
            // out, and the name among them is checked on the next line.
            EXPECT_EQ(text.substr(text.find("main:")), row.expected) << source;
            EXPECT_EQ(analysis.name(), row.fixture) << source;
            // Every audio stream kept is one ffprobe finds in the title set's VOBs.
            for (const TDscrDvdList* list : {&analysis.MainFeatures(), &analysis.Bonuses()})
                for (auto walk = list->GetEnumerator(); walk.MoveNext();) {
                    // Relies on the walk handing out only entries with a title, also inside the
                    // angle and version groups.
                    const TVscDvdVtst& title = *walk.GetCurrent()->Playlist();
                    const std::string vob =
                        (dvd.folder / SetFile(title.BigIndex, 1, "VOB")).string();
                    // One id a line ("0x80"), some followed by a comma.
                    std::string found = "\n" + CommandOutput("ffprobe -v error -show_entries "
                                                             "stream=id -of csv=p=0 '" +
                                                             vob + "'");
                    // Puts each id between two line breaks, together with the one placed in front
                    // of the output. The search can then ask for a whole line, so that 0x8 would
                    // not be found inside 0x80.
                    std::ranges::replace(found, ',', '\n');
                    for (std::size_t a = 0; a < title.AudioStreams.Count(); ++a) {
                        char id[16];
                        std::snprintf(id, sizeof id, "\n0x%x\n", title.AudioStreams.Items(a).PID);
                        EXPECT_NE(found.find(id), std::string::npos) << vob << ": " << found;
                    }
                }
        }
    }
}

} // namespace dvd_discriminator_test
} // namespace pelvor
