// Feeds arbitrary bytes to the RealMedia demuxer: headers and index, every packet (slices,
// super-blocks, access units, resynchronisation), then seeks with the packets after each.
#include "tests/fuzz/own_demuxer_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pelvor::test::FuzzOwnDemuxer(data, size, "input.rm", "Real");
    return 0;
}
