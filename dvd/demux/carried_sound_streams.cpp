#include "dvd/demux/carried_sound_streams.h"

#include <utility>

#include "dvd/demux/vob_sectors.h"

namespace pelvor {

namespace {

constexpr std::size_t kMpegAudioKey = 0x100;

// The scan's key of a stream id: MPEG audio by its number, whichever form names it.
std::size_t CarriedSoundKey(std::uint16_t id) {
    if ((id & 0xFFF8) == 0x1C0 || (id & 0xFFF8) == 0xC0) return kMpegAudioKey + (id & 7);
    return id & 0xFF;
}

} // namespace

TCarriedSoundScan::TCarriedSoundScan(TVobSectorRead read, std::vector<TSectorRange> cells,
                                     std::uint32_t budget)
    : FRead(std::move(read)), FCells(std::move(cells)), FBudget(budget) {
    if (!FCells.empty()) FNext = FCells.front().first;
}

bool TCarriedSoundScan::Carries(std::uint16_t id) {
    const std::size_t key = CarriedSoundKey(id);
    while (!FMet[key])
        if (!ReadNext()) return false;
    return true;
}

// Reads the next sector in playing order and notes the sound it holds; false when the title
// or the budget is spent.
bool TCarriedSoundScan::ReadNext() {
    while (FCell < FCells.size() && FNext > FCells[FCell].last)
        if (++FCell < FCells.size()) FNext = FCells[FCell].first;
    if (FCell >= FCells.size() || FBudget == 0) return false;
    --FBudget;
    std::array<std::uint8_t, kVobSectorSize> sector{};
    if (!FRead(FNext++, sector)) {
        FBudget = 0; // the set ends or cannot be read: nothing further is known
        return false;
    }
    const auto pes = ParseSectorPes(sector);
    if (!pes) return true;
    if (pes->start_code == kVobPrivateStream1 && pes->payload_size > 0)
        FMet[sector[pes->payload_offset]] = true;
    else if (pes->start_code >= kVobMpegAudioFirst && pes->start_code <= kVobMpegAudioLast)
        FMet[kMpegAudioKey + (pes->start_code - kVobMpegAudioFirst)] = true;
    return true;
}

} // namespace pelvor
