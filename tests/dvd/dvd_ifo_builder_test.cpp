// The folder builder's domains and the information file of a title set without menus, read
// back by our IFO reader and by libdvdread.
#include <dvdread/dvd_reader.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dvd/ifo/ifo.h"
#include "dvd/mux/dvd_ifo_builder.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/libdvdread_peer.h"
#include "tests/dvd/titleset_domain.h"

namespace pelvor {
namespace dvd_ifo_builder_test {

using Bytes = std::array<std::uint8_t, 8>;

// Copies eight bytes, the length of one command. A null pointer gives eight zero bytes, which
// match none of the expected commands below, so a command that cannot be fetched shows up as a
// failed comparison instead of a crash.
Bytes CommandAt(const std::uint8_t* p) {
    Bytes bytes{};
    if (p) std::copy(p, p + 8, bytes.begin());
    return bytes;
}

// Binary mode keeps every byte as stored. A file that cannot be opened reads as an empty string,
// so a comparison of two files needs another check that they are there.
std::string FileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Matches a part of the line and counts error lines only, so the wording around the text may
// change but the severity may not.
bool Logged(const test::RecordingLog& log, const std::string& text) {
    for (const auto& line : log.Lines())
        if (line.kind == LK_ERROR && line.text.find(text) != std::string::npos) return true;
    return false;
}

// Whole sectors of 2048 bytes; the division drops an incomplete last one.
std::uint32_t ReadyMadeSectors(bool pal) {
    return std::uint32_t(std::filesystem::file_size(ReadyMadeVobPath(pal)) / 2048);
}

// The menu VOB `title` (0: the manager's) as libdvdread reads it from the folder.
std::string MenuVobThroughLibdvdread(const std::filesystem::path& videoTs, int title) {
    // libdvdread is opened on the folder that holds VIDEO_TS. If that fails, the result is empty
    // and differs from any VOB with content.
    dvd_reader_t* dvd = testing::OpenDvdQuietly(videoTs.parent_path());
    if (!dvd) return {};
    std::string bytes;
    if (dvd_file_t* file = DVDOpenFile(dvd, title, DVD_READ_MENU_VOBS)) {
        // DVDFileSize counts blocks of 2048 bytes, not bytes, hence the multiplication here and
        // the division in the read call.
        bytes.resize(std::size_t(DVDFileSize(file)) * 2048);
        const ssize_t read = DVDReadBlocks(file, 0, bytes.size() / 2048,
                                           reinterpret_cast<unsigned char*>(bytes.data()));
        // The read returns the number of blocks it got, or a negative value on failure. Cutting
        // the string to that length makes a short read differ from the file instead of being
        // padded with zeros.
        bytes.resize(read > 0 ? std::size_t(read) * 2048 : 0);
        DVDCloseFile(file);
    }
    // The reader is closed after the file that was opened through it, and also when that file
    // could not be opened.
    DVDClose(dvd);
    return bytes;
}

// A builder writing into a VIDEO_TS folder of its own.
class BuilderFixture : public ::testing::Test {
protected:
    // The folder has to exist before a build: with a path to a missing folder the builder fails,
    // as two of the tests below rely on.
    BuilderFixture() {
        std::filesystem::create_directories(videoTs());
        builder.SetIFO_Path(videoTs().string());
    }
    std::filesystem::path videoTs() const { return scratch / "VIDEO_TS"; }
    // Title set `number` of three cells (2, 8 and 10 VOBUs of half a second): 10 s.
    TDVDMux4_titleset& AddTitleSet(int number) {
        // The second argument picks the menu domain when true and the title domain when false. The
        // result is dereferenced unchecked, so the number must be one the builder accepts; 100 and
        // -1 give null.
        TDVDMux4_titleset& ts = *builder.provide_titleset(number, false);
        dvd_test::Domain domain(ts);
        const int vobus[] = {2, 8, 10};
        for (int c = 0; c < 3; ++c) {
            // All three cells lie in VOB 1 and are numbered from 1. Their 2 + 8 + 10 VOBUs give
            // the 20 entries that the address map is checked for.
            domain.AddCell(1, std::uint8_t(c + 1), c);
            domain.AddVobus(vobus[c]);
        }
        return ts;
    }

