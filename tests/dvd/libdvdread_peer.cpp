/*
 * Checks our parse of a DVD's IFO against libdvdread's, field by field, with gtest expectations.
 * The entry function at the end opens the same IFO through libdvdread, then compares it as the
 * disc's manager (title 0) or as a title set. Both roads hand their chains, menus, address tables
 * and video attributes to shared helpers. Those read structures that belong to the open libdvdread
 * handle, so the handle must outlive every comparison. A failed ASSERT leaves only the helper it
 * stands in: its caller goes on with the next table, so one run can report differences in several
 * tables.
 */
#include "libdvdread_peer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <gtest/gtest.h>

#include "foundation/byte_order.h"
#include "foundation/format.h"

namespace pelvor::testing {

// Gives null when libdvdread cannot open the disc; otherwise the caller owns the reader and must
// close it with DVDClose. The filter compares the unexpanded format string, which works because
// that message has no arguments to fill in. Warnings, information and debug lines are dropped
// along with it.
dvd_reader_s* OpenDvdQuietly(const std::filesystem::path& disc) {
    static const dvd_logger_cb errorsOnly{
        [](void*, dvd_logger_level_t level, const char* format, va_list arguments) {
            // A folder has no device; libdvdread says so as an error at every open.
            if (level != DVD_LOGGER_LEVEL_ERROR ||
                std::strcmp(format, "Couldn't find device name.") == 0)
                return;
            std::fputs("libdvdread: ", stderr);
            std::vfprintf(stderr, format, arguments);
            std::fputc('\n', stderr);
        }};
    // The null first argument is the context handed back to the callback, which ignores it.
    return DVDOpen2(nullptr, &errorsOnly, disc.c_str());
}

namespace {

// libdvdread's view of one IFO, closed with the object.
class PeerIfo {
public:
    // libdvdread is given the disc's folder, the parent of VIDEO_TS, so `videoTs` must not end in
    // a slash: parent_path() would then only strip the slash. When the disc does not open, ifoOpen
    // is skipped and both handles stay null.
    PeerIfo(const std::filesystem::path& videoTs, int title)
        : dvd_(OpenDvdQuietly(videoTs.parent_path())), ifo_(dvd_ ? ifoOpen(dvd_, title) : nullptr) {
    }
    // The IFO handle goes first because it was opened through the reader. Either can be null after
    // a failed open.
    ~PeerIfo() {
        if (ifo_) ifoClose(ifo_);
        if (dvd_) DVDClose(dvd_);
    }
    ifo_handle_t* operator->() const { return ifo_; }
    // False when either the disc or the IFO failed to open. It has to be tested before `->` is
    // used, which does no check of its own.
    explicit operator bool() const { return ifo_ != nullptr; }

private:
    // Declared before `ifo_` because members are initialised in this order and ifoOpen needs the
    // reader.
    dvd_reader_t* dvd_;
    ifo_handle_t* ifo_;
};

// Puts libdvdread's split time back into its four BCD bytes, so that our own converter yields the
// frame count our getters are compared with. The top two bits of `frame_u` carry the frame rate,
// so the byte is passed whole; the rate that comes back in `fps` is not needed here.
std::uint32_t Frames(const dvd_time_t& t) {
    const std::uint8_t bytes[4] = {t.hour, t.minute, t.second, t.frame_u};
    std::uint8_t fps = 0;
    return BcdTimeToFrames(bytes, fps);
}

// Loads the eight command bytes with the first as the lowest: 01 00 00 00 00 00 00 02 becomes
// 0x0200000000000001. Our command getters are compared in that byte order.
std::uint64_t CommandValue(const vm_cmd_t& cmd) {
    return LoadLE64(cmd.bytes);
}

// Compares one program chain, whether first play, menu or title. `where` is added to each failure,
// since the same checks run for many chains and a bare index would not tell them apart.
void ExpectSameChain(TPGC_Table& ours, const pgc_t& peer, const std::string& where) {
    SCOPED_TRACE(where);
    // Asserted before any getter is called, so a chain that does not fit ends the comparison here.
    ASSERT_TRUE(ours.Fits());
    EXPECT_EQ(ours.NumberOfPrograms(), peer.nr_of_programs);
    EXPECT_EQ(ours.NumberOfCells(), peer.nr_of_cells);
    EXPECT_EQ(ours.PlaybackTime(), Frames(peer.playback_time));
    // The 8 audio, 32 subpicture and 16 palette entries have fixed places in a chain, so they are
    // compared in full, used or not.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ours.GetAudioStreamControl(i), peer.audio_control[i]) << i;
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(ours.GetSubStreamControl(i), peer.subp_control[i]) << i;
    EXPECT_EQ(ours.NextPGCN(), peer.next_pgc_nr);
    EXPECT_EQ(ours.PreviousPGCN(), peer.prev_pgc_nr);
    EXPECT_EQ(ours.GroupPGCN(), peer.goup_pgc_nr);
    EXPECT_EQ(ours.PGPlaybackMode(), peer.pg_playback_mode);
    EXPECT_EQ(ours.PGCStillTime(), peer.still_time);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ours.GetColorLookupTable(i), peer.palette[i]) << i;
    for (int p = 0; p < peer.nr_of_programs; ++p)
        EXPECT_EQ(ours.GetPmEntryCellNumber(p), peer.program_map[p]) << "program " << p;
    for (int c = 0; c < peer.nr_of_cells; ++c) {
        const cell_playback_t& cell = peer.cell_playback[c];
        EXPECT_EQ(ours.GetCpiBlockType(c), cell.block_type) << c;
        EXPECT_EQ(ours.GetCpiSeamlessPlayback(c), bool(cell.seamless_play)) << c;
        EXPECT_EQ(ours.GetCpiCellStillTime(c), cell.still_time) << c;
        EXPECT_EQ(ours.GetCpiCellCommandNumber(c), cell.cell_cmd_nr) << c;
        EXPECT_EQ(ours.GetCpiCellPlaybackTime(c), Frames(cell.playback_time)) << c;
        EXPECT_EQ(ours.GetCpiFirstVOBUStartSector(c), cell.first_sector) << c;
        EXPECT_EQ(ours.GetCpiFirstILVUEndSector(c), cell.first_ilvu_end_sector) << c;
        EXPECT_EQ(ours.GetCpiLastVOBUStartSector(c), cell.last_vobu_start_sector) << c;
        EXPECT_EQ(ours.GetCpiLastVOBUEndSector(c), cell.last_sector) << c;
        EXPECT_EQ(ours.GetCpoVobID(c), peer.cell_position[c].vob_id_nr) << c;
        EXPECT_EQ(ours.GetCpoCellID(c), peer.cell_position[c].cell_nr) << c;
    }
    // A chain without commands has a null table in libdvdread and a zero offset in ours. The
    // return keeps the code below from dereferencing that null.
    if (!peer.command_tbl) {
        EXPECT_EQ(ours.OffsetToCommand(), 0);
        return;
    }
    const pgc_command_tbl_t& commands = *peer.command_tbl;
    // The three counts are fatal because they bound the loops that index our command lists.
    ASSERT_EQ(ours.CtNumberOfPreCommands(), commands.nr_of_pre);
    ASSERT_EQ(ours.CtNumberOfPostCommands(), commands.nr_of_post);
    ASSERT_EQ(ours.CtNumberOfCellCommands(), commands.nr_of_cell);
    for (int i = 0; i < commands.nr_of_pre; ++i)
        EXPECT_EQ(ours.GetCtPreCommands(i), CommandValue(commands.pre_cmds[i])) << "pre " << i;
    for (int i = 0; i < commands.nr_of_post; ++i)
        EXPECT_EQ(ours.GetCtPostCommands(i), CommandValue(commands.post_cmds[i])) << "post " << i;
    for (int i = 0; i < commands.nr_of_cell; ++i)
        EXPECT_EQ(ours.GetCtCellCommands(i), CommandValue(commands.cell_cmds[i])) << "cell " << i;
}

// Compares the menu chains of each language unit; a null peer table must match an empty one of
// ours.
void ExpectSameMenus(TMenu_Program_Chain_Table& ours, const pgci_ut_t* peer) {
    if (!peer) {
        EXPECT_TRUE(ours.Empty());
        return;
    }
    ASSERT_EQ(ours.NumberOfLanguageUnits(), peer->nr_of_lus);
    // Our table is asked for chains by one index running through all language units, while
    // libdvdread nests them by unit. With units of 3 and 2 menus, menu 0 of the second unit is
    // chain 3, and the final value 5 must equal our count of chains.
    int chain = 0;
    for (int u = 0; u < peer->nr_of_lus; ++u) {
        const pgci_lu_t& lu = peer->lu[u];
        // The language code is two letters in a 16-bit number, the first in the high byte: 0x656E
        // gives "en". The closing 0 ends the string.
        const char code[] = {char(lu.lang_code >> 8), char(lu.lang_code & 0xFF), 0};
        EXPECT_EQ(ours.GetLanguageCode(u), std::string(code));
        EXPECT_EQ(ours.GetMenuExistence(u), lu.exists);
        ASSERT_EQ(ours.GetNumberOfMenus(u), lu.pgcit->nr_of_pgci_srp);
        for (int m = 0; m < lu.pgcit->nr_of_pgci_srp; ++m, ++chain) {
            EXPECT_EQ(ours.GetVTSM_PGC_Category_menu_mask(u, m), lu.pgcit->pgci_srp[m].entry_id);
            ExpectSameChain(*ours.GetPGC_Tables(chain), *lu.pgcit->pgci_srp[m].pgc,
                            Format("menu unit %d chain %d", u, m));
        }
    }
    EXPECT_EQ(ours.PGC_Tables_Count(), chain);
}

// Compares a cell address table and a VOBU address map. Each may be null on libdvdread's side
// independently of the other, so a missing cell table does not end the function early.
void ExpectSameAddresses(const TCell_Address_Table& cells, const c_adt_t* peerCells,
                         const TVOBU_Address_Map& vobus, const vobu_admap_t* peerVobus) {
    if (!peerCells) {
        EXPECT_TRUE(cells.Empty());
    } else {
        // The number of entries has to come from the table's size, as `nr_of_vobs` counts VOBs and
        // a VOB can have several entries. `last_byte` is an offset, hence the + 1: with an 8-byte
        // header and 12-byte entries, 31 gives (32 - 8) / 12 = 2.
        const std::uint32_t count = (peerCells->last_byte + 1 - C_ADT_SIZE) / sizeof(cell_adr_t);
        ASSERT_EQ(cells.NumberOfCells(), count);
        EXPECT_EQ(cells.NumberOfVOBs(), peerCells->nr_of_vobs);
        for (std::uint32_t i = 0; i < count; ++i) {
            const cell_adr_t& c = peerCells->cell_adr_table[i];
            const int k = static_cast<int>(i);
            EXPECT_EQ(cells.GetVOBIdn(k), c.vob_id) << i;
            EXPECT_EQ(cells.GetCellIdn(k), c.cell_id) << i;
            EXPECT_EQ(cells.GetStartingSectorWithinVOB(k), c.start_sector) << i;
            EXPECT_EQ(cells.GetEndingSectorWithinVOB(k), c.last_sector) << i;
        }
    }
    if (!peerVobus) {
        EXPECT_TRUE(vobus.Empty());
        return;
    }
    // The same reckoning with a 4-byte header and 4-byte sectors: a `last_byte` of 11 gives (12 -
    // 4) / 4 = 2 VOBUs.
    const std::uint32_t count = (peerVobus->last_byte + 1 - VOBU_ADMAP_SIZE) / 4;
    ASSERT_EQ(vobus.Count(), count);
    for (std::uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(vobus.GetVOBUStartingSectorWithinVob(static_cast<int>(i)),
                  peerVobus->vobu_start_sectors[i])
            << i;
}

void ExpectSameVideo(const TIFOVideoAttributes& ours, const video_attr_t& peer) {
    EXPECT_EQ(ours.CodingMode(), peer.mpeg_version);
    EXPECT_EQ(ours.Standard(), peer.video_format);
    EXPECT_EQ(ours.AspectRatio(), peer.display_aspect_ratio);
    // libdvdread reads the source resolution and the letterbox flag one bit below where
    // dvdauthor writes them (a half-D1 title set reads 720 wide there): the interop tests
    // check our resolution against the picture size of the title set's VOB instead.
    EXPECT_EQ(ours.Film(), bool(peer.film_mode));
}

void ExpectSameVmg(TIfo& ours, const PeerIfo& peer) {
    const vmgi_mat_t& mat = *peer->vmgi_mat;
    EXPECT_EQ(ours.LastSector(), mat.vmg_last_sector);
    EXPECT_EQ(ours.LastIfoSector(), mat.vmgi_last_sector);
    EXPECT_EQ(ours.VMGNumberOfTitleSets(), mat.vmg_nr_of_title_sets);
    EXPECT_EQ(ours.VMGNumberOfVolumes(), mat.vmg_nr_of_volumes);
    EXPECT_EQ(ours.VMGDiscSide(), mat.disc_side);
    EXPECT_EQ(ours.VMGI_MAT_EndByte(), mat.vmgi_last_byte);
    EXPECT_EQ(ours.FP_PGC_Start(), mat.first_play_pgc);
    EXPECT_EQ(ours.StartSectorOfMenuVob(), mat.vmgm_vobs);
    // The identifier is a 32-character field that need not end in a zero, so strnlen bounds the
    // read.
    EXPECT_EQ(ours.VMGProviderID(),
              std::string(mat.provider_identifier, strnlen(mat.provider_identifier, 32)));
    ExpectSameVideo(ours.VMG_VOBS_Attributes(), mat.vmgm_video_attr);
    ASSERT_NE(peer->first_play_pgc, nullptr);
    ExpectSameChain(ours.FP_PGC_Table(), *peer->first_play_pgc, "first play");

    const tt_srpt_t& titles = *peer->tt_srpt;
    TVMG_PTT_SRPT_Table& t = ours.VMG_PTT_SRPT();
    ASSERT_EQ(t.NumberOfTitles(), titles.nr_of_srpts);
    for (int i = 0; i < titles.nr_of_srpts; ++i) {
        EXPECT_EQ(t.GetNumberOfAngles(i), titles.title[i].nr_of_angles);
        EXPECT_EQ(t.GetNumberOfChapters(i), titles.title[i].nr_of_ptts);
        EXPECT_EQ(t.GetParentalManagementMask(i), titles.title[i].parental_id);
        EXPECT_EQ(t.GetVideoTitleSetNumber(i), titles.title[i].title_set_nr);
        EXPECT_EQ(t.GetTitleNumberWithinVTS(i), titles.title[i].vts_ttn);
        EXPECT_EQ(t.GetTitleSetStartingSector(i), titles.title[i].title_set_sector);
    }
    ExpectSameMenus(ours.VMGM_PGCI_UT_Table(), peer->pgci_ut);
    ExpectSameAddresses(ours.VMGM_C_ADT_Table(), peer->menu_c_adt, ours.VMGM_VOBU_ADMAP_Table(),
                        peer->menu_vobu_admap);
    // The title sets' attributes are compared only where libdvdread has the table; without it
    // nothing is asked of ours.
    if (peer->vts_atrt) {
        TVMG_VTS_ATRT_Table& a = ours.VMG_VTS_ATRT_Table();
        ASSERT_EQ(a.NumberOfTitleSets(), peer->vts_atrt->nr_of_vtss);
        for (int v = 0; v < a.NumberOfTitleSets(); ++v) {
            EXPECT_EQ(a.GetVTS_CAT(v), peer->vts_atrt->vts[v].vts_cat);
            EXPECT_EQ(a.GetVTS_ATRT_EndAdress(v), peer->vts_atrt->vts[v].last_byte);
        }
    }
}

void ExpectSameVts(TIfo& ours, const PeerIfo& peer) {
    const vtsi_mat_t& mat = *peer->vtsi_mat;
    EXPECT_EQ(ours.LastSector(), mat.vts_last_sector);
    EXPECT_EQ(ours.LastIfoSector(), mat.vtsi_last_sector);
    EXPECT_EQ(ours.VTSCategory(), mat.vts_category);
    EXPECT_EQ(ours.VTS_MAT_EndByte(), mat.vtsi_last_byte);
    EXPECT_EQ(ours.StartSectorOfMenuVob(), mat.vtsm_vobs);
    EXPECT_EQ(ours.StartSectorOfTitleVob(), mat.vtstt_vobs);
    ExpectSameVideo(ours.VTSM_VOBS_Attributes(), mat.vtsm_video_attr);
    TIFOVideoAttributes& a = ours.VTS_VOBS_Attributes();
    ExpectSameVideo(a, mat.vts_video_attr);
    ASSERT_EQ(a.NumberOfAudioStreams(), mat.nr_of_vts_audio_streams);
    for (int i = 0; i < mat.nr_of_vts_audio_streams; ++i) {
        const audio_attr_t& audio = mat.vts_audio_attr[i];
        EXPECT_EQ(a.GetAudioCodingMode(i), audio.audio_format);
        // The disc stores the channel count less one, so stereo is 1 there and 2 in ours.
        EXPECT_EQ(a.GetAudioChannelcount(i), audio.channels + 1u);
        EXPECT_EQ(a.GetAudioSampleRate(i), audio.sample_frequency);
        EXPECT_EQ(a.GetAudioQuantization(i), audio.quantization);
        EXPECT_EQ(a.GetAudioApplicationMode(i), audio.application_mode);
        EXPECT_EQ(a.GetAudioCodeExtension(i), audio.code_extension);
    }
    EXPECT_EQ(a.NumberOfsubpicStreams(), mat.nr_of_vts_subp_streams);
    // Standard 1 is PAL, at 25 frames a second; any other value expects the nominal 30 of NTSC.
    EXPECT_EQ(ours.Fps(), a.Standard() == 1 ? 25 : 30);

    const vts_ptt_srpt_t& parts = *peer->vts_ptt_srpt;
    TVTS_PTT_SRPT_Table& p = ours.VTS_PTT_SRPT();
    ASSERT_EQ(p.NumberOfTitles(), parts.nr_of_srpts);
    // Our chapter table is indexed straight through all titles: if the first title has 3 chapters,
    // the second title's first is entry 3. After the loops it holds the total, checked against our
    // number of parts.
    int flat = 0;
    for (int t = 0; t < parts.nr_of_srpts; ++t)
        for (int k = 0; k < parts.title[t].nr_of_ptts; ++k, ++flat) {
            EXPECT_EQ(p.GetPGCN(flat), parts.title[t].ptt[k].pgcn) << t << "/" << k;
            EXPECT_EQ(p.GetPGN(flat), parts.title[t].ptt[k].pgn) << t << "/" << k;
        }
    EXPECT_EQ(p.NumberOfParts(), static_cast<std::size_t>(flat));

    const pgcit_t& chains = *peer->vts_pgcit;
    TTitle_Program_Chain_Table& c = ours.VTS_PGCI_Table();
    ASSERT_EQ(c.NumberOfProgramChains(), chains.nr_of_pgci_srp);
    // The count in the table and the number of chains held are checked separately, because the
    // loop dereferences a chain for each index.
    ASSERT_EQ(c.PGC_Tables_Count(), chains.nr_of_pgci_srp);
    for (int i = 0; i < chains.nr_of_pgci_srp; ++i) {
        // The entry id is the top byte of our 32-bit category: 0x81000000 >> 24 is 0x81.
        EXPECT_EQ(c.GetPGCCategory(i) >> 24, chains.pgci_srp[i].entry_id);
        ExpectSameChain(*c.GetVTS_PGC(i), *chains.pgci_srp[i].pgc, Format("title chain %d", i));
    }
    ExpectSameMenus(ours.VTSM_PGCI_UT_Table(), peer->pgci_ut);
    ExpectSameAddresses(ours.VTS_C_ADT_Table(), peer->vts_c_adt, ours.VTS_VOBU_ADMAP_Table(),
                        peer->vts_vobu_admap);
    ExpectSameAddresses(ours.VTSM_C_ADT_Table(), peer->menu_c_adt, ours.VTSM_VOBU_ADMAP_Table(),
                        peer->menu_vobu_admap);

    // Without a time map in libdvdread's view, ours is not looked at.
    if (peer->vts_tmapt) {
        TTime_Map& m = ours.VTS_TMAPTI_Table();
        ASSERT_EQ(m.NumberOfProgramChains(), peer->vts_tmapt->nr_of_tmaps);
        for (int i = 0; i < m.NumberOfProgramChains(); ++i) {
            const vts_tmap_t& map = peer->vts_tmapt->tmap[i];
            EXPECT_EQ(m.GetTimeUnit(i), map.tmu);
            ASSERT_EQ(m.GetNumberOfEntries(i), map.nr_of_entries);
            for (int e = 0; e < map.nr_of_entries; ++e)
                EXPECT_EQ(m.GetSectorOffsetOfNearestVOBU(i, e), map.map_ent[e]);
        }
    }
}

} // namespace

// `title` is the number in the IFO's name: 0 for VIDEO_TS.IFO, 1 for VTS_01_0.IFO. `ours` must
// have been loaded from that same file. A peer that fails to open is a test failure, not a skip,
// and ends the function before anything is dereferenced.
void ExpectSameAsLibdvdread(TIfo& ours, const std::filesystem::path& videoTs, int title) {
    const PeerIfo peer(videoTs, title);
    ASSERT_TRUE(peer) << "libdvdread cannot open title set " << title;
    if (title == 0) {
        ExpectSameVmg(ours, peer);
    } else {
        ExpectSameVts(ours, peer);
    }
}

} // namespace pelvor::testing
