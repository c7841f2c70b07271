// IFOs built by our writers around an authored VOB, read back by the Debian peers.
#include <cctype>
#include <cstring>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include "dvd/ifo/title_set_reallocator.h"
#include "dvd/mux/vm_command.h"
#include "dvd_fixtures.h"
#include "libdvdread_peer.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace built_ifo_interop_test {

namespace fs = std::filesystem;
using testing::AuthoredDvd;
using testing::CommandOutput;

// Our commands and the way dvdauthor writes each of them (compared without blanks).
struct CommandCase {
    // Fills one command; CopyChain copies its first 8 bytes into the chain.
    std::function<void(TVmCommand&)> encode;
    std::string text;
};

// The one table behind three uses: BuildTitleSet reserves one slot a row, CopyChain encodes the
// rows in order, and the dvdunauthor test looks for their texts in the same order. A new row
// therefore needs no other change, as long as the number of rows still fits the 8-bit count given
// to AllocFor.
const std::vector<CommandCase>& Commands() {
    static const std::vector<CommandCase> cases = {
        {[](TVmCommand& c) { VmSetGPRM_Value(c, 5, 1, SET_MOV, 0, CMP_NONE, 0); }, "g1 = 5;"},
        {[](TVmCommand& c) { VmSetGPRM_Reg(c, 2, 1, SET_ADD, 0, CMP_NONE, 0); }, "g1 = g1 + g2;"},
        {[](TVmCommand& c) { VmSetGPRM_Value(c, 3, 4, SET_SUB, 0, CMP_NONE, 0); }, "g4 = g4 - 3;"},
        {[](TVmCommand& c) { VmGoto(c, 9, 3, CMP_NE, 0); }, "if (g3 != 0) { goto l9; }"},
        {[](TVmCommand& c) { VmJumpVTS_PTT(c, 2, 1, 0, CMP_NONE, 0); }, "jump title 1 chapter 2;"},
        {[](TVmCommand& c) { VmJumpVTS_TT(c, 1, 0, CMP_NONE, 0); }, "jump title 1;"},
        {[](TVmCommand& c) { VmCallSS_VTSM(c, MENU_ROOT, 1, 0, CMP_NONE, 0); },
         "call menu entry root resume 1;"},
        {[](TVmCommand& c) { VmCallSS_VMGM_TitleMenu(c, 1, 0, CMP_NONE, 0); },
         "call vmgm menu entry title resume 1;"},
        {[](TVmCommand& c) { VmSetSTN(c, true, true, false, 1, 0x40, 0, 0, CMP_NONE, 0); },
         "audio = 0x1; subtitle = 0x40;"},
        {[](TVmCommand& c) { VmSetHL_BTNN_Value(c, 2 * 1024, 0, CMP_NONE, 0); }, "button = 2k;"},
        {[](TVmCommand& c) { VmExit(c, CMP_NONE, 0, 0); }, "exit;"},
    };
    return cases;
}

