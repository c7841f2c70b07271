// The IFO tables of a written domain: what the folder builder lays out into VTS_nn_0.IFO
// and VIDEO_TS.IFO, built from the VOB, cell and VOBU records the muxer kept.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "dvd/ifo/cell_address_table.h"
#include "dvd/ifo/ifo_video_attributes.h"
#include "dvd/ifo/pgc_info_tables.h"
#include "dvd/ifo/time_map.h"
#include "dvd/ifo/title_search_tables.h"
#include "dvd/ifo/vobu_address_map.h"
#include "dvd/menu/internal_pgc.h"
#include "dvd/mux/vob_mux_titleset.h"
#include "foundation/log.h"
#include "picture/settings/dvd_palette.h"

namespace pelvor {

namespace {

// A chain counts its programs and cells in one byte each.
constexpr int kMaxChainCells = std::numeric_limits<std::uint8_t>::max();

// The first byte alone decides: a slot whose first letter is zero counts as having no language,
// whatever the second holds.
bool HasLanguage(const std::array<char, 2>& language) {
    return language[0] != 0;
}

// Clears the 8-byte entry before the `used` test, so an unused slot leaves zeros and not what the
// table held before.
void WriteAudioEntry(std::uint8_t* entry, const TDVDMux4_AudioSlot& slot) {
    std::memset(entry, 0, 8);
    if (!slot.used) return;
    const bool language = HasLanguage(slot.language);
    // The coding fills the top three bits and 4 flags that a language code follows: coding 4 with
    // a language gives 0x84, coding 0 without one gives 0x00.
    entry[0] = static_cast<std::uint8_t>(slot.coding << 5 | (language ? 4 : 0));
    // Dynamic range control is flagged for the compressed codings; LPCM keeps 16 bits.
    const std::uint8_t quantization = slot.coding == 4 ? 0x00 : 0xC0;
    // The channel count is stored less one in three bits, so 1 to 8 channels fit; six compressed
    // channels give 0xC0 | 5 = 0xC5.
    entry[1] = static_cast<std::uint8_t>(quantization | ((slot.channels - 1) & 7));
    if (language) {
        entry[2] = static_cast<std::uint8_t>(slot.language[0]);
        entry[3] = static_cast<std::uint8_t>(slot.language[1]);
    }
    entry[5] = slot.code_extension;
}

// Works like the audio entry on 6 bytes, but the coding byte is set only together with a language:
// a used slot without one keeps zero there and carries just its code extension.
void WriteSubPictureEntry(std::uint8_t* entry, const TDVDMux4_SubtitleSlot& slot) {
    std::memset(entry, 0, 6);
    if (!slot.used) return;
    if (HasLanguage(slot.language)) {
        entry[0] = 1; // 2-bit RLE, language code present
        entry[2] = static_cast<std::uint8_t>(slot.language[0]);
        entry[3] = static_cast<std::uint8_t>(slot.language[1]);
    }
    entry[5] = slot.code_extension;
}

// Cell i of the chain plays `cell`: the first restarts the clock, the others follow
// seamlessly. Answers the cell's frames.
std::int64_t WriteChainCell(TPGC_Table& pgc, int i, const TDVDMux4_Cell& cell) {
    pgc.SetCpiCellType(i, i == 0 ? 0x02 : 0x08);
    pgc.SetCpiCellPlaybackTime(i, static_cast<std::uint32_t>(cell.playback_time()));
    pgc.SetCpiFirstVOBUStartSector(i, cell.start_sector());
    pgc.SetCpiLastVOBUStartSector(i, cell.last_vobu_start_sector());
    pgc.SetCpiLastVOBUEndSector(i, cell.end_sector());
    pgc.SetCpoVobID(i, cell.vob().vob_id());
    pgc.SetCpoCellID(i, cell.cell_id());
    // Build_PGC sums these frames for the chain's time; Build_Menu_PGC ignores them and measures
    // from the cells' start and end times.
    return cell.playback_time();
}

} // namespace

// Entries follow the order in which EnumCell visits the cells. The table is sized from
// cell_count() before the first entry is set, so that count must match what the enumeration
// visits.
void TDVDMux4_titleset::Build_CELL_ADRESS_TABLE(TCell_Address_Table& C_ADT) const {
    C_ADT.SetFps(frame_rate());
    C_ADT.AllocFor(static_cast<std::uint32_t>(cell_count()));
    C_ADT.SetNumberOfVOBs(static_cast<std::uint16_t>(vob_count()));
    int entry = 0;
    EnumCell([&](TDVDMux4_Cell& cell) {
        C_ADT.SetVOBIdn(entry, cell.vob().vob_id());
        C_ADT.SetCellIdn(entry, cell.cell_id());
        C_ADT.SetStartingSectorWithinVOB(entry, cell.start_sector());
        C_ADT.SetEndingSectorWithinVOB(entry, cell.end_sector());
        ++entry;
    });
}

// Walks the VOBUs twice, first to size the map and then to fill it. The sectors come from `lba`,
// which mux_vobu sets, so the VOBUs must have been muxed by then.
void TDVDMux4_titleset::Build_VOBU_ADMAP_TABLE(TVOBU_Address_Map& ADMAP) const {
    ADMAP.SetFps(frame_rate());
    std::uint32_t count = 0;
    EnumVobu([&](TDVDMux4_Vobu&) { ++count; });
    ADMAP.AllocFor(count);
    int entry = 0;
    EnumVobu([&](TDVDMux4_Vobu& v) { ADMAP.SetVOBUStartingSectorWithinVob(entry++, v.lba); });
}

// Answers the number of entries. Zero or a negative result means no map was allocated: a span of 0
// s with a 10 s unit gives (0 - 900000) / 900000 = -1, so callers must test for a positive count.
int TDVDMux4_titleset::Build_TIME_MAP(TTime_Map& TMAP, int Time_Unit_Second) const {
    TMAP.SetFps(frame_rate());
    if (!FFirst_vobu || Time_Unit_Second <= 0) return 0;
    // Times are in 90 kHz ticks, and the 64-bit operand keeps the product from overflowing an int.
    const std::int64_t unit = std::int64_t{Time_Unit_Second} * 90000;
    // The span runs from the start of the first VOBU to the start of the last. With 65 s and a 10
    // s unit, (5850000 - 900000) / 900000 gives 5 entries.
    const std::int64_t span = Flast_vobu->absolute_spt() - FFirst_vobu->absolute_spt();
    const std::int64_t wanted = (span - unit) / unit;
    if (span - unit <= 0 || wanted <= 0) return static_cast<int>(wanted);
    // An entry count is one word.
    const int entries =
        static_cast<int>(std::min<std::int64_t>(wanted, std::numeric_limits<std::uint16_t>::max()));
    const std::uint32_t counts[] = {static_cast<std::uint32_t>(entries)};
    TMAP.AllocFor(counts);
    // The unit is stored in one byte, so it must be at most 255 seconds to agree with the targets
    // below.
    TMAP.SetTimeUnit(0, static_cast<std::uint8_t>(Time_Unit_Second));

    // Entry k stands for the time (k + 1) * unit; the start itself has no entry.
    std::int64_t target = unit;
    int k = 0;
    std::int32_t chapter = FFirst_vobu->chapter_id;
    for (const TDVDMux4_Vobu* v = FFirst_vobu; v && k < entries; v = v->next) {
        // Takes the first VOBU that ends after the target. One that ends exactly on it is passed
        // over, since the picture at that time belongs to the next. The walk moves on after a
        // match, so a VOBU fills at most one entry.
        if (v->absolute_ept() <= target) continue;
        // The chapter is compared with that of the VOBU behind the previous entry, and the mark
        // goes on that previous entry, as the break lies between the two. Entry 0 has none before
        // it, hence the test on k.
        if (v->chapter_id != chapter && k > 0) TMAP.SetDiscontinuity(0, k - 1, true);
        TMAP.SetSectorOffsetOfNearestVOBU(0, k, v->lba);
        chapter = v->chapter_id;
        ++k;
        target += unit;
    }
    return entries;
}

// With a null `list` it just counts. No ids means the whole domain; otherwise the cells come in
// the order of the ids, an unknown id adds nothing and a repeated one adds its cells again. The
// pointers refer to cells held by the VOBs, so they must not outlive them.
int TDVDMux4_titleset::Build_Cell_List(std::vector<TDVDMux4_Cell*>* list,
                                       std::span<const std::uint16_t> vob_ids) const {
    if (list) list->clear();
    int count = 0;
    const auto take = [&](const TDVDMux4_Vob& vob) {
        for (int i = 0; i < vob.cell_count(); ++i, ++count)
            if (list) list->push_back(&vob.cell_list(i));
    };
    if (vob_ids.empty()) {
        EnumVob(take);
    } else {
        for (const std::uint16_t id : vob_ids)
            if (const TDVDMux4_Vob* vob = Getvob(id)) take(*vob);
    }
    return count;
}

void TDVDMux4_titleset::SetStreamControls(TPGC_Table& PGC) const {
    // The high byte holds the in-use bit and the stream number: slot 2 gives 0x8200, an unused
    // slot 0.
    for (int k = 0; k < TIFOVideoAttributes::MaxAudioStreams; ++k)
        PGC.SetAudioStreamControl(
            k, Faudio[std::size_t(k)].used ? static_cast<std::uint16_t>((0x80 | k) << 8) : 0);
    const auto k32 = [](int k) { return static_cast<std::uint32_t>(k); };
    // Bit 31 marks the stream as present, and its number goes into the two display modes that
    // apply, the others staying 0. Slot 3 gives 0x83000003 for a 4:3 domain and 0x80030300 for a
    // wide one.
    for (int k = 0; k < TIFOVideoAttributes::MaxSubStreams; ++k) {
        std::uint32_t control = 0;
        if (FSubt[std::size_t(k)].used)
            control = Fdisplay_mode == DVDDM_NARROW
                          ? 0x80000000u | k32(k) << 24 | k32(k)       // 4:3 and pan-scan
                          : 0x80000000u | k32(k) << 16 | k32(k) << 8; // wide and letterbox
        PGC.SetSubStreamControl(k, control);
    }
}

// Lays out one title as one chain in which each cell is a program and a part of the title. Room is
// made for `command_count` pre-commands, but the commands themselves are left to the caller. The
// returned chain belongs to PGCIT; with too many cells the answer is null and neither table has
// been touched.
TPGC_Table* TDVDMux4_titleset::Build_PGC(TTitle_Program_Chain_Table& PGCIT,
                                         TVTS_PTT_SRPT_Table& PTT, std::uint8_t command_count,
                                         std::span<const std::uint16_t> vob_ids) const {
    std::vector<TDVDMux4_Cell*> cells;
    const int count = Build_Cell_List(&cells, vob_ids);
    if (count > kMaxChainCells) {
        AddLogFmt(LK_ERROR, "\"%s\" has %d cells; a title chain holds at most %d", vob_name(),
                  count, kMaxChainCells);
        return nullptr;
    }
    PGCIT.SetFps(frame_rate());
    PTT.SetFps(frame_rate());
    const std::uint8_t programs[] = {static_cast<std::uint8_t>(count)};
    const std::uint8_t commands[] = {command_count};
    // The same count is passed for programs and cells, which keeps the two equal.
    PGCIT.AllocFor(programs, programs, commands);
    TPGC_Table& pgc = *PGCIT.GetVTS_PGC(0);
    // A chain without commands has no command table to count them in.
    if (command_count > 0) pgc.SetCtNumberOfPreCommands(command_count);

    std::int64_t frames = 0;
    for (int i = 0; i < count; ++i) {
        // Cells are numbered from 1 on the disc, so program i starts at cell i + 1.
        pgc.SetPmEntryCellNumber(i, static_cast<std::uint8_t>(i + 1));
        frames += WriteChainCell(pgc, i, *cells[std::size_t(i)]);
    }
    pgc.SetPlaybackTime(count == 0 ? 1 : static_cast<std::uint32_t>(frames));
    const std::uint16_t parts[] = {static_cast<std::uint16_t>(count)};
    PTT.AllocFor(parts);

    SetStreamControls(pgc);
    SetColorTable(pgc);
    return &pgc;
}

// Without a palette of its own the domain takes the default colours.
void TDVDMux4_titleset::SetColorTable(TPGC_Table& PGC) const {
    if (Fpalette->empty()) {
        PGC.SetDefaultClut();
        return;
    }
    TDVDPaletteTable entries{};
    Fpalette->save_ZYCrCb(entries);
    // The TBGRA fields serve here as four plain bytes, not as blue, green, red and alpha; changing
    // their order would swap luma and chroma on the disc.
    if (std::uint8_t* clut = PGC.ClutAddress())
        for (const TBGRA& entry : entries) { // disc bytes 0, Y, Cr, Cb
            *clut++ = entry.B;
            *clut++ = entry.G;
            *clut++ = entry.R;
            *clut++ = entry.A;
        }
}

// Fills a chain the caller has already allocated, which must have room for the cells found. A
// record that names no existing cell is dropped and the later ones move up.
void TDVDMux4_titleset::Build_Menu_PGC(TPGC_Table& PGC,
                                       std::span<const TVobCellrecord> cells) const {
    PGC.SetFps(frame_rate());
    std::vector<const TDVDMux4_Cell*> found;
    for (const TVobCellrecord& record : cells)
        if (const TDVDMux4_Cell* cell = GetCell(record.vob, record.cell)) found.push_back(cell);
    // With no cells the time, stream controls and 16 colours of four bytes are zeroed, while the
    // cell and program entries are left as they were.
    if (found.empty()) {
        PGC.SetPlaybackTime(0);
        for (int k = 0; k < TIFOVideoAttributes::MaxAudioStreams; ++k)
            PGC.SetAudioStreamControl(k, 0);
        for (int k = 0; k < TIFOVideoAttributes::MaxSubStreams; ++k)
            PGC.SetSubStreamControl(k, 0);
        if (std::uint8_t* clut = PGC.ClutAddress()) std::memset(clut, 0, 64);
        return;
    }
    const std::int64_t span = found.back()->end_ptm() - found.front()->start_ptm();
    // Turns 90 kHz ticks into frames: 3600 ticks each for PAL and 9009 / 3 = 3003 for NTSC, kept
    // in integers. Ten seconds, 900000 ticks, give 250 and 299.
    PGC.SetPlaybackTime(static_cast<std::uint32_t>(FPal ? span / 3600 : span * 3 / 9009));
    for (std::size_t i = 0; i < found.size(); ++i)
        WriteChainCell(PGC, static_cast<int>(i), *found[i]);
    for (int p = 0; p < PGC.NumberOfPrograms(); ++p)
        PGC.SetPmEntryCellNumber(p, static_cast<std::uint8_t>(p + 1));
    SetStreamControls(PGC);
    SetColorTable(PGC);
}

void TDVDMux4_titleset::Build_Video_Attributes(TIFOVideoAttributes& Attr, bool no_audio,
                                               bool no_stt) const {
    Attr.SetFps(frame_rate());
    Attr.SetCodingMode(1); // MPEG-2
    const bool wide = Fdisplay_mode != DVDDM_NARROW;
    Attr.SetAspectRatio(wide ? 3 : 0);
    // A 4:3 picture rules out both automatic conversions, the two restricted wide modes rule out
    // one each, and other wide modes leave both to the player.
    Attr.SetDisableAutomaticPanScan(Fdisplay_mode == DVDDM_NARROW ||
                                    Fdisplay_mode == DVDDM_WIDE_AUTO_LETTERBOXED);
    Attr.SetDisableAutomaticLetterBox(Fdisplay_mode == DVDDM_NARROW ||
                                      Fdisplay_mode == DVDDM_WIDE_AUTO_PANSCAN);
    if (!wide) Attr.SetLetterBoxed(false);
    Attr.SetFilm(Ffilm);
    Attr.SetStandard(FPal ? 1 : 0);
    Attr.SetResolution(static_cast<unsigned>(Fresolution_code) & 3);

    if (no_audio) {
        Attr.SetNumberOfAudioStreams(0);
    } else {
        // The count is set apart from the entries: the loop writes a slot wherever the table
        // offers an entry, so unused slots end up as zeros. With `no_audio` the entries are not
        // touched.
        Attr.SetNumberOfAudioStreams(static_cast<std::uint16_t>(Faudio_Count));
        for (int k = 0; k < TIFOVideoAttributes::MaxAudioStreams; ++k)
            if (std::uint8_t* entry = Attr.GetAudioAttributesPtr(k))
                WriteAudioEntry(entry, Faudio[std::size_t(k)]);
    }
    if (no_stt) {
        Attr.SetNumberOfsubpicStreams(0);
    } else {
        Attr.SetNumberOfsubpicStreams(static_cast<std::uint16_t>(FSubt_Count));
        for (int k = 0; k < TIFOVideoAttributes::MaxSubStreams; ++k)
            if (std::uint8_t* entry = Attr.GetSubTAttributesPtr(k))
                WriteSubPictureEntry(entry, FSubt[std::size_t(k)]);
    }
}

} // namespace pelvor
