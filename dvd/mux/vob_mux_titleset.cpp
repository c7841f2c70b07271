/*
 * Plans a DVD title set or menu domain and drives its muxing into VOBs, cells and VOBUs. prepare
 * checks the streams, gives them their DVD ids and finds the starting sector; store_AVPacket then
 * fills one packet chain per stream. mux cuts one VOBU after another out of these chains, files
 * each under the VOB and cell its chapter names, and moves Fmux_time on to its end. Search
 * information is written later than the VOBU it belongs to: fsri_vobu marks the oldest one still
 * waiting. A final mux call with last set drains the chains, writes the waiting search information
 * and sets Fnext_lba.
 */
#include "dvd/mux/vob_mux_titleset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dvd/menu/menu_scene.h"
#include "foundation/format.h"
#include "foundation/iso639_table.h"
#include "foundation/log.h"
#include "media/av_records.h"
#include "picture/settings/dvd_palette.h"

namespace pelvor {
namespace {

constexpr AVRational kMuxTimeBase{1, 90000};
// In 90 kHz ticks, about 133 ms: while a chapter goes on, the sound slice is cut this much before
// the VOBU's end, and the rest waits for the next VOBU.
constexpr std::int64_t kAudioSliceLead = 12000;
// Pictures per nominal VOBU when no encoder tells its GOP size: 12 at 25 fps are 43200 ticks, 15
// at 30000/1001 fps are 45045, so both come to about half a second.
constexpr int kRawCopyGopPal = 12;
constexpr int kRawCopyGopNtsc = 15;

// Applies to 480 and 576 line video only. The 240 and 288 line sizes are settled by height in
// PrepareVideo, so width 352 means half D1 here and SIF there.
struct TFullHeightWidthMode {
    int width;
    EOutputResolutionMode mode;
};
constexpr TFullHeightWidthMode kFullHeightModes[] = {
    {352, ORM_HALF_D1}, {704, ORM_BROADCAST_D1}, {720, ORM_FULL_D1}};

// The disposition is compared as a whole value and not bit by bit, so a combination needs its own
// row: 8200 is 8192 + 8. A value without a row leaves the extension at 0.
struct TSubtitleExtensionRow {
    int disposition;
    std::uint8_t extension;
};
constexpr TSubtitleExtensionRow kSubtitleExtensions[] = {
    {4, 1},    {8, 13},    {64, 9},     {4096, 2},   {4104, 14},
    {8192, 3}, {8200, 15}, {0x4000, 5}, {0x5000, 6}, {0x6000, 7}};

// Answers two zero bytes when the stream has no language tag or the tag has no two-letter form;
// the reset drops whatever a failed conversion may have left behind.
std::array<char, 2> StreamLanguage(const AVStream& st) {
    std::array<char, 2> letters{};
    std::string language;
    if (metadata_get(st.metadata, "language", language, 0) &&
        !Iso639ToAlpha2Bytes(language, letters))
        letters = {};
    return letters;
}

// register_audio and prepare both ask here, which keeps the stream id and the pack layout in
// agreement. A codec not listed counts as MPEG audio.
EDVDMuxStreamKind AudioKind(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_DVD:
        return EDVDMuxStreamKind::Lpcm;
    case AV_CODEC_ID_AC3:
        return EDVDMuxStreamKind::Ac3;
    case AV_CODEC_ID_DTS:
        return EDVDMuxStreamKind::Dts;
    default:
        return EDVDMuxStreamKind::Mp2;
    }
}

// 30000/1001 has no exact double, so rates are compared with a tolerance.
bool SameRate(double a, double b) {
    return std::abs(a - b) < 1e-6;
}

} // namespace

// ---- cells and VOBs -------------------------------------------------------------------

std::uint32_t TDVDMux4_Cell::start_sector() const {
    return FFirst ? FFirst->lba : 0;
}
std::uint32_t TDVDMux4_Cell::end_sector() const {
    // The last sector is inclusive: a last VOBU at sector 100 with 50 sectors ends at 149. A cell
    // without VOBUs answers 0.
    return FLast ? FLast->lba + FLast->sector_size - 1 : 0;
}
std::uint32_t TDVDMux4_Cell::last_vobu_start_sector() const {
    return FLast ? FLast->lba : 0;
}
std::int64_t TDVDMux4_Cell::start_ptm() const {
    return FFirst ? FFirst->vobu_spt : 0;
}
std::int64_t TDVDMux4_Cell::end_ptm() const {
    return FLast ? FLast->vobu_ept : 0;
}
// Counts whole frames and drops a started one. PAL has 3600 ticks a frame, so 90000 ticks give 25;
// NTSC has 3003, written as 9009 / 3, so 90090 ticks give 30.
std::int64_t TDVDMux4_Cell::playback_time() const {
    const std::int64_t span = end_ptm() - start_ptm();
    return Fvob->titleset().Pal() ? span / 3600 : span * 3 / 9009;
}
// Must be called in writing order, since the cell keeps just its first and latest VOBU. It holds
// plain pointers, so the VOBU has to stay at its address.
void TDVDMux4_Cell::update_vobu(TDVDMux4_Vobu& cur) {
    if (!FFirst) FFirst = &cur;
    FLast = &cur;
    cur.cell = this;
}