// A folder of our own IFOs around the title VOB of an authored one-title folder.
class BuiltDvd {
public:
    // The order matters: the folder must exist before the VOB is copied, the source must be loaded
    // before its tables are read, and the title set must be built before the manager, which takes
    // its chapter count and attributes from vts_.
    explicit BuiltDvd(const fs::path& videoTs) : videoTs_(videoTs) {
        const fs::path source = AuthoredDvd("pal_one").folder;
        fs::create_directories(videoTs_);
        // Without a copy option copy_file throws when the target exists, so the folder must not
        // hold this VOB yet.
        fs::copy_file(source / "VTS_01_1.VOB", videoTs_ / "VTS_01_1.VOB");
        source_.LoadFromFile(source / "VTS_01_0.IFO");
        BuildTitleSet();
        BuildManager();
    }

private:
    // Carries each table over value by value into a newly allocated one, so that our writers lay
    // out the bytes. Sector offsets and cell numbers can be copied unchanged because the VOB they
    // describe is the same file.
    void BuildTitleSet() {
        TPGC_Table& chain = *source_.VTS_PGCI_Table().GetVTS_PGC(0);
        // One entry a title, holding its number of parts: two programs give a single title with
        // two chapters, which the libdvdread test reads back as nr_of_ptts.
        const std::uint16_t parts[] = {chain.NumberOfPrograms()};
        TVTS_PTT_SRPT_Table ptt;
        ptt.AllocFor(parts);
        TTitle_Program_Chain_Table chains;
        // These arrays run in parallel, one element a program chain. The last one reserves room
        // for all 11 commands of the table.
        const std::uint8_t programs[] = {chain.NumberOfPrograms()},
                           cells[] = {chain.NumberOfCells()},
                           commands[] = {static_cast<std::uint8_t>(Commands().size())};
        chains.SetFps(25);
        chains.AllocFor(programs, cells, commands);
        CopyChain(chain, *chains.GetVTS_PGC(0));

        const TTime_Map& sourceMap = source_.VTS_TMAPTI_Table();
        // One element again, for the map of the single chain. The time unit is set apart from the
        // entries, since an offset means nothing without the seconds between two entries.
        const std::uint32_t entries[] = {sourceMap.GetNumberOfEntries(0)};
        TTime_Map map;
        map.AllocFor(entries);
        map.SetTimeUnit(0, sourceMap.GetTimeUnit(0));
        for (std::uint32_t e = 0; e < entries[0]; ++e)
            map.SetSectorOffsetOfNearestVOBU(0, e, sourceMap.GetSectorOffsetOfNearestVOBU(0, e));

        const TCell_Address_Table& sourceCells = source_.VTS_C_ADT_Table();
        TCell_Address_Table cellAddresses;
        // Cells and VOBs are counted separately, as one VOB may hold several cells.
        cellAddresses.AllocFor(sourceCells.NumberOfCells());
        cellAddresses.SetNumberOfVOBs(sourceCells.NumberOfVOBs());
        for (int i = 0; i < int(sourceCells.NumberOfCells()); ++i) {
            cellAddresses.SetVOBIdn(i, sourceCells.GetVOBIdn(i));
            cellAddresses.SetCellIdn(i, sourceCells.GetCellIdn(i));
            cellAddresses.SetStartingSectorWithinVOB(i, sourceCells.GetStartingSectorWithinVOB(i));
            cellAddresses.SetEndingSectorWithinVOB(i, sourceCells.GetEndingSectorWithinVOB(i));
        }
        // VOBU addresses count from the start of the VOB set, so the size of the new IFO does not
        // affect them.
        const TVOBU_Address_Map& sourceVobus = source_.VTS_VOBU_ADMAP_Table();
        TVOBU_Address_Map vobus;
        vobus.AllocFor(sourceVobus.Count());
        for (int i = 0; i < int(sourceVobus.Count()); ++i)
            vobus.SetVOBUStartingSectorWithinVob(i, sourceVobus.GetVOBUStartingSectorWithinVob(i));

        vts_.AllocVTSFromMultiTables(&ptt, &chains, nullptr, &map, nullptr, nullptr, &cellAddresses,
                                     &vobus);
        // This range of the title set's header holds the video, audio and subpicture attributes.
        // It is copied raw, since it describes streams of the unchanged VOB.
        std::memcpy(vts_.BytesAt(0x100, 0x300), source_.BytesAt(0x100, 0x300), 0x300);
        vts_.SetVTSCategory(source_.VTSCategory());
        // LastIfoSector is the last sector in use, so the VOB begins one further: with a last
        // sector of 9 it starts at 10. The size must be final by now, hence after the allocation.
        vts_.SetStartSectorOfTitleVob(vts_.LastIfoSector() + 1);
        vts_.SaveToFile(videoTs_ / "VTS_01_0.IFO");
        vts_.SaveToFile(videoTs_ / "VTS_01_0.BUP");
    }

