#include "disc_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "dvd/ifo/ifo.h"
#include "dvd/mux/nav_pack.h"
#include "dvd_fixtures.h"
#include "dvd_memory_stream.h"
#include "dvdnav_walk.h"
#include "dvdunauthor_reading.h"
#include "foundation/format.h"
#include "foundation/unicode_text.h"
#include "storage/image_tree.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "vm_command_text.h"

namespace pelvor::testing {

namespace {

namespace fs = std::filesystem;

std::unique_ptr<TIfo> LoadOurIfo(const fs::path& file) {
    auto ifo = std::make_unique<TIfo>();
    ifo->LoadFromFile(file);
    EXPECT_TRUE(ifo->GoodIFO()) << file;
    return ifo;
}

std::unique_ptr<TIfo> LoadOurManager(const fs::path& disc) {
    return LoadOurIfo(disc / "VIDEO_TS" / "VIDEO_TS.IFO");
}

std::unique_ptr<TIfo> LoadOurTitleSet(const fs::path& disc, int number) {
    return LoadOurIfo(disc / "VIDEO_TS" / Format("VTS_%.2d_0.IFO", number));
}

// A chain's time code in seconds: frames at the rate its flag gives (read with it).
double ChainSeconds(const TPGC_Table& chain, std::uint32_t frames) {
    return frames / (chain.Fps() == 25 ? 25.0 : 30000.0 / 1001.0);
}

// A frame and a half: rounding on both sides, and no more.
double FrameTolerance(const TPGC_Table& chain) {
    return 1.5 / chain.Fps();
}

// The program a cell (from 1) belongs to: the last whose entry cell is not after it.
int ProgramOfCell(const TPGC_Table& chain, int cell) {
    int program = 0;
    while (program < chain.NumberOfPrograms() && chain.GetPmEntryCellNumber(program) <= cell)
        ++program;
    return program;
}

// The entry cells of the chapters that play chain `pgcn` of the title set.
std::vector<int> ChapterCells(TIfo& titleSet, int pgcn) {
    const TVTS_PTT_SRPT_Table& parts = titleSet.VTS_PTT_SRPT();
    const TPGC_Table& chain = *titleSet.VTS_PGCI_Table().GetVTS_PGC(pgcn - 1);
    std::vector<int> cells;
    for (int i = 0; i < int(parts.NumberOfParts()); ++i)
        if (parts.GetPGCN(i) == pgcn && parts.GetPGN(i) >= 1)
            cells.push_back(chain.GetPmEntryCellNumber(parts.GetPGN(i) - 1));
    return cells;
}

struct ExpectedCell {
    std::string place; // title, chapter, program, cell and sectors, as one line
    double seconds;
    double tolerance;
};

std::string PlaceText(int title, int chapter, int program, int cell, std::int64_t sectors) {
    return Format("title %d chapter %d program %d cell %d: %d sectors", title, chapter, program,
                  cell, sectors);
}

// The cells title `index` (from 0, in the title table) plays, in order, as our model has
// them: one title per title set, its chain the one its first chapter names.
std::vector<ExpectedCell> TitleCells(const fs::path& disc, TIfo& manager, int index) {
    TVMG_PTT_SRPT_Table& titles = manager.VMG_PTT_SRPT();
    const auto titleSet = LoadOurTitleSet(disc, titles.GetVideoTitleSetNumber(index));
    const int pgcn = titleSet->VTS_PTT_SRPT().GetPGCN(0);
    TPGC_Table* chain = titleSet->VTS_PGCI_Table().GetVTS_PGC(pgcn - 1);
    std::vector<ExpectedCell> cells;
    if (!chain) {
        ADD_FAILURE() << "title " << index + 1 << " has no chain " << pgcn;
        return cells;
    }
    const std::vector<int> chapters = ChapterCells(*titleSet, pgcn);
    for (int c = 1; c <= chain->NumberOfCells(); ++c) {
        const int chapter =
            int(std::count_if(chapters.begin(), chapters.end(), [&](int at) { return at <= c; }));
        const std::int64_t sectors = std::int64_t{chain->GetCpiLastVOBUEndSector(c - 1)} -
                                     chain->GetCpiFirstVOBUStartSector(c - 1) + 1;
        const std::uint32_t frames = chain->GetCpiCellPlaybackTime(c - 1);
        cells.push_back({PlaceText(index + 1, chapter, ProgramOfCell(*chain, c), c, sectors),
                         ChainSeconds(*chain, frames), FrameTolerance(*chain)});
    }
    return cells;
}

// One command list of a chain.
std::vector<TVmCommand> ChainCommands(const TPGC_Table& chain, bool post) {
    std::vector<TVmCommand> commands;
    const int count = post ? chain.CtNumberOfPostCommands() : chain.CtNumberOfPreCommands();
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* bytes =
            post ? chain.GetCtPostCommandsbytes(i) : chain.GetCtPreCommandsbytes(i);
        TVmCommand command{};
        if (bytes) std::copy(bytes, bytes + 8, command.begin());
        commands.push_back(command);
    }
    return commands;
}

// The commands of the buttons in the NAV pack that starts a menu chain's first cell in its
// domain's VOB file, as we wrote them.
std::vector<std::string> ButtonCommands(const TPGC_Table& chain, const fs::path& vob) {
    if (chain.NumberOfCells() == 0) return {};
    constexpr std::size_t kSector = 2048, kPciAfterStartCode = 0x2A;
    std::vector<std::uint8_t> sector(kSector);
    std::ifstream file(vob, std::ios::binary);
    file.seekg(std::streamoff(chain.GetCpiFirstVOBUStartSector(0)) * std::streamoff(kSector));
    if (!file.read(reinterpret_cast<char*>(sector.data()), std::streamsize(kSector))) {
        ADD_FAILURE() << vob << " holds no sector " << chain.GetCpiFirstVOBUStartSector(0);
        return {};
    }
    DvdMemoryStream packets(
        std::vector<std::uint8_t>(sector.begin() + kPciAfterStartCode, sector.end()));
    TMPEG2_Nav_Pack pack;
    EXPECT_GT(pack.LoadFromStream(packets), 2) << vob;
    std::vector<std::string> buttons;
    for (int b = 0; b < pack.number_of_buttons(); ++b) {
        const TVmCommand command = pack.Getbnc_command(b);
        buttons.push_back(DvdunauthorText({&command, 1}));
    }
    return buttons;
}

ReadChain OurChain(TPGC_Table& chain, std::string where, const std::vector<int>& chapters) {
    ReadChain read{std::move(where),
                   DvdunauthorText(ChainCommands(chain, false)),
                   DvdunauthorText(ChainCommands(chain, true)),
                   {},
                   {}};
    double start = 0;
    int program = 0;
    for (int c = 1; c <= chain.NumberOfCells(); ++c) {
        const bool startsProgram = ProgramOfCell(chain, c) != program;
        program = ProgramOfCell(chain, c);
        const bool startsChapter = std::find(chapters.begin(), chapters.end(), c) != chapters.end();
        read.cells.push_back({start, startsChapter ? 'C' : startsProgram ? 'P' : '-'});
        start += ChainSeconds(chain, chain.GetCpiCellPlaybackTime(c - 1));
    }
    return read;
}

void AddOurMenus(TMenu_Program_Chain_Table& menus, const std::string& where, const fs::path& vob,
                 std::vector<ReadChain>& chains) {
    for (int i = 0; i < menus.PGC_Tables_Count(); ++i) {
        TPGC_Table& chain = *menus.GetPGC_Tables(i);
        chains.push_back(OurChain(chain, where + " menu " + std::to_string(i + 1), {}));
        chains.back().buttons = ButtonCommands(chain, vob);
    }
}

// Our model's chains in the order dvdunauthor lists them.
std::vector<ReadChain> OurChains(const fs::path& disc) {
    const auto manager = LoadOurManager(disc);
    std::vector<ReadChain> chains;
    chains.push_back(
        {"first play", DvdunauthorText(ChainCommands(manager->FP_PGC_Table(), false)), "", {}, {}});
    AddOurMenus(manager->VMGM_PGCI_UT_Table(), "vmgm", disc / "VIDEO_TS" / "VIDEO_TS.VOB", chains);
    for (int n = 1; n <= manager->VMGNumberOfTitleSets(); ++n) {
        const auto titleSet = LoadOurTitleSet(disc, n);
        const std::string where = "titleset " + std::to_string(n);
        AddOurMenus(titleSet->VTSM_PGCI_UT_Table(), where,
                    disc / "VIDEO_TS" / Format("VTS_%.2d_0.VOB", n), chains);
        TTitle_Program_Chain_Table& titles = titleSet->VTS_PGCI_Table();
        for (int t = 0; t < titles.PGC_Tables_Count(); ++t)
            chains.push_back(OurChain(*titles.GetVTS_PGC(t),
                                      where + " title " + std::to_string(t + 1),
                                      ChapterCells(*titleSet, t + 1)));
    }
    return chains;
}

std::string CellMarks(const ReadChain& chain) {
    std::string marks;
    for (const ChainCell& cell : chain.cells)
        marks += cell.mark;
    return marks;
}

// `lsdvd -x` of a folder or image without the disc's name, which only an image has.
std::string LsdvdListing(const fs::path& disc) {
    int status = -1;
    std::istringstream lines(CommandOutput("lsdvd -x " + test::Quote(disc), &status));
    EXPECT_EQ(status, 0) << disc;
    std::string listing;
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("Disc Title:")) listing += line + "\n";
    return listing;
}

} // namespace