// Each stream starts with its P-STD flag set, so a new VOB begins afresh. MuxOneVobu lends the
// flags to the queues and stores them back after a written VOBU.
TDVDMux4_Vob::TDVDMux4_Vob(TDVDMux4_titleset& titleset, std::uint16_t id, std::int64_t start_time,
                           std::int64_t duration, int stream_count)
    : Fpstd_write(std::size_t(std::max(stream_count, 0)), true), Ftitleset(&titleset), Fvob_id(id),
      Fstart_time(start_time), Fduration(duration) {}

TDVDMux4_Cell* TDVDMux4_Vob::Getcell(std::uint8_t cell_id) const {
    for (const auto& cell : Fcells)
        if (cell->cell_id() == cell_id) return cell.get();
    return nullptr;
}

// Cells are held by pointer, so the returned reference stays valid when later cells are added. The
// id is not checked for duplicates; MuxOneVobu looks the cell up first.
TDVDMux4_Cell& TDVDMux4_Vob::add_cell(std::uint8_t cell_id, int chapter) {
    Fcells.push_back(std::make_unique<TDVDMux4_Cell>(*this, cell_id, chapter));
    return *Fcells.back();
}

// ---- the title set --------------------------------------------------------------------

TDVDMux4_titleset::TDVDMux4_titleset()
    : Fpalette(CreateDVDPalette()), Fmenu_pages(std::make_unique<TMenu_Scenes>()) {}
TDVDMux4_titleset::~TDVDMux4_titleset() = default;

void TDVDMux4_titleset::SetPalette(const IDVDPalette& value) {
    Fpalette->Assign(value);
}

// Numbers the pages after the largest VOB id in use: with VOBs 1 to 3 present, two pages become 4
// and 5. The range is checked before anything changes, so a refusal leaves the caller's pages as
// they were. On success the caller's pages are renumbered too, not just the copy kept here.
bool TDVDMux4_titleset::SetMenu_pages(TMenu_Scenes& pages) {
    const int first = next_vob_id();
    const int count = static_cast<int>(pages.Count());
    if (first == 0 || first + count - 1 > 65535) {
        AddLogFmt(LK_ERROR, "\"%s\": %d menu pages do not fit the VOB ids left", vob_name(), count);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        TMenu_Scene& page = *pages.Page(i);
        const auto id = static_cast<std::uint16_t>(first + i);
        for (int c = 0; c < page.PGC_Count(); ++c) {
            TInternal_PGC& chain = *page.PGC_List.PGC(c);
            std::vector<TVobCellrecord> cells = chain.Cell_List();
            // Only cells that name the page's own old id are redirected; cells that point into
            // other VOBs keep their target. Base_VobID is therefore replaced after all the page's
            // chains have been compared with it.
            for (TVobCellrecord& cell : cells)
                if (cell.vob == page.Base_VobID) cell.vob = id;
            chain.SetCell_List(std::move(cells));
        }
        page.Base_VobID = id;
    }
    Fmenu_pages->Assign(pages);
    // Sets the ids again on the copies, so that they match the caller's pages whatever Assign
    // carries over.
    for (int i = 0; i < count; ++i)
        Fmenu_pages->Page(i)->Base_VobID = pages.Page(i)->Base_VobID;
    return true;
}

// The file names are appended directly to the path, hence the closing slash. An empty path stays
// empty and gives relative names.
void TDVDMux4_titleset::SetPath(const std::string& v) {
    Fpath = v;
    if (!Fpath.empty() && Fpath.back() != '/') Fpath += '/';
}

// Rounds down to whole frames: with a frame of 3600 ticks, 10000 becomes 7200.
void TDVDMux4_titleset::SetDuration(std::int64_t v) {
    const int frame = video_frame_duration();
    Fduration = v / frame * frame;
}

int TDVDMux4_titleset::video_width() const {
    switch (Fresolution_code) {
    case ORM_BROADCAST_D1:
        return 704;
    case ORM_HALF_D1:
    case ORM_SIF:
        return 352;
    default:
        return 720;
    }
}

int TDVDMux4_titleset::video_height() const {
    return Fresolution_code == ORM_SIF ? frame_height() / 2 : frame_height();
}

int TDVDMux4_titleset::cell_count() const {
    int count = 0;
    for (const auto& vob : FVobs)
        count += vob->cell_count();
    return count;
}

// Goes one past the largest id and does not reuse gaps; the first id is 1. Zero tells that the
// 16-bit range is used up.
std::uint16_t TDVDMux4_titleset::next_vob_id() const {
    int largest = 0;
    for (const auto& vob : FVobs)
        largest = std::max<int>(largest, vob->vob_id());
    return largest + 1 > 65535 ? 0 : static_cast<std::uint16_t>(largest + 1);
}

