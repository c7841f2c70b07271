// Transport streams written byte by byte for the tests: PES packets (with times and an
// extended stream id) cut into 188-, 192- or 204-byte transport packets.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
}

#include "media/demux/bluray/ts_packet_layout.h"

namespace pelvor::test {

using Bytes = std::vector<std::uint8_t>;

struct PesSpec {
    std::uint8_t stream_id = 0xE0;
    Bytes payload;
    std::int64_t pts = AV_NOPTS_VALUE;
    std::int64_t dts = AV_NOPTS_VALUE;
    bool bounded = true;
    int extended_id = -1; // written in the PES extension when set
};

Bytes MakePes(const PesSpec& spec);

// Writes transport packets of the test's layout; the last of a PES is filled out through
// its adaptation field.
class TsWriter {
public:
    explicit TsWriter(TTsPacketLayout layout) : FLayout(layout) {}

    void AddPes(int pid, const Bytes& pes);
    // One transport packet with `payload` (at most 184 bytes).
    void AddPacket(int pid, bool unit_start, const Bytes& payload);
    void AddRaw(const Bytes& bytes) { FBytes.insert(FBytes.end(), bytes.begin(), bytes.end()); }
    const Bytes& bytes() const { return FBytes; }

private:
    TTsPacketLayout FLayout;
    Bytes FBytes;
    int FCounter = 0;
};

} // namespace pelvor::test