void ExpectPlaysEveryTitleInTurn(const fs::path& disc, bool loop) {
    const auto manager = LoadOurManager(disc);
    const int titles = manager->VMG_PTT_SRPT().NumberOfTitles();
    std::vector<ExpectedCell> expected;
    std::vector<int> expectedTitles;
    for (int t = 0; t < titles; ++t) {
        const std::vector<ExpectedCell> cells = TitleCells(disc, *manager, t);
        ASSERT_FALSE(cells.empty()) << "title " << t + 1 << " has no cell";
        expected.insert(expected.end(), cells.begin(), cells.end());
        expectedTitles.push_back(t + 1);
    }
    if (loop && titles > 0) {
        expected.push_back(TitleCells(disc, *manager, 0).front());
        expectedTitles.push_back(1);
    }

    const DiscWalk walk = WalkFromFirstPlay(disc, expected.size());
    EXPECT_EQ(walk.error, "");
    EXPECT_EQ(walk.stopped, !loop);
    EXPECT_EQ(walk.titles, expectedTitles);
    std::vector<std::string> places, expectedPlaces;
    for (const PlayedCell& c : walk.cells)
        places.push_back(PlaceText(c.title, c.chapter, c.program, c.cell, c.sectors));
    for (const ExpectedCell& c : expected)
        expectedPlaces.push_back(c.place);
    ASSERT_EQ(places, expectedPlaces);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(walk.cells[i].seconds, expected[i].seconds, expected[i].tolerance)
            << expected[i].place;
}