// The decode time up to which the sound and picture streams have arrived: the smallest of their
// newest key packet times. mux waits until it reaches the end of the next VOBU. Sub-pictures and
// unsupported streams are skipped and hold nothing back.
std::int64_t TDVDMux4_titleset::in_end_ts() const {
    std::int64_t result = std::numeric_limits<std::int64_t>::max();
    for (const TDVDMux4_RawBlock& block : FRawPacket_stacks) {
        const EDVDMuxStreamKind kind = block.stream().kind;
        if (kind != EDVDMuxStreamKind::Video && !block.stream().audio()) continue;
        // A stream whose first packet is still to come holds every VOBU back: a menu's
        // buttons or the sound may arrive before the first picture.
        const bool started = !block.empty() || block.muxed_size > 0;
        // A started stream that holds no key packet answers the largest value and so sets no
        // limit. One that has not started answers the smallest, which stops mux until its first
        // packet comes or the last call is made.
        result = std::min(result, started ? block.last_key_dts()
                                          : std::numeric_limits<std::int64_t>::min());
    }
    return result;
}

// Set number 3 gives VTS_03_0.VOB for its menu and VTS_03_1.VOB for its titles. Number 0 is the
// disc's own menu domain with its fixed name.
std::string TDVDMux4_titleset::vob_name() const {
    if (Fnumber == 0) return Fpath + "VIDEO_TS.VOB";
    return Fpath + Format("VTS_%.2d_%d.VOB", Fnumber, Fmenu ? 0 : 1);
}

std::string TDVDMux4_titleset::ifo_name() const {
    return Fnumber == 0 ? Fpath + "VIDEO_TS.IFO" : Fpath + Format("VTS_%.2d_0.IFO", Fnumber);
}

std::string TDVDMux4_titleset::bup_name() const {
    return Fnumber == 0 ? Fpath + "VIDEO_TS.BUP" : Fpath + Format("VTS_%.2d_0.BUP", Fnumber);
}

// ---- prepare --------------------------------------------------------------------------

bool TDVDMux4_titleset::prepare(AVFormatContext& ctx,
                                std::span<const AVCodecContext* const> encoders,
                                const TMenu_Buttons* buttons) {
    // The output is needed already here, since its length decides the first sector. After this
    // check the streams are registered, the chapters read, the earlier VOBs kept or dropped, and
    // the clock set to 0.
    if (!Foutput) {
        AddLog(LK_ERROR, "The DVD muxer has no output");
        return false;
    }
    // Muxed pages take the place of the ready-made VOB an earlier build left.
    if (Fready_made) EmptyContent();
    // These bits cover one prepare call. They tell a slot used twice within this page, which is
    // refused, from a slot an earlier menu page filled, which may be shared.
    Fclaimed_audio = Fclaimed_subtt = 0;
    Fnb_streams = static_cast<int>(ctx.nb_streams);
    Fvideo_stream = -1;
    Fvobu_std_duration = 45000;
    // Takes its full size before the loop, because each chain is given a reference to its element
    // by init and keeps a pointer to it; growing the vector later would leave those pointers
    // dangling.
    FStreamInfos.assign(std::size_t(Fnb_streams), TDVDMux4_StreamInfo{});
    // Clearing first drops packets left over from an earlier page, which resize alone would keep.
    FRawPacket_stacks.clear();
    FRawPacket_stacks.resize(std::size_t(Fnb_streams));
    bool ok = true;
    for (int i = 0; i < Fnb_streams && ok; ++i) {
        AVStream& st = *ctx.streams[i];
        const AVCodecContext* encoder = std::size_t(i) < encoders.size() ? encoders[i] : nullptr;
        st.time_base = kMuxTimeBase;
        TDVDMux4_StreamInfo& info = FStreamInfos[std::size_t(i)];
        switch (st.codecpar->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            ok = register_audio(st);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            ok = SubPictureCodec(st) && register_subtt(st, buttons);
            break;
        case AVMEDIA_TYPE_VIDEO:
            ok = PrepareVideo(st, encoder, ctx);
            break;
        default:
            break;
        }
        // Runs after registration, because only then does st.id hold the final DVD id. A stream of
        // another type keeps the kind Other, and store_AVPacket drops its packets.
        if (st.codecpar->codec_type == AVMEDIA_TYPE_AUDIO && ok) {
            info.kind = AudioKind(st.codecpar->codec_id);
            info.id = static_cast<std::uint8_t>(st.id);
            info.channels = st.codecpar->ch_layout.nb_channels;
            info.sample_rate = st.codecpar->sample_rate;
            info.bits_per_sample = st.codecpar->bits_per_coded_sample > 0
                                       ? st.codecpar->bits_per_coded_sample
                                       : av_get_bits_per_sample(st.codecpar->codec_id);
        } else if (st.codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && ok) {
            info.kind = EDVDMuxStreamKind::SubPicture;
            info.id = static_cast<std::uint8_t>(st.id);
        } else if (st.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && ok) {
            info.kind = EDVDMuxStreamKind::Video;
            info.id = 0xE0;
        }
        FRawPacket_stacks[std::size_t(i)].init(info);
    }
    if (!ok) {
        ReleaseButtons();
        return false;
    }

    FChapterStarts.clear();
    FChapterIds.clear();
    for (unsigned c = 0; c < ctx.nb_chapters; ++c) {
        const AVChapter& chapter = *ctx.chapters[c];
        FChapterStarts.push_back(av_rescale_q(chapter.start, chapter.time_base, kMuxTimeBase));
        FChapterIds.push_back(chapter.id);
    }
    // Without chapters everything goes into VOB 1, cell 1, with chapter -1. Otherwise the first
    // chapter names the VOB and cell to begin with, which PageVobsAreNew relies on below.
    Fcurrent_vobid = 1;
    Fcurrent_cellid = 1;
    Fcurrent_chapter = -1;
    if (!FChapterIds.empty()) TakeChapter(0);

    if (Fmenu && !FVobs.empty()) {
        // The next page of an open menu domain.
        if (!PageVobsAreNew()) {
            ReleaseButtons();
            return false;
        }
    } else {
        // Anything but a further menu page starts over. The three pointers lead into FVobus, so
        // they must be reset together with it.
        FVobus.clear();
        FVobs.clear();
        FFirst_vobu = Flast_vobu = fsri_vobu = nullptr;
    }
    // Remembers where the earlier pages end: as long as Flast_vobu still equals this, the current
    // page has no VOBU yet. StartAtFirstPicture and mux both test it.
    Fprepared_after = Flast_vobu;
    // Chapter numbers go on from the previous page: after a last chapter_id of 4 this page starts
    // at 5.
    Fchapter_base = Flast_vobu ? Flast_vobu->chapter_id + 1 : 0;
    // A domain appends to what the stream holds, from a whole sector on.
    const std::int64_t end = Foutput->Seek(0, TSeekOrigin::soEnd);
    // Rounds up to the next 2048-byte sector: an end at 5000 gives sector 3, and the position is
    // set to 6144.
    Fstarting_lba = static_cast<std::uint32_t>((end + 2047) >> 11);
    Foutput->SetPosition(std::int64_t{Fstarting_lba} << 11);
    Fmux_time = 0;
    return true;
}

