// Orders the packets of an encode by time before they reach the muxer. Output streams hand in
// packets in whatever order their encoders produce them; a packet leaves only when no stream
// can still deliver an earlier one (each stream's next time), or when the caller flushes.
//
// Waiting packets stay in memory up to a limit; beyond it each goes to a spill stream as one
// little-endian record and only a small entry stays:
//   0 size (int32), 4 coded-frame record length (0 or 40), 8 pts, 16 dts, 24 pos (int64),
//   32 duration (int32, stream time base), 36 flags (bit 0 key frame), 40 data, then the
//   coded-frame record.
// A video packet may carry a 40-byte coded-frame record ("VFEX") to the muxer as its private
// bytes:
//   0 "VFEX", 4 reserved, 8 dts in seconds (double), 16 picture type, 20 coded and 24 display
//   picture number (int32), 28 key frame, 29 reference, 30 repeat count, 31 interlaced,
//   32 top field first (one byte each), 33 reserved.
//
// Every operation takes the list's lock, and the memory count changes only by atomic
// addition, so encoders delivering from several threads may share one interleaver.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "media/av_records.h"
#include "storage/stream.h"

namespace pelvor {

// What an encoder told about the coded frame behind a video packet.
struct TCodedFrameInfo {
    std::int32_t picture_type = 0; // AVPictureType
    std::int32_t coded_picture_number = 0;
    std::int32_t display_picture_number = 0;
    bool key_frame = false;
    std::uint8_t reference = 0;
    std::uint8_t repeat_pict = 0;
    bool interlaced_frame = false;
    bool top_field_first = false;
};

inline constexpr std::size_t kCodedFrameRecordSize = 40;
inline constexpr std::size_t kSpillHeaderSize = 40;

// The "VFEX" record of a packet whose dts is `dts_seconds`.
std::array<std::uint8_t, kCodedFrameRecordSize> CodedFrameRecord(double dts_seconds,
                                                                 const TCodedFrameInfo& frame);

// The record back from a packet's private bytes; false when they hold none.
bool ParseCodedFrameRecord(std::span<const std::uint8_t> priv, TCodedFrameInfo& frame);

enum class EInterleaverPop {
    Nothing, // the list is empty, or its first packet must still wait
    Packet,  // a packet was released
    Failed,  // a spilled packet could not be read back whole; it is dropped from the list
};

class Tavpacket_interleaver {
public:
    static constexpr std::int64_t kDefaultMemoryLimit = 536870912; // 512 MiB
    // What a packet kept in memory costs beyond its bytes, and what a spilled one costs.
    static constexpr std::int64_t kMemoryEntryCost = 104;
    static constexpr std::int64_t kSpilledEntryCost = 32;
    // A video or audio stream is waited for while the others' latest packets lie at most this
    // far past its own next time: one that has ended, or sends nothing at all, would otherwise
    // hold the whole output back (FFmpeg's muxers wait as long).
    static constexpr double kMaxWaitSeconds = 10.0;

    // `cache_stream` (borrowed, may be null) receives spilled packets; a `max_mem` of 0 or
    // less, or no stream, never spills.
    Tavpacket_interleaver(TStream* cache_stream, std::int64_t max_mem);
    ~Tavpacket_interleaver();
    Tavpacket_interleaver(const Tavpacket_interleaver&) = delete;
    Tavpacket_interleaver& operator=(const Tavpacket_interleaver&) = delete;

    // One slot per stream of `output`, with its time base; video and audio streams hold
    // everything back until their first packet or pin, the others hold nothing back. Answers the
    // number of video and audio streams. Called once the header is written, when the muxer has
    // fixed the time bases.
    int register_streams(const AVFormatContext& output);

    // Sets the stream's next time (seconds; NaN holds nothing back: the stream has ended) and
    // answers the previous one; NaN for a stream without a slot.
    double lock(int stream, double ts);

    // Queues a copy of `pkt` (the caller keeps its own). False for a stream without a slot,
    // when memory runs out or when the spill stream takes fewer bytes than written (then
    // spill_errno() tells why). Packets with equal time and stream stay in arrival order.
    bool push(int stream, const AVPacket& pkt, const TCodedFrameInfo* coded_frame = nullptr);

    // Releases the earliest packet when no stream can deliver an earlier one, or always
    // with `Flush`. The packet is the caller's.
    EInterleaverPop pop(TPacket& pkt, bool Flush);

    // Frees every waiting packet and empties the spill stream.
    void Clear();

    // Atomic addition to the memory count; answers the new total.
    std::int64_t add_mem(std::int64_t delta);
    // Counts `cost` and answers whether the packet goes to the spill stream instead (then
    // the cost is taken off again).
    bool store_on_disk(std::int64_t cost);

    std::int64_t cur_mem() const { return Fcur_mem.load(); }
    std::size_t count() const;
    // errno of the last failed spill write (ENOSPC for a full disk); 0 when none failed.
    int spill_errno() const { return Fspill_errno; }

private:
    struct TStorage {
        int stream_index = 0;
        double timestamp = 0;
        std::int64_t cache_pos = -1; // in the spill stream; -1 in memory
        std::uint16_t priv_size = 0;
        std::int32_t size = 0; // of the packet's data
        std::unique_ptr<TPacket> pkt;
    };
    struct TStreamSlot {
        double next_timestamp = 0;
        double time_base = 0;
        bool video = false;
        bool subtitle = false;
        double last_timestamp = 0;
        // Where the stream's latest packet ends; -inf before its first.
        double last_end = -std::numeric_limits<double>::infinity();
    };

    // Position after the last entry that does not sort after (timestamp, stream).
    std::size_t UpperBound(double timestamp, int stream) const;
    bool Spill(TStorage& entry, const AVPacket& pkt, std::span<const std::uint8_t> record);
    bool ReadBack(const TStorage& entry, TPacket& pkt);
    double ReleaseLimit() const;
    // How long packets may wait for the slot: its next time, or the bound behind the others.
    double WaitedUntil(std::size_t slot) const;

    mutable std::mutex FLock;
    TStream* Fcache;
    std::atomic<std::int64_t> Fcur_mem{0};
    std::int64_t Fmax_mem;
    std::vector<TStreamSlot> FMuxParam;
    std::vector<TStorage> FEntries;
    int Fspill_errno = 0;
};

} // namespace pelvor
