// Feeds arbitrary bytes to the clip information reader, with and without its entry-point
// map, searches the map and writes the file back.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bluray/database/clip_information_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (const bool loadEPMap : {true, false}) {
        pelvor::THdClipInformationFile clip;
        clip.LoadFromBytes(bytes, loadEPMap);
        for (const pelvor::TStreamPIDEntry& entry : clip.blkCPI.Entries) {
            (void)entry.EntryPointsCollection.GetByPTS(90000);
            (void)entry.EntryPointsCollection.GetBySPN(1000);
        }
        pelvor::THdClipInformationFile again;
        again.LoadFromBytes(clip.ToBytes(), true);
    }
    return 0;
}