// Two pages in one VOB would mix their cells, clocks and search information.
bool TDVDMux4_titleset::PageVobsAreNew() const {
    // Without chapters, the current VOB id is packed like a chapter id, so that one loop serves
    // both cases: VOB 1 becomes 256, which decodes to 1 again.
    std::vector<std::int64_t> ids = FChapterIds;
    if (ids.empty()) ids.push_back(std::int64_t{Fcurrent_vobid} << 8);
    for (const std::int64_t id : ids) {
        const auto vob = static_cast<std::uint16_t>((id >> 8) & 0xFFFF);
        if (Getvob(vob)) {
            AddLogFmt(LK_ERROR,
                      "\"%s\": a menu page's cells name VOB %d, which an earlier page holds",
                      vob_name(), int{vob});
            return false;
        }
    }
    return true;
}

// The height alone decides between PAL and NTSC, and the width must then be one of the allowed
// ones. It also sets the display shape, the nominal VOBU length and the domain's duration. FPal
// must be known before the frame rate is checked.
bool TDVDMux4_titleset::PrepareVideo(AVStream& st, const AVCodecContext* encoder,
                                     const AVFormatContext& ctx) {
    const AVCodecParameters& par = *st.codecpar;
    if (par.codec_id != AV_CODEC_ID_MPEG2VIDEO && par.codec_id != AV_CODEC_ID_MPEG1VIDEO) {
        AddLogFmt(LK_ERROR, "video codec %s is unsupported on DVD",
                  std::string(avcodec_get_name(par.codec_id)));
        return false;
    }
    const int width = par.width;
    const int height = par.height;
    bool sized = false;
    if (height == 240 || height == 288) {
        FPal = height == 288;
        Fresolution_code = ORM_SIF;
        sized = width == 352;
    } else if (height == 480 || height == 576) {
        FPal = height == 576;
        for (const TFullHeightWidthMode& row : kFullHeightModes)
            if (row.width == width) {
                Fresolution_code = row.mode;
                sized = true;
            }
    }
    if (!sized) {
        AddLogFmt(LK_ERROR, "video resolution (%dx%d) is unsupported on DVD", width, height);
        return false;
    }
    // An unknown sample aspect (0/1) counts as square pixels.
    AVRational sample_aspect = par.sample_aspect_ratio;
    if (sample_aspect.num <= 0 || sample_aspect.den <= 0) sample_aspect = {1, 1};
    const double aspect = double(sample_aspect.num) * width / (double(sample_aspect.den) * height);
    // 720x576 with 16:15 pixels gives 1.33 and is narrow; with 64:45 pixels it gives 1.78 and is
    // wide. The upper limit includes 1.5 because 720x480 counted as square pixels comes to just
    // that. A wide mode chosen earlier is kept; only a narrow one is changed to letterboxed.
    if (aspect >= 1 && aspect <= 1.5)
        Fdisplay_mode = DVDDM_NARROW;
    else if (Fdisplay_mode == DVDDM_NARROW)
        Fdisplay_mode = DVDDM_WIDE_AUTO_LETTERBOXED;

    Fvideo_stream = st.index;
    // A raw copy brings no encoder: the title set's own rate and the usual GOP.
    const AVRational time_base =
        encoder ? encoder->time_base : (FPal ? AVRational{1, 25} : AVRational{1001, 30000});
    const int gop = encoder && encoder->gop_size > 0 ? encoder->gop_size
                    : FPal                           ? kRawCopyGopPal
                                                     : kRawCopyGopNtsc;
    // Passing a time base of 0 leads to 0 fields per frame, so prepare_framerate logs the error
    // and refuses the stream.
    if (time_base.num <= 0 || time_base.den <= 0) return prepare_framerate({0, 1});
    // A VOBU is planned as one GOP: 12 frames of 1/25 s make 43200 ticks.
    Fvobu_std_duration = av_rescale_q(gop, time_base, kMuxTimeBase);
    const std::int64_t frames =
        ctx.duration > 0 ? av_rescale_q_rnd(ctx.duration, AV_TIME_BASE_Q, time_base, AV_ROUND_UP)
                         : 0;
    // The duration is rounded up to whole GOPs so that the last one fits: 10.1 s of PAL is 253
    // frames, thus 22 GOPs of 12, 264 frames or 950400 ticks. An unknown duration gives 0.
    const std::int64_t gops = (frames + gop - 1) / gop;
    Fduration = av_rescale_q(gops * gop, time_base, kMuxTimeBase);
    return prepare_framerate(time_base);
}

