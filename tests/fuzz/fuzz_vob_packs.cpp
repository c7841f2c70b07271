// Feeds arbitrary bytes to the VOB tools as a stream: the stream scan from several
// offsets and limits, and a NAV pack load after every private-stream-2 start code, the
// way the title analysis and the demuxer meet damaged VOBs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dvd/mux/nav_pack.h"
#include "dvd/mux/vobu_stream_scan.h"
#include "tests/dvd/dvd_memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    const std::vector<std::uint8_t> bytes(data, data + size);
    testing::DvdMemoryStream stream(bytes);
    const std::int64_t length = static_cast<std::int64_t>(size);
    for (const std::int64_t start : {std::int64_t{0}, length / 3, length / 2 + 1, length}) {
        for (const int maxNav : {0, 1, 1000}) {
            TVobuStreamIds ids;
            stream.SetPosition(start);
            const int answer = ScanVobuStreams(stream, ids, maxNav, maxNav == 1 ? 1 : 1 << 20);
            if (answer < 0 && !ids.empty()) __builtin_trap();
        }
    }
    TMPEG2_Nav_Pack pack;
    for (std::size_t at = 0; at + 4 <= size; ++at) {
        if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1 || data[at + 3] != 0xBF)
            continue;
        stream.SetPosition(static_cast<std::int64_t>(at + 4));
        pack.LoadFromStream(stream);
        volatile std::uint32_t sink = pack.Lba() + pack.SCR() + pack.getbnc_ending_y_pos(35);
        (void)sink;
    }
    return 0;
}