    // The loops run to the counts of the source, so the target must already be allocated with at
    // least as many programs and cells, and with a command slot for each row of Commands().
    void CopyChain(TPGC_Table& from, TPGC_Table& to) {
        to.SetPlaybackTime(from.PlaybackTime());
        // A chain has a fixed 8 audio controls and 16 palette entries, whether used or not.
        for (int i = 0; i < 8; ++i)
            to.SetAudioStreamControl(i, from.GetAudioStreamControl(i));
        for (int i = 0; i < 16; ++i)
            to.SetColorLookupTable(i, from.GetColorLookupTable(i));
        for (int p = 0; p < from.NumberOfPrograms(); ++p)
            to.SetPmEntryCellNumber(p, from.GetPmEntryCellNumber(p));
        for (int c = 0; c < from.NumberOfCells(); ++c) {
            to.SetCpiCellType(c, from.GetCpiCellType(c));
            to.SetCpiCellPlaybackTime(c, from.GetCpiCellPlaybackTime(c));
            to.SetCpiFirstVOBUStartSector(c, from.GetCpiFirstVOBUStartSector(c));
            to.SetCpiLastVOBUStartSector(c, from.GetCpiLastVOBUStartSector(c));
            to.SetCpiLastVOBUEndSector(c, from.GetCpiLastVOBUEndSector(c));
            to.SetCpoVobID(c, from.GetCpoVobID(c));
            to.SetCpoCellID(c, from.GetCpoCellID(c));
        }
        // AllocFor was told only how many commands there are; this counts them all as post
        // commands. The source chain's own commands are not carried over.
        to.SetCtNumberOfPostCommands(static_cast<std::uint16_t>(Commands().size()));
        for (std::size_t i = 0; i < Commands().size(); ++i) {
            TVmCommand command;
            Commands()[i].encode(command);
            // A DVD virtual machine command is exactly 8 bytes long.
            std::memcpy(to.GetCtPostCommandsbytes(static_cast<int>(i)), command.data(), 8);
        }
    }

    // Describes a disc of one title in one title set. The sector of that title set is not set here
    // but by the layout step in SetUp.
    void BuildManager() {
        TVMG_PTT_SRPT_Table titles;
        titles.Allocfor(1);
        titles.SetNumberOfChapters(0,
                                   static_cast<std::uint16_t>(vts_.VTS_PTT_SRPT().NumberOfParts()));
        TVMG_VTS_ATRT_Table attributes;
        const TIfoPart* titleSets[] = {&vts_};
        attributes.AllocFor(titleSets);
        TIfo vmg;
        vmg.SetFps(25);
        vmg.AllocVMGFromMultiTables(1, &titles, &attributes, nullptr, nullptr, nullptr);
        vmg.SaveToFile(videoTs_ / "VIDEO_TS.IFO");
        vmg.SaveToFile(videoTs_ / "VIDEO_TS.BUP");
    }

    fs::path videoTs_;
    TIfo source_;
    // A member and not a local, because BuildManager reads it after BuildTitleSet has filled it.
    TIfo vts_;
};

class BuiltIfoInteropTest : public ::testing::Test {
protected:
    // Runs before each test, so each one works on a disc of its own. A failed assertion here keeps
    // the test body from running.
    void SetUp() override {
        BuiltDvd built(disc_ / "VIDEO_TS");
        // Our own layout fills the sector fields the writers leave to their caller.
        TTitleSetReAllocator layout(disc_ / "VIDEO_TS");
        ASSERT_GE(layout.CheckAndReallocate(), 1);
    }
    test::ScratchFolder temp_;
    // Must stay below temp_: members are initialized in the order they are declared, and this one
    // reads temp_.
    fs::path disc_ = temp_.path();
};