// Works out how many fields of the disc's rate one encoded frame covers. Film at 24000/1001 on
// NTSC gives 2.5, and 25 fps on PAL gives 2. Below 2 the source is faster than the disc can show,
// so it is refused.
bool TDVDMux4_titleset::prepare_framerate(AVRational encoder_time_base) {
    const double target = FPal ? 25.0 : 30000.0 / 1001.0;
    FFields_per_frame =
        encoder_time_base.den > 0 ? 2 * target * encoder_time_base.num / encoder_time_base.den : 0;
    if (FFields_per_frame < 2 - 1e-6) {
        AddLogFmt(LK_ERROR, "Video frame rate (%d/%d) is incompatible for a %s DVD.",
                  encoder_time_base.den, encoder_time_base.num, FPal ? "pal" : "ntsc");
        return false;
    }
    // Pull-down applies above 2 and up to 3 fields, as repeat-first-field can stretch a picture to
    // three fields at most. The small margins absorb rounding of the NTSC rate.
    FPulldown = FFields_per_frame > 2 + 1e-6 && FFields_per_frame <= 3 + 1e-6;
    // MPEG-2 frame_rate_code of the target rate, with its drop-frame flag.
    FRate_Code = SameRate(target, 25.0) ? 3 : 4;
    FDropFrameFlag = SameRate(target, 25.0) ? 0 : 0x80;
    return true;
}

bool TDVDMux4_titleset::SubPictureCodec(const AVStream& st) {
    if (st.codecpar->codec_id == AV_CODEC_ID_DVD_SUBTITLE) return true;
    AddLogFmt(LK_ERROR, "subtitle codec %s is unsupported on DVD",
              std::string(avcodec_get_name(st.codecpar->codec_id)));
    return false;
}

// The low three bits of the stream's id choose one of eight slots, and the id is then rewritten as
// base plus slot: AC-3 in slot 2 becomes 0x82. The bases have these bits clear, so an id already
// rewritten still leads to the same slot.
bool TDVDMux4_titleset::register_audio(AVStream& st) {
    const int slot = st.id & 7;
    TDVDMux4_AudioSlot wanted;
    wanted.used = true;
    wanted.channels = static_cast<std::uint8_t>(st.codecpar->ch_layout.nb_channels);
    std::uint8_t id_base = 0xC0;
    switch (AudioKind(st.codecpar->codec_id)) {
    case EDVDMuxStreamKind::Lpcm:
        wanted.coding = 4;
        id_base = 0xA0;
        break;
    case EDVDMuxStreamKind::Ac3:
        wanted.coding = 0;
        id_base = 0x80;
        break;
    case EDVDMuxStreamKind::Dts:
        wanted.coding = 6;
        id_base = 0x88;
        break;
    default:
        wanted.coding = 2;
        break;
    }
    wanted.language = StreamLanguage(st);
    TDVDMux4_AudioSlot& audio = Faudio[std::size_t(slot)];
    const std::uint32_t bit = 1u << slot;
    // A later menu page plays the same stream again; the IFO lists it once.
    const bool same_again = Fmenu && !(Fclaimed_audio & bit) && audio.coding == wanted.coding &&
                            audio.channels == wanted.channels;
    // A taken slot is shared only with an earlier menu page that had the same coding and channel
    // count. A second stream of this page, or a slot taken outside a menu, is an error.
    if (audio.used && !same_again) {
        AddLogFmt(LK_ERROR, "audio stream #%d: audio slot %d is already taken", st.index, slot);
        return false;
    }
    Fclaimed_audio |= bit;
    st.id = id_base + slot;
    // A shared slot keeps the language of the page that filled it first, and the stream count does
    // not grow.
    if (audio.used) return true;
    audio = wanted;
    ++Faudio_Count;
    return true;
}

