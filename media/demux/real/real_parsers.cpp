/*
 * Turns one packet's payload into finished packets appended to `done`. ParseRealPayload wraps the
 * payload in a TPayload and hands it to the parser the stream names, which copies bytes into a
 * TRealStorage and queues it once complete. Direct and AAC payloads are settled within one call,
 * while interleaved audio and video gather in `stream.pending` across calls, so a stream's packets
 * must come in order. Video frames also get a slice table in front and a repaired time, which
 * depends on the pts fields the stream carries from frame to frame.
 */
#include <algorithm>

#include "foundation/byte_order.h"
#include "media/bits/bit_reader.h"
#include "media/demux/real/real_file.h"

namespace pelvor {

namespace {

// A frame names its slice count in one byte: 256 slices at most.
constexpr int kMaxSlices = 256;
// One count byte and eight bytes a slice: 1 + 8 * 256 = 2049. StartFrame reserves it all, since
// the number of slices is known only when the frame ends.
constexpr int kSliceTableRoom = 1 + 8 * kMaxSlices;
// Frame sizes come from the payload; a bound keeps a damaged one from allocating gigabytes.
constexpr int kMaxVideoFrame = 1 << 25;
// The count is a four-bit field, so it can't exceed 15.
constexpr int kMaxAacUnits = 15;

constexpr std::uint32_t kInt4 = MKTAG('I', 'n', 't', '4');
constexpr std::uint32_t kGenr = MKTAG('g', 'e', 'n', 'r');
constexpr std::uint32_t kSipr = MKTAG('s', 'i', 'p', 'r');

// The payload of one packet: reads never pass its end.
class TPayload {
public:
    TPayload(AVIOContext& pb, int length) : FPb(pb), FRemaining(std::max(length, 0)) {}
    // Whatever a parser leaves unread is skipped, so an early return still leaves the stream at
    // the payload's end.
    ~TPayload() { SkipRest(); }

