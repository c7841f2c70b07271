// Feeds arbitrary bytes to the playlist reader and writes back what it read, with and without
// its angles: what we write must read back into the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "bluray/database/playlist_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pelvor::THdPlayList playlist;
    // What was read before a stop stays in the model and is written like the rest; a file
    // that is no playlist leaves its type indicator, which we write back as it stands.
    if (playlist.LoadFromBytes(std::span<const std::uint8_t>(data, size)) ==
        pelvor::kPlayListNotPlayList)
        return 0;
    for (const bool keepAngles : {false, true}) {
        playlist.isKeepAngles = keepAngles;
        std::vector<std::uint8_t> written;
        try {
            written = playlist.ToBytes();
        } catch (const std::length_error&) {
            continue; // rows that grew past a 16-bit length: saving refuses them
        }
        pelvor::THdPlayList again;
        const std::uint16_t result = again.LoadFromBytes(written);
        again.isKeepAngles = keepAngles;
        if ((result != 0 && result != pelvor::kPlayListForeignExtension) ||
            again.ToBytes() != written)
            std::abort();
        pelvor::THdPlayList copy;
        again.AssignTo(copy);
    }
    return 0;
}