// Works like register_audio with 32 slots: slot 3 gets id 0x23. In a menu, a later page may use a
// slot again, but two streams of one page may not share it.
bool TDVDMux4_titleset::register_subtt(AVStream& st, const TMenu_Buttons* menu_buttons) {
    const int slot = st.id & 31;
    st.id = 0x20 + slot;
    TDVDMux4_SubtitleSlot& subtitle = FSubt[std::size_t(slot)];
    const std::uint32_t bit = 1u << slot;
    if (subtitle.used && (!Fmenu || (Fclaimed_subtt & bit))) {
        AddLogFmt(LK_ERROR, "subtitle stream #%d: sub-picture slot %d is already taken", st.index,
                  slot);
        return false;
    }
    Fclaimed_subtt |= bit;
    // Replaced even when the slot is already listed, since each page brings its own buttons. The
    // pointer is borrowed and must stay valid until ReleaseButtons clears it.
    subtitle.menu_buttons = menu_buttons;
    if (subtitle.used) return true;
    subtitle.language = StreamLanguage(st);
    subtitle.used = true;
    subtitle.code_extension = 0;
    for (const TSubtitleExtensionRow& row : kSubtitleExtensions)
        if (row.disposition == st.disposition) subtitle.code_extension = row.extension;
    ++FSubt_Count;
    return true;
}

// A chapter id carries the cell in its low 8 bits and the VOB in the 16 bits above: 0x0203 is VOB
// 2, cell 3. The index must lie within FChapterIds; the callers check that.
void TDVDMux4_titleset::TakeChapter(std::uint32_t index) {
    const std::int64_t id = FChapterIds[index];
    Fcurrent_vobid = static_cast<std::uint16_t>((id >> 8) & 0xFFFF);
    Fcurrent_cellid = static_cast<std::uint8_t>(id & 255);
    Fcurrent_chapter = static_cast<int>(index);
}

// ---- packets and VOBUs ----------------------------------------------------------------

bool TDVDMux4_titleset::store_AVPacket(int stream_index, const TDVDMux4_InputPacket& packet) {
    // The chains exist only after prepare, so before it every index is refused.
    if (stream_index < 0 || std::size_t(stream_index) >= FRawPacket_stacks.size()) return false;
    TDVDMux4_RawBlock& block = FRawPacket_stacks[std::size_t(stream_index)];
    // Streams a DVD cannot carry are left out.
    if (block.stream().kind == EDVDMuxStreamKind::Other) return true;
    // Kept to tell whether a packet was really added. An empty one is ignored, and without the
    // comparison the pull-down flags of the previous picture would be rewritten a second time.
    TDVDMux4_RawPacket* before = block.last();
    if (!block.store_avpacket(packet, FChapterStarts)) {
        AddLogFmt(LK_ERROR, "packet of stream #%d at %d: time out of range", stream_index,
                  packet.pts);
        return false;
    }
    TDVDMux4_RawPacket* stored = block.last();
    if (FPulldown && stored && stored != before && block.stream().kind == EDVDMuxStreamKind::Video)
        stored->apply_pulldown(FRate_Code, FFields_per_frame);
    return true;
}

// Appends a VOBU and places it right behind the previous one: 50 sectors at 100 put the next at
// 150. The previous sector_size must therefore be final before this is called.
TDVDMux4_Vobu& TDVDMux4_titleset::add_vobu() {
    TDVDMux4_Vobu& v = FVobus.emplace_back();
    if (Flast_vobu) {
        Flast_vobu->next = &v;
        v.prev = Flast_vobu;
        v.lba = Flast_vobu->lba + Flast_vobu->sector_size;
    } else {
        v.lba = Fstarting_lba;
    }
    Flast_vobu = &v;
    if (!FFirst_vobu) FFirst_vobu = &v;
    // Set only when no search information is waiting. After a full flush the pointer is null, so
    // the first VOBU of the next page becomes the oldest one again.
    if (!fsri_vobu) fsri_vobu = &v;
    return v;
}

TDVDMux4_Vob* TDVDMux4_titleset::Getvob(std::uint16_t vob_id) const {
    for (const auto& vob : FVobs)
        if (vob->vob_id() == vob_id) return vob.get();
    return nullptr;
}

TDVDMux4_Cell* TDVDMux4_titleset::GetCell(std::uint16_t vob_id, std::uint8_t cell_id) const {
    const TDVDMux4_Vob* vob = Getvob(vob_id);
    return vob ? vob->Getcell(cell_id) : nullptr;
}

// aVob is set even when only the cell is missing, which lets MuxOneVobu add a cell to an existing
// VOB instead of a second VOB with the same id.
bool TDVDMux4_titleset::select_vc(std::uint16_t vob_id, std::uint8_t cell_id, TDVDMux4_Vob*& aVob,
                                  TDVDMux4_Cell*& aCell) const {
    aVob = Getvob(vob_id);
    aCell = aVob ? aVob->Getcell(cell_id) : nullptr;
    return aCell != nullptr;
}

// The VOB is given what is left of the domain's duration from its start, or 0 when it begins past
// the end.
TDVDMux4_Vob& TDVDMux4_titleset::add_vob(std::uint16_t vob_id, std::int64_t start_time) {
    FVobs.push_back(std::make_unique<TDVDMux4_Vob>(
        *this, vob_id, start_time, std::max<std::int64_t>(Fduration - start_time, 0), Fnb_streams));
    return *FVobs.back();
}

void TDVDMux4_titleset::EnumVob(const TVobEnumProc& proc) const {
    for (const auto& vob : FVobs)
        proc(*vob);
}

void TDVDMux4_titleset::EnumCell(const TCellEnumProc& proc) const {
    EnumVob([&](TDVDMux4_Vob& vob) {
        for (int i = 0; i < vob.cell_count(); ++i)
            proc(vob.cell_list(i));
    });
}

