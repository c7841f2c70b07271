// The lowest layer of the VOB muxer: every output stream's encoded packets wait in a chain;
// for each VOBU a slice of each chain is cut into a queue, the queues are drained in decode
// order into 2048-byte packs (pack header room, one PES packet with the DVD private-stream
// headers, padding). Times are 90 kHz ticks; the pack header is filled in by the VOBU writer.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "media/encoding/packet_interleaver.h"

namespace pelvor {

constexpr std::size_t kVobPackSize = 2048;

// How the muxer lays out a stream's packs.
enum class EDVDMuxStreamKind { Other, Video, Lpcm, Mp2, Ac3, Dts, SubPicture };

struct TDVDMux4_StreamInfo {
    EDVDMuxStreamKind kind = EDVDMuxStreamKind::Other;
    // E0 for video, C0 + slot for MPEG audio; the sub-stream id of private stream 1 (80 + slot
    // AC-3, 88 + slot DTS, A0 + slot LPCM, 20 + slot sub-picture).
    std::uint8_t id = 0;
    int channels = 0;
    int sample_rate = 0;
    int bits_per_sample = 0;

    bool audio() const;
    // LPCM bytes per 1/600 s; 0 for other streams or an unusable layout.
    int lpcm_frame_bytes() const;
};

// One encoded packet as it is handed to the muxer; the muxer copies the bytes.
struct TDVDMux4_InputPacket {
    std::span<const std::uint8_t> data;
    std::int64_t pts = 0;
    std::int64_t dts = 0; // the pts when the packet has none
    std::int64_t duration = 0;
    bool key_frame = false;
    const TCodedFrameInfo* frame = nullptr; // video only; null for a raw copy
};

// Packet times further from 0 than this are refused: they cannot be a DVD's.
constexpr std::int64_t kDVDMuxMaxTime = std::int64_t{1} << 40;

struct TDVDMux4_RawPacket {
    const TDVDMux4_StreamInfo* stream = nullptr;
    std::int64_t frame_index = 0;
    std::int64_t pts = 0;
    std::int64_t dts = 0;
    std::int64_t duration = 0;
    std::vector<std::uint8_t> data;
    std::size_t read_pos = 0;
    // Video: what the encoder told of the picture (type 1 I, 2 P, 3 B; the display number
    // drives pull-down); a raw copy gets the type read from its picture header.
    TCodedFrameInfo picture;
    bool key_frame = false;
    std::uint32_t chapter_index = 0;
    bool chapter_first = false;
    bool chapter_last = false;
    // Packs within its VOBU where its first and last bytes went.
    std::uint32_t start_lba = 0;
    std::uint32_t end_lba = 0;
    TDVDMux4_RawPacket* next = nullptr;
    TDVDMux4_RawPacket* prev = nullptr;

    std::size_t total() const { return data.size(); }
    std::size_t consumed() const { return read_pos; }
    std::size_t remaining() const { return data.size() - read_pos; }
    // The part of the duration already written out; 0 for sub-pictures.
    std::int32_t elapsed_time() const;
    // Order in which queues hand out packets: smaller first.
    std::int64_t schedule_time() const;
    std::size_t read(std::uint8_t* buffer, std::size_t size);
    // Remaining bytes of this packet and the following ones, up to but not including `until`.
    std::size_t remaining_until(const TDVDMux4_RawPacket* until) const;
    void free_data();
    // Rewrites the picture's repeat-first-field and top-field-first flags for 3:2 pull-down
    // (`rate` fields per frame) and the sequence's frame rate code; false when the packet
    // holds no picture coding extension.
    bool apply_pulldown(std::uint8_t rate_code, double rate);
    // Appends the sequence end code unless the packet already ends with it.
    void append_sequence_end();
};

// The MPEG-2 picture type (1 I, 2 P, 3 B) of the first picture header within the first
// `limit` bytes; 0 when none is found.
int ScanMpeg2PictureType(std::span<const std::uint8_t> data, std::size_t limit = 4096);

struct TDVDMux4_MuxerQueue;

// One stream's chain of waiting packets.
class TDVDMux4_RawBlock {
public:
    TDVDMux4_RawBlock() = default;
    TDVDMux4_RawBlock(TDVDMux4_RawBlock&&) = default;
    TDVDMux4_RawBlock& operator=(TDVDMux4_RawBlock&&) = default;
    void init(const TDVDMux4_StreamInfo& stream);
    const TDVDMux4_StreamInfo& stream() const { return *Fstream; }
    // Copies the packet in; chapter_starts are the output chapters' starts (ticks). An
    // empty packet is ignored; false for a time out of range.
    bool store_avpacket(const TDVDMux4_InputPacket& packet,
                        std::span<const std::int64_t> chapter_starts);
    // Cuts the slice of the next VOBU into `queue`; max_dts is the VOBU's end, which a
    // video slice moves to the key frame where it ends.
    void select_vobu(TDVDMux4_MuxerQueue& queue, std::int64_t& max_dts);
    void free_rawpackets();
    // Dts of the newest key-frame packet held; the largest value when there is none.
    std::int64_t last_key_dts() const;
    TDVDMux4_RawPacket* first() const {
        return Fpackets.empty() ? nullptr : Fpackets.front().get();
    }
    TDVDMux4_RawPacket* last() const { return Fpackets.empty() ? nullptr : Fpackets.back().get(); }
    bool empty() const { return Fpackets.empty(); }
    // Payload bytes of the stream written so far: LPCM frame numbers and pointers follow it.
    std::int64_t muxed_size = 0;

private:
    const TDVDMux4_StreamInfo* Fstream = nullptr;
    std::deque<std::unique_ptr<TDVDMux4_RawPacket>> Fpackets;
    std::int64_t Fin_frame_count = 0;
};

// The payload plan of one pack of the VOBU being built.
struct TRawSector_MuxInfo {
    std::uint32_t lba = 0; // pack index within the VOBU, 0 = the NAV pack
    int nb_packets = 0;
    int nb_headers = 0;
    int first_header = 0; // 1-based offset of the first packet start in the payload
    int data_start = 0;
    int data_end = 0;
    std::int64_t dts_start = 0;
    std::uint8_t* pack_data = nullptr;

    // Plans the payload from byte `start`: answers the first packet not placed.
    TDVDMux4_RawPacket* init(int start, bool entire_frame, TDVDMux4_RawPacket* cur,
                             TDVDMux4_RawPacket* next_packet);
};

// The slice of one stream that goes into the current VOBU.
struct TDVDMux4_MuxerQueue {
    TDVDMux4_RawBlock* block = nullptr;
    std::int64_t min_dts = 0;
    std::int64_t max_dts = 0;
    TDVDMux4_RawPacket* first = nullptr;
    TDVDMux4_RawPacket* current = nullptr;
    TDVDMux4_RawPacket* next = nullptr; // null: up to the chain's end
    bool write_p_std = false;
    std::int32_t count = 0;
    std::int32_t sector_count = 0;

    const TDVDMux4_StreamInfo& stream() const { return block->stream(); }
    // Packs the slice needs (an estimate the builder holds the queue to).
    int compute_MPEG2_packet_count();
    // Offers this queue's current packet as the next one to write.
    void select(TDVDMux4_MuxerQueue*& best);
    // Fills the pack of `info` from the current packet on; false when nothing is left.
    bool build_MPEG2_Packet(TRawSector_MuxInfo& info, std::int64_t ts_offset);
    bool active() const;
};

// Fills n bytes with a padding packet (n >= 6) or 0xFF bytes.
void WriteVobPadding(std::uint8_t* cursor, std::size_t n);

} // namespace pelvor
