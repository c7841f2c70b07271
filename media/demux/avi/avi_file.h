// What an AVI file's header and index tell: its streams and every packet, gathered once at
// open so that reading is one seek and one read per packet.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelvor {

enum class EAviKeyRepair { None, MsMpeg4, Mpeg4Vop, Mpeg4Div1 };

struct TAviIndexEntry {
    std::int64_t dts = 0;        // in the stream's time base
    std::int64_t scaled_dts = 0; // microseconds
    std::int64_t file_ofs = 0;   // payload position
    std::uint32_t size = 0;
    std::uint32_t duration = 1; // in the stream's time base
    std::uint16_t stream = 0;
    bool keyframe = false;
    bool fixed = true; // the key flag needs no look at the payload
    bool empty = false;
    // Nothing but zeros where the codec never writes such a packet (Vorbis): data lost, left
    // out, as its decoder would make a sound of it.
    bool zeroed = false;
};

struct TAviSuperIndexEntry {
    std::int64_t offset = 0;
    std::uint32_t size = 0;
};

struct TAviStream {
    // From "strh".
    std::uint32_t fcc_type = 0;
    std::uint32_t handler = 0;
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
    std::uint32_t start = 0; // in ticks
    std::uint32_t length = 0;
    std::uint32_t sample_size = 0; // 0: a chunk is one sample of the stream's rate
    // From "strf" of an audio stream.
    bool has_wave = false;
    std::uint16_t format_tag = 0;
    std::uint16_t block_align = 0;
    std::uint32_t average_bytes = 0;

    AVStream* st = nullptr;    // null until its "strf"
    ::AVRational tick{1, 25};  // scale/rate, or what stands in for them, as the header gives it
    bool tick_damaged = false; // scale/rate gave no plausible tick
    EAviKeyRepair repair = EAviKeyRepair::None;
    std::vector<TAviSuperIndexEntry> super_index;
    std::vector<TAviIndexEntry> entries;
    std::int64_t pts_offset = 0;
    std::int64_t empty_data_size = 0;
    // Byte-timed streams count payload bytes in units of this many bytes; 0: one tick a packet.
    std::int64_t bytes_per_tick = 0;
    // Timed by the samples of each packet (time base 1/sample rate), not by its chunk.
    bool sample_timed = false;

    // An entry naming a chunk the stream named before is counted and dropped as it is read
    // (a hostile index may name one chunk a million times); it still takes its tick.
    void add_packet(std::int64_t file_ofs, std::uint32_t size, bool keyframe, int id);
    void clear_entries();
    int repeated_entries() const { return repeated; }
    // The entries dropped for naming the payload at `file_ofs` again.
    int repeats_of(std::int64_t file_ofs) const;

private:
    std::int64_t named = 0; // entries named, repeats too: the next one's dts
    int repeated = 0;
    // The repeats of each payload named by an entry that holds bytes.
    std::unordered_map<std::int64_t, int> payloads_named;
};

struct TAviFile {
    std::int64_t file_size = 0;
    std::int64_t movi_list = 0;        // the "movi" type of the first list, idx1's base
    std::int64_t movi_first_chunk = 0; // 0: none found
    std::int64_t movi_end = 0;
    std::int64_t header_duration = 0; // microseconds; 0 when unknown
    std::uint32_t microseconds_per_frame = 0;
    bool is_odml = false;
    bool is_truncated = false;
    bool hand_over = false; // DV: FFmpeg's demuxer reads it
    std::vector<TAviStream> streams;
    // "idx1" entries as stored: id, flags, offset, size.
    struct TIdx1Entry {
        std::uint32_t id, flags, offset, size;
    };
    std::vector<TIdx1Entry> idx1;
    std::int64_t idx1_position = -1;
};

// Reads the chunks of a RIFF AVI file from pb (at 0) into `file`, creating the streams in
// `context`. 0, or AVERROR_INVALIDDATA when it is no AVI file or the header is cut short.
int ReadAviHeader(AVFormatContext& context, TAviFile& file);

// Fills every stream's entries: OpenDML indexes, else "idx1", else a scan of "movi".
void BuildAviIndex(AVIOContext& pb, TAviFile& file);

// Where index payloads overlap: leaves out the entries whose chunk names another stream and
// bounds those that claim more than their chunk holds; said once a stream, with the entries
// dropped as the index was read for naming a chunk their stream named before.
void LeaveOutForeignChunks(AVIOContext& pb, TAviFile& file);

// Timestamps and durations of every stream from its entries, truncation repair, then the
// entries of all streams in time order.
std::vector<TAviIndexEntry> FlattenAviIndex(AVFormatContext& context, TAviFile& file);

// The stream number of a chunk id whose first two bytes are decimal digits; -1 otherwise.
int AviChunkStream(std::uint32_t id);

} // namespace pelvor