void ExpectDvdunauthorReadsOurChains(const fs::path& disc) {
    test::ScratchFolder work;
    const std::vector<ReadChain> read = ReadWithDvdunauthor(disc, work.path());
    const std::vector<ReadChain> ours = OurChains(disc);
    ASSERT_EQ(read.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(ours[i].where);
        EXPECT_EQ(read[i].where, ours[i].where);
        EXPECT_EQ(read[i].pre, ours[i].pre);
        EXPECT_EQ(read[i].post, ours[i].post);
        EXPECT_EQ(read[i].buttons, ours[i].buttons);
        ASSERT_EQ(CellMarks(read[i]), CellMarks(ours[i]));
        // dvdunauthor writes times to the millisecond.
        for (std::size_t c = 0; c < ours[i].cells.size(); ++c)
            EXPECT_NEAR(read[i].cells[c].start, ours[i].cells[c].start, 0.0015) << "cell " << c + 1;
    }
}

void ExpectImageListsAsFolder(const fs::path& disc, const std::string& imagetool) {
    test::ScratchFolder scratch;
    const fs::path image = scratch / "disc.iso";
    const test::Result written = test::RunPeer(test::Quote(imagetool) + " write " +
                                               test::Quote(image) + " " + test::Quote(disc));
    ASSERT_EQ(written.Status, 0) << written.Output;
    EXPECT_EQ(LsdvdListing(image), LsdvdListing(disc));

    TImageTree tree;
    ASSERT_TRUE(tree.ReadIso(image.string()));
    const TFileEntry* managerFile = tree.FindAnyFileEntry(u"VIDEO_TS.IFO");
    ASSERT_NE(managerFile, nullptr);
    const auto manager = LoadOurManager(disc);
    TVMG_PTT_SRPT_Table& titles = manager->VMG_PTT_SRPT();
    for (int i = 0; i < titles.NumberOfTitles(); ++i) {
        const std::string name = Format("VTS_%.2d_0.IFO", titles.GetVideoTitleSetNumber(i));
        const TFileEntry* titleSetFile = tree.FindAnyFileEntry(Utf8ToUtf16(name));
        ASSERT_NE(titleSetFile, nullptr) << name;
        EXPECT_EQ(titleSetFile->MediaStartLba() - managerFile->MediaStartLba(),
                  titles.GetTitleSetStartingSector(i))
            << "title " << i + 1;
    }
}

