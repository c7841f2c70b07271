/*
 * Parses a DVD VOB held in memory and reports, through GoogleTest expectations, where its
 * navigation packs disagree with the sectors around them. A first pass decodes the PCI and DSI of
 * every NAV pack with libdvdread, a second notes which VOBUs carry video, and a third compares
 * each VOBU's addresses, times and search entries with the packs themselves. Video is noted for
 * the whole VOB beforehand because the forward search looks at later VOBUs. Sector positions are
 * kept relative to the buffer; the caller's first sector is added only when checking absolute
 * block numbers.
 */
#include "vob_nav_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>

#include "foundation/byte_order.h"

extern "C" {
#include <dvdread/nav_read.h>
#include <dvdread/nav_types.h>
}

namespace pelvor::testing {
namespace {

constexpr std::size_t kCheckerSector = 2048;
constexpr std::uint32_t kCheckerSriNone = 0x3FFFFFFF;
// Search distances in 90 kHz ticks, nearest first: 45000 is half a second, 10800000 is 120
// seconds.
constexpr std::array<std::int64_t, 19> kCheckerSteps = {
    45000,  90000,  135000, 180000, 225000, 270000, 315000,  360000,  405000,  450000,
    495000, 540000, 585000, 630000, 675000, 900000, 2700000, 5400000, 10800000};

// A non-owning view of one 2048-byte sector, so the buffer must outlive it. The fixed offsets
// assume a 14-byte pack header, with the next start code at byte 14.
struct SectorView {
    const std::uint8_t* bytes;
    // In a NAV pack the system header fills bytes 14 to 37, which puts the private stream 2 packet
    // at 38 and its sub-stream id at 44, where 0 marks the PCI.
    bool nav() const {
        return LoadBE32(bytes) == 0x000001BA && LoadBE32(bytes + 38) == 0x000001BF &&
               bytes[44] == 0;
    }
    // Returns the clock reference in 27 MHz units: a 33-bit 90 kHz base times 300 plus a 9-bit
    // extension. The shifts step over the marker bits between the pieces.
    std::uint64_t scr() const {
        const std::uint8_t* f = bytes + 4;
        const std::uint64_t base =
            (std::uint64_t((f[0] >> 3) & 7) << 30) | (std::uint64_t(f[0] & 3) << 28) |
            (std::uint64_t(f[1]) << 20) | (std::uint64_t(f[2] >> 3) << 15) |
            (std::uint64_t(f[2] & 3) << 13) | (std::uint64_t(f[3]) << 5) | (f[4] >> 3);
        const std::uint64_t ext = (std::uint64_t(f[4] & 3) << 7) | (f[5] >> 1);
        return base * 300 + ext;
    }
    // Stream id; for private stream 1 its sub-stream id.
    int stream() const {
        // A pack without a start code prefix here yields -1, which matches no stream id.
        if (LoadBE32(bytes + 14) >> 8 != 1) return -1;
        const std::uint8_t id = bytes[17];
        return id == 0xBD ? bytes[23 + bytes[22]] : id;
    }
    // Joins the 33 bits of a PES time stamp, in 90 kHz ticks, dropping the marker bits that split
    // it into 3, 15 and 15.
    static std::uint64_t Stamp(const std::uint8_t* f) {
        return (std::uint64_t((f[0] >> 1) & 7) << 30) | (std::uint64_t(f[1]) << 22) |
               (std::uint64_t(f[2] >> 1) << 15) | (std::uint64_t(f[3]) << 7) | (f[4] >> 1);
    }
    std::optional<std::uint64_t> pts() const {
        if (!(bytes[21] & 0x80)) return std::nullopt;
        return Stamp(bytes + 23);
    }
    std::optional<std::uint64_t> decode_time() const {
        // A DTS follows the five-byte PTS, hence 28. When a packet has only a PTS, both times are
        // the same.
        if (bytes[21] & 0x40) return Stamp(bytes + 28);
        return pts();
    }
    // The PES payload of the pack, empty when its lengths do not fit the sector.
    std::span<const std::uint8_t> payload() const {
        const std::size_t begin = 23 + std::size_t(bytes[22]);
        // The length field at 18 counts the bytes after itself, so a length of 2028 ends exactly
        // at 2048.
        const std::size_t end = 20 + std::size_t(LoadBE16(bytes + 18));
        if (begin > end || end > kCheckerSector) return {};
        return {bytes + begin, end - begin};
    }
};

// Whether the video of the VOBU's packs (sectors first to end) holds a sequence end code.
bool HoldsSequenceEnd(const std::vector<std::uint8_t>& vob, std::uint32_t first,
                      std::uint32_t end) {
    // The payloads are joined before searching, since the four-byte code may be split across two
    // packs.
    std::vector<std::uint8_t> video;
    for (std::uint32_t s = first; s < end; ++s) {
        const SectorView pack{vob.data() + std::size_t(s) * kCheckerSector};
        if (pack.stream() != 0xE0) continue;
        const std::span<const std::uint8_t> bytes = pack.payload();
        video.insert(video.end(), bytes.begin(), bytes.end());
    }
    constexpr std::array<std::uint8_t, 4> kSequenceEnd = {0x00, 0x00, 0x01, 0xB7};
    return std::search(video.begin(), video.end(), kSequenceEnd.begin(), kSequenceEnd.end()) !=
           video.end();
}

struct ReadVobu {
    std::uint32_t sector;
    pci_t pci;
    dsi_t dsi;
};

unsigned CheckerBcd(std::uint8_t v) {
    return (v >> 4) * 10 + (v & 15);
}

// Turns a BCD playback time into a frame count. The top two bits of the frame byte hold the rate
// flag and are masked off. At 25 fps, 2 seconds and frame byte 0x45 give 2 * 25 + 5 = 55.
std::uint32_t ElapsedFrames(const dvd_time_t& t, unsigned fps) {
    return ((CheckerBcd(t.hour) * 60 + CheckerBcd(t.minute)) * 60 + CheckerBcd(t.second)) * fps +
           CheckerBcd(t.frame_u & 0x3F);
}

// The VOBU the search entry names must be in the same cell and hold the target time.
void ExpectSearchEntry(const std::vector<ReadVobu>& vobus, std::size_t from, std::uint32_t value,
                       std::int64_t target, int sign, const char* what) {
    // The upper two bits are flags, not distance. An entry of zero or with the "none" distance
    // names no VOBU, so nothing is checked.
    const std::uint32_t distance = value & kCheckerSriNone;
    if (distance == kCheckerSriNone || value == 0) return;
    const std::int64_t sector = std::int64_t(vobus[from].sector) + sign * std::int64_t(distance);
    const ReadVobu* found = nullptr;
    for (const ReadVobu& v : vobus)
        if (v.sector == sector) found = &v;
    // A failed assertion leaves only this function; the caller goes on with its next entry.
    ASSERT_NE(found, nullptr) << what << " of sector " << vobus[from].sector << " names " << sector;
    EXPECT_EQ(found->dsi.dsi_gi.vobu_c_idn, vobus[from].dsi.dsi_gi.vobu_c_idn) << what;
    // A negative target lies before time zero, so only the cell is compared. Both bounds are
    // inclusive, so a target on the border of two VOBUs accepts either.
    if (target >= 0) {
        EXPECT_LE(found->pci.pci_gi.vobu_s_ptm, target) << what << " " << vobus[from].sector;
        EXPECT_GE(found->pci.pci_gi.vobu_e_ptm, target) << what << " " << vobus[from].sector;
    }
}

// The next (sign 1) or previous VOBU with video within the same cell, as a distance.
std::uint32_t NeighbourWithVideo(const std::vector<ReadVobu>& vobus, const std::vector<bool>& video,
                                 std::size_t i, int sign) {
    // VOBUs without video are passed over, but a change of cell or VOB ends the walk. With VOBUs
    // at sectors 0, 100 and 250 in one cell and no video at 100, the next from 0 is 250.
    for (std::int64_t j = std::int64_t(i) + sign; j >= 0 && j < std::int64_t(vobus.size());
         j += sign) {
        if (vobus[std::size_t(j)].dsi.dsi_gi.vobu_c_idn != vobus[i].dsi.dsi_gi.vobu_c_idn ||
            vobus[std::size_t(j)].dsi.dsi_gi.vobu_vob_idn != vobus[i].dsi.dsi_gi.vobu_vob_idn)
            break;
        if (video[std::size_t(j)])
            return std::uint32_t(std::abs(std::int64_t(vobus[std::size_t(j)].sector) -
                                          std::int64_t(vobus[i].sector)));
    }
    return kCheckerSriNone;
}

} // namespace

// Failed expectations are recorded without stopping the run, so the returned list has an entry for
// each NAV pack found, even when checks on it fail.
std::vector<CheckedVobu> CheckVobNavPacks(const std::vector<std::uint8_t>& vob, bool pal,
                                          std::uint32_t first_sector) {
    std::vector<CheckedVobu> result;
    EXPECT_EQ(vob.size() % kCheckerSector, 0u);
    const std::size_t sectors = vob.size() / kCheckerSector;
    std::vector<ReadVobu> vobus;
    for (std::size_t s = 0; s < sectors; ++s) {
        const SectorView view{vob.data() + s * kCheckerSector};
        if (!view.nav()) continue;
        ReadVobu v{std::uint32_t(s), {}, {}};
        // libdvdread's readers take a non-const buffer, so they get a copy instead of the caller's
        // const data.
        std::array<std::uint8_t, kCheckerSector> copy;
        std::memcpy(copy.data(), view.bytes, copy.size());
        // The PCI and DSI data start one byte after their sub-stream ids, at 0x2D and 0x407.
        navRead_PCI(&v.pci, copy.data() + 0x2D);
        navRead_DSI(&v.dsi, copy.data() + 0x407);
        vobus.push_back(v);
    }
    EXPECT_FALSE(vobus.empty());
    // The code below reads the first element, so an empty list must return here.
    if (vobus.empty()) return result;
    EXPECT_EQ(vobus.front().sector, 0u) << "a VOB starts with a NAV pack";
    const unsigned fps = pal ? 25 : 30;
    std::vector<bool> video(vobus.size(), false);
    for (std::size_t i = 0; i < vobus.size(); ++i) {
        const std::uint32_t begin = vobus[i].sector;
        // A VOBU runs up to the next NAV pack, the last one to the end of the buffer.
        const std::uint32_t end =
            i + 1 < vobus.size() ? vobus[i + 1].sector : std::uint32_t(sectors);
        for (std::uint32_t s = begin + 1; s < end; ++s)
            video[i] = video[i] || SectorView{vob.data() + s * kCheckerSector}.stream() == 0xE0;
    }
    // Carried from one VOBU to the next and reset when the cell changes, as elapsed time counts
    // from the cell's start.
    std::uint32_t cell_start_ptm = 0;
    for (std::size_t i = 0; i < vobus.size(); ++i) {
        const ReadVobu& v = vobus[i];
        const dsi_gi_t& gi = v.dsi.dsi_gi;
        const std::uint32_t end =
            i + 1 < vobus.size() ? vobus[i + 1].sector : std::uint32_t(sectors);
        SCOPED_TRACE("VOBU at sector " + std::to_string(v.sector));
        EXPECT_EQ(gi.nv_pck_lbn, first_sector + v.sector);
        EXPECT_EQ(v.pci.pci_gi.nv_pck_lbn, first_sector + v.sector);
        // The end address is the offset of the last sector, inclusive: a VOBU of 10 sectors stores
        // 9.
        EXPECT_EQ(gi.vobu_ea + 1, end - v.sector);
        for (const std::uint32_t ref : {gi.vobu_1stref_ea, gi.vobu_2ndref_ea, gi.vobu_3rdref_ea}) {
            // Zero stands for no such reference picture.
            if (ref == 0) continue;
            EXPECT_LE(ref, gi.vobu_ea);
            EXPECT_EQ(SectorView{vob.data() + (v.sector + ref) * kCheckerSector}.stream(), 0xE0)
                << "reference end block " << ref;
        }
        EXPECT_GT(gi.vobu_vob_idn, 0);
        EXPECT_GT(gi.vobu_c_idn, 0);
        const bool new_cell = i == 0 || vobus[i - 1].dsi.dsi_gi.vobu_c_idn != gi.vobu_c_idn ||
                              vobus[i - 1].dsi.dsi_gi.vobu_vob_idn != gi.vobu_vob_idn;
        if (new_cell) cell_start_ptm = v.pci.pci_gi.vobu_s_ptm;
        // A frame lasts 3600 ticks in PAL and 3003 in NTSC, and the division rounds down: 45000
        // ticks into a PAL cell is frame 12.
        EXPECT_EQ(ElapsedFrames(v.pci.pci_gi.e_eltm, fps),
                  (v.pci.pci_gi.vobu_s_ptm - cell_start_ptm) / (pal ? 3600 : 3003));
        EXPECT_LT(v.pci.pci_gi.vobu_s_ptm, v.pci.pci_gi.vobu_e_ptm);

        const std::uint64_t nav_scr = SectorView{vob.data() + v.sector * kCheckerSector}.scr();
        // The DSI holds only the 90 kHz part of the clock, so the extension is divided away.
        EXPECT_EQ(gi.nv_pck_scr, nav_scr / 300);
        for (std::uint32_t s = v.sector + 1; s < end; ++s) {
            const SectorView pack{vob.data() + s * kCheckerSector};
            EXPECT_LT(nav_scr, pack.scr()) << "sector " << s;
            if (const auto dts = pack.decode_time()) {
                // A pack must be delivered no later than its decode time; the factor 300 brings
                // the 90 kHz stamp to the 27 MHz scale of the SCR.
                EXPECT_LE(pack.scr(), 300 * *dts) << "sector " << s;
                if (pack.stream() == 0xE0 && pack.pts()) {
                    // The presentation interval is half-open: a picture at the end time belongs to
                    // the next VOBU.
                    EXPECT_GE(*pack.pts(), v.pci.pci_gi.vobu_s_ptm) << "sector " << s;
                    EXPECT_LT(*pack.pts(), v.pci.pci_gi.vobu_e_ptm) << "sector " << s;
                }
            }
        }
        // Players take the sequence end's time for the end of the video: where the VOBU's
        // presentation ends, and 0 in a VOBU without one.
        EXPECT_EQ(v.pci.pci_gi.vobu_se_e_ptm,
                  HoldsSequenceEnd(vob, v.sector + 1, end) ? v.pci.pci_gi.vobu_e_ptm : 0u);
        for (int k = 0; k < 8; ++k) {
            const std::uint16_t offset = v.dsi.synci.a_synca[k];
            // Both values mean there is no audio pack to follow.
            if (offset == 0 || offset == 0x3FFF) continue;
            EXPECT_LT(v.sector + offset, end) << "audio " << k;
            // The expectation above does not stop the loop, so this keeps the read inside the
            // VOBU, and with it the buffer.
            if (v.sector + offset >= end) continue;
            const int id = SectorView{vob.data() + (v.sector + offset) * kCheckerSector}.stream();
            // Track k may be AC-3, DTS, LPCM or MPEG audio, each with its own id base: for k = 2
            // that is 0x82, 0x8A, 0xA2 or 0xC2.
            EXPECT_TRUE(id == 0x80 + k || id == 0x88 + k || id == 0xA0 + k || id == 0xC0 + k)
                << "audio " << k << " points at stream " << id;
        }

        const vobu_sri_t& sri = v.dsi.vobu_sri;
        EXPECT_EQ(sri.next_vobu & kCheckerSriNone, NeighbourWithVideo(vobus, video, i, 1));
        EXPECT_EQ(sri.prev_vobu & kCheckerSriNone, NeighbourWithVideo(vobus, video, i, -1));
        for (int k = 0; k < 19; ++k) {
            // The forward table is stored farthest first, the backward one nearest first. So k = 0
            // pairs the half-second step with fwda[18] and bwda[0].
            ExpectSearchEntry(vobus, i, sri.fwda[18 - k],
                              std::int64_t(v.pci.pci_gi.vobu_s_ptm) + kCheckerSteps[std::size_t(k)],
                              1, "fwda");
            // Signed arithmetic matters here: a start of 30000 less 45000 gives -15000, which
            // turns off the time check instead of wrapping around.
            const std::int64_t back =
                std::int64_t(v.pci.pci_gi.vobu_s_ptm) - kCheckerSteps[std::size_t(k)];
            ExpectSearchEntry(vobus, i, sri.bwda[k], back, -1, "bwda");
        }
        result.push_back({v.sector, gi.vobu_vob_idn, gi.vobu_c_idn, v.pci.pci_gi.vobu_s_ptm,
                          v.pci.pci_gi.vobu_e_ptm, video[i]});
    }
    return result;
}

} // namespace pelvor::testing
