/*
 * Puts the packets of several streams into one order by time before they are muxed.
 * register_streams makes a slot for each stream and has to come first, since push refuses a stream
 * without a slot. push works out a packet's time, moves its stream's slot forward and inserts the
 * packet into the sorted FEntries, keeping its data in memory or, past the memory limit, in the
 * cache stream. pop hands out the front entry once no stream still waited for can be expected to
 * send an earlier one. FLock guards the slots and entries; the private steps rely on their caller
 * holding it.
 */
#include "media/encoding/packet_interleaver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "foundation/byte_order.h"
#include "media/encoding/encoder_judges.h"
#include "media/rational.h"

namespace pelvor {
namespace {

constexpr std::uint32_t kKeyFlag = 1;

// Copies the bit pattern, so that the time can be written as a little-endian integer and restored
// exactly.
std::uint64_t DoubleBits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The fields take 40 bytes, and ReadBack must read them in this same order. Of the packet's flags
// only the key flag is kept. A missing time (AV_NOPTS_VALUE) survives the trip through the
// unsigned cast.
std::array<std::uint8_t, kSpillHeaderSize> SpillHeader(const AVPacket& pkt,
                                                       std::uint32_t record_size) {
    std::array<std::uint8_t, kSpillHeaderSize> header{};
    ByteWriter out(header);
    out.LE32(static_cast<std::uint32_t>(pkt.size));
    out.LE32(record_size);
    out.LE64(static_cast<std::uint64_t>(pkt.pts));
    out.LE64(static_cast<std::uint64_t>(pkt.dts));
    out.LE64(static_cast<std::uint64_t>(pkt.pos));
    out.LE32(static_cast<std::uint32_t>(static_cast<std::int32_t>(pkt.duration)));
    out.LE32(pkt.flags & AV_PKT_FLAG_KEY ? kKeyFlag : 0);
    return header;
}

// Writes all of `bytes`; false (with errno kept) when the stream takes fewer.
bool WriteAll(TStream& stream, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // Write takes a 32-bit count, so larger data goes out in several pieces.
        const auto chunk = static_cast<std::int32_t>(
            std::min<std::size_t>(bytes.size(), std::numeric_limits<std::int32_t>::max()));
        // Cleared first, so that a failure which sets no errno is reported as EIO and not as some
        // older error.
        errno = 0;
        const std::int32_t put = stream.Write(bytes.data(), chunk);
        if (put <= 0) {
            if (errno == 0) errno = EIO;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return true;
}

// Short reads are continued until `size` bytes have arrived; an end of stream before that is a
// failure, with the buffer partly filled.
bool ReadAll(TStream& stream, std::uint8_t* buffer, std::size_t size) {
    while (size > 0) {
        const auto chunk = static_cast<std::int32_t>(
            std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max()));
        const std::int32_t got = stream.Read(buffer, chunk);
        if (got <= 0) return false;
        buffer += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

// Layout: a 4-byte tag, 4 zero bytes, 8 bytes of decoding time, three 32-bit numbers and five
// single bytes, 33 bytes in all. ParseCodedFrameRecord depends on these offsets.
std::array<std::uint8_t, kCodedFrameRecordSize> CodedFrameRecord(double dts_seconds,
                                                                 const TCodedFrameInfo& frame) {
    std::array<std::uint8_t, kCodedFrameRecordSize> record{};
    ByteWriter out(record);
    out.Bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("VFEX"), 4));
    out.LE32(0);
    out.LE64(DoubleBits(dts_seconds));
    out.LE32(static_cast<std::uint32_t>(frame.picture_type));
    out.LE32(static_cast<std::uint32_t>(frame.coded_picture_number));
    out.LE32(static_cast<std::uint32_t>(frame.display_picture_number));
    out.U8(frame.key_frame ? 1 : 0);
    out.U8(frame.reference);
    out.U8(frame.repeat_pict);
    out.U8(frame.interlaced_frame ? 1 : 0);
    out.U8(frame.top_field_first ? 1 : 0);
    return record;
}

bool ParseCodedFrameRecord(std::span<const std::uint8_t> priv, TCodedFrameInfo& frame) {
    // The size is checked before the tag is compared, so short data is never read past its end; on
    // failure `frame` stays untouched.
    if (priv.size() < kCodedFrameRecordSize || !std::equal(priv.begin(), priv.begin() + 4, "VFEX"))
        return false;
    ByteReader in(priv);
    // Passes over the tag, the zero word and the decoding time (4 + 4 + 8 bytes), which the caller
    // does not get.
    in.Skip(16);
    frame.picture_type = static_cast<std::int32_t>(in.LE32());
    frame.coded_picture_number = static_cast<std::int32_t>(in.LE32());
    frame.display_picture_number = static_cast<std::int32_t>(in.LE32());
    frame.key_frame = in.U8() != 0;
    frame.reference = in.U8();
    frame.repeat_pict = in.U8();
    frame.interlaced_frame = in.U8() != 0;
    frame.top_field_first = in.U8() != 0;
    return true;
}

Tavpacket_interleaver::Tavpacket_interleaver(TStream* cache_stream, std::int64_t max_mem)
    : Fcache(cache_stream), Fmax_mem(max_mem) {}

Tavpacket_interleaver::~Tavpacket_interleaver() {
    Clear();
}

// Slots are stored in stream order, so a stream's index is also its slot's index. The result
// counts the video and audio streams. A NaN next_timestamp means that the stream is not waited
// for, which is how subtitles and other streams start.
int Tavpacket_interleaver::register_streams(const AVFormatContext& output) {
    std::lock_guard guard(FLock);
    FMuxParam.clear();
    int timed = 0;
    for (const AVStream* st : Streams(&output)) {
        TStreamSlot slot;
        const AVMediaType type = st->codecpar->codec_type;
        const bool holds_back = type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
        // Nothing leaves before every video and audio stream has sent its first packet: the
        // earliest decoding time reaches the muxer first, so a muxer that lifts negative
        // times lifts them all by it (a slide show's first picture decodes seconds before
        // the sound that a file stores ahead of it).
        slot.next_timestamp = holds_back ? -std::numeric_limits<double>::infinity() : kNaN;
        slot.time_base = av_q2d(st->time_base);
        slot.video = type == AVMEDIA_TYPE_VIDEO;
        slot.subtitle = type == AVMEDIA_TYPE_SUBTITLE;
        timed += holds_back ? 1 : 0;
        FMuxParam.push_back(slot);
    }
    return timed;
}

double Tavpacket_interleaver::lock(int stream, double ts) {
    std::lock_guard guard(FLock);
    if (stream < 0 || static_cast<std::size_t>(stream) >= FMuxParam.size()) return kNaN;
    // The old value is returned so that the caller can put it back later. For a subtitle stream, a
    // time set here holds back later packets until push sees a subtitle that ends at or after it.
    return std::exchange(FMuxParam[static_cast<std::size_t>(stream)].next_timestamp, ts);
}

std::int64_t Tavpacket_interleaver::add_mem(std::int64_t delta) {
    // fetch_add returns the total before the change, so `delta` is added again to give the new
    // one.
    return Fcur_mem.fetch_add(delta) + delta;
}

bool Tavpacket_interleaver::store_on_disk(std::int64_t cost) {
    // The cost is charged first and taken back if the packet is to spill. With a limit of 1000 and
    // 900 in use, a cost of 100 stays in memory, while 101 spills and leaves 900. Without a cache
    // stream or a positive limit nothing spills.
    const std::int64_t total = add_mem(cost);
    const bool spill = Fcache && Fmax_mem > 0 && total > Fmax_mem;
    if (spill) add_mem(-cost);
    return spill;
}

std::size_t Tavpacket_interleaver::count() const {
    std::lock_guard guard(FLock);
    return FEntries.size();
}

// Orders by time, then by stream index, and lands behind equal entries, so packets of one stream
// with the same time keep their arrival order. With (1.0, 0), (1.0, 1), (2.0, 0) stored, a new
// (1.0, 0) goes to position 1.
std::size_t Tavpacket_interleaver::UpperBound(double timestamp, int stream) const {
    const auto after = std::upper_bound(
        FEntries.begin(), FEntries.end(), std::pair(timestamp, stream),
        [](const std::pair<double, int>& key, const TStorage& entry) {
            return key.first < entry.timestamp ||
                   (key.first == entry.timestamp && key.second < entry.stream_index);
        });
    return static_cast<std::size_t>(after - FEntries.begin());
}

bool Tavpacket_interleaver::push(int stream, const AVPacket& pkt,
                                 const TCodedFrameInfo* coded_frame) {
    std::lock_guard guard(FLock);
    if (stream < 0 || static_cast<std::size_t>(stream) >= FMuxParam.size()) return false;
    TStreamSlot& slot = FMuxParam[static_cast<std::size_t>(stream)];

    // A packet without times keeps its place after the stream's previous one, so that the
    // order stays total.
    const std::int64_t ts = pkt.dts != AV_NOPTS_VALUE ? pkt.dts : pkt.pts;
    const double t = ts != AV_NOPTS_VALUE ? double(ts) * slot.time_base : slot.last_timestamp;
    // The packet's end is the earliest time its stream is expected to continue from: dts 40 with
    // duration 40 in a 1/1000 base gives 0.08 s. A negative duration counts as zero.
    const double e = t + double(std::max<std::int64_t>(pkt.duration, 0)) * slot.time_base;
    slot.last_timestamp = t;
    slot.last_end = e;
    if (slot.subtitle) {
        // A subtitle only ends a wait set through lock; with NaN the comparison is false and
        // nothing changes.
        if (e >= slot.next_timestamp) slot.next_timestamp = kNaN;
    } else {
        slot.next_timestamp = e;
    }

    std::array<std::uint8_t, kCodedFrameRecordSize> record{};
    const bool with_record = coded_frame && slot.video;
    if (with_record) record = CodedFrameRecord(t, *coded_frame);
    const std::span<const std::uint8_t> priv =
        with_record ? std::span<const std::uint8_t>(record) : std::span<const std::uint8_t>();

    TStorage entry;
    entry.stream_index = stream;
    entry.timestamp = t;
    entry.priv_size = static_cast<std::uint16_t>(priv.size());
    entry.size = pkt.size;
    const std::int64_t cost = std::int64_t(pkt.size) + kMemoryEntryCost + entry.priv_size;
    // Side data (a final stream header, parameter changes) has no place in the spill record:
    // such rare packets stay in memory.
    bool spill = false;
    if (pkt.side_data_elems == 0)
        spill = store_on_disk(cost);
    else
        add_mem(cost);
    if (spill) {
        // store_on_disk has already taken the cost back, so a failed spill has nothing to undo; a
        // successful one is charged only the fixed cost of its entry.
        if (!Spill(entry, pkt, priv)) return false;
        add_mem(kSpilledEntryCost);
    } else {
        try {
            entry.pkt = std::make_unique<TPacket>();
        } catch (const std::bad_alloc&) {
            add_mem(-cost);
            return false;
        }
        const bool stored = priv.empty() ? entry.pkt->Share(pkt) : entry.pkt->Assign(pkt, priv);
        // Data that went missing on the way counts as a failure, and the memory charge is returned
        // as for a failed allocation.
        if (!stored || (pkt.size > 0 && !entry.pkt->get()->data) ||
            !CopyPacketSideData(pkt, *entry.pkt->get())) {
            add_mem(-cost);
            return false;
        }
    }
    FEntries.insert(FEntries.begin() + static_cast<std::ptrdiff_t>(UpperBound(t, stream)),
                    std::move(entry));
    return true;
}

bool Tavpacket_interleaver::Spill(TStorage& entry, const AVPacket& pkt,
                                  std::span<const std::uint8_t> record) {
    // Seeks to the end each time because ReadBack moves the position. Whatever a failed write
    // leaves behind does no harm to other entries, since each keeps its own absolute position.
    const std::int64_t end = Fcache->Seek(0, TSeekOrigin::soEnd);
    const auto header = SpillHeader(pkt, static_cast<std::uint32_t>(record.size()));
    const std::span<const std::uint8_t> data(pkt.data, pkt.data ? std::size_t(pkt.size) : 0);
    if (end < 0 || !WriteAll(*Fcache, header) || !WriteAll(*Fcache, data) ||
        !WriteAll(*Fcache, record)) {
        Fspill_errno = errno ? errno : EIO;
        return false;
    }
    entry.cache_pos = end;
    return true;
}

double Tavpacket_interleaver::ReleaseLimit() const {
    // Stays at the largest double when no stream is waited for, which lets everything out. A video
    // or audio stream that has sent nothing stands at minus infinity and holds everything back,
    // unless WaitedUntil raises that.
    double limit = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < FMuxParam.size(); ++i)
        if (!std::isnan(FMuxParam[i].next_timestamp)) limit = std::min(limit, WaitedUntil(i));
    return limit;
}

// The others' latest packets, not the furthest time any ever reached: one damaged time far
// ahead must not end the waiting for good.
double Tavpacket_interleaver::WaitedUntil(std::size_t slot) const {
    const TStreamSlot& waited = FMuxParam[slot];
    if (waited.subtitle || !EncoderJudgeOn(EEncoderJudge::InterleaverWait))
        return waited.next_timestamp;
    // A stream waited for at 5 s while another's latest packet ends at 60 s holds the output back
    // only to 60 - kMaxWaitSeconds, if that is later than 5. With no other video or audio stream,
    // its own time stands.
    double others = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < FMuxParam.size(); ++i)
        if (i != slot && !FMuxParam[i].subtitle) others = std::max(others, FMuxParam[i].last_end);
    return std::max(waited.next_timestamp, others - kMaxWaitSeconds);
}