void ExpectMpvPlaysWithoutError(const std::vector<fs::path>& discs, int max_pictures) {
    test::ScratchFolder scratch;
    const fs::path log = scratch / "mpv.log";
    // Each disc is a file of the playlist with a device of its own (mpv's per-file options);
    // the frame limit counts anew for each file.
    std::string playlist;
    for (const fs::path& disc : discs)
        playlist += " --{ --dvd-device=" + test::Quote(disc) + " dvd:// --}";
    // Pictures unpaced and the sound played at mpv's fastest speed: the null audio output keeps
    // the sound's time (an untimed one never drains the sound before a reset, and hangs), and
    // mpv waits for it to drain at every change of title, which a looping disc makes often, so
    // that output's clock runs as fast as the sound: a disc mpv takes from title to title a
    // few hundred times otherwise waits more than ten seconds in all.
    const test::Result played = test::RunPeer(
        "mpv --no-config --untimed --speed=100 --vo=null --ao=null --ao-null-speed=100 --sid=1 "
        "--frames=" +
        std::to_string(max_pictures) + " --log-file=" + test::Quote(log) + playlist);
    EXPECT_EQ(played.Status, 0) << played.Output;
    // The log file tags each line with its level: [e] error, [f] fatal; each disc's lines
    // follow the line that opens it (mpv names a file it starts only in a longer playlist).
    std::ifstream lines(log);
    ASSERT_TRUE(lines) << log;
    std::size_t playing = 0;
    std::string errors;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("][dvdnav] Opening dvd://") != std::string::npos) ++playing;
        if (line.find("][e][") != std::string::npos || line.find("][f][") != std::string::npos)
            errors += (playing ? discs[std::min(playing, discs.size()) - 1].string() : "mpv") +
                      ": " + line + "\n";
    }
    EXPECT_EQ(playing, discs.size()) << "discs opened";
    EXPECT_EQ(errors, "");
}

} // namespace pelvor::testing
