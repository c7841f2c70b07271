// The sectors of a VOB set as the DVD title demuxer reads them: each sector read whole into
// a pooled buffer (so a packet that points into it stays valid after the next read), its
// NAV pack or its one PES packet found by parsing the 2048 bytes in memory. Every length a
// sector gives is checked against the sector before use.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
}

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "picture/core/av_owners.h"

namespace pelvor {

class TStream;

inline constexpr int kVobSectorSize = 2048;

// The start codes of the PES packets that carry the title's streams.
inline constexpr std::uint32_t kVobPrivateStream1 = 0x1BD;
inline constexpr std::uint32_t kVobMpegAudioFirst = 0x1C0;
inline constexpr std::uint32_t kVobMpegAudioLast = 0x1C7;
inline constexpr std::uint32_t kVobVideoStream = 0x1E0;

// Reads sectors, numbered from the VOB set's start, through an AVIOContext (the demuxer's) or
// a stream (the title analysis's).
class TVobSectorSource {
public:
    TVobSectorSource();
    TVobSectorSource(const TVobSectorSource&) = delete;
    TVobSectorSource& operator=(const TVobSectorSource&) = delete;

    // The I/O and the whole sectors it holds.
    void Attach(AVIOContext* pb, std::uint32_t sector_count);
    void Attach(TStream& stream, std::uint32_t sector_count);
    std::uint32_t sector_count() const { return FSectorCount; }
    // A sector's bytes followed by AV_INPUT_BUFFER_PADDING_SIZE zero bytes; null beyond the
    // set or when the read fails. Sectors are numbered 32-bit, so positions never overflow.
    TAvBufferRefPtr Read(std::uint32_t sector);

private:
    bool ReadInto(std::int64_t position, std::uint8_t* data);

    AVIOContext* FPb = nullptr;
    TStream* FStream = nullptr;
    std::uint32_t FSectorCount = 0;
    // Buffers still held by packets keep the pool alive until they return.
    TAvBufferPoolPtr FPool;
};

// What the demuxer takes from a NAV pack's PCI and DSI.
struct TNavPackInfo {
    std::uint32_t start_presentation_time = 0; // 90 kHz
    std::uint32_t end_presentation_time = 0;
    std::uint32_t cell_elapsed_time = 0; // frames
    std::uint8_t fps = 0;                // 25 or 30
    std::uint32_t vobu_end_address = 0;  // sectors after the NAV pack's own
    std::uint16_t vob_id = 0;
    std::uint8_t cell_id = 0;
    // Sectors after the NAV pack where the VOBU's first three reference pictures end (0: none).
    std::array<std::uint32_t, 3> reference_end{};
    // By sub-picture stream number: where the unit shown began, as the disc writes it.
    std::array<std::uint32_t, 32> sub_picture_sync{};
    // A VOBU of an interleaved unit (an angle block's angle) names, in sectors after the NAV
    // pack, its unit's last sector and the first of its angle's next unit.
    bool in_unit = false;
    std::uint32_t unit_end = 0;
    std::uint32_t next_unit = 0;
};
// The NAV pack of a sector; nothing when the sector holds none or it is cut short.
std::optional<TNavPackInfo> ParseNavPack(std::span<const std::uint8_t> sector);

// Every sector of a VOB is a pack: one that does not start with a pack header is damaged.
bool StartsWithPackHeader(std::span<const std::uint8_t> sector);
// The SCR of an MPEG-2 pack header, 90 kHz; nothing for a sector without one.
std::optional<std::int64_t> PackScr(std::span<const std::uint8_t> sector);

// The PES packet of a sector (private stream 1, MPEG audio or video).
struct TSectorPes {
    std::uint32_t start_code = 0;
    std::size_t payload_offset = 0;
    std::size_t payload_size = 0;
    std::int64_t pts = AV_NOPTS_VALUE;
    std::int64_t dts = AV_NOPTS_VALUE;
};
// Nothing for a sector without such a packet, or whose packet's lengths pass the sector.
std::optional<TSectorPes> ParseSectorPes(std::span<const std::uint8_t> sector);

// One VOBU being read: its NAV pack, then its sectors one by one.
struct TVobuEntry {
    std::uint32_t start_sector = 0;
    std::uint32_t cur_sector = 0;
    std::uint32_t last_sector = 0;
    TNavPackInfo nav;

    // Valid once a NAV pack with a rate, VOB id and cell id was read.
    bool valid() const { return nav.fps != 0 && nav.cell_id != 0 && nav.vob_id != 0; }
    // Starts over at a sector, invalid until its NAV pack is read.
    void Init(std::uint32_t sector);
    // Finds the NAV pack from start_sector up to scan_end (inclusive) and reads it; then
    // cur_sector is the sector after it; a VOBU the set's end cuts ends with the set. False
    // when none lies there.
    bool ReadNavigationPack(TVobSectorSource& source, std::uint32_t scan_end);
    // Where its angle goes on when this VOBU ends an interleaved unit: the next unit its NAV
    // pack names after it, up to `cell_last`. None inside a unit, after the last one, or
    // where the pointer leads back or out of the cell (damaged).
    std::optional<std::uint32_t> NextUnitStart(std::uint32_t cell_last) const;
};

// The first PES time of the video in sectors `first` to `last`; none when they hold no timed
// picture.
std::optional<std::int64_t> FirstVideoPtsBetween(TVobSectorSource& source, std::uint32_t first,
                                                 std::uint32_t last);
// The earliest PES time of the video in sectors `first` to `last` (where pictures are
// reordered, the first shown); none when they hold no timed picture.
std::optional<std::int64_t> EarliestVideoPtsBetween(TVobSectorSource& source, std::uint32_t first,
                                                    std::uint32_t last);
// The PES time of a VOBU's first picture, looked for in the first sectors after its NAV pack
// (where a VOBU's video starts); none when they hold no timed picture.
std::optional<std::int64_t> FirstVideoPts(TVobSectorSource& source, const TVobuEntry& vobu);

} // namespace pelvor
