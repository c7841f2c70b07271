/*
 * Turns queued elementary stream packets into 2048-byte DVD packs. TDVDMux4_RawBlock stores a
 * stream's packets as a linked chain with chapter marks, and select_vobu cuts from it the slice
 * that belongs to one VOBU. The resulting TDVDMux4_MuxerQueue estimates its packs, competes with
 * other queues in select by schedule time, and writes one pack per build_MPEG2_Packet call. That
 * call chooses a PES header, lets TRawSector_MuxInfo plan the payload, and then reads the planned
 * bytes. The read position in the packets and the block's muxed_size carry the state from pack to
 * pack.
 */
#include "dvd/mux/vob_mux_packets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dvd/mux/program_stream.h"

namespace pelvor {
namespace {

// A video slice closes at the first key frame that brings its DTS span to this many 90 kHz ticks,
// or earlier at a chapter.
constexpr std::int64_t kVideoSliceSpan = 36000;     // 0.4 s
constexpr std::int64_t kAudioScheduleDelay = 12000; // audio goes out after video of its time
constexpr std::uint8_t kPrivateStream1 = 0xBD;
constexpr std::array<std::uint8_t, 4> kSequenceEndCode = {0x00, 0x00, 0x01, 0xB7};

// Payload bytes a pack holds after a PES header of this size, by the packs' estimate.
int CeilDiv(std::int64_t a, std::int64_t b) {
    // Adding b - 1 rounds up: 2026 bytes at 2025 to a pack need 2 packs, and 0 bytes need none.
    return static_cast<int>((a + b - 1) / b);
}

// These sizes must match what WritePayloadHeader writes for the same kind, since the payload start
// is computed from them before anything is written.
std::size_t PayloadHeaderSize(EDVDMuxStreamKind kind) {
    switch (kind) {
    case EDVDMuxStreamKind::SubPicture:
        return 1;
    case EDVDMuxStreamKind::Ac3:
    case EDVDMuxStreamKind::Dts:
        return 4;
    case EDVDMuxStreamKind::Lpcm:
        return 7;
    default:
        return 0;
    }
}

// Sample size goes into the top two bits, 96 kHz into bit 4 and channels less one into the low
// three: 24-bit stereo at 96 kHz gives 0x91. Other sample sizes are coded like 16 bits, other
// rates like 48 kHz.
std::uint8_t LpcmFormatByte(const TDVDMux4_StreamInfo& stream) {
    std::uint8_t quantisation = 0x00;
    if (stream.bits_per_sample == 20) quantisation = 0x40;
    if (stream.bits_per_sample == 24) quantisation = 0x80;
    const std::uint8_t rate = stream.sample_rate == 96000 ? 0x10 : 0x00;
    return static_cast<std::uint8_t>(quantisation | rate | ((stream.channels - 1) & 7));
}

// Also requires the byte after the prefix, so callers may read the code at i + 3 without a check
// of their own.
bool StartCodeAt(std::span<const std::uint8_t> data, std::size_t i) {
    return i + 3 < data.size() && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1;
}

// The payload room of a stream whose frames go into packs whole (MPEG audio, DTS): a pack
// stamped with its first frame's time, the slice's first pack also with the P-STD field.
struct TWholeFramePackRoom {
    std::size_t stamped;
    std::size_t p_std;
    // DTS: whole frames that leave at most this much room are stuffed to end the pack, so no
    // frame begins in it after them.
    std::size_t stuffed_room;
};
// 2048 less the 14-byte pack header and a 14-byte PES header with a PTS leaves 2020; the P-STD
// extension takes 3 more.
constexpr TWholeFramePackRoom kMp2PackRoom{2020, 3, 0};
// DTS loses another 4 bytes to its payload header. The limit of 250 matches BuildPesHeader: 1766
// bytes of frames leave 2016 - 1766 = 250 and need a data length of 2021 - 1766 = 255, the most
// one byte holds.
constexpr TWholeFramePackRoom kDtsPackRoom{2016, 3, 250};

// A place in a slice: the packet and how many of its bytes are still to be laid out.
struct TSliceCursor {
    const TDVDMux4_RawPacket* packet;
    std::size_t left;

