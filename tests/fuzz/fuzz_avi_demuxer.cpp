// Feeds arbitrary bytes to the AVI demuxer: header and index, every packet, then seeks by
// time, by byte and per stream with the packets after each.
#include "tests/fuzz/own_demuxer_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pelvor::test::FuzzOwnDemuxer(data, size, "input.avi", "AVI");
    return 0;
}
