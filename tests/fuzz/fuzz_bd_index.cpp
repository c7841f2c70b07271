// Feeds arbitrary bytes to the index file reader and writes back what it read.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bluray/database/index_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pelvor::THdIndex index;
    index.LoadFromBytes(std::span<const std::uint8_t>(data, size));
    pelvor::THdIndex again;
    again.LoadFromBytes(index.ToBytes());
    return 0;
}