    int remaining() const { return FRemaining; }
    // Past the end this gives 0, so a header cut short reads as zeros.
    int U8() {
        if (FRemaining < 1) return 0;
        --FRemaining;
        return avio_r8(&FPb);
    }
    // A lone last byte gives 0 and stays unread.
    int BE16() {
        if (FRemaining < 2) return 0;
        FRemaining -= 2;
        return int(avio_rb16(&FPb));
    }
    // Up to `count` bytes to `destination`: the count read, fewer at the file's end.
    int Read(std::uint8_t* destination, int count) {
        count = std::clamp(count, 0, FRemaining);
        const int got = std::max(avio_read(&FPb, destination, count), 0);
        // A short read means the file gave out: nothing more is expected, and loops on remaining()
        // end.
        FRemaining = got < count ? 0 : FRemaining - count;
        return got;
    }
    void Skip(int count) {
        count = std::clamp(count, 0, FRemaining);
        avio_skip(&FPb, count);
        FRemaining -= count;
    }
    void SkipRest() { Skip(FRemaining); }

private:
    AVIOContext& FPb;
    int FRemaining;
};

// Up to `count` payload bytes at `offset` of the storage, never past its end.
int PlacePayload(TPayload& payload, TRealStorage& storage, std::int64_t offset, int count) {
    if (offset < 0 || offset > storage.size) return 0;
    count = int(std::min<std::int64_t>(count, storage.size - offset));
    return payload.Read(storage.data() + offset, count);
}

void Finish(TRealStorage& storage, std::vector<TRealStorage>& done) {
    if (storage.complete())
        done.push_back(std::move(storage));
    else
        storage.Drop();
}

bool StartPacket(TRealStorage& storage, const TRealStream& stream, int size, std::int64_t pts,
                 std::int64_t position, bool keyframe, int room = 0) {
    if (!storage.Start(size, room)) return false;
    // Start resets these fields, so they are set after it.
    storage.pts = pts;
    storage.position = position;
    storage.keyframe = keyframe;
    storage.stream_index = stream.st->index;
    return true;
}

void ParseDirect(TRealStream& stream, TPayload& payload, std::int64_t position, bool keyframe,
                 std::int64_t timestamp, std::vector<TRealStorage>& done, bool swap_ac3) {
    TRealStorage storage;
    if (!StartPacket(storage, stream, payload.remaining(), timestamp, position, keyframe)) return;
    storage.filled = PlacePayload(payload, storage, 0, storage.size);
    // Bytes change places in pairs, 77 0B becoming 0B 77; an odd last byte stays where it is.
    if (swap_ac3 && storage.complete())
        for (int i = 0; i + 1 < storage.size; i += 2)
            std::swap(storage.data()[i], storage.data()[i + 1]);
    Finish(storage, done);
}

void ParseAac(TRealStream& stream, TPayload& payload, std::int64_t position, bool keyframe,
              std::int64_t timestamp, std::vector<TRealStorage>& done) {
    // Bits 4 to 7 hold the number of units: 0x0030 gives 3, followed by three 16-bit sizes and
    // then the units themselves.
    const int count = (payload.BE16() >> 4) & 0xF;
    if (payload.remaining() < 2 * count) return;
    int sizes[kMaxAacUnits];
    for (int i = 0; i < count; ++i)
        sizes[i] = payload.BE16();
    for (int i = 0; i < count; ++i) {
        // A unit longer than what is left is cut: it and the units after it are dropped
        // rather than completed from the next packet's bytes.
        if (sizes[i] > payload.remaining()) return;
        TRealStorage unit;
        // The packet's time belongs to its first unit; later units go without one.
        if (!StartPacket(unit, stream, sizes[i], i == 0 ? timestamp : AV_NOPTS_VALUE, position,
                         keyframe))
            return;
        unit.filled = PlacePayload(payload, unit, 0, unit.size);
        if (unit.size > 0) Finish(unit, done);
    }
}

// Gathers h packets into one block of h * fs bytes, undoing the interleaving by writing each piece
// straight to its final offset. `sub_packet_cnt` is the packet's place in the block; a key packet
// sets it back to 0 even in mid-block.
void ParseInterleaved(TRealStream& stream, TPayload& payload, std::int64_t position, bool keyframe,
                      std::int64_t timestamp, std::vector<TRealStorage>& done) {
    TRealStorage& block = stream.pending;
    const int h = stream.sub_packet_h;
    const int fs = stream.frame_size;
    if (keyframe) stream.sub_packet_cnt = 0;
    if (stream.sub_packet_cnt == 0) {
        // `filled` stays 0 until the last packet, so a block interrupted by a key packet is
        // dropped here, not queued.
        Finish(block, done);
        if (!StartPacket(block, stream, h * fs, timestamp, position, keyframe)) return;
    }
    if (!block.active()) return; // the super-block's start was lost: wait for the next
    const std::int64_t cnt = stream.sub_packet_cnt;
    switch (stream.interleaver_id) {
    case kInt4: {
        // A packet holds h / 2 pieces of cfs bytes, laid 2 * fs apart: with fs 100 and cfs 50,
        // packet 3 writes at 150, 350, 550 and so on.
        const int cfs = stream.coded_frame_size;
        for (int i = 0; i < h / 2; ++i)
            PlacePayload(payload, block, std::int64_t(i) * 2 * fs + cnt * cfs, cfs);
        break;
    }
    case kGenr: {
        // Each x is a row of h pieces; even packets fill its first half and odd ones the second.
        // With h 4, fs 20 and sps 10, packet 3 writes at (2 + 0 + 1) * 10 = 30 and (2 + 4 + 1) *
        // 10 = 70.
        const int sps = stream.sub_packet_size;
        for (int x = 0; x < fs / sps; ++x)
            PlacePayload(
                payload, block,
                ((std::int64_t(h + 1) / 2) * (cnt & 1) + std::int64_t(x) * h + cnt / 2) * sps, sps);
        break;
    }
    case kSipr:
        // Packets are laid end to end; the reordering waits for the whole block because it swaps
        // pieces across packets.
        PlacePayload(payload, block, cnt * fs, fs);
        break;
    default:
        PlacePayload(payload, block, 0, block.size);
        break;
    }
    if (++stream.sub_packet_cnt < h) return;
    // The length passed is in nibbles, a 96th of the block: h 6 and fs 16 make 96 bytes or 192
    // nibbles, so 2.
    if (stream.interleaver_id == kSipr)
        ReorderSipr({block.data(), std::size_t(block.size)}, h * fs * 2 / 96);
    stream.sub_packet_cnt = 0;
    // Pieces land out of order and aren't counted, so the block is declared full by hand; bytes
    // that a short packet didn't deliver stay zero from the allocation.
    block.filled = block.size;
    Finish(block, done);
}

// A 14-bit or 30-bit number of a slice header.
int SliceNumber(TPayload& payload) {
    if (payload.remaining() < 2) return 0;
    const int v = payload.BE16();
    // Either of the top two bits marks the short form: 0x4123 gives 0x123. With both clear, 0x0001
    // and 0x0002 join to 0x10002.
    if (v > 0x3FFF || payload.remaining() < 2) return v & 0x3FFF;
    return (v << 16) | payload.BE16();
}

// Writes the slice table ahead of the frame bytes, repairs the times and queues the frame.
void FinishFrame(TRealStream& stream, std::vector<TRealStorage>& done) {
    TRealStorage& frame = stream.pending;
    if (!frame.complete()) {
        frame.Drop();
        return;
    }
    const int count = int(frame.slices.size());
    const int table = 1 + 8 * count;
    // The table ends where the frame bytes begin, inside the reserved room. Moving its length from
    // `head_room` to `size` below makes it part of the packet without copying the frame.
    std::uint8_t* start = frame.data() - table;
    // Stored less one, so that 256 slices fit the byte as 255.
    start[0] = std::uint8_t(count - 1);
    for (int i = 0; i < count; ++i) {
        StoreLE32(start + 1 + 8 * i, 1);
        StoreLE32(start + 5 + 8 * i, frame.slices[std::size_t(i)]);
    }
    frame.head_room -= table;
    frame.size += table;
    frame.filled = frame.size;
    // Must follow the table's writing: it steps over 1 + 8 * count bytes to reach the frame's own
    // header.
    RepairRealVideoTimestamp(stream, frame);
    done.push_back(std::move(frame));
}

// A slice of `count` bytes at `offset` of the pending frame; a frame claiming more slices
// than its count byte can name is dropped.
void AddSlice(TRealStream& stream, TPayload& payload, std::int64_t offset, int count) {
    TRealStorage& frame = stream.pending;
    if (int(frame.slices.size()) == kMaxSlices) {
        frame.Drop();
        return;
    }
    // `filled` is a write position, not a sum. If a 1000-byte frame has bytes up to 400 and the
    // next slice starts at 600, the gap stays zero and the frame can still complete.
    if (offset != frame.filled) frame.filled = int(std::clamp<std::int64_t>(offset, 0, frame.size));
    frame.slices.push_back(std::uint32_t(frame.filled));
    frame.filled += PlacePayload(payload, frame, frame.filled, count);
}

bool StartFrame(TRealStream& stream, int size, std::int64_t position, std::int64_t timestamp,
                bool keyframe) {
    stream.pending.Drop();
    if (size <= 0 || size > kMaxVideoFrame) return false;
    return StartPacket(stream.pending, stream, size, timestamp, position, keyframe,
                       kSliceTableRoom);
}

void ParseVideo(TRealStream& stream, TPayload& payload, std::int64_t position, bool keyframe,
                std::int64_t timestamp, std::vector<TRealStorage>& done) {
    TRealStorage& frame = stream.pending;
    // A payload may hold several pieces, each with its own header whose top two bits give the
    // type. An unfinished frame stays pending for the next packet's slices.
    while (payload.remaining() > 2) {
        const int type = payload.U8() >> 6;
        if (type == 0) { // a slice of a frame
            const int sequence = payload.U8() & 0x7F;
            const int frame_size = SliceNumber(payload);
            const int offset = SliceNumber(payload);
            payload.U8(); // picture number
            if (sequence == 1) {
                // A frame still pending here lacks its end, so FinishFrame drops it.
                if (frame.active()) FinishFrame(stream, done);
                StartFrame(stream, frame_size, position, timestamp, keyframe);
            } else if (frame.active() && frame.size != frame_size) {
                // Another frame size means the slice belongs to a frame whose start was lost.
                frame.Drop();
            }
            // A slice placed beyond its frame is damage: its bytes are no slice headers.
            if (offset > frame_size) {
                frame.Drop();
                payload.SkipRest();
                continue;
            }
            const int count = std::min(payload.remaining(), frame_size - offset);
            if (!frame.active()) {
                // Stepping over the slice's bytes puts the next turn of the loop at a header.
                payload.Skip(count);
                continue;
            }
            AddSlice(stream, payload, offset, count);
            if (frame.complete()) FinishFrame(stream, done);
        } else if (type == 2) { // the last slice of a frame
            const int sequence = payload.U8() & 0x7F;
            const int frame_size = SliceNumber(payload);
            const int slice_size = SliceNumber(payload);
            payload.U8(); // picture number
            const int count = std::min(payload.remaining(), slice_size);
            // Sequence 1 is a frame in one slice: it starts its own frame.
            if (sequence == 1) {
                if (frame.active()) FinishFrame(stream, done);
                StartFrame(stream, frame_size, position, timestamp, keyframe);
            } else if (frame.active() && frame.size != frame_size) {
                frame.Drop();
            }
            if (!frame.active() || slice_size > frame_size) {
                payload.Skip(count);
                continue;
            }
            // This header gives the slice's length instead of its offset: the last 200 bytes of a
            // 1000-byte frame start at 800.
            AddSlice(stream, payload, frame_size - slice_size, count);
            // No later slice can fill what is missing, so an incomplete frame is dropped now.
            if (frame.active()) FinishFrame(stream, done);
        } else { // whole frames: one (01) or one of several (11)
            int frame_size;
            if (type == 1) {
                payload.U8(); // picture number
                frame_size = payload.remaining();
            } else {
                frame_size = SliceNumber(payload);
                // Read only to get past it.
                SliceNumber(payload);
                payload.U8(); // picture number
            }
            const int count = std::min(payload.remaining(), frame_size);
            if (!StartFrame(stream, frame_size, position, timestamp, keyframe)) {
                payload.Skip(count);
                continue;
            }
            AddSlice(stream, payload, 0, count);
            FinishFrame(stream, done);
        }
    }
}

} // namespace

// Replaces the packet's time with one built from the 13-bit time in the frame's header, and sets
// the key flag from its type. It expects the slice table already in front of the frame, and frames
// in stream order, since each call updates the stream's pts fields.
void RepairRealVideoTimestamp(TRealStream& stream, TRealStorage& frame) {
    const AVCodecID codec = stream.st->codecpar->codec_id;
    const bool rv30 = codec == AV_CODEC_ID_RV30;
    const int table = 1 + 8 * int(frame.slices.size());
    // Other codecs keep the packet's time and key flag.
    if ((!rv30 && codec != AV_CODEC_ID_RV40) || frame.size - table < 4) return;
    TBitReader reader;
    // The fields read below end at bit 25 for RV30 and 26 for RV40, within the four bytes just
    // checked.
    init_bit_reader(reader, frame.data() + table, 32);
    skip_bits(reader, rv30 ? 3 : 1);
    const int type = int(get_bits(reader, 2));
    skip_bits(reader, rv30 ? 7 : 10);
    const std::int64_t picture_time = get_bits(reader, 13);
    std::int64_t time = frame.pts;
    if (type > 1) {
        const std::int64_t relative = time - stream.pts_base;
        // The 13-bit time wraps at 8192, so the value nearest the packet's time is taken. For a
        // relative time of 8200 and a picture time of 8190, the joined value 16382 is over 4096
        // too far and becomes 8190.
        std::int64_t widened = (relative & ~std::int64_t(0x1FFF)) | picture_time;
        if (widened < relative - 4096)
            widened += 8192;
        else if (widened > relative + 4096)
            widened -= 8192;
        time = widened + stream.pts_base;
    } else {
        // Types 0 and 1 keep the packet's time and tie the picture clock to it for the frames that
        // follow.
        stream.pts_base = time - picture_time;
    }
    // Each frame but type 3 takes the time held from the one before and leaves its own. Times 0,
    // 120, 40, 80, 240, with 40 and 80 of type 3, come out as 0, 0, 40, 80, 120, so they don't run
    // backwards.
    if (type != 3) {
        if (stream.pts_next != -1)
            std::swap(time, stream.pts_next);
        else
            stream.pts_next = time;
    }
    if (time < stream.pts_last) time = stream.pts_last + 8;
    stream.pts_last = time;
    frame.pts = time;
    frame.keyframe = type < 2;
}

void ParseRealPayload(AVFormatContext& context, TRealStream& stream, int length,
                      std::int64_t position, bool keyframe, std::int64_t timestamp,
                      std::vector<TRealStorage>& done) {
    TPayload payload(*context.pb, length);
    switch (stream.parser) {
    case ERealParser::Direct:
    case ERealParser::Ac3:
        ParseDirect(stream, payload, position, keyframe, timestamp, done,
                    stream.parser == ERealParser::Ac3);
        break;
    case ERealParser::Aac:
        ParseAac(stream, payload, position, keyframe, timestamp, done);
        break;
    case ERealParser::Interleaved:
        ParseInterleaved(stream, payload, position, keyframe, timestamp, done);
        break;
    case ERealParser::Video:
        ParseVideo(stream, payload, position, keyframe, timestamp, done);
        break;
    // The payload's destructor still moves the stream past the bytes.
    case ERealParser::Skip:
        break;
    }
}

} // namespace pelvor