    // Declared before the builder because members are destroyed in reverse order: the builder goes
    // first, while its folder still exists.
    test::ScratchFolder scratch;
    TDVDMux4_IfoBuilder builder;
};

TEST_F(BuilderFixture, ATitleSetWithoutMenusWritesItsChainsTablesAndBackup) {
    TDVDMux4_titleset& ts = AddTitleSet(1);
    // The setting counts from 1 and the stream in the command from 0, so 2 becomes stream 1, seen
    // as 0x81 in the second pre-command.
    ts.SetDefault_audio(2);
    ASSERT_TRUE(builder.Build_VTS(ts));

    const std::filesystem::path ifoFile = videoTs() / "VTS_01_0.IFO";
    EXPECT_EQ(FileText(ifoFile), FileText(videoTs() / "VTS_01_0.BUP"));
    TIfo ifo;
    ifo.LoadFromFile(ifoFile);
    ASSERT_TRUE(ifo.GoodIFO());
    ASSERT_TRUE(ifo.VTS());
    // The ready-made menu VOB lies between the IFO and the title VOB.
    const std::uint32_t menuSectors = ReadyMadeSectors(true);
    EXPECT_EQ(FileText(videoTs() / "VTS_01_0.VOB"), FileText(ReadyMadeVobPath(true)));
    EXPECT_EQ(ifo.StartSectorOfMenuVob(), ifo.LastIfoSector() + 1);
    EXPECT_EQ(ifo.StartSectorOfTitleVob(), ifo.LastIfoSector() + 1 + menuSectors);
    // The backup follows the title VOB and is as long as the IFO, LastIfoSector() + 1 sectors.
    // With a last IFO sector of 9, a title VOB starting at 30 and 100 sectors long, the backup
    // fills 130 to 139, and 30 + 100 + 9 = 139.
    EXPECT_EQ(ifo.LastSector(), ifo.StartSectorOfTitleVob() + ts.next_lba() + ifo.LastIfoSector());
    ASSERT_EQ(ifo.VTSM_C_ADT_Table().NumberOfCells(), 1u);
    // Sectors count from 0 within the VOB, so this one cell covers the whole ready-made menu.
    EXPECT_EQ(ifo.VTSM_C_ADT_Table().GetEndingSectorWithinVOB(0), menuSectors - 1);
    EXPECT_EQ(ifo.VTSM_VOBU_ADMAP_Table().Count(), 1u);
    EXPECT_EQ(ifo.VTS_TMAPTI_Table().GetTimeUnit(0), 3);
    EXPECT_EQ(ifo.VTS_C_ADT_Table().NumberOfCells(), 3u);
    EXPECT_EQ(ifo.VTS_VOBU_ADMAP_Table().Count(), 20u);

    TPGC_Table& title = *ifo.VTS_PGCI_Table().GetVTS_PGC(0);
    EXPECT_EQ(title.NumberOfCells(), 3);
    ASSERT_EQ(title.CtNumberOfPreCommands(), 4);
    ASSERT_EQ(title.CtNumberOfPostCommands(), 7);
    // The streams are set only while GPRM3 is 0. Command 3 then sets it to 1, so entering the
    // chain again skips command 2 and keeps the viewer's choice, until the first post-command
    // clears the register.
    const Bytes pre[] = {
        {0x00, 0xB1, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03}, // if GPRM3 != 0 goto 3
        {0x51, 0x00, 0x00, 0x81, 0x00, 0x00, 0x00, 0x00}, // audio stream 1, sub-picture kept
        {0x71, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00}, // GPRM3 = 1
        {0x71, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00}, // GPRM4 = 0
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(CommandAt(title.GetCtPreCommandsbytes(i)), pre[i]) << "pre " << i + 1;
    // GPRM4 is left at 1, the index from 0 of the title after this one. With GPRM2 set, command 4
    // hands over to the manager's chain 2, which reads that index. With GPRM2 at 0, GPRM1 decides
    // between playing this title again and the title menu.
    const Bytes post[] = {
        {0x71, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00}, // GPRM3 = 0
        {0x71, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00}, // GPRM4 = 1
        {0x00, 0xA1, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05}, // if GPRM2 == 0 goto 5
        {0x30, 0x08, 0x00, 0x02, 0x01, 0xC0, 0x00, 0x00}, // CallSS VMGM PGC 2, resume cell 1
        {0x00, 0xA1, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07}, // if GPRM1 == 0 goto 7
        {0x30, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}, // JumpVTS_TT 1
        {0x30, 0x08, 0x00, 0x00, 0x01, 0x42, 0x00, 0x00}, // CallSS VMGM title menu
    };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(CommandAt(title.GetCtPostCommandsbytes(i)), post[i]) << "post " << i + 1;

    TMenu_Program_Chain_Table& menus = ifo.VTSM_PGCI_UT_Table();
    ASSERT_EQ(menus.NumberOfLanguageUnits(), 1);
    EXPECT_EQ(menus.GetLanguageCode(0), "en");
    EXPECT_EQ(menus.GetMenuExistence(0), 0x80);
    ASSERT_EQ(menus.GetNumberOfMenus(0), 1);
    // 0x80 marks an entry chain and the low digit 3 the root menu.
    EXPECT_EQ(menus.GetVTSM_PGC_Category_menu_mask(0, 0), 0x83);
    // Without cells the chain shows nothing and only runs its commands, so a call for the root
    // menu ends up in the title.
    TPGC_Table& root = *menus.GetPGC_Tables(0);
    EXPECT_EQ(root.NumberOfCells(), 0);
    ASSERT_EQ(root.CtNumberOfPreCommands(), 4);
    EXPECT_EQ(CommandAt(root.GetCtPreCommandsbytes(3)), post[5]); // plays the title

    ASSERT_NE(builder.written_ifo(1), nullptr);
    testing::ExpectSameAsLibdvdread(ifo, videoTs(), 1);
}

TEST_F(BuilderFixture, AFileThatCannotBeWrittenFailsWithALogLine) {
    test::RecordingLog log;
    // This folder is never created, and the builder does not create it either.
    builder.SetIFO_Path((scratch / "missing").string());
    TDVDMux4_titleset& ts = AddTitleSet(1);
    EXPECT_FALSE(builder.Build_VTS(ts));
    // The name stops at the dot, so the line may be about any of the files that start this way.
    EXPECT_TRUE(Logged(log, "VTS_01_0."));
    EXPECT_EQ(builder.written_ifo(1), nullptr);
}

TEST_F(BuilderFixture, TitleSetsThatCannotBeWrittenLeaveNoFile) {
    test::RecordingLog log;
    // Slot 0 belongs to the VMG.
    EXPECT_FALSE(builder.Build_VTS(AddTitleSet(0)));
    // More cells than a chain counts.
    TDVDMux4_titleset& crowded = *builder.provide_titleset(2, false);
    // 256 cells are one more than a byte can count. They are spread over two VOBs, 200 in the
    // first and 56 in the second, so that each cell number still fits its own byte.
    dvd_test::Domain domain(crowded);
    for (int c = 0; c < 256; ++c) {
        domain.AddCell(std::uint16_t(1 + c / 200), std::uint8_t(1 + c % 200), c);
        domain.AddVobus(1);
    }
    EXPECT_FALSE(builder.Build_VTS(crowded));
    // An empty folder shows that both title sets were refused before any file was created.
    EXPECT_TRUE(std::filesystem::is_empty(videoTs()));
}

TEST_F(BuilderFixture, DomainsAreMadeOnceAndFollowTheFolder) {
    TDVDMux4_titleset* menu = builder.provide_titleset(3, true);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->menu());
    EXPECT_EQ(menu->number(), 3);
    // The new path must reach domains that already exist. The same pointer comes back, and the
    // path has gained its closing slash.
    builder.SetIFO_Path("/elsewhere");
    EXPECT_EQ(builder.provide_titleset(3, true), menu);
    EXPECT_EQ(menu->path(), "/elsewhere/");
    EXPECT_EQ(builder.provide_titleset(100, false), nullptr);
    EXPECT_EQ(builder.provide_titleset(-1, true), nullptr);

    EXPECT_EQ(builder.TitleSet_Count(), 0); // a menu domain is no title set
    EXPECT_EQ(builder.First_Titleset(), nullptr);
    builder.provide_titleset(0, false); // slot 0 holds no title set
    TDVDMux4_titleset* fifth = builder.provide_titleset(5, false);
    builder.provide_titleset(7, false);
    EXPECT_EQ(builder.TitleSet_Count(), 2);
    EXPECT_EQ(builder.First_Titleset(), fifth);
    // Removing succeeds once; the second call finds nothing. The first title set is then number 7,
    // the next one in use.
    EXPECT_TRUE(builder.remove_titleset(5));
    EXPECT_FALSE(builder.remove_titleset(5));
    EXPECT_EQ(builder.First_Titleset(), builder.titleset(7));
}

// Uses EXPECT because the ASSERT macros work only in functions that return void. A bad file is
// therefore recorded as a failure, but the caller goes on with it.
std::unique_ptr<TIfo> LoadVmg(const std::filesystem::path& videoTs) {
    auto vmg = std::make_unique<TIfo>();
    vmg->LoadFromFile(videoTs / "VIDEO_TS.IFO");
    EXPECT_TRUE(vmg->GoodIFO());
    EXPECT_FALSE(vmg->VTS());
    return vmg;
}

// The index counts from 0, so index 1 is the chain that commands call PGC 2. The chain must exist,
// as the pointer is not checked.
int PreCount(TMenu_Program_Chain_Table& menus, int chain) {
    return menus.GetPGC_Tables(chain)->CtNumberOfPreCommands();
}

TEST_F(BuilderFixture, ADiscWithoutMenusGetsAManagerThatFindsEveryTitleSet) {
    AddTitleSet(1);
    AddTitleSet(2);
    ASSERT_TRUE(builder.Build_DVD());
    EXPECT_EQ(FileText(videoTs() / "VIDEO_TS.IFO"), FileText(videoTs() / "VIDEO_TS.BUP"));
    const auto vmgFile = LoadVmg(videoTs());
    TIfo& vmg = *vmgFile;
    EXPECT_EQ(vmg.VMGNumberOfTitleSets(), 2);

    // IFOs, backups and ready-made menu VOBs (the title VOBs are not muxed here): each title
    // set starts right after the one before.
    const std::uint32_t menuSectors = ReadyMadeSectors(true);
    EXPECT_EQ(FileText(videoTs() / "VIDEO_TS.VOB"), FileText(ReadyMadeVobPath(true)));
    EXPECT_EQ(vmg.StartSectorOfMenuVob(), vmg.LastIfoSector() + 1);
    EXPECT_EQ(vmg.VMGM_VOBU_ADMAP_Table().Count(), 1u);
    TVMG_PTT_SRPT_Table& search = vmg.VMG_PTT_SRPT();
    ASSERT_EQ(search.NumberOfTitles(), 2);
    // The IFO and its backup have LastIfoSector() + 1 sectors each, with the menu VOB between
    // them. With a last IFO sector of 4 and a menu of 6 sectors, the first title set starts at 2 *
    // 5 + 6 = 16, and the manager ends at 15.
    const std::uint32_t first = 2 * (vmg.LastIfoSector() + 1) + menuSectors;
    EXPECT_EQ(search.GetTitleSetStartingSector(0), first);
    EXPECT_EQ(vmg.LastSector(), first - 1);
    const TIfo& vts1 = *builder.written_ifo(1);
    EXPECT_EQ(search.GetTitleSetStartingSector(1),
              first + 2 * (vts1.LastIfoSector() + 1) + menuSectors);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(search.GetNumberOfChapters(i), 3) << i;
        EXPECT_EQ(search.GetTitleType(i), 0x14) << i;
        EXPECT_EQ(search.GetVideoTitleSetNumber(i), i + 1) << i;
    }