TEST_F(BuiltIfoInteropTest, LibdvdreadOpensWhatWeBuilt) {
    dvd_reader_t* dvd = testing::OpenDvdQuietly(disc_);
    ASSERT_NE(dvd, nullptr);
    // libdvdread takes 0 for the manager, VIDEO_TS.IFO, and 1 for the first title set.
    ifo_handle_t* vmg = ifoOpen(dvd, 0);
    ASSERT_NE(vmg, nullptr);
    EXPECT_EQ(vmg->tt_srpt->nr_of_srpts, 1);
    EXPECT_EQ(vmg->tt_srpt->title[0].title_set_nr, 1);
    // The identifier is a fixed-width field that need not end in a null, so the 12 characters are
    // cut out by length.
    EXPECT_EQ(std::string(vmg->vmgi_mat->provider_identifier, 12), "ZEL SOFTWARE");
    ASSERT_NE(vmg->first_play_pgc, nullptr);
    ASSERT_NE(vmg->first_play_pgc->command_tbl, nullptr);
    EXPECT_EQ(vmg->first_play_pgc->command_tbl->nr_of_pre, 1);
    ifo_handle_t* vts = ifoOpen(dvd, 1);
    ASSERT_NE(vts, nullptr);
    EXPECT_EQ(vts->vts_pgcit->nr_of_pgci_srp, 1);
    const pgc_t& chain = *vts->vts_pgcit->pgci_srp[0].pgc;
    EXPECT_EQ(chain.nr_of_cells, 2);
    EXPECT_EQ(chain.command_tbl->nr_of_post, Commands().size());
    EXPECT_EQ(vts->vts_ptt_srpt->title[0].nr_of_ptts, 2);
    // There is no manager menu VOB, and vmg_last_sector is inclusive, so the title set follows
    // directly after it.
    EXPECT_EQ(vmg->tt_srpt->title[0].title_set_sector, vmg->vmgi_mat->vmg_last_sector + 1);
    ifoClose(vts);
    ifoClose(vmg);
    DVDClose(dvd);
}

TEST_F(BuiltIfoInteropTest, OurModelReadsWhatWeBuiltAsLibdvdreadDoes) {
    for (int title : {0, 1}) {
        TIfo ours;
        ours.LoadFromFile(disc_ / "VIDEO_TS" / (title == 0 ? "VIDEO_TS.IFO" : "VTS_01_0.IFO"));
        ASSERT_TRUE(ours.GoodIFO());
        testing::ExpectSameAsLibdvdread(ours, disc_ / "VIDEO_TS", title);
    }
}

TEST_F(BuiltIfoInteropTest, LsdvdListsTheTitle) {
    int status = -1;
    const std::string listing = CommandOutput("lsdvd '" + disc_.string() + "'", &status);
    ASSERT_EQ(status, 0) << listing;
    // The length, chapters and cells come from the copied chain, the audio count from the
    // attributes copied raw.
    EXPECT_NE(
        listing.find("Title: 01, Length: 00:00:02.000 Chapters: 02, Cells: 02, Audio streams: 01"),
        std::string::npos)
        << listing;
}

TEST_F(BuiltIfoInteropTest, DvdunauthorPrintsOurCommands) {
    const fs::path work = temp_.path() / "unauthor";
    fs::create_directories(work);
    int status = -1;
    // dvdunauthor writes dvdauthor.xml into the current folder, hence the change of folder first.
    CommandOutput("cd '" + work.string() + "' && dvdunauthor '" + disc_.string() + "'", &status);
    ASSERT_EQ(status, 0);
    std::ifstream in(work / "dvdauthor.xml");
    const std::string xml{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t post = xml.find("<post>");
    ASSERT_NE(post, std::string::npos) << xml;
    const auto withoutBlanks = [](std::string text) {
        // The parameter is unsigned because isspace is undefined for negative char values.
        std::erase_if(text, [](unsigned char c) { return std::isspace(c); });
        return text;
    };
    // The 6 is the length of the opening post tag, skipped at the front and taken off the length.
    const std::string commands =
        withoutBlanks(xml.substr(post + 6, xml.find("</post>") - post - 6));
    // Each search starts behind the previous match, so the commands must appear in table order,
    // while text between them, such as a label, does no harm. A command that is not found leaves
    // the position alone, so one miss does not fail the rows after it.
    std::size_t at = 0;
    for (const CommandCase& c : Commands()) {
        const std::string text = withoutBlanks(c.text);
        const std::size_t found = commands.find(text, at);
        EXPECT_NE(found, std::string::npos) << c.text << " in\n" << commands;
        if (found != std::string::npos) at = found + text.size();
    }
}

} // namespace built_ifo_interop_test
} // namespace pelvor
