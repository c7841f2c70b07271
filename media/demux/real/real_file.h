// What a RealMedia file's headers tell, and the packets being assembled per stream.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <span>
#include <vector>

#include "picture/core/av_owners.h"

namespace pelvor {

// How a stream's payload becomes packets.
enum class ERealParser { Skip, Direct, Ac3, Aac, Interleaved, Video };

// One packet being assembled: its payload is read straight to its final offset in `buffer`.
// Video frames keep room ahead of the frame bytes for the slice table, so that a finished
// frame becomes its packet without a copy.
struct TRealStorage {
    TAvBufferRefPtr buffer;
    int head_room = 0; // bytes ahead of the payload
    int size = 0;      // payload bytes
    int filled = 0;    // fill position: complete when it reaches `size`
    std::int64_t pts = AV_NOPTS_VALUE;
    std::int64_t position = -1;
    int stream_index = 0;
    bool keyframe = false;
    std::vector<std::uint32_t> slices; // slice offsets of a video frame

    bool active() const { return buffer != nullptr; }
    bool complete() const { return buffer && filled >= size; }
    std::uint8_t* data() const { return buffer->data + head_room; }
    // A fresh zero-padded buffer of `size` payload bytes; false when out of memory.
    bool Start(int payload_size, int room = 0);
    void Drop() { buffer.reset(); }
};

struct TRealIndexEntry {
    std::int64_t timestamp = 0; // milliseconds
    std::int64_t position = 0;
    std::uint32_t packet_number = 0;
};

struct TRealStream {
    std::uint16_t stream_id = 0;
    AVStream* st = nullptr; // null: kept without an FFmpeg stream
    ERealParser parser = ERealParser::Skip;
    std::uint32_t fourcc = 0;
    std::uint32_t interleaver_id = 0;
    int coded_frame_size = 0;
    int sub_packet_h = 0;
    int frame_size = 0;
    int sub_packet_size = 0;
    int sub_packet_cnt = 0;
    TRealStorage pending; // the video frame or audio super-block being filled
    bool have_index = false;
    // Keyframes in time order; own entries, FFmpeg's stream index is not used.
    std::vector<TRealIndexEntry> index;
    std::int64_t pts_base = 0;
    std::int64_t pts_next = -1;
    std::int64_t pts_last = 0;

    // Adds a keyframe, keeping the time order. Of keyframes of the same time the first in the
    // file stays: a seek to that time passes none of them (RealAudio 14.4 stamps every
    // packet 0).
    void AddIndexEntry(const TRealIndexEntry& entry);
};

struct TRealFile {
    std::uint32_t duration = 0; // milliseconds
    std::uint16_t flags = 0;
    std::int64_t index_offset = 0; // 0: none
    std::int64_t data_offset = 0;  // the first packet
    std::vector<TRealStream> streams;
};

// Reads the chunks up to "DATA" and the index; the I/O is left at the first packet.
// 0, AVERROR(ENOMEM), or AVERROR_INVALIDDATA for a file that is not RealMedia, a header
// cut short or interleaving values that cannot be consistent.
int ReadRealHeader(AVFormatContext& context, TRealFile& file);

// A packet's payload, `length` bytes at the I/O's position, through the stream's parser.
// Finished packets are appended to `done`.
void ParseRealPayload(AVFormatContext& context, TRealStream& stream, int length,
                      std::int64_t position, bool keyframe, std::int64_t timestamp,
                      std::vector<TRealStorage>& done);

// The RealVideo 3.0/4.0 picture times in a finished frame's packet timestamp: the 13-bit
// picture time widened around the packet time, B-pictures put back in decoding order.
void RepairRealVideoTimestamp(TRealStream& stream, TRealStorage& frame);

// Swaps each pair of `block` nibbles named by the SIPR table, in place.
void ReorderSipr(std::span<std::uint8_t> data, int block);

} // namespace pelvor