void TDVDMux4_titleset::EnumVobu(const TVobuEnumProc& proc) const {
    for (TDVDMux4_Vobu* v = FFirst_vobu; v; v = v->next)
        proc(*v);
}

bool TDVDMux4_titleset::Drained() const {
    return std::all_of(FRawPacket_stacks.begin(), FRawPacket_stacks.end(),
                       [](const TDVDMux4_RawBlock& block) { return block.empty(); });
}

// Encoders with B-pictures start decoding a frame or two before 0: the first VOBU starts
// with the first picture's decode time, so that its presentation lines up with the NAV
// pack's. A start further back is no reordering delay and moves nothing.
void TDVDMux4_titleset::StartAtFirstPicture() {
    // mux calls this each time, but it acts only until the page's first VOBU exists. With
    // Fmux_time at 0, a first picture at -3600 makes the VOBU start at -3600; a later one changes
    // nothing.
    if (Flast_vobu != Fprepared_after || Fvideo_stream < 0) return;
    const TDVDMux4_RawPacket* first = FRawPacket_stacks[std::size_t(Fvideo_stream)].first();
    if (first && first->dts < Fmux_time && first->dts >= Fmux_time - Fvobu_std_duration)
        Fmux_time = first->dts;
}

// Called with last false as packets come in, it writes the VOBUs that are complete; the call with
// last true writes the rest and closes the domain. Answers the number of VOBUs written, or -1 on
// an error.
int TDVDMux4_titleset::mux(bool last) {
    int count = 0;
    std::vector<TDVDMux4_MuxerQueue> queues;
    StartAtFirstPicture();
    for (;;) {
        std::int64_t vobu_end = Fmux_time + Fvobu_std_duration;
        // A VOBU that would pass the planned duration is left to the last call, which goes on
        // beyond it for as long as packets wait.
        if (vobu_end > Fduration && (!last || Drained())) break;
        // Once everything is written the domain ends: a VOBU without pictures after the last
        // one would only end the cell early for players, which skip it.
        if (last && Drained() && Flast_vobu != Fprepared_after) break;
        // Cutting before the sound and pictures have arrived up to the VOBU's end would leave late
        // packets out of the VOBU they belong to.
        if (!last && in_end_ts() < vobu_end) break;
        const int written = MuxOneVobu(last, vobu_end, queues);
        if (written < 0) {
            if (last) ReleaseButtons();
            return -1;
        }
        count += written;
    }
    if (last) {
        ReleaseButtons();
        if (flush() < 0) return -1;
        // The first free sector after this domain; a domain without any VOBU takes up no room.
        Fnext_lba = Flast_vobu ? Flast_vobu->lba + Flast_vobu->sector_size : Fstarting_lba;
    }
    return count;
}

// The page's buttons are borrowed for its encode only.
void TDVDMux4_titleset::ReleaseButtons() {
    for (TDVDMux4_SubtitleSlot& slot : FSubt)
        slot.menu_buttons = nullptr;
}

