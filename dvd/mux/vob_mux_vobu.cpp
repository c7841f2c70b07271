/*
 * Builds a VOB's units one at a time and later links them for searching. mux_vobu turns the queued
 * packets of the streams into packs behind a reserved first pack, stamps their clock times, has
 * write_navpack fill that first pack and writes the whole unit out. Units must be muxed in order,
 * because each takes its sector from its predecessor, and the clock and the titleset's subtitle
 * slots carry over from one to the next. The search table needs the sectors and times of later
 * units, so Write_Sri patches it into the stream once those have been muxed.
 */
#include "dvd/mux/vob_mux_vobu.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "dvd/menu/menu_button.h"
#include "dvd/mux/nav_pack.h"
#include "dvd/mux/program_stream.h"
#include "dvd/mux/vob_mux_titleset.h"
#include "foundation/log.h"
#include "picture/settings/dvd_palette.h"

namespace pelvor {

// In 90 kHz ticks: half-second steps from 0.5 s to 7.5 s, then 10, 30, 60 and 120 s. They must
// stay in ascending order, since build_sri moves through them and through the units in one pass.
const std::array<std::int64_t, kSearchSteps> kVobuSearchSteps = {
    45000,  90000,  135000, 180000, 225000, 270000, 315000,  360000,  405000,  450000,
    495000, 540000, 585000, 630000, 675000, 900000, 2700000, 5400000, 10800000};

namespace {

// A pack may be sent this long (27 MHz) before its decode time, no longer.
constexpr std::int64_t kMaxPackLead = 18'000'000;
// Packs added at a time when the estimate of a VOBU's size proves too small.
constexpr std::size_t kVobuGrowth = 16;
// 19 steps in each direction, plus two words each for the next and the previous video unit: 2 * 19
// + 4 = 42.
constexpr std::size_t kSriWords = 42;
// VOBUs a search walk visits at most: 120 s of the shortest units a video slice makes.
constexpr int kMaxSearchWalk = 300;

// Write_Sri stores the nearest neighbours twice. In the inner pair a missing neighbour is written
// as the plain "none" value, without the flag the outer pair keeps.
std::uint32_t SriForDisc(std::uint32_t value) {
    return value == kSriNoneFlagged ? kSriNone : value;
}

// A NAV pack's coordinate: 10 bits, inside the sub-picture frame.
std::uint16_t NavCoordinate(std::int32_t value, std::int32_t frame) {
    // The inner clamp keeps the upper bound at 0 or more, which std::clamp needs even for an empty
    // frame. In a 720-wide frame 800 becomes 719 and -5 becomes 0.
    return static_cast<std::uint16_t>(std::clamp(value, 0, std::clamp(frame - 1, 0, 1023)));
}

// The page's buttons as the player highlights them: each button's area (left and top
// scaled, right and bottom clipped and made inclusive), links, auto action, command and
// colour scheme, and the three schemes' colours, taken into the domain's palette.
void WriteButtons(TMPEG2_Nav_Pack& nav, const TMenu_Buttons& buttons, IDVDPalette& palette) {
    // Buttons beyond what a NAV pack holds are left out; the loop and both counts in the pack use
    // this same limit.
    const int count = std::min<int>(static_cast<int>(buttons.Count()), kNavButtonCount);
    nav.SetNumber_of_button_group(1);
    nav.Setbutton_group_1_type(0);
    nav.Setbutton_group_2_type(0);
    nav.Setbutton_group_3_type(0);
    nav.Setstarting_button_number(0);
    nav.Setnumber_of_buttons(static_cast<std::uint8_t>(count));
    nav.Setnumber_of_numerically_selected_buttons(static_cast<std::uint8_t>(count));
    nav.Setforce_select_button_number(0);
    nav.Setforce_action_button_number(0);
    TMenuButtonColorTable colors{};
    buttons.color_schemes.FillColorTable(colors, palette);
    std::span<std::uint8_t, 24> table = nav.Sl_Coli_ptr();
    // A scheme takes 8 bytes, so the third begins at byte 16 of the 24.
    for (std::size_t entry = 0; entry < colors.size(); ++entry)
        std::copy(colors[entry].begin(), colors[entry].end(), table.begin() + 8 * entry);
    const std::int32_t width = buttons.Clip_Width, height = buttons.Clip_height;
    for (int i = 0; i < count; ++i) {
        const TMenu_Button& b = *buttons.Button(i);
        // Model and disc both number the schemes 1-3; the model's 0 (never chosen) is the first,
        // as the renderer draws it, since the disc's 0 would show no highlight at all.
        nav.setbnc_button_color_table(
            i, static_cast<std::uint8_t>(std::clamp<int>(b.color_scheme(), 1, 3)));
        nav.setbnc_auto_action(i, b.auto_action() ? 1 : 0);
        const std::uint16_t x0 = NavCoordinate(b.scaled_left(), width);
        const std::uint16_t y0 = NavCoordinate(b.scaled_top(), height);
        nav.setbnc_starting_x_pos(i, x0);
        // The edge is one past the area, hence the - 1. The maximum stops an area clipped to
        // nothing from ending before it starts: a start of 5 with a clipped right edge of 0 ends
        // at 5.
        nav.setbnc_ending_x_pos(i, std::max(x0, NavCoordinate(b.Clipped_Right() - 1, width)));
        nav.setbnc_starting_y_pos(i, y0);
        nav.setbnc_ending_y_pos(i, std::max(y0, NavCoordinate(b.Clipped_Bottom() - 1, height)));
        nav.setbnc_select_up(i, static_cast<std::uint8_t>(b.link_up()));
        nav.setbnc_select_down(i, static_cast<std::uint8_t>(b.link_down()));
        nav.setbnc_select_left(i, static_cast<std::uint8_t>(b.link_left()));
        nav.setbnc_select_right(i, static_cast<std::uint8_t>(b.link_right()));
        nav.Setbnc_command(i, b.Command);
    }
}

// Each VOB starts a time line of its own (a menu page is one VOB, its times from 0 again), and
// a player starts each VOB without a sub-picture: units of earlier VOBs end where it begins.
void EndEarlierVobsUnits(TDVDMux4_titleset& titleset, const TDVDMux4_Vobu& first) {
    // VOBs are compared by identity. The very first VOBU has no predecessor and so clears the
    // slots too.
    if (first.prev && first.prev->cell && &first.prev->cell->vob() == &first.cell->vob()) return;
    for (TDVDMux4_SubtitleSlot& slot : titleset.subtitle_slots())
        slot.end_time = 0;
}

// Answers a reference so that the caller can count up in place; a kind other than video and
// sub-picture is counted as audio.
std::uint32_t& SectorCounter(TDVDMux4_titleset& titleset, EDVDMuxStreamKind kind) {
    if (kind == EDVDMuxStreamKind::Video) return titleset.video_sector_count;
    if (kind == EDVDMuxStreamKind::SubPicture) return titleset.subtt_sector_count;
    return titleset.audio_sector_count;
}

} // namespace

// The VOB's own time at absolute time 0. Adding it turns an absolute time into a VOB time,
// subtracting it goes back; the stored start and end are VOB times.
std::int64_t TDVDMux4_Vobu::ts_offset() const {
    return cell ? cell->vob().relative_time(0) : 0;
}

// Both ends are included, so a time on the border of two adjoining VOBUs lies in both.
bool TDVDMux4_Vobu::in_range(std::int64_t ts, bool absolute_pts) const {
    if (absolute_pts && cell) ts += ts_offset();
    return vobu_spt <= ts && ts <= vobu_ept;
}

std::int64_t TDVDMux4_Vobu::absolute_spt() const {
    return vobu_spt - ts_offset();
}

std::int64_t TDVDMux4_Vobu::absolute_ept() const {
    return vobu_ept - ts_offset();
}

// Can be negative when the VOBU starts before its cell's start time; write_navpack raises that to
// 0.
std::int64_t TDVDMux4_Vobu::cell_elapsed() const {
    return cell ? vobu_spt - cell->start_ptm() : vobu_spt;
}

// Answers the bytes written, or an error code. `cur_scr` is the 27 MHz clock and must be handed on
// unchanged to the next VOBU. After a failure in the middle, packets have been consumed and slots
// and counters moved on, so the same call can't simply be repeated.
int TDVDMux4_Vobu::mux_vobu(TDVDMux4_titleset& titleset, TStream& output, std::int64_t& cur_scr,
                            std::int64_t vobu_spt_absolute, std::int64_t vobu_ept_absolute,
                            std::vector<TDVDMux4_MuxerQueue>& queues, bool stream_end) {
    if (!cell) return kVobuNoCell;
    const std::int64_t offset = ts_offset();
    // Starts at 1 for the NAV pack.
    std::size_t sectors = 1;
    std::vector<bool> first_fresh;
    for (TDVDMux4_MuxerQueue& queue : queues) {
        queue.current = queue.first;
        // Noted before any pack is built, because building consumes the packets: it tells later
        // whether the first packet began in this VOBU or was carried over.
        first_fresh.push_back(queue.first && queue.first->consumed() == 0);
        // A shortfall of up to two ticks still counts as reaching the end. The sequence end is
        // appended before the packs are counted, so that the estimate covers its bytes.
        if (queue.stream().kind == EDVDMuxStreamKind::Video && stream_end && !queue.next &&
            queue.max_dts + 2 < vobu_ept_absolute) {
            // The video ends inside this VOBU: its sequence end is where the VOBU's
            // presentation ends. A player takes an earlier time for the end of the stream
            // and drops, or conceals, the pictures after it.
            vobu_ept_sec = offset + vobu_ept_absolute;
            if (TDVDMux4_RawPacket* last = queue.block->last()) last->append_sequence_end();
        }
        sectors += static_cast<std::size_t>(queue.compute_MPEG2_packet_count());
    }
    std::vector<std::uint8_t> buffer;
    std::vector<TRawSector_MuxInfo> plans;
    try {
        // Both vectors grow together: plans[k] describes pack k of the buffer.
        buffer.resize(sectors * kVobPackSize);
        plans.resize(sectors);
    } catch (const std::bad_alloc&) {
        return kVobuNoMemory;
    }
    plans[0].dts_start = vobu_spt_absolute;
    vobu_spt = offset + vobu_spt_absolute;
    vobu_ept = offset + vobu_ept_absolute;
    TDVDMux4_navpack_infos infos;
    // The previous VOBU must be finished, as its size fixes this position: one at sector 100 with
    // 50 packs puts this one at 150.
    lba = prev ? prev->lba + prev->sector_size : titleset.starting_lba();
    EndEarlierVobsUnits(titleset, *this);
    titleset.header_sector_count += 1;
    // The chapter comes from the first packet of the first queue, so the order of the queues
    // matters. Without such a packet it is the base number.
    chapter_id = titleset.chapter_base() +
                 (!queues.empty() && queues.front().first
                      ? static_cast<std::int32_t>(queues.front().first->chapter_index)
                      : 0);

    // Pack 0 stays free for write_navpack.
    std::size_t i = 1;
    TDVDMux4_MuxerQueue* best = queues.empty() ? nullptr : &queues.front();
    for (TDVDMux4_MuxerQueue& queue : queues)
        queue.select(best);
    while (best) {
        if (i == sectors) {
            try {
                sectors += kVobuGrowth;
                // Resizing may move the buffer, so the pack address is taken anew in each round
                // below, and the clock pass later finds packs by index and not by the address in a
                // plan.
                buffer.resize(sectors * kVobPackSize);
                plans.resize(sectors);
            } catch (const std::bad_alloc&) {
                return kVobuNoMemory;
            }
        }
        TDVDMux4_RawPacket& cur = *best->current;
        // Nothing consumed yet means a new unit begins here. An overlap is merely reported: the
        // slot then describes the new unit, with its end in VOB time and this VOBU's sector as the
        // place where it starts.
        if (cur.stream->kind == EDVDMuxStreamKind::SubPicture && cur.consumed() == 0) {
            TDVDMux4_SubtitleSlot& slot = titleset.subtitle_slots()[cur.stream->id & 31];
            if (cur.pts + offset < slot.end_time)
                AddLogFmt(LK_WARNING, "subtitle #%d overlap of %d mS at %.2f seconds",
                          cur.frame_index, (slot.end_time - cur.pts - offset) / 90,
                          double(cur.pts) / 90000);
            slot.lba = lba;
            slot.end_time = cur.pts + cur.duration + offset;
        }
        TRawSector_MuxInfo& plan = plans[i];
        plan.lba = static_cast<std::uint32_t>(i);
        plan.pack_data = buffer.data() + i * kVobPackSize;
        // If no pack results, the index stays and the next round reuses the same place.
        if (best->build_MPEG2_Packet(plan, offset)) {
            SectorCounter(titleset, best->stream().kind) += 1;
            ++i;
        }
        // The choice starts afresh after each pack, so that a queue with nothing left isn't kept;
        // the loop ends when no queue offers itself.
        best = nullptr;
        for (TDVDMux4_MuxerQueue& queue : queues)
            queue.select(best);
    }
    sector_size = static_cast<std::uint32_t>(i);

    infos.start_scr = cur_scr;
    // The NAV pack goes out at the incoming clock, and the first data pack one pack time later.
    std::int64_t scr = cur_scr + static_cast<std::int64_t>(ScrPackIncrement);
    bool late = false;
    for (std::size_t k = 1; k < i; ++k) {
        // Decode times are absolute 90 kHz ticks: the offset makes them VOB times and 300 converts
        // to 27 MHz.
        const std::int64_t decode = (plans[k].dts_start + offset) * 300;
        // Lets the clock jump ahead over idle time. With a decode time of 27,000,000 a clock at
        // 5,000,000 moves to 9,000,000; a clock already past that point stays.
        scr = std::max(scr, decode - kMaxPackLead);
        late = late || scr > decode;
        std::uint64_t pack_scr = static_cast<std::uint64_t>(scr);
        WritePackHeader(std::span(buffer).subspan(k * kVobPackSize).first<kPackHeaderSize>(),
                        pack_scr);
        // The header writer changes the value it is given, and the result is the clock for the
        // next pack.
        scr = static_cast<std::int64_t>(pack_scr);
    }
    cur_scr = scr;
    if (late)
        AddLogFmt(LK_WARNING, "VOBU at %.2f seconds: packs arrive after their decode time",
                  double(vobu_spt) / 90000);

    for (std::size_t q = 0; q < queues.size(); ++q) {
        const TDVDMux4_MuxerQueue& queue = queues[q];
        const EDVDMuxStreamKind kind = queue.stream().kind;
        if (kind == EDVDMuxStreamKind::SubPicture) have_subtitle = true;
        if (kind == EDVDMuxStreamKind::Video) {
            have_video = true;
            int refs = 0;
            for (const TDVDMux4_RawPacket* p = queue.first; p && p != queue.next && refs < 3;
                 p = p->next)
                if ((p->picture.picture_type == 1 || p->picture.picture_type == 2) &&
                    p->remaining() == 0)
                    infos.Ref_Frame_End_Block[std::size_t(refs++)] = p->end_lba;
        }
        if (queue.stream().audio()) {
            for (const TDVDMux4_RawPacket* p = queue.first; p && p != queue.next; p = p->next) {
                // The offset must point to audio that begins in this VOBU. A first packet partly
                // sent earlier is skipped, as are packets with nothing sent yet or a decode time
                // before the start.
                const bool started_here = p != queue.first || first_fresh[q];
                if (started_here && p->consumed() > 0 && p->dts + offset >= vobu_spt) {
                    infos.OffsetToAudio[queue.stream().id & 7] =
                        static_cast<std::uint16_t>(p->start_lba);
                    break;
                }
            }
        }
    }
    // Comes last because the NAV pack holds the final size, the reference ends, the audio offsets
    // and the state of the subtitle slots.
    write_navpack(std::span(buffer).first<kVobPackSize>(), infos);
    const std::size_t bytes = i * kVobPackSize;
    // Cleared so that an older error isn't reported as this write's: an errno of 28 comes back as
    // -28, and kVobuWriteFailed stands in when none was set.
    errno = 0;
    try {
        output.WriteBuffer(buffer.data(), static_cast<std::int32_t>(bytes));
    } catch (const EStreamError&) {
        return errno > 0 ? -errno : kVobuWriteFailed;
    }
    return static_cast<int>(bytes);
}

// Reads the subtitle slots as they are now, so it has to run before the next VOBU is muxed. The
// presentation times are written one frame later than they are stored.
void TDVDMux4_Vobu::write_navpack(std::span<std::uint8_t, kVobPackSize> buffer,
                                  const TDVDMux4_navpack_infos& infos) const {
    const TDVDMux4_titleset& titleset = cell->vob().titleset();
    const TDVDMux4_Vob& vob = cell->vob();
    const std::int64_t tick = titleset.video_frame_duration();
    const auto time32 = [](std::int64_t t) { return static_cast<std::uint32_t>(t); };
    TMPEG2_Nav_Pack nav;
    nav.SetFps(titleset.Pal() ? 25 : 30);
    nav.SetVobu_Start_Presentation_time(time32(vobu_spt + tick));
    // Zero tells the player that no sequence end falls in this VOBU.
    nav.SetVobu_End_PTM_seq_end(time32(vobu_ept_sec > 0 ? vobu_ept_sec + tick : 0));
    nav.SetVobu_End_Presentation_time(time32(vobu_ept + tick));
    nav.SetPUops(static_cast<std::uint32_t>(puops));
    // Counted in whole frames: 45000 ticks at 3600 a frame give 12.
    nav.SetCell_elapsed_time(time32(std::max<std::int64_t>(cell_elapsed(), 0) / tick));
    nav.SetSCR(time32(infos.start_scr / 300));
    nav.SetLba(lba);
    // The last sector counted from this VOBU's own start, so 50 packs give 49.
    nav.Setvobu_end_address(sector_size - 1);
    nav.Setvobu_first_ref_frame_end_block(infos.Ref_Frame_End_Block[0]);
    nav.Setvobu_second_ref_frame_end_block(infos.Ref_Frame_End_Block[1]);
    nav.Setvobu_third_ref_frame_end_block(infos.Ref_Frame_End_Block[2]);
    nav.Setvobu_vob_id(vob.vob_id());
    nav.Setvobu_cell_id(cell->cell_id());
    nav.SetPTM_of_First_Gop_In_Vob(time32(vob.preload_delay() + tick));
    nav.SetPTM_of_Last_Gop_In_Vob(time32(vob.preload_delay() + vob.duration() + tick));
    for (int k = 0; k < 8; ++k)
        nav.SetOffsetToAudio(k, infos.OffsetToAudio[std::size_t(k)]);
    const TMenu_Buttons* buttons = nullptr;
    bool unit_starts_here = false;
    for (int k = 0; k < 32; ++k) {
        const TDVDMux4_SubtitleSlot& slot = titleset.subtitle_slots()[std::size_t(k)];
        std::uint32_t value = 0;
        // A unit that ends before this VOBU does counts as finished, and its buttons are not
        // taken.
        if (slot.used && vobu_ept > slot.end_time) {
            value = 0x7FFFFFFFu;
        } else if (slot.used) {
            // A unit still showing: its buttons are this VOBU's.
            if (slot.menu_buttons) {
                // If several slots carry buttons, the one with the highest number wins.
                buttons = slot.menu_buttons;
                unit_starts_here = slot.lba == lba;
            }
            // A unit begun earlier is given as the distance back with the top bit set: from sector
            // 1200 to a unit at 1150 that is 0x80000032.
            value = slot.lba == lba ? 0x7FFFFFFFu : (lba - slot.lba) + 0x80000000u;
        }
        nav.SetOffsetToSubT(k, value);
    }
    if (buttons && buttons->Count() > 0) {
        // 1 announces a new highlight where the unit begins, 2 continues the one from the VOBU
        // before.
        nav.SetHighlight_status(unit_starts_here ? 1 : 2);
        nav.SetHighlight_start_time(time32(cell->start_ptm() + tick));
        nav.SetHighlight_end_time(time32(vobu_ept + tick));
        nav.SetButton_selection_end_time(time32(vobu_ept + tick));
        WriteButtons(nav, *buttons, titleset.palette());
    }
    // A copy, because writing the header advances the value and `infos` is constant.
    std::uint64_t scr = static_cast<std::uint64_t>(infos.start_scr);
    WritePackHeader(buffer.first<kPackHeaderSize>(), scr);
    WriteSystemHeader(buffer.subspan<kPackHeaderSize, kSystemHeaderSize>());
    nav.SaveToMem(buffer.subspan<kPackHeaderSize + kSystemHeaderSize, kNavPacketsSize>());
}

// Measures sector distances to the VOBUs at the search steps. The neighbours within reach must
// already have their sectors, times and chapters, or the walks find wrong or missing targets.
void TDVDMux4_Vobu::build_sri(TDVDMux4_navpack_infos& infos) const {
    infos.sri_fwda.fill(kSriNone);
    infos.sri_bwda.fill(kSriNone);
    infos.sri_nv = infos.sri_pv = kSriNoneFlagged;
    // One walk per direction: `step` moves to the neighbour, `distance` measures it.
    const auto walk = [this](TDVDMux4_Vobu* start, auto step, int sign, auto distance,
                             std::array<std::uint32_t, kSearchSteps>& table,
                             std::uint32_t& nearest) {
        int k = 0;
        int gap = 0;
        bool found_video = false;
        int visited = 0;
        std::int64_t target = vobu_spt + sign * kVobuSearchSteps[0];
        const std::int64_t last_target = vobu_spt + sign * kVobuSearchSteps.back();
        TDVDMux4_Vobu* p = start;
        // The chapter border ends the search, so steps beyond it keep "none".
        while (p && p->chapter_id == chapter_id && k < kSearchSteps) {
            if (!found_video && p->have_video) {
                nearest = distance(*p) | 0x80000000u;
                found_video = true;
            }
            // A hit moves on to the next step but not to the next VOBU, so one unit can answer
            // several: a neighbour spanning 45000 to 135000 ticks after the start fills the steps
            // of 0.5, 1 and 1.5 s.
            if (p->vobu_spt <= target && target <= p->vobu_ept) {
                if (p->have_video) {
                    // The top bit marks an entry with video. The second is added when more than
                    // one VOBU was passed since the last entry. A hit without video leaves "none"
                    // and keeps the gap running.
                    table[std::size_t(k)] =
                        distance(*p) | 0x80000000u | (gap > 1 ? 0x40000000u : 0);
                    gap = 0;
                }
                if (++k < kSearchSteps) target = vobu_spt + sign * kVobuSearchSteps[std::size_t(k)];
            } else {
                // Past the last step nothing more can match; a walk over times that run
                // backwards ends after as many units as 120 s can hold.
                const std::int64_t beyond =
                    sign > 0 ? p->vobu_spt - last_target : last_target - p->vobu_ept;
                // While no video unit has been met the walk goes on past the last step, so that
                // `nearest` can still be found.
                if ((found_video && beyond > 0) || ++visited > kMaxSearchWalk) break;
                p = step(*p);
                ++gap;
            }
        }
        // If the walk ended early after passing several VOBUs, the first step it didn't reach
        // still gets the skip flag.
        if (gap > 1 && k < kSearchSteps) table[std::size_t(k)] |= 0x40000000u;
    };
    walk(
        next, [](TDVDMux4_Vobu& v) { return v.next; }, 1,
        [this](const TDVDMux4_Vobu& v) { return v.lba - lba; }, infos.sri_fwda, infos.sri_nv);
    // The difference is taken the other way round than in the forward walk, so that the unsigned
    // distance stays positive.
    walk(
        prev, [](TDVDMux4_Vobu& v) { return v.prev; }, -1,
        [this](const TDVDMux4_Vobu& v) { return lba - v.lba; }, infos.sri_bwda, infos.sri_pv);
}

// Writes into a NAV pack already in the stream, so this VOBU must have been written with sectors
// counted from the stream's start. On a failure it answers false, and the stream may be left at
// another position.
bool TDVDMux4_Vobu::Write_Sri(TStream& output) const {
    TDVDMux4_navpack_infos infos;
    build_sri(infos);
    std::array<std::uint8_t, kSriWords * 4> words{};
    ByteWriter out(words);
    out.BE32(infos.sri_nv);
    // The forward table runs from the farthest step to the nearest and the backward one from the
    // nearest to the farthest, so the words run from 120 s ahead to 120 s back.
    for (int k = kSearchSteps - 1; k >= 0; --k)
        out.BE32(infos.sri_fwda[std::size_t(k)]);
    out.BE32(SriForDisc(infos.sri_nv));
    out.BE32(SriForDisc(infos.sri_pv));
    for (int k = 0; k < kSearchSteps; ++k)
        out.BE32(infos.sri_bwda[std::size_t(k)]);
    out.BE32(infos.sri_pv);
    try {
        // The position is restored so that later output continues where it left off.
        const std::int64_t back = output.Position();
        // Multiplied in 64 bits, because byte positions in a large file don't fit in 32.
        output.SetPosition(std::int64_t{lba} * std::int64_t(kVobPackSize) +
                           std::int64_t(kNavSriOffset));
        output.WriteBuffer(words.data(), static_cast<std::int32_t>(words.size()));
        output.SetPosition(back);
    } catch (const EStreamError&) {
        return false;
    }
    return true;
}

} // namespace pelvor
