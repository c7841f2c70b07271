// Feeds arbitrary text to the CUE sheet reader, with every data file it names present and of
// one fixed size. A malformed sheet may only raise the reader's own error; a sheet it takes
// must give tracks that start inside the data file, each after the one before.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/cue_sheet.h"

namespace {

using namespace pelvor;

// 1000 raw sectors and a part of one.
constexpr std::uint64_t kDataFileBytes = 1000 * 2352 + 100;

void CheckTracks(const TCueSheet& sheet) {
    if (sheet.Slices.size() < 2 || (sheet.SectorSize != 2048 && sheet.SectorSize != 2352))
        __builtin_trap();
    if (sheet.Slices.back() != kDataFileBytes / static_cast<std::uint64_t>(sheet.SectorSize))
        __builtin_trap();
    for (std::size_t i = 1; i < sheet.Slices.size(); ++i)
        if (sheet.Slices[i] <= sheet.Slices[i - 1]) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TCueDataFileSize sizeOf = [](const std::string&) { return kDataFileBytes; };
    TCueSheet sheet;
    try {
        if (DecodeCueSheet(text, "/sheets", sizeOf, sheet)) CheckTracks(sheet);
    } catch (const ECueSheetError&) {
    }
    return 0;
}