// Cuts, files and writes one VOBU. The video slice comes first because it may move vobu_end to a
// key frame, and the other streams are cut to that end. Answers 1 when a VOBU was written, 0 when
// only the clock moved over a gap, and -1 on failure.
int TDVDMux4_titleset::MuxOneVobu(bool last, std::int64_t& vobu_end,
                                  std::vector<TDVDMux4_MuxerQueue>& queues) {
    queues.clear();
    // Stays true when there is no video slice, so the sound is then cut at the VOBU's end without
    // the lead.
    bool video_chapter_ends = true;
    bool video_ends = false;
    if (Fvideo_stream >= 0) {
        TDVDMux4_MuxerQueue queue;
        FRawPacket_stacks[std::size_t(Fvideo_stream)].select_vobu(queue, vobu_end);
        if (queue.first) {
            video_chapter_ends = queue.first->chapter_last;
            // The last GOP makes the last VOBU whatever its length: it ends with its last
            // picture, and the sound of up to a nominal VOBU after it goes along rather than
            // into a VOBU of its own.
            video_ends = last && !queue.next;
            if (video_ends) vobu_end = PicturesEnd(queue);
            // A key frame or last picture whose time runs back before the VOBU's start is
            // a damaged time: the VOBU ends where it starts rather than take the title's
            // time line back, which empty VOBUs would then have to fill again.
            vobu_end = std::max(vobu_end, Fmux_time);
            queues.push_back(queue);
        }
    }
    for (int i = 0; i < Fnb_streams; ++i) {
        if (i == Fvideo_stream) continue;
        TDVDMux4_RawBlock& block = FRawPacket_stacks[std::size_t(i)];
        // With an end at 45000, sound is taken up to 33000 while the chapter goes on. In a
        // chapter's last VOBU it is taken up to 45000, so that it does not slip into the next
        // chapter's cell.
        std::int64_t limit = video_ends ? vobu_end + Fvobu_std_duration
                             : block.stream().audio() && !video_chapter_ends
                                 ? vobu_end - kAudioSliceLead
                                 : vobu_end;
        TDVDMux4_MuxerQueue queue;
        block.select_vobu(queue, limit);
        if (queue.first) queues.push_back(queue);
    }
    if (queues.empty() && vobu_end > Fduration) {
        // Past the domain's length with packets still waiting beyond a gap: continue where
        // they begin rather than fill the gap with empty VOBUs.
        std::int64_t resume = std::numeric_limits<std::int64_t>::max();
        for (const TDVDMux4_RawBlock& block : FRawPacket_stacks)
            if (block.first()) resume = std::min(resume, block.first()->dts);
        // The clock must move on by at least this VOBU, or the loop in mux could try the same span
        // for ever.
        Fmux_time = std::max(resume, vobu_end);
        return 0;
    }
    if (!queues.empty()) {
        // The video queue is pushed first, so the picture decides the chapter when there is one. A
        // VOBU without packets stays in the current VOB and cell.
        const std::uint32_t chapter = queues.front().first->chapter_index;
        if (chapter < FChapterIds.size()) TakeChapter(chapter);
    }
    TDVDMux4_Vobu& v = add_vobu();
    TDVDMux4_Vob* vob = nullptr;
    TDVDMux4_Cell* cell = nullptr;
    if (!select_vc(Fcurrent_vobid, Fcurrent_cellid, vob, cell)) {
        if (!vob) vob = &add_vob(Fcurrent_vobid, Fmux_time);
        cell = &vob->add_cell(Fcurrent_cellid, Fcurrent_chapter);
    }
    cell->update_vobu(v);
    // The flag lasts over a whole VOB and not just one VOBU, so it is lent to the queue here and
    // taken back once the VOBU is written.
    for (TDVDMux4_MuxerQueue& queue : queues)
        queue.write_p_std = vob->Fpstd_write[StreamIndex(queue)];
    const int written =
        v.mux_vobu(*this, *Foutput, vob->Fcurrent_SCR, Fmux_time, vobu_end, queues, last);
    if (written < 0) {
        AddLogFmt(LK_ERROR, "VOBU at sector %d of \"%s\" can't be written: %s", v.lba, vob_name(),
                  std::strerror(-written));
        return -1;
    }
    for (TDVDMux4_MuxerQueue& queue : queues)
        vob->Fpstd_write[StreamIndex(queue)] = queue.write_p_std;
    if (!UpdateSearchInfo(v)) return -1;
    Fmux_time = vobu_end;
    // Packets may be freed only now, because the queues point into the chains until the VOBU is
    // written.
    for (TDVDMux4_RawBlock& block : FRawPacket_stacks)
        block.free_rawpackets();
    return 1;
}

// Where the last picture of the slice ends on the decode time line, a picture without a
// duration lasting one frame.
std::int64_t TDVDMux4_titleset::PicturesEnd(const TDVDMux4_MuxerQueue& video) const {
    // Takes the latest end in the slice instead of the final packet's, so one picture with a time
    // running back does not shorten the VOBU. A last picture at 90000 lasting 3600 ends it at
    // 93600.
    std::int64_t end = std::numeric_limits<std::int64_t>::min();
    for (const TDVDMux4_RawPacket* p = video.first; p && p != video.next; p = p->next)
        end = std::max(end, p->dts + (p->duration > 0 ? p->duration : video_frame_duration()));
    return end;
}

std::size_t TDVDMux4_titleset::StreamIndex(const TDVDMux4_MuxerQueue& queue) const {
    // The index is the distance from the first chain, so the queue's block must be an element of
    // FRawPacket_stacks, and that vector must not be resized while queues exist.
    return static_cast<std::size_t>(queue.block - FRawPacket_stacks.data());
}

// A VOBU's search information reaches 120 s at most and never crosses a chapter: once the
// cell is over or the VOBU lies 121 s back, it is final.
bool TDVDMux4_titleset::UpdateSearchInfo(TDVDMux4_Vobu& v) {
    // A new cell makes everything before v final, so all of it is written at once. v itself stays
    // waiting, as VOBUs that follow it may still matter to it.
    if (fsri_vobu->cell != v.cell) {
        for (; fsri_vobu != &v; fsri_vobu = fsri_vobu->next)
            if (!WriteSri(*fsri_vobu)) return false;
        return true;
    }
    // Within a cell, only VOBUs older than kSriFinalAge are written. After a failed write
    // fsri_vobu still points at the VOBU concerned.
    while (fsri_vobu != &v && fsri_vobu->absolute_spt() < v.absolute_spt() - kSriFinalAge) {
        if (!WriteSri(*fsri_vobu)) return false;
        fsri_vobu = fsri_vobu->next;
    }
    return true;
}

bool TDVDMux4_titleset::WriteSri(const TDVDMux4_Vobu& v) {
    if (v.Write_Sri(*Foutput)) return true;
    AddLogFmt(LK_ERROR, "The search information at sector %d of \"%s\" can't be written", v.lba,
              vob_name());
    return false;
}

// Nothing follows the last VOBU, so whatever still waits is final. It stops at a VOBU without
// sectors, which has no place in the output, and answers the number written or -1.
int TDVDMux4_titleset::flush() {
    int count = 0;
    for (; fsri_vobu && fsri_vobu->sector_size > 0; fsri_vobu = fsri_vobu->next) {
        if (!WriteSri(*fsri_vobu)) return -1;
        ++count;
    }
    return count;
}

} // namespace pelvor