    TMenu_Program_Chain_Table& menus = vmg.VMGM_PGCI_UT_Table();
    ASSERT_EQ(menus.GetNumberOfMenus(0), 3);
    EXPECT_EQ(menus.GetVTSM_PGC_Category_menu_mask(0, 0), 0x82);
    EXPECT_EQ(PreCount(menus, 0), 1);
    // Two commands for each title set, a test and a jump, plus one in front that passes high
    // indexes on to chain 3 and three at the end. Chain 3 has no titles to serve here, so only its
    // three closing commands remain.
    EXPECT_EQ(PreCount(menus, 1), 2 * 2 + 4);
    EXPECT_EQ(PreCount(menus, 2), 3);
    testing::ExpectSameAsLibdvdread(vmg, videoTs(), 0);
    TIfo vts2;
    vts2.LoadFromFile(videoTs() / "VTS_02_0.IFO");
    testing::ExpectSameAsLibdvdread(vts2, videoTs(), 2);
    for (int title = 0; title <= 2; ++title)
        EXPECT_EQ(MenuVobThroughLibdvdread(videoTs(), title), FileText(ReadyMadeVobPath(true)))
            << title;
}

TEST_F(BuilderFixture, AnNtscDiscGetsTheNtscReadyMadeVobs) {
    AddTitleSet(1).SetPal(false);
    ASSERT_TRUE(builder.Build_DVD());
    const std::string ntsc = FileText(ReadyMadeVobPath(false));
    // If both ready-made files were the same, the comparisons below would prove nothing.
    ASSERT_NE(ntsc, FileText(ReadyMadeVobPath(true)));
    EXPECT_EQ(FileText(videoTs() / "VTS_01_0.VOB"), ntsc);
    EXPECT_EQ(FileText(videoTs() / "VIDEO_TS.VOB"), ntsc);
    const auto vmgFile = LoadVmg(videoTs());
    EXPECT_EQ(vmgFile->VMG_PTT_SRPT().GetTitleSetStartingSector(0),
              2 * (vmgFile->LastIfoSector() + 1) + ReadyMadeSectors(false));
}

TEST_F(BuilderFixture, ASecondBuildWritesTheSameFilesAgain) {
    AddTitleSet(1);
    AddTitleSet(2);
    ASSERT_TRUE(builder.Build_DVD());
    std::vector<std::pair<std::filesystem::path, std::string>> first;
    // The order of a directory listing is not fixed, so each text is kept together with its path.
    for (const auto& entry : std::filesystem::directory_iterator(videoTs()))
        first.emplace_back(entry.path(), FileText(entry.path()));
    ASSERT_EQ(first.size(), 9u); // VIDEO_TS and two title sets: IFO, BUP and menu VOB each
    // Removing the files makes the second build write each of them again; otherwise leftovers of
    // the first could pass for its output. The builder is not cleared, so state kept from the
    // first build would show as a difference.
    for (const auto& [file, text] : first)
        std::filesystem::remove(file);
    ASSERT_TRUE(builder.Build_DVD());
    for (const auto& [file, text] : first)
        EXPECT_TRUE(FileText(file) == text) << file << " differs";
}

TEST_F(BuilderFixture, AMenuVobThatCannotBeWrittenFailsBeforeTheIfo) {
    test::RecordingLog log;
    // A folder that already has the VOB's name keeps the file from being created.
    std::filesystem::create_directory(videoTs() / "VTS_01_0.VOB");
    AddTitleSet(1);
    EXPECT_FALSE(builder.Build_DVD());
    EXPECT_TRUE(Logged(log, "VTS_01_0.VOB"));
    // The menu VOB is written before its IFO, and the title sets before the manager, so this
    // failure leaves neither IFO behind.
    EXPECT_FALSE(std::filesystem::exists(videoTs() / "VTS_01_0.IFO"));
    EXPECT_FALSE(std::filesystem::exists(videoTs() / "VIDEO_TS.IFO"));
}

TEST_F(BuilderFixture, FirstPlaySetsThePlaybackRegistersAndStarts) {
    // Both jump into the manager: 0x42 asks for the menu of type 2, the title menu, while 0xC0
    // asks for a chain by number, here chain 2, which dispatches the titles.
    const Bytes titleMenu = {0x30, 0x06, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00};
    const Bytes dispatch = {0x30, 0x06, 0x00, 0x02, 0x00, 0xC0, 0x00, 0x00};
    const struct {
        bool loop, direct, autoPlay;
        Bytes start;
    } cases[] = {{false, false, false, titleMenu}, {true, true, true, dispatch}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.autoPlay);
        // Drops the title set of the case before; otherwise AddTitleSet would add its cells to the
        // same domain again. The output folder stays set, as the manager is read from it
        // afterwards.
        builder.Clear();
        AddTitleSet(1);
        builder.SetLoop_Playback(c.loop);
        builder.SetDirect_play_titles(c.direct);
        builder.SetAuto_Play(c.autoPlay);
        ASSERT_TRUE(builder.Build_DVD());
        const auto vmgFile = LoadVmg(videoTs());
        TIfo& vmg = *vmgFile;
        TPGC_Table& fp = vmg.FP_PGC_Table();
        ASSERT_EQ(fp.CtNumberOfPreCommands(), 5);
        // Looping goes to GPRM1 and direct play to GPRM5, while GPRM2 and GPRM8 get the same
        // values in both cases. Auto play changes only the last command.
        const Bytes expected[] = {
            {0x71, 0x00, 0x00, 0x01, 0x00, std::uint8_t(c.loop), 0x00, 0x00},
            {0x71, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00},
            {0x71, 0x00, 0x00, 0x05, 0x00, std::uint8_t(c.direct), 0x00, 0x00},
            {0x71, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00},
            c.start,
        };
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(CommandAt(fp.GetCtPreCommandsbytes(i)), expected[i]) << i + 1;
    }
}

