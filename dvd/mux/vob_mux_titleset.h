// One domain of a DVD title set being written (the titles of VTS_nn, its menus, or the
// VMG's menus): takes every encoded packet of an output, cuts VOBUs of one GOP at key frames,
// groups them into cells and VOBs by the output chapters, writes them through the VOBU writer
// and keeps what the IFO tables need: stream attributes, cells, VOBU records, sector counts.
//
// Calling order: settings, `prepare`, `store_AVPacket` and `mux(false)` as packets arrive,
// `mux(true)` at the end. One thread; nothing is locked.
//
// A menu domain stays open across pages. The menu run numbers the pages' chains, drops the
// pages it will not encode, then hands the rest to `SetMenu_pages`, which gives page i the
// VOB id next_vob_id + i (its `Base_VobID` and its chains' cells) and keeps a copy for the
// IFO's menu chains. Each page is then one encode through `TDVDTitlesetMuxer(domain,
// &page.buttons)` into the same output: chapters with ids Base_VobID * 256 + cell (1: intro
// or main, then the parts that follow), MPEG-2 video, optional audio and the buttons'
// sub-picture stream, whose NAV packs then carry the page's buttons. The domain's palette
// takes the highlight colours; give the sub-picture encoder the same palette.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dvd/mux/vob_mux_packets.h"
#include "dvd/mux/vob_mux_vobu.h"
#include "picture/settings/image_processing.h"
#include "storage/stream.h"

namespace pelvor {

class TDVDMux4_Vob;
class TMenu_Buttons;
class TMenu_Scenes;
class IDVDPalette;
class TCell_Address_Table;
class TVOBU_Address_Map;
class TTime_Map;
class TTitle_Program_Chain_Table;
class TVTS_PTT_SRPT_Table;
class TPGC_Table;
class TIFOVideoAttributes;
struct TVobCellrecord;

enum EDVDDisplayMode {
    DVDDM_NARROW = 0,
    DVDDM_WIDE_AUTO_LETTERBOXED = 1,
    DVDDM_WIDE_AUTO_PANSCAN = 2,
    DVDDM_WIDE_UNSPECIFIED = 3,
};

class TDVDMux4_Cell {
public:
    TDVDMux4_Cell(TDVDMux4_Vob& vob, std::uint8_t id, int chapter)
        : Fvob(&vob), Fcell_id(id), Fchapter(chapter) {}
    std::uint8_t cell_id() const { return Fcell_id; }
    TDVDMux4_Vob& vob() const { return *Fvob; }
    // Index of the output chapter the cell plays; -1 for none.
    int chapter() const { return Fchapter; }
    TDVDMux4_Vobu* first() const { return FFirst; }
    TDVDMux4_Vobu* last() const { return FLast; }
    std::uint32_t start_sector() const;
    std::uint32_t end_sector() const;
    std::uint32_t last_vobu_start_sector() const;
    std::int64_t start_ptm() const;
    std::int64_t end_ptm() const;
    // Frames of the title set's rate.
    std::int64_t playback_time() const;
    void update_vobu(TDVDMux4_Vobu& cur);

private:
    TDVDMux4_Vob* Fvob;
    std::uint8_t Fcell_id;
    int Fchapter;
    TDVDMux4_Vobu* FFirst = nullptr;
    TDVDMux4_Vobu* FLast = nullptr;
};

class TDVDMux4_Vob {
public:
    static constexpr std::int64_t kPreloadDelay = 22254;

    TDVDMux4_Vob(TDVDMux4_titleset& titleset, std::uint16_t id, std::int64_t start_time,
                 std::int64_t duration, int stream_count);
    TDVDMux4_titleset& titleset() const { return *Ftitleset; }
    std::uint16_t vob_id() const { return Fvob_id; }
    std::int64_t preload_delay() const { return Fpreload_delay; }
    std::int64_t start_time() const { return Fstart_time; }
    std::int64_t duration() const { return Fduration; }
    std::int64_t end_time() const { return Fstart_time + Fduration; }
    std::int64_t relative_time(std::int64_t absolute_time) const {
        return absolute_time + Fpreload_delay - Fstart_time;
    }
    TDVDMux4_Cell* Getcell(std::uint8_t cell_id) const;
    TDVDMux4_Cell& add_cell(std::uint8_t cell_id, int chapter);
    int cell_count() const { return int(Fcells.size()); }
    TDVDMux4_Cell& cell_list(int index) const { return *Fcells.at(std::size_t(index)); }

