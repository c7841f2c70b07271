#include "interleaved_angle_disc.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "own_ifo_discs.h"

namespace pelvor::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSectorBytes = 2048;
// Where a NAV pack's two packets start in its sector: after the pack and system headers,
// each packet's PES header and its sub-stream id.
constexpr std::size_t kPci = 0x2D;
constexpr std::size_t kDsi = 0x407;
// The PCI's VOBU presentation times.
constexpr std::size_t kVobuStartTime = kPci + 12;
constexpr std::size_t kVobuEndTime = kPci + 16;
// The DSI's own address, its seamless playback fields (the unit flags, the unit's end, the
// next unit of this angle and its size), the seamless angle links (the next unit of each of
// nine angles: address, size) and the 42 search words.
constexpr std::size_t kDsiAddress = kDsi + 4;
constexpr std::size_t kUnitCategory = kDsi + 32;
constexpr std::size_t kUnitEnd = kDsi + 34;
constexpr std::size_t kNextUnitStart = kDsi + 38;
constexpr std::size_t kNextUnitSize = kDsi + 42;
constexpr std::size_t kAngleLinks = kDsi + 180;
constexpr std::size_t kAngleLinkBytes = 6;
constexpr std::size_t kSearchWords = kDsi + 234;
constexpr std::size_t kSearchWordCount = 42;
// The first 21 search words point forward (the next VOBU with video, 19 by time, the next
// VOBU), the others back; their low 30 bits are a distance in sectors.
constexpr std::size_t kForwardWords = 21;
constexpr std::uint32_t kDistanceMask = 0x3FFFFFFF;
constexpr std::uint32_t kCellEndDistance = 0x3FFFFFFF;
constexpr std::uint16_t kInUnit = 0x4000;
constexpr std::uint16_t kUnitStart = 0x2000;
// A unit's link where no unit follows: the cell ends with it.
constexpr std::uint32_t kNoNextUnit = 0x7FFFFFFF;
constexpr std::int64_t kTicksPerSecond = 90000;

void RequireShape(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("interleaved angle disc: " + what);
}

using VobBytes = std::vector<std::uint8_t>;

VobBytes ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return VobBytes(std::istreambuf_iterator<char>(in), {});
}

struct Vobu {
    std::uint32_t first, last;
};

// A unit of one angle's VOBUs and where it lies once laid out.
struct Unit {
    std::vector<Vobu> vobus;
    std::uint32_t first = 0, last = 0;
    std::uint16_t Size() const { return std::uint16_t(last - first + 1); }
};
using Angles = std::array<std::vector<Unit>, 2>;

// The cell's VOBUs by the address map, in units of `unitVobus`.
std::vector<Unit> CellUnits(const OwnVobSet& vobs, const OwnCellSectors& cell,
                            std::uint32_t sectors, std::size_t unitVobus) {
    std::vector<Unit> units;
    for (std::size_t i = 0; i < vobs.vobus.size(); ++i) {
        const std::uint32_t first = vobs.vobus[i];
        if (first < cell.first || first > cell.last) continue;
        const std::uint32_t end = i + 1 < vobs.vobus.size() ? vobs.vobus[i + 1] : sectors;
        if (units.empty() || units.back().vobus.size() == unitVobus) units.emplace_back();
        units.back().vobus.push_back({first, std::min(end - 1, cell.last)});
    }
    return units;
}

// Lays the angles' units out in turns from `at`; where each sector goes.
std::vector<std::uint32_t> Interleave(Angles& angles, std::uint32_t at, std::uint32_t sectors) {
    std::vector<std::uint32_t> placed(sectors);
    std::iota(placed.begin(), placed.end(), 0u);
    for (std::size_t k = 0; k < angles[0].size(); ++k)
        for (std::vector<Unit>& angle : angles) {
            Unit& unit = angle[k];
            unit.first = at;
            for (const Vobu& vobu : unit.vobus)
                for (std::uint32_t s = vobu.first; s <= vobu.last; ++s)
                    placed[s] = at++;
            unit.last = at - 1;
        }
    return placed;
}

// A NAV pack moved from `from`: its own address and its search words, which point within its
// cell, follow the move.
void MoveNavPack(VobBytes& laid, std::uint32_t from, const std::vector<std::uint32_t>& placed) {
    const std::uint32_t to = placed[from];
    std::uint8_t* nav = &laid[std::size_t(to) * kSectorBytes];
    StoreBE32(nav + kPci, to);
    StoreBE32(nav + kDsiAddress, to);
    for (std::size_t w = 0; w < kSearchWordCount; ++w) {
        std::uint8_t* field = nav + kSearchWords + 4 * w;
        const std::uint32_t word = LoadBE32(field);
        const std::uint32_t distance = word & kDistanceMask;
        if (distance == 0 || distance == kCellEndDistance) continue;
        const bool forward = w < kForwardWords;
        const std::int64_t target =
            forward ? std::int64_t{from} + distance : std::int64_t{from} - distance;
        RequireShape(target >= 0 && target < std::int64_t(placed.size()),
                     "a search word points outside the VOB");
        const std::int64_t moved = std::int64_t{placed[std::size_t(target)]} - to;
        RequireShape(forward == (moved > 0), "a search word turns around");
        StoreBE32(field, (word & ~kDistanceMask) | std::uint32_t(forward ? moved : -moved));
    }
}