    void Step() {
        packet = packet->next;
        left = packet ? packet->remaining() : 0;
    }
};

// The bytes of the frames from `at` on that fit in `size` whole, as DTS stuffing counts them.
std::size_t WholeFramesFitting(TSliceCursor at, const TDVDMux4_RawPacket* until, std::size_t size) {
    std::size_t bytes = 0;
    // The comparison is strict, as in BuildPesHeader's loop; the two must agree or the count would
    // assume stuffing the header does not ask for.
    for (; at.packet && at.packet != until && bytes + at.left < size; at.Step())
        bytes += at.left;
    return bytes;
}

// Packs a slice of a whole-frame stream takes, laid out as build_MPEG2_Packet lays them: a pack
// opening on a frame that fits takes it and the following frames that fit whole; any other
// pack is filled byte by byte (a frame larger than a pack, or the tail of one). Counting bytes
// alone gives half the packs 1,152-byte MPEG audio frames take, one to a pack, and the slice's
// sound would be cut short.
int WholeFramePackCount(const TDVDMux4_RawPacket* first, const TDVDMux4_RawPacket* until,
                        const TWholeFramePackRoom& room_of, bool p_std) {
    int packs = 0;
    TSliceCursor at{first, first ? first->remaining() : 0};
    while (at.packet && at.packet != until) {
        // Three 1152-byte frames show the effect: the first pack has 2017 bytes, takes one frame
        // and has no room for a second whole one, and so on, which makes 3 packs where 3456 bytes
        // alone would suggest 2.
        std::size_t size = room_of.stamped - (packs == 0 && p_std ? room_of.p_std : 0);
        ++packs;
        const std::size_t stuffed = WholeFramesFitting(at, until, room_of.stamped);
        if (room_of.stuffed_room > 0 && stuffed > 0 &&
            room_of.stamped - stuffed <= room_of.stuffed_room)
            size = stuffed;
        // An untouched packet has as many bytes left as its total, which tells a frame start from
        // the tail of a frame.
        if (at.left == at.packet->total() && at.left <= size) {
            for (; at.packet && at.packet != until && at.left <= size; at.Step())
                size -= at.left;
            continue;
        }
        // The pack may end inside a frame. The next round then opens on that frame's tail and
        // fills byte by byte again.
        while (at.packet && at.packet != until && size > 0) {
            const std::size_t taken = std::min(size, at.left);
            size -= taken;
            at.left -= taken;
            if (at.left == 0) at.Step();
        }
    }
    return packs;
}

} // namespace

bool TDVDMux4_StreamInfo::audio() const {
    return kind == EDVDMuxStreamKind::Lpcm || kind == EDVDMuxStreamKind::Mp2 ||
           kind == EDVDMuxStreamKind::Ac3 || kind == EDVDMuxStreamKind::Dts;
}

int TDVDMux4_StreamInfo::lpcm_frame_bytes() const {
    // Values outside these ranges give 0, which WritePayloadHeader takes as having no frame grid.
    if (kind != EDVDMuxStreamKind::Lpcm || channels < 1 || channels > 8 || sample_rate < 1 ||
        sample_rate > 192000 || bits_per_sample < 1 || bits_per_sample > 32)
        return 0;
    // Bytes in 1/600 s: 4800 is 600 times 8 bits. 16-bit stereo at 48 kHz gives 320.
    return static_cast<int>(std::int64_t{channels} * sample_rate * bits_per_sample / 4800);
}

// ---- raw packets ----------------------------------------------------------------------

std::int32_t TDVDMux4_RawPacket::elapsed_time() const {
    // A sub-picture unit keeps its own time however much of it is sent; other packets advance in
    // proportion, so a half-read frame of 3600 ticks answers 1800.
    if (consumed() == 0 || stream->kind == EDVDMuxStreamKind::SubPicture) return 0;
    // Asked for every queue at every pack, so in integers: a 2^40-tick duration times a
    // packet's size outgrows 64 bits, not 128.
    const __int128 part = static_cast<__int128>(duration) * consumed() / total();
    return static_cast<std::int32_t>(std::clamp<__int128>(part, 0, INT32_MAX));
}

std::int64_t TDVDMux4_RawPacket::schedule_time() const {
    // An unstarted key frame answers -1 to go ahead of packets with times from 0 up. Once its
    // first bytes are out, it is scheduled like other pictures.
    if (stream->kind == EDVDMuxStreamKind::Video)
        return key_frame && consumed() == 0 ? -1 : dts + elapsed_time();
    if (stream->audio()) return dts + elapsed_time() + kAudioScheduleDelay;
    return dts;
}

std::size_t TDVDMux4_RawPacket::read(std::uint8_t* buffer, std::size_t size) {
    const std::size_t n = std::min(size, remaining());
    if (n > 0) std::memcpy(buffer, data.data() + read_pos, n);
    // Moving the position here is what lets the next pack continue in the middle of a packet.
    read_pos += n;
    return n;
}

std::size_t TDVDMux4_RawPacket::remaining_until(const TDVDMux4_RawPacket* until) const {
    std::size_t bytes = 0;
    // The packet `until` itself is not counted, and a null `until` sums to the end of the chain.
    for (const TDVDMux4_RawPacket* p = this; p && p != until; p = p->next)
        bytes += p->remaining();
    return bytes;
}

void TDVDMux4_RawPacket::free_data() {
    // Swapping with an empty vector releases the memory, which clear() would keep. The read
    // position returns to 0 so that it does not point past the emptied data.
    std::vector<std::uint8_t>().swap(data);
    read_pos = 0;
}

bool TDVDMux4_RawPacket::apply_pulldown(std::uint8_t rate_code, double rate) {
    const double n = picture.display_picture_number;
    // rate is the number of fields shown per coded picture. At 2.5, picture 0 spans ceil(2.5) - 0
    // = 3 fields and repeats one, while picture 1 spans 5 - 3 = 2 and does not.
    const bool repeat = std::ceil((n + 1) * rate) - std::ceil(n * rate) == 3;
    // Counts the extra fields inserted up to and including this picture; an odd count puts the top
    // field first. At 2.5, pictures 0 to 3 give 0, 1, 1 and 2, so pictures 1 and 2 start with the
    // top field.
    const auto parity = static_cast<std::int64_t>(std::floor((n + 1) * rate - 2 * (n + 1)));
    const std::uint8_t rff = repeat ? 0x02 : 0x00;
    const std::uint8_t tff = parity % 2 != 0 ? 0x80 : 0x00;
    const std::span<std::uint8_t> bytes(data);
    for (std::size_t i = 0; i + 3 < bytes.size();) {
        if (!StartCodeAt(bytes, i)) {
            ++i;
            continue;
        }
        const std::uint8_t code = bytes[i + 3];
        i += 4;
        if (code == 0xB3 && i + 3 < bytes.size()) {
            // The low half of this sequence header byte is the frame rate code; the upper half,
            // the aspect ratio, is kept.
            bytes[i + 3] = static_cast<std::uint8_t>((bytes[i + 3] & 0xF0) | (rate_code & 0x0F));
        } else if (code == 0xB5 && i < bytes.size()) {
            const int extension = bytes[i] >> 4;
            // Clears progressive_sequence, because with it set the repeat flag would mean whole
            // repeated frames and not fields.
            if (extension == 1 && i + 1 < bytes.size()) bytes[i + 1] &= 0xF7;
            if (extension == 8 && i + 4 < bytes.size()) {
                // The mask 0x7D drops the old top_field_first and repeat_first_field bits before
                // the new ones go in.
                bytes[i + 3] = static_cast<std::uint8_t>((bytes[i + 3] & 0x7D) | tff | rff);
                // Sets progressive_frame, which MPEG-2 requires of a picture that repeats a field.
                // The scan ends here, so one call changes the flags of one picture.
                bytes[i + 4] |= 0x80;
                return true;
            }
        } else if (code == 0x00) {
            i += 2;
        } else if (code == 0xB8) {
            i += 4;
        }
    }
    return false;
}

void TDVDMux4_RawPacket::append_sequence_end() {
    // Data that already ends with the code is left alone, so a second call adds nothing.
    if (data.size() >= 4 &&
        std::equal(kSequenceEndCode.begin(), kSequenceEndCode.end(), data.end() - 4))
        return;
    data.insert(data.end(), kSequenceEndCode.begin(), kSequenceEndCode.end());
}

int ScanMpeg2PictureType(std::span<const std::uint8_t> data, std::size_t limit) {
    const std::span<const std::uint8_t> head = data.first(std::min(limit, data.size()));
    for (std::size_t i = 0; i + 5 < head.size(); ++i)
        if (StartCodeAt(head, i) && head[i + 3] == 0x00) return (head[i + 5] >> 3) & 7;
    return 0;
}

// ---- chains ---------------------------------------------------------------------------

void TDVDMux4_RawBlock::init(const TDVDMux4_StreamInfo& stream) {
    Fstream = &stream;
    Fpackets.clear();
    Fin_frame_count = 0;
    muxed_size = 0;
}

bool TDVDMux4_RawBlock::store_avpacket(const TDVDMux4_InputPacket& packet,
                                       std::span<const std::int64_t> chapter_starts) {
    // An empty packet counts as stored but takes no frame index.
    if (packet.data.empty()) return true;
    // Refused before anything is changed, so the chain and its numbering stay as they were.
    if (std::abs(packet.pts) > kDVDMuxMaxTime || std::abs(packet.dts) > kDVDMuxMaxTime ||
        packet.duration > kDVDMuxMaxTime)
        return false;
    // Each record has its own allocation, so the raw prev and next pointers stay valid while the
    // container grows.
    auto record = std::make_unique<TDVDMux4_RawPacket>();
    TDVDMux4_RawPacket& p = *record;
    p.stream = Fstream;
    p.frame_index = Fin_frame_count++;
    p.data.assign(packet.data.begin(), packet.data.end());
    p.pts = packet.pts;
    p.dts = packet.dts;
    p.duration = std::max<std::int64_t>(packet.duration, 0);
    const bool video = Fstream->kind == EDVDMuxStreamKind::Video;
    // The encoder's frame information takes precedence; without it the picture type is read from
    // the bitstream.
    if (video && packet.frame) {
        p.picture = *packet.frame;
        p.key_frame = packet.frame->key_frame;
    } else {
        // Every audio frame and sub-picture unit can start a VOBU.
        p.key_frame = packet.key_frame || !video;
        if (video) p.picture.picture_type = ScanMpeg2PictureType(packet.data);
    }
    TDVDMux4_RawPacket* prev = last();
    p.chapter_index = prev ? prev->chapter_index : 0;
    // Chapters change at key frames; other packets inherit the chapter before them. The loop can
    // pass several starts at once: with starts 0, 900000 and 1800000, a key frame at 1900000 that
    // follows chapter 0 goes straight to 2.
    if (p.key_frame)
        while (p.chapter_index + 1 < chapter_starts.size() &&
               chapter_starts[p.chapter_index + 1] <= p.pts)
            ++p.chapter_index;
    p.chapter_first = !prev || p.chapter_index > prev->chapter_index;
    // Provisional: the next packet stored corrects it through prev.
    p.chapter_last = true;
    if (prev) {
        prev->chapter_last = p.chapter_first;
        prev->next = &p;
        p.prev = prev;
    }
    Fpackets.push_back(std::move(record));
    return true;
}

void TDVDMux4_RawBlock::free_rawpackets() {
    // Stops at the first packet with bytes left. The popped records are destroyed, so a queue must
    // no longer be used if it still points at them.
    while (!Fpackets.empty() && Fpackets.front()->remaining() == 0)
        Fpackets.pop_front();
    // The new front's predecessor has just been destroyed, so the link to it has to go.
    if (!Fpackets.empty()) Fpackets.front()->prev = nullptr;
}

std::int64_t TDVDMux4_RawBlock::last_key_dts() const {
    for (auto it = Fpackets.rbegin(); it != Fpackets.rend(); ++it)
        if ((*it)->key_frame) return (*it)->dts;
    // Without a key frame the answer is the largest time, which acts as no limit when compared
    // with a DTS.
    return std::numeric_limits<std::int64_t>::max();
}

// Call this for video before the other streams: the video slice lowers max_dts to the DTS of the
// key frame that opens the next slice, and audio and sub-pictures are cut at that time.
void TDVDMux4_RawBlock::select_vobu(TDVDMux4_MuxerQueue& queue, std::int64_t& max_dts) {
    queue = TDVDMux4_MuxerQueue{};
    queue.block = this;
    const EDVDMuxStreamKind kind = Fstream->kind;
    const bool video = kind == EDVDMuxStreamKind::Video;
    if (!video && !Fstream->audio() && kind != EDVDMuxStreamKind::SubPicture) return;
    TDVDMux4_RawPacket* first = this->first();
    // The queue then stays without a first packet, for which compute_MPEG2_packet_count answers 0.
    if (!first || first->dts >= max_dts) return;
    queue.first = first;
    queue.min_dts = std::numeric_limits<std::int64_t>::max();
    queue.max_dts = std::numeric_limits<std::int64_t>::min();
    for (TDVDMux4_RawPacket* p = first; p; p = p->next) {
        queue.min_dts = std::min(queue.min_dts, p->dts);
        queue.max_dts = std::max(queue.max_dts, p->dts);
        if (p->key_frame) {
            // The count keeps a chapter's own first packet from ending the slice it opens.
            const bool chapter_break = p->chapter_first && queue.count > 0;
            bool stop = false;
            if (video)
                stop = queue.max_dts - queue.min_dts >= kVideoSliceSpan || chapter_break;
            else if (Fstream->audio())
                stop = p->dts >= max_dts || chapter_break;
            else
                stop = p->dts >= max_dts;
            if (stop) {
                if (video) max_dts = p->dts;
                queue.next = p;
                // The slice's first packet now tells whether the whole slice ends a chapter.
                first->chapter_last = p->chapter_first;
                return;
            }
        }
        ++queue.count;
    }
    // The chain ran out before a cut, so the slice reaches its end and counts as the last of its
    // chapter.
    if (kind != EDVDMuxStreamKind::SubPicture) first->chapter_last = true;
}

// ---- pack plans -----------------------------------------------------------------------

TDVDMux4_RawPacket* TRawSector_MuxInfo::init(int start, bool entire_frame, TDVDMux4_RawPacket* cur,
                                             TDVDMux4_RawPacket* next_packet) {
    // Planning consumes nothing: it counts packets and bytes, and build_MPEG2_Packet reads them
    // afterwards in the same order.
    nb_packets = nb_headers = first_header = 0;
    dts_start = cur->dts + cur->elapsed_time();
    data_start = data_end = start;
    constexpr int pack = static_cast<int>(kVobPackSize);
    TDVDMux4_RawPacket* q = cur;
    bool passed = false;
    if (entire_frame) {
        while (q) {
            // A frame that does not fit whole waits for the next pack. From byte 28, one 1152-byte
            // frame ends at 1180 and leaves 868, too little for another. Past the slice, frames of
            // the same chapter may still join.
            if (q->total() > static_cast<std::size_t>(pack - data_end) ||
                (passed && q->chapter_index != cur->chapter_index))
                break;
            ++nb_headers;
            ++nb_packets;
            // The pack opens on a frame, and positions count from 1.
            first_header = 1;
            data_end += static_cast<int>(q->total());
            q = q->next;
            passed = passed || q == next_packet;
        }
        return q;
    }
    while (q && data_end < pack) {
        // Past the slice only audio of the same chapter may complete the pack.
        if (passed && (!q->stream->audio() || q->chapter_index != cur->chapter_index)) break;
        if (q->consumed() == 0) {
            ++nb_headers;
            // The position of the first frame that starts here: after a 300-byte tail it is 301.
            // It stays 0 if the pack holds nothing but the middle of a frame.
            if (first_header == 0) first_header = data_end - data_start + 1;
        }
        ++nb_packets;
        data_end += static_cast<int>(std::min<std::size_t>(pack - data_end, q->remaining()));
        q = q->next;
        passed = passed || q == next_packet;
    }
    return q;
}

// ---- queues ---------------------------------------------------------------------------

bool TDVDMux4_MuxerQueue::active() const {
    // Compares indices and not pointers because a pack completed with frames of the following
    // slice can move current beyond next.
    return current && current->remaining() > 0 &&
           (!next || current->frame_index < next->frame_index);
}

int TDVDMux4_MuxerQueue::compute_MPEG2_packet_count() {
    if (!first) return 0;
    const std::int64_t bytes = static_cast<std::int64_t>(first->remaining_until(next));
    if (bytes == 0) return 0;
    const std::int64_t p_std = write_p_std ? 3 : 0;
    int result = 0;
    switch (stream().kind) {
    case EDVDMuxStreamKind::Video: {
        std::int64_t pictures = 0;
        for (const TDVDMux4_RawPacket* p = first; p && p != next; p = p->next)
            pictures += p->picture.picture_type == 1 ? 1 : 0;
        result = CeilDiv(bytes + 5 + p_std + 5 * pictures, 2025);
        break;
    }
    case EDVDMuxStreamKind::Lpcm:
        // LPCM reserves 10 bytes of header data and a 7-byte payload header in its packs, so 2048
        // - 14 - 19 - 7 = 2008 remain. The P-STD field fits within the 10 and needs no extra.
        result = CeilDiv(bytes, 2008);
        break;
    case EDVDMuxStreamKind::Mp2:
        result = WholeFramePackCount(first, next, kMp2PackRoom, write_p_std);
        break;
    case EDVDMuxStreamKind::Ac3:
        result = CeilDiv(bytes + p_std, 2016);
        break;
    case EDVDMuxStreamKind::Dts:
        result = WholeFramePackCount(first, next, kDtsPackRoom, write_p_std);
        break;
    case EDVDMuxStreamKind::SubPicture:
        // The 1-byte stream id leaves 2024, and the PTS of each unit is added as 5 bytes.
        result = CeilDiv(bytes + p_std + 5 * count, 2024);
        break;
    case EDVDMuxStreamKind::Other:
        break;
    }
    // build_MPEG2_Packet counts this down to find out when the slice has used up its packs.
    sector_count = result;
    return result;
}

void TDVDMux4_MuxerQueue::select(TDVDMux4_MuxerQueue*& best) {
    if (!active()) return;
    // The strict comparison lets the queue offered first win a tie.
    if (!best || current->schedule_time() < best->current->schedule_time()) best = this;
}

namespace {

// The PES header of the pack that starts with `cur`: which time stamps it carries and its
// P-STD buffer field. `following` is the packet after cur when it may start in this pack.
struct TPackHeaderChoice {
    bool with_pts = false;
    bool with_dts = false;
    // The packet whose times go into the header, or null when there are none.
    const TDVDMux4_RawPacket* stamped = nullptr;
    std::uint16_t p_std = 0;
};

TPackHeaderChoice ChoosePackHeader(const TDVDMux4_MuxerQueue& queue) {
    const TDVDMux4_RawPacket& cur = *queue.current;
    const bool fresh = cur.consumed() == 0;
    TPackHeaderChoice choice;
    switch (cur.stream->kind) {
    case EDVDMuxStreamKind::Video:
        // The slice's first picture carries both time stamps and the P-STD field; a later key
        // frame gets a PTS.
        if (fresh && &cur == queue.first) {
            choice = {true, true, &cur, kPStdVideo};
        } else if (fresh && cur.key_frame) {
            choice = {true, false, &cur, 0};
        } else if (!fresh && cur.next && cur.next != queue.next && cur.next->key_frame) {
            // A guess at this point: the next key frame may start in this pack. build_MPEG2_Packet
            // drops the stamp if the current picture fills the pack.
            choice = {true, false, cur.next, 0};
        }
        break;
    case EDVDMuxStreamKind::SubPicture:
        if (fresh) choice = {true, false, &cur, kPStdPrivateStream1};
        break;
    case EDVDMuxStreamKind::Ac3:
    case EDVDMuxStreamKind::Dts:
    case EDVDMuxStreamKind::Lpcm:
    case EDVDMuxStreamKind::Mp2: {
        const std::uint16_t p_std =
            cur.stream->kind == EDVDMuxStreamKind::Mp2 ? kPStdMpegAudio : kPStdPrivateStream1;
        // A pack opening on a frame's tail is stamped with the next frame only when that frame
        // may start in it: past the slice, only a frame of the same chapter completes a pack.
        if (fresh)
            choice = {true, false, &cur, p_std};
        else if (cur.next && cur.next->chapter_index == cur.chapter_index)
            choice = {true, false, cur.next, 0};
        break;
    }
    case EDVDMuxStreamKind::Other:
        break;
    }
    return choice;
}

std::size_t BuildPesHeader(TPesHeaderBuffer& header, TDVDMux4_MuxerQueue& queue,
                           const TPackHeaderChoice& choice, std::int64_t ts_offset) {
    const TDVDMux4_StreamInfo& stream = queue.stream();
    const bool mpeg_stream =
        stream.kind == EDVDMuxStreamKind::Video || stream.kind == EDVDMuxStreamKind::Mp2;
    // Video and MPEG audio have stream ids of their own. The other kinds share private stream 1
    // and are told apart by the id in their payload header.
    const std::uint8_t id = mpeg_stream ? stream.id : kPrivateStream1;
    const auto stamp = [&](std::int64_t t) { return static_cast<std::uint64_t>(t + ts_offset); };
    if (choice.with_dts)
        WritePesHeader(header, id, stamp(choice.stamped->pts), stamp(choice.stamped->dts));
    else if (choice.with_pts)
        WritePesHeader(header, id, stamp(choice.stamped->pts));
    else
        WritePesHeader(header, id);
    if (choice.p_std != 0 && queue.write_p_std) {
        SetPesPStdBuffer(header, choice.p_std);
        // Sent once, then switched off. A caller that discards this header has to restore the
        // flag.
        queue.write_p_std = false;
    }
    // A fixed 10 bytes keep the payload size the same with and without the P-STD field.
    if (stream.kind == EDVDMuxStreamKind::Lpcm) SetPesHeaderDataLength(header, 10);
    if (stream.kind == EDVDMuxStreamKind::Dts) {
        // Stuffing that lets the whole frames which fit end the pack exactly.
        std::size_t frames = 0;
        for (const TDVDMux4_RawPacket* q = queue.current; q && frames + q->remaining() < 2016;
             q = q->next)
            frames += q->remaining();
        // Two 1006-byte frames make 2012, so the data length becomes 9. The payload then starts at
        // 14 + 9 + 9 + 4 = 36, and 36 + 2012 = 2048. A gap too large for the one-byte length is
        // left unstuffed.
        if (frames > 0 && 2021 - frames <= 255)
            SetPesHeaderDataLength(header, static_cast<std::uint8_t>(2021 - frames));
    }
    // The answer is the offset in the pack where the payload begins.
    return kPackHeaderSize + PesHeaderSize(header) + PayloadHeaderSize(stream.kind);
}

void WritePayloadHeader(ByteWriter& out, const TDVDMux4_StreamInfo& stream,
                        const TRawSector_MuxInfo& info, std::int64_t muxed_before) {
    switch (stream.kind) {
    case EDVDMuxStreamKind::SubPicture:
        out.U8(stream.id);
        break;
    case EDVDMuxStreamKind::Ac3:
    case EDVDMuxStreamKind::Dts:
        out.U8(stream.id);
        out.U8(static_cast<std::uint8_t>(info.nb_headers));
        out.BE16(static_cast<std::uint16_t>(info.first_header));
        break;
    case EDVDMuxStreamKind::Lpcm: {
        const std::int64_t g = stream.lpcm_frame_bytes();
        const int payload = info.data_end - info.data_start;
        // The first 1/600 s frame that starts in this pack, on the stream's byte grid.
        const std::int64_t to_frame = g > 0 ? (g - muxed_before % g) % g : 0;
        out.U8(stream.id);
        out.U8(static_cast<std::uint8_t>(g > 0 ? payload / g : 0));
        // Counted from 1 and past the three header bytes that follow the field, hence + 4. With
        // 320-byte frames and 2008 bytes already sent, 88 bytes of a frame are out, so the next
        // starts 232 bytes in and 236 is written. 0 means that no frame starts here.
        out.BE16(static_cast<std::uint16_t>(g > 0 && to_frame < payload ? to_frame + 4 : 0));
        // The frame number runs from 0 to 19: 2008 / 320 gives 6.
        out.U8(static_cast<std::uint8_t>(g > 0 ? (muxed_before / g) % 20 : 0));
        out.U8(LpcmFormatByte(stream));
        out.U8(0x80);
        break;
    }
    default:
        break;
    }
}

} // namespace

bool TDVDMux4_MuxerQueue::build_MPEG2_Packet(TRawSector_MuxInfo& info, std::int64_t ts_offset) {
    if (!active() || stream().kind == EDVDMuxStreamKind::Other) return false;
    TDVDMux4_RawPacket& cur = *current;
    TPackHeaderChoice choice = ChoosePackHeader(*this);
    TPesHeaderBuffer header{};
    const bool saved_p_std = write_p_std;
    std::size_t start = BuildPesHeader(header, *this, choice, ts_offset);
    // A following packet's time stamp only when that packet starts in this pack.
    if (choice.stamped && choice.stamped != &cur && cur.remaining() >= kVobPackSize - start) {
        // The first header is thrown away, so it must not count as having carried the P-STD field.
        write_p_std = saved_p_std;
        choice = {};
        // Without the time stamp the header is shorter, so the payload start has to be computed
        // again.
        start = BuildPesHeader(header, *this, choice, ts_offset);
    }
    const EDVDMuxStreamKind kind = stream().kind;
    // Frames too large for one pack go across packs byte by byte.
    const bool whole_frames = (kind == EDVDMuxStreamKind::Mp2 || kind == EDVDMuxStreamKind::Dts) &&
                              cur.consumed() == 0 && cur.total() <= kVobPackSize - start;
    info.init(static_cast<int>(start), whole_frames, current, next);
    // The length counts from after its own field, 14 + 6 bytes into the pack: a full pack gives
    // 2028, one whose data ends at 1180 gives 1160.
    SetPesPacketLength(header, static_cast<std::uint16_t>(info.data_end - 20));
    const std::span<std::uint8_t> pack(info.pack_data, kVobPackSize);
    // Writing begins behind the pack header, whose 14 bytes are left untouched here.
    ByteWriter out(pack, kPackHeaderSize);
    EmitPesHeader(header, out);
    WritePayloadHeader(out, stream(), info, block->muxed_size);
    // Must follow WritePayloadHeader, which needs the number of bytes sent before this pack.
    block->muxed_size += info.data_end - info.data_start;
    std::size_t pos = out.Position();
    for (int i = 0; i < info.nb_packets && current; ++i) {
        if (current->consumed() == 0) current->start_lba = info.lba;
        pos += current->read(info.pack_data + pos, kVobPackSize - pos);
        // The packet goes on in the next pack, so current stays on it.
        if (current->remaining() > 0) break;
        current->end_lba = info.lba;
        current = current->next;
    }
    WriteVobPadding(info.pack_data + pos, kVobPackSize - pos);
    count -= info.nb_headers;
    // Closes the queue, since active() needs current to lie before next. With 3 packs planned, the
    // third brings the counter to 0 and a fourth to -1, so one pack beyond the estimate is still
    // written before the slice ends.
    if (--sector_count < 0) next = current;
    return true;
}

void WriteVobPadding(std::uint8_t* cursor, std::size_t n) {
    // A gap of 6 bytes or more becomes a padding packet: 868 bytes get a 6-byte head with length
    // 862 and 862 bytes of 0xFF. A smaller gap has no room for the head and is filled with 0xFF
    // alone.
    if (n >= 6) {
        const std::array<std::uint8_t, 6> head = {0x00,
                                                  0x00,
                                                  0x01,
                                                  0xBE,
                                                  static_cast<std::uint8_t>((n - 6) >> 8),
                                                  static_cast<std::uint8_t>(n - 6)};
        std::memcpy(cursor, head.data(), head.size());
        cursor += 6;
        n -= 6;
    }
    std::memset(cursor, 0xFF, n);
}

} // namespace pelvor