    std::int64_t Fcurrent_SCR = 0; // running 27 MHz clock of the VOB's packs
    std::vector<bool> Fpstd_write; // per stream: its next PES header carries P-STD

private:
    TDVDMux4_titleset* Ftitleset;
    std::uint16_t Fvob_id;
    std::int64_t Fpreload_delay = kPreloadDelay;
    std::int64_t Fstart_time;
    std::int64_t Fduration;
    std::vector<std::unique_ptr<TDVDMux4_Cell>> Fcells;
};

struct TDVDMux4_AudioSlot {
    bool used = false;
    std::array<char, 2> language{};
    std::uint8_t code_extension = 0;
    std::uint8_t coding = 0; // 0 AC-3, 2 MPEG, 4 LPCM, 6 DTS
    std::uint8_t channels = 0;
};

struct TDVDMux4_SubtitleSlot {
    bool used = false;
    std::array<char, 2> language{};
    std::uint8_t code_extension = 0;
    std::uint32_t lba = 0;     // VOBU where the latest unit starts
    std::int64_t end_time = 0; // of that unit, on the VOB's output time line
    // The buttons the stream highlights: a menu page's, borrowed for its encode; none in a
    // title domain.
    const TMenu_Buttons* menu_buttons = nullptr;
};

using TVobEnumProc = std::function<void(TDVDMux4_Vob&)>;
using TCellEnumProc = std::function<void(TDVDMux4_Cell&)>;
using TVobuEnumProc = std::function<void(TDVDMux4_Vobu&)>;

// The ready-made menu VOB of a TV system (one black 4:3 picture), beside the executable.
std::filesystem::path ReadyMadeVobPath(bool pal);

class TDVDMux4_titleset {
public:
    static constexpr std::int64_t kSriFinalAge = 10'890'000; // 121 s

    TDVDMux4_titleset();
    ~TDVDMux4_titleset();
    TDVDMux4_titleset(const TDVDMux4_titleset&) = delete;
    TDVDMux4_titleset& operator=(const TDVDMux4_titleset&) = delete;

    // Settings.
    bool Pal() const { return FPal; }
    void SetPal(bool v) { FPal = v; }
    EDVDDisplayMode display_mode() const { return Fdisplay_mode; }
    void SetDisplay_mode(EDVDDisplayMode v) { Fdisplay_mode = v; }
    EOutputResolutionMode resolution_code() const { return Fresolution_code; }
    void SetResolution_code(EOutputResolutionMode v) { Fresolution_code = v; }
    int number() const { return Fnumber; }
    void SetNumber(int v) { Fnumber = v; }
    bool menu() const { return Fmenu; }
    void SetMenu(bool v) { Fmenu = v; }
    const std::string& path() const { return Fpath; }
    void SetPath(const std::string& v);
    bool film() const { return Ffilm; }
    void SetFilm(bool v) { Ffilm = v; }
    int default_audio() const { return Fdefault_audio; }
    void SetDefault_audio(int v) { Fdefault_audio = v; }
    int default_subtitle() const { return Fdefault_subtitle; }
    void SetDefault_subtitle(int v) { Fdefault_subtitle = v; }
    // Where the VOB bytes go; set before `prepare`, borrowed. A menu domain keeps one
    // output for all its pages.
    void SetOutput(TStream* output) { Foutput = output; }
    // The 16 colours the domain's sub-pictures index. Menu highlights add theirs as their
    // NAV packs are written; the chains' colour tables are written from it (the default
    // table while it is empty).
    IDVDPalette& palette() const { return *Fpalette; }
    void SetPalette(const IDVDPalette& value);
    // The pages of a menu domain, as `SetMenu_pages` numbered and copied them.
    const TMenu_Scenes& menu_pages() const { return *Fmenu_pages; }
    // Gives page i the VOB id next_vob_id + i: its `Base_VobID`, and the cells of its
    // chains that named its former id, so the chains play the cells its encode makes.
    // Then keeps a copy of the pages for the menu chains. False, after a log line, when
    // the ids would pass 65535 (nothing changes then).
    bool SetMenu_pages(TMenu_Scenes& pages);

    // Binds the title set to an output's streams and chapters before the first packet;
    // encoders[i] is stream i's encoder context, null for a raw copy. Fixes every stream's
    // time base to 1/90000. `buttons`, a menu page's, are borrowed until `mux(true)`: the
    // sub-picture streams highlight them. A menu domain already holding pages appends the
    // next one: its cells must name VOBs of their own. False, after a log line, when the
    // output cannot be a DVD's.
    bool prepare(AVFormatContext& ctx, std::span<const AVCodecContext* const> encoders,
                 const TMenu_Buttons* buttons = nullptr);
    // Slot by the stream's id. A menu page may take a slot an earlier page took alike.
    bool register_audio(AVStream& st);
    bool register_subtt(AVStream& st, const TMenu_Buttons* menu_buttons = nullptr);
    // Frame rate of the video encoder (its time base, a frame per tick).
    bool prepare_framerate(AVRational encoder_time_base);