// The seamless fields of a VOBU of unit k of angle a: its unit, the next unit of its angle,
// and the next unit of each angle, where a player may change angles.
void LinkUnit(VobBytes& laid, std::uint32_t at, const Angles& angles, std::size_t a, std::size_t k,
              bool unitStart) {
    std::uint8_t* nav = &laid[std::size_t(at) * kSectorBytes];
    const bool last = k + 1 == angles[a].size();
    const auto distance = [&](const Unit& next) {
        RequireShape(next.first > at, "a next unit lies before its link");
        return next.first - at;
    };
    StoreBE16(nav + kUnitCategory, kInUnit | (unitStart ? kUnitStart : 0));
    StoreBE32(nav + kUnitEnd, angles[a][k].last - at);
    StoreBE32(nav + kNextUnitStart, last ? kNoNextUnit : distance(angles[a][k + 1]));
    StoreBE16(nav + kNextUnitSize, last ? 0 : angles[a][k + 1].Size());
    for (std::size_t b = 0; b < angles.size(); ++b) {
        std::uint8_t* link = nav + kAngleLinks + kAngleLinkBytes * b;
        StoreBE32(link, last ? kNoNextUnit : distance(angles[b][k + 1]));
        StoreBE16(link + 4, last ? 0 : angles[b][k + 1].Size());
    }
}

// The first VOBU of each second of angle 1's path (the cells before and after the block, and
// angle 1), by the VOBUs' presentation times.
std::vector<std::uint32_t> AngleOneTimeMap(const VobBytes& laid, const OwnVobSet& vobs,
                                           const std::vector<Unit>& angleOne) {
    std::vector<std::uint32_t> path;
    for (const std::uint32_t first : vobs.vobus)
        if (first < vobs.cells[1].first || first > vobs.cells[2].last) path.push_back(first);
    for (const Unit& unit : angleOne)
        for (const Vobu& vobu : unit.vobus)
            path.push_back(vobu.first);
    std::sort(path.begin(), path.end());
    std::vector<std::uint32_t> map;
    std::int64_t played = 0;
    for (const std::uint32_t first : path) {
        const std::uint8_t* nav = &laid[std::size_t(first) * kSectorBytes];
        played += std::int64_t{LoadBE32(nav + kVobuEndTime)} - LoadBE32(nav + kVobuStartTime);
        while (std::int64_t(map.size() + 1) * kTicksPerSecond < played)
            map.push_back(first);
    }
    return map;
}

} // namespace

void BuildInterleavedAngleDisc(const fs::path& source, const fs::path& disc,
                               std::size_t unitVobus) {
    const OwnVobSet authored = AuthoredVobSet(source);
    RequireShape(authored.cells.size() == 4, "the chain plays no four cells");
    const OwnCellSectors& before = authored.cells[0];
    const OwnCellSectors& one = authored.cells[1];
    const OwnCellSectors& two = authored.cells[2];
    RequireShape(before.last + 1 == one.first && one.last + 1 == two.first,
                 "the cells do not follow one another");
    VobBytes vob = ReadAll(authored.vob);
    const auto sectors = std::uint32_t(vob.size() / kSectorBytes);
    Angles angles{CellUnits(authored, one, sectors, unitVobus),
                  CellUnits(authored, two, sectors, unitVobus)};
    RequireShape(!angles[0].empty() && angles[0].size() == angles[1].size(),
                 "the angles have units of their own");

    const std::vector<std::uint32_t> placed = Interleave(angles, one.first, sectors);
    VobBytes laid(vob.size());
    for (std::uint32_t s = 0; s < sectors; ++s)
        std::copy_n(vob.begin() + std::ptrdiff_t(s * kSectorBytes), kSectorBytes,
                    laid.begin() + std::ptrdiff_t(placed[s] * kSectorBytes));
    for (const std::uint32_t first : authored.vobus)
        MoveNavPack(laid, first, placed);
    for (std::size_t a = 0; a < angles.size(); ++a)
        for (std::size_t k = 0; k < angles[a].size(); ++k)
            for (const Vobu& vobu : angles[a][k].vobus)
                LinkUnit(laid, placed[vobu.first], angles, a, k,
                         &vobu == &angles[a][k].vobus.front());

    OwnVobSet interleaved;
    interleaved.vob = disc.string() + "_VTS_01_1.VOB";
    std::ofstream(interleaved.vob, std::ios::binary)
        .write(reinterpret_cast<const char*>(laid.data()), std::streamsize(laid.size()));
    interleaved.cells = authored.cells;
    for (std::size_t a = 0; a < angles.size(); ++a) {
        const std::vector<Unit>& units = angles[a];
        interleaved.cells[1 + a] = {units.front().first, units.front().last,
                                    placed[units.back().vobus.back().first], units.back().last};
    }
    // The block's cells have an address entry each unit.
    for (const OwnAddress& address : authored.addresses) {
        const bool inBlock = address.first >= one.first && address.first <= two.last;
        if (!inBlock) interleaved.addresses.push_back(address);
        for (std::size_t a = 0; inBlock && a < angles.size(); ++a)
            if (address.first == authored.cells[1 + a].first)
                for (const Unit& unit : angles[a])
                    interleaved.addresses.push_back(
                        {address.vob, address.cell, unit.first, unit.last});
    }
    for (const std::uint32_t first : authored.vobus)
        interleaved.vobus.push_back(placed[first]);
    std::sort(interleaved.vobus.begin(), interleaved.vobus.end());
    std::vector<Unit> angleOne = angles[0];
    for (Unit& unit : angleOne)
        for (Vobu& vobu : unit.vobus)
            vobu = {placed[vobu.first], placed[vobu.last]};
    interleaved.timeMap = AngleOneTimeMap(laid, interleaved, angleOne);

    const OwnChain chain{{{0}, {1, 1, true}, {2, 3, true}, {3}}};
    BuildOwnIfoDisc(source, disc, {&chain, 1}, &interleaved);
}

} // namespace pelvor::testing
