// One VOBU of a VOB: a NAV pack and the packs of about half a second of video, audio and
// sub-pictures. `mux_vobu` builds its packs from the muxer queues, gives them their system
// clock references, fills the NAV pack and writes the unit; `Write_Sri` rewrites the NAV
// pack's search information once the following VOBUs are known.
#pragma once

#include <array>
#include <cerrno>
#include <cstdint>
#include <span>
#include <vector>

#include "dvd/mux/vob_mux_packets.h"
#include "storage/stream.h"

namespace pelvor {

class TDVDMux4_Cell;
class TDVDMux4_titleset;

// Search step table, 90 kHz: 0.5 s steps up to 7.5 s, then 10, 30, 60 and 120 s.
constexpr int kSearchSteps = 19;
extern const std::array<std::int64_t, kSearchSteps> kVobuSearchSteps;

constexpr std::uint32_t kSriNone = 0x3FFFFFFF;
constexpr std::uint32_t kSriNoneFlagged = 0xBFFFFFFF;

// Where the DSI's search information starts in a NAV pack: pack and system headers, the PCI
// packet, the DSI's PES header and sub-stream id, then 234 bytes into the DSI.
constexpr std::size_t kNavSriOffset = 14 + 24 + 986 + 7 + 234;

// mux_vobu's failures, negative errno values (a failed write answers the write's own).
constexpr int kVobuNoCell = -EINVAL;
constexpr int kVobuNoMemory = -ENOMEM;
constexpr int kVobuWriteFailed = -EIO;

struct TDVDMux4_navpack_infos {
    std::int64_t start_scr = 0; // 27 MHz
    std::array<std::uint32_t, kSearchSteps> sri_bwda{};
    std::array<std::uint32_t, kSearchSteps> sri_fwda{};
    std::uint32_t sri_nv = 0;
    std::uint32_t sri_pv = 0;
    std::array<std::uint16_t, 8> OffsetToAudio{};
    std::array<std::uint32_t, 4> Ref_Frame_End_Block{};
};

class TDVDMux4_Vobu {
public:
    TDVDMux4_Cell* cell = nullptr;
    std::int32_t chapter_id = 0;
    bool have_video = false;
    bool have_subtitle = false;
    std::uint16_t aps = 0;
    std::int32_t puops = 0;
    std::int64_t vobu_spt = 0; // on the VOB's output time line
    std::int64_t vobu_ept = 0;
    std::int64_t vobu_ept_sec = 0; // end of a sequence end in this VOBU, 0 when none
    std::uint32_t lba = 0;
    std::uint32_t sector_size = 0; // NAV pack included; 0 while not written
    TDVDMux4_Vobu* prev = nullptr;
    TDVDMux4_Vobu* next = nullptr;

    // Writes the VOBU to `output`; answers the bytes written or a negative failure. The
    // window is on the stream time line; `stream_end` says no more packets will come.
    int mux_vobu(TDVDMux4_titleset& titleset, TStream& output, std::int64_t& cur_scr,
                 std::int64_t vobu_spt_absolute, std::int64_t vobu_ept_absolute,
                 std::vector<TDVDMux4_MuxerQueue>& queues, bool stream_end);
    void write_navpack(std::span<std::uint8_t, kVobPackSize> buffer,
                       const TDVDMux4_navpack_infos& infos) const;
    void build_sri(TDVDMux4_navpack_infos& infos) const;
    // Rewrites the search information in the output; false when that fails.
    bool Write_Sri(TStream& output) const;
    bool in_range(std::int64_t ts, bool absolute_pts) const;
    std::int64_t absolute_spt() const;
    std::int64_t absolute_ept() const;
    std::int64_t cell_elapsed() const;

private:
    std::int64_t ts_offset() const;
};

} // namespace pelvor