    // Queues one packet of stream `stream_index`; false for a stream without a chain or a
    // time out of range.
    bool store_AVPacket(int stream_index, const TDVDMux4_InputPacket& packet);
    // Writes every VOBU that can be completed (with `last`, everything left); answers the
    // number written, or -1 when writing failed (which fails the output).
    int mux(bool last);
    // Writes the search information of the written VOBUs from the pending one on.
    int flush();
    // Makes the title set describe the ready-made one-VOBU VOB held in S (see
    // ReadyMadeVobPath), of the TV system set by `SetPal`: one VOB, one cell, one VOBU over
    // all its sectors with the times of its NAV pack. S is rewound. Null, after a log line,
    // when S is not such a VOB; the title set is left empty then.
    TDVDMux4_Vobu* prepare_dummy(TStream& S);
    // Describes the ready-made VOB rather than muxed menus.
    bool ready_made() const { return Fready_made; }

    TDVDMux4_Vobu& add_vobu();
    bool select_vc(std::uint16_t vob_id, std::uint8_t cell_id, TDVDMux4_Vob*& aVob,
                   TDVDMux4_Cell*& aCell) const;
    TDVDMux4_Vob* Getvob(std::uint16_t vob_id) const;
    TDVDMux4_Cell* GetCell(std::uint16_t vob_id, std::uint8_t cell_id) const;
    int vob_count() const { return int(FVobs.size()); }
    TDVDMux4_Vob& Getvob_list(int index) const { return *FVobs.at(std::size_t(index)); }
    TDVDMux4_Vob& add_vob(std::uint16_t vob_id, std::int64_t start_time);
    TDVDMux4_Vobu* first_vobu() const { return FFirst_vobu; }
    // Every VOB in list order, every cell of every VOB in order, every VOBU in writing order.
    void EnumVob(const TVobEnumProc& proc) const;
    void EnumCell(const TCellEnumProc& proc) const;
    void EnumVobu(const TVobuEnumProc& proc) const;

    // What the IFO tables read.
    std::uint32_t starting_lba() const { return Fstarting_lba; }
    std::uint32_t next_lba() const { return Fnext_lba; }
    std::int64_t duration() const { return Fduration; }
    void SetDuration(std::int64_t v);
    std::int64_t vobu_std_duration() const { return Fvobu_std_duration; }
    bool pulldown() const { return FPulldown; }
    double fields_per_frame() const { return FFields_per_frame; }
    std::uint8_t rate_code() const { return FRate_Code; }
    std::uint8_t drop_frame_flag() const { return FDropFrameFlag; }
    int video_stream() const { return Fvideo_stream; }
    const std::array<TDVDMux4_AudioSlot, 8>& audio_slots() const { return Faudio; }
    std::array<TDVDMux4_SubtitleSlot, 32>& subtitle_slots() { return FSubt; }
    const std::array<TDVDMux4_SubtitleSlot, 32>& subtitle_slots() const { return FSubt; }
    int audio_count() const { return Faudio_Count; }
    int subtt_count() const { return FSubt_Count; }
    std::uint32_t header_sector_count = 0;
    std::uint32_t audio_sector_count = 0;
    std::uint32_t video_sector_count = 0;
    std::uint32_t subtt_sector_count = 0;
    std::uint32_t total_sector_count() const {
        return header_sector_count + audio_sector_count + video_sector_count + subtt_sector_count;
    }
    int video_frame_duration() const { return FPal ? 3600 : 3003; }
    int video_width() const;
    // The picture's size by the resolution code: SIF pictures are half as high.
    int video_height() const;
    // The full frame of the TV system, in which sub-pictures and buttons are placed whatever
    // the picture's resolution.
    int frame_height() const { return FPal ? 576 : 480; }
    bool empty() const { return FVobs.empty(); }
    int cell_count() const;
    // The largest VOB id + 1 (1 without VOBs); 0 past 65535.
    std::uint16_t next_vob_id() const;
    // The smallest newest-key-frame dts over the video and audio chains; the smallest value
    // while one of them has had no packet yet.
    std::int64_t in_end_ts() const;
    std::string vob_name() const;
    std::string ifo_name() const;
    std::string bup_name() const;
    std::uint8_t frame_rate() const { return FPal ? 25 : 30; }