EInterleaverPop Tavpacket_interleaver::pop(TPacket& pkt, bool Flush) {
    std::lock_guard guard(FLock);
    if (FEntries.empty()) return EInterleaverPop::Nothing;
    TStorage& first = FEntries.front();
    // Flush ignores the limit, for draining the queue when no stream will send more.
    if (!Flush && !(first.timestamp <= ReleaseLimit())) return EInterleaverPop::Nothing;

    bool read = true;
    if (first.pkt) {
        pkt = std::move(*first.pkt);
        // Gives back exactly what push charged. This has to come before the erase, which ends the
        // life of the entry `first` refers to.
        add_mem(-(std::int64_t(first.size) + kMemoryEntryCost + first.priv_size));
    } else {
        read = ReadBack(first, pkt);
        add_mem(-kSpilledEntryCost);
    }
    // The entry goes even when reading it back failed, so the next pop moves on to the following
    // packet.
    FEntries.erase(FEntries.begin());
    return read ? EInterleaverPop::Packet : EInterleaverPop::Failed;
}

bool Tavpacket_interleaver::ReadBack(const TStorage& entry, TPacket& pkt) {
    pkt.av_init();
    std::array<std::uint8_t, kSpillHeaderSize> header{};
    if (Fcache->Seek(entry.cache_pos, TSeekOrigin::soBeginning) != entry.cache_pos ||
        !ReadAll(*Fcache, header.data(), header.size()))
        return false;
    ByteReader in(header);
    const auto size = static_cast<std::int32_t>(in.LE32());
    const std::uint32_t record_size = in.LE32();
    // The record must be the one this entry wrote.
    if (size != entry.size || record_size != entry.priv_size) return false;
    AVPacket* out = pkt.get();
    if (!pkt.av_alloc(size, false)) return false;
    out->pts = static_cast<std::int64_t>(in.LE64());
    out->dts = static_cast<std::int64_t>(in.LE64());
    out->pos = static_cast<std::int64_t>(in.LE64());
    out->duration = static_cast<std::int32_t>(in.LE32());
    out->flags = in.LE32() & kKeyFlag ? AV_PKT_FLAG_KEY : 0;
    out->stream_index = entry.stream_index;
    if (size > 0 && !ReadAll(*Fcache, out->data, std::size_t(size))) return false;
    if (record_size == 0) return true;
    // The record lies directly behind the packet's data, so it is read without another seek, and
    // Assign joins the two in a new packet.
    std::array<std::uint8_t, kCodedFrameRecordSize> record{};
    if (!ReadAll(*Fcache, record.data(), record.size())) return false;
    TPacket with_record;
    if (!with_record.Assign(*out, record)) return false;
    pkt = std::move(with_record);
    return true;
}

void Tavpacket_interleaver::Clear() {
    std::lock_guard guard(FLock);
    // Returns the same charges as pop would, entry by entry, so the total stays right for further
    // use. The stream slots keep their times; register_streams is what resets them.
    for (const TStorage& entry : FEntries)
        add_mem(entry.pkt ? -(std::int64_t(entry.size) + kMemoryEntryCost + entry.priv_size)
                          : -kSpilledEntryCost);
    FEntries.clear();
    if (Fcache) {
        // Spilled records are not reclaimed one by one when popped; the cache stream shrinks only
        // here, once no entry points into it.
        Fcache->Seek(0, TSeekOrigin::soBeginning);
        try {
            Fcache->SetSize(0);
        } catch (const EStreamError&) {
            // A spill stream that cannot shrink is only appended to.
        }
    }
}

} // namespace pelvor
