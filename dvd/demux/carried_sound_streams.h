// Which of the sound streams an IFO declares a title's data carries. An IFO may declare a
// stream its VOBs never hold (an authoring slip, or one damaged byte of the attribute count):
// such a stream would be an empty track that every output waits on. The title's sectors are
// read in playing order from its first one, only as far as the question asks, and never
// further than a bound: a stream that starts late in the title is still found, and a disc
// lacking one costs a bounded read.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace pelvor {

// Sectors read at most in looking for the declared streams (32 MB: the first half minute or
// more of a title).
inline constexpr std::uint32_t kCarriedSoundScanSectors = 16384;

// Reads one whole sector of the VOB set into `into`; false past the set's end or when the read
// fails.
using TVobSectorRead = std::function<bool(std::uint32_t sector, std::span<std::uint8_t> into)>;

// A cell's sectors, first and last inclusive.
struct TSectorRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

class TCarriedSoundScan {
public:
    TCarriedSoundScan(TVobSectorRead read, std::vector<TSectorRange> cells,
                      std::uint32_t budget = kCarriedSoundScanSectors);

    // Whether a sound packet of `id` lies in the title's data: a private stream 1 substream id
    // (0x80 AC-3, 0x88 DTS, 0xA0 LPCM ...) or MPEG audio as 0x1C0 + n (0xC0 + n alike). The
    // sectors are read on from where the last question stopped.
    bool Carries(std::uint16_t id);

private:
    bool ReadNext();

    TVobSectorRead FRead;
    std::vector<TSectorRange> FCells;
    std::uint32_t FBudget;
    std::size_t FCell = 0;
    std::uint32_t FNext = 0;
    // By id as the scan keys it: private substream ids, then 0x100 + MPEG audio numbers.
    std::array<bool, 0x108> FMet{};
};

} // namespace pelvor