    // IFO tables of what was written (vob_mux_titleset_tables.cpp). Sectors count from the
    // start of the domain's VOB file, times are frames at `frame_rate`.
    void Build_CELL_ADRESS_TABLE(TCell_Address_Table& C_ADT) const;
    void Build_VOBU_ADMAP_TABLE(TVOBU_Address_Map& ADMAP) const;
    // One map whose entry k is the first VOBU playing at (k + 1) time units; answers the
    // entries wanted (0 or less leaves the table empty).
    int Build_TIME_MAP(TTime_Map& TMAP, int Time_Unit_Second) const;
    // Appends the cells of the given VOBs (every VOB for none) to `list`, when given, in
    // order; answers their number.
    int Build_Cell_List(std::vector<TDVDMux4_Cell*>* list,
                        std::span<const std::uint16_t> vob_ids = {}) const;
    // The one title chain, a program per cell, and its part-of-title table; the caller
    // divides the `command_count` commands into pre and post commands. Null, after a log
    // line, when the cells do not fit the chain's one-byte counts.
    TPGC_Table* Build_PGC(TTitle_Program_Chain_Table& PGCIT, TVTS_PTT_SRPT_Table& PTT,
                          std::uint8_t command_count,
                          std::span<const std::uint16_t> vob_ids = {}) const;
    // One menu chain, allocated by the caller, over the listed cells that exist (the others
    // are left out); a chain without any gets no stream controls and a zero colour table.
    void Build_Menu_PGC(TPGC_Table& PGC, std::span<const TVobCellrecord> cells) const;
    void Build_Video_Attributes(TIFOVideoAttributes& Attr, bool no_audio, bool no_stt) const;

    // VOBUs of earlier pages count their chapters below this page's: search information
    // never crosses from one page into another.
    std::int32_t chapter_base() const { return Fchapter_base; }

private:
    // The audio and sub-picture controls of a chain: every stream in use, at its own number.
    void SetStreamControls(TPGC_Table& PGC) const;
    // The chain's colour table: the palette, or the default table while it is empty.
    void SetColorTable(TPGC_Table& PGC) const;
    bool PageVobsAreNew() const;
    void ReleaseButtons();
    bool PrepareVideo(AVStream& st, const AVCodecContext* encoder, const AVFormatContext& ctx);
    static bool SubPictureCodec(const AVStream& st);
    void TakeChapter(std::uint32_t index);
    // 1 when a VOBU was written, 0 when a gap was skipped, -1 on failure.
    int MuxOneVobu(bool last, std::int64_t& vobu_end, std::vector<TDVDMux4_MuxerQueue>& queues);
    std::size_t StreamIndex(const TDVDMux4_MuxerQueue& queue) const;
    std::int64_t PicturesEnd(const TDVDMux4_MuxerQueue& video) const;
    bool UpdateSearchInfo(TDVDMux4_Vobu& v);
    bool WriteSri(const TDVDMux4_Vobu& v);
    bool Drained() const;
    void StartAtFirstPicture();
    void EmptyContent();

    std::string Fpath;
    EOutputResolutionMode Fresolution_code = ORM_FULL_D1;
    bool FPal = true;
    std::uint32_t Fstarting_lba = 0;
    std::uint32_t Fnext_lba = 0;
    int Fdefault_subtitle = 0;
    bool Ffilm = false;
    EDVDDisplayMode Fdisplay_mode = DVDDM_NARROW;
    int Fdefault_audio = 0;
    std::int64_t Fduration = 0;
    int Fnumber = 1;
    bool Fmenu = false;
    TStream* Foutput = nullptr;
    std::vector<TDVDMux4_StreamInfo> FStreamInfos;
    std::vector<TDVDMux4_RawBlock> FRawPacket_stacks;
    std::vector<std::int64_t> FChapterStarts; // ticks
    std::vector<std::int64_t> FChapterIds;
    int Fvideo_stream = -1;
    std::int64_t Fmux_time = 0;
    std::int64_t Fvobu_std_duration = 45000;
    std::uint16_t Fcurrent_vobid = 1;
    std::uint8_t Fcurrent_cellid = 1;
    int Fcurrent_chapter = -1;
    std::deque<TDVDMux4_Vobu> FVobus; // records never move: cells and neighbours point at them
    TDVDMux4_Vobu* FFirst_vobu = nullptr;
    TDVDMux4_Vobu* Flast_vobu = nullptr;
    TDVDMux4_Vobu* fsri_vobu = nullptr;
    double FFields_per_frame = 2;
    bool FPulldown = false;
    std::uint8_t FRate_Code = 3;
    std::uint8_t FDropFrameFlag = 0;
    int Fnb_streams = 0;
    int Faudio_Count = 0;
    std::array<TDVDMux4_AudioSlot, 8> Faudio{};
    int FSubt_Count = 0;
    std::array<TDVDMux4_SubtitleSlot, 32> FSubt{};
    // Slots the streams of the current `prepare` took (bit per slot).
    std::uint32_t Fclaimed_audio = 0, Fclaimed_subtt = 0;
    // The newest VOBU when the current page was prepared, and its chapter numbering.
    TDVDMux4_Vobu* Fprepared_after = nullptr;
    std::int32_t Fchapter_base = 0;
    bool Fready_made = false;
    std::shared_ptr<IDVDPalette> Fpalette;
    std::unique_ptr<TMenu_Scenes> Fmenu_pages;
    std::vector<std::unique_ptr<TDVDMux4_Vob>> FVobs;
};

} // namespace pelvor