TEST_F(BuilderFixture, SixtyTitleSetsAreDispatchedByTwoChains) {
    for (int n = 1; n <= 60; ++n)
        builder.provide_titleset(n, false);
    ASSERT_TRUE(builder.Build_DVD());
    const auto vmgFile = LoadVmg(videoTs());
    TIfo& vmg = *vmgFile;
    TMenu_Program_Chain_Table& menus = vmg.VMGM_PGCI_UT_Table();
    // Chain 2 serves titles 1 to 50: 1 + 2 * 50 + 3 = 104 commands. Chain 3 serves the other ten
    // and needs no command in front: 2 * 10 + 3 = 23.
    ASSERT_EQ(PreCount(menus, 1), 104);
    ASSERT_EQ(PreCount(menus, 2), 23);
    TPGC_Table& low = *menus.GetPGC_Tables(1);
    TPGC_Table& high = *menus.GetPGC_Tables(2);
    const struct {
        TPGC_Table& chain;
        int line;
        Bytes command;
    } lines[] = {
        {low, 1, {0x20, 0xD4, 0x00, 0x04, 0x00, 0x31, 0x00, 0x03}},   // title index > 49: chain 3
        {low, 100, {0x00, 0xB1, 0x00, 0x04, 0x00, 0x31, 0x00, 0x66}}, // not title 50: skip
        {low, 101, {0x30, 0x02, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00}}, // JumpTT 50
        {low, 104, {0x30, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, // Exit
        {high, 1, {0x00, 0xB1, 0x00, 0x04, 0x00, 0x32, 0x00, 0x03}},  // not title 51: skip
        {high, 2, {0x30, 0x02, 0x00, 0x00, 0x00, 0x33, 0x00, 0x00}},  // JumpTT 51
        {high, 22, {0x20, 0xB4, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02}}, // looping: chain 2
    };
    // Lines count from 1, as the goto targets do, while the getter counts from 0.
    for (const auto& l : lines)
        EXPECT_EQ(CommandAt(l.chain.GetCtPreCommandsbytes(l.line - 1)), l.command) << l.line;
}

TEST_F(BuilderFixture, DiscsThatCannotBePlayedAreRefusedBeforeWriting) {
    const struct {
        const char* name;
        std::vector<int> numbers;
        int ntsc; // title set of the other TV system, 0 for none
        const char* logged;
    } cases[] = {
        {"none", {}, 0, "no title set"},
        {"gap", {1, 3}, 0, "not numbered 1 to 2"},
        {"mixed", {1, 2}, 2, "different TV systems"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        builder.Clear();
        // Title sets are PAL unless their number equals c.ntsc; 0 matches none of them. The gap
        // case has two title sets, so the numbers must be 1 and 2, and 3 is refused.
        for (const int n : c.numbers)
            builder.provide_titleset(n, false)->SetPal(n != c.ntsc);
        // A new log for each case, so that a message from an earlier one cannot satisfy the check.
        test::RecordingLog log;
        EXPECT_FALSE(builder.Build_DVD());
        EXPECT_TRUE(Logged(log, c.logged));
        EXPECT_TRUE(std::filesystem::is_empty(videoTs()));
    }
}

TEST_F(BuilderFixture, ADiscThatCannotBeWrittenFailsWithALogLine) {
    test::RecordingLog log;
    builder.SetIFO_Path((scratch / "missing").string());
    AddTitleSet(1);
    EXPECT_FALSE(builder.Build_DVD());
    // The error names title set 1, not the manager, because the title sets are written first.
    EXPECT_TRUE(Logged(log, "VTS_01_0."));
}

} // namespace dvd_ifo_builder_test
} // namespace pelvor
