/*
 * Builds transport streams in memory with the fields a test asks for. MakePes turns a PesSpec into
 * the bytes of one PES. AddPes cuts such bytes, or hand-made ones, into pieces of at most 184 and
 * passes each to AddPacket, which appends it to FBytes behind a header. One counter numbers the
 * packets of all PIDs in the order of writing.
 */
#include "tests/media/ts_test_writer.h"

#include <algorithm>

namespace pelvor::test {

namespace {

// Spreads a 33-bit time over five bytes as 3, 15 and 15 bits, each group closed by a 1 bit. With
// marker 2, 9000 becomes 21 00 01 46 51 in hex.
void PutTimestamp(Bytes& out, int marker, std::int64_t t) {
    out.push_back(std::uint8_t(marker << 4 | ((t >> 29) & 0x0E) | 1));
    out.push_back(std::uint8_t(t >> 22));
    out.push_back(std::uint8_t(((t >> 14) & 0xFE) | 1));
    out.push_back(std::uint8_t(t >> 7));
    out.push_back(std::uint8_t(((t << 1) & 0xFE) | 1));
}

} // namespace

Bytes MakePes(const PesSpec& spec) {
    Bytes optional;
    std::uint8_t flags = 0;
    if (spec.pts != AV_NOPTS_VALUE) {
        const bool both = spec.dts != AV_NOPTS_VALUE;
        flags |= both ? 0xC0 : 0x80;
        PutTimestamp(optional, both ? 3 : 2, spec.pts);
        if (both) PutTimestamp(optional, 1, spec.dts);
    }
    if (spec.extended_id >= 0) {
        flags |= 0x01;
        optional.push_back(0x01); // extension flag 2 only
        optional.push_back(0x81); // marker, extension field length 1
        optional.push_back(std::uint8_t(spec.extended_id));
    }
    Bytes pes = {0, 0, 1, spec.stream_id, 0, 0, 0x80, flags, std::uint8_t(optional.size())};
    pes.insert(pes.end(), optional.begin(), optional.end());
    pes.insert(pes.end(), spec.payload.begin(), spec.payload.end());
    if (spec.bounded) {
        // Counts what follows the first 6 bytes: a payload of 250 with a pts makes 264 in all, so
        // 258, written 01 02.
        const std::size_t length = pes.size() - 6;
        pes[4] = std::uint8_t(length >> 8);
        pes[5] = std::uint8_t(length);
    }
    return pes;
}

void TsWriter::AddPes(int pid, const Bytes& pes) {
    std::size_t at = 0;
    bool first = true;
    while (at < pes.size()) {
        const std::size_t take = std::min<std::size_t>(184, pes.size() - at);
        AddPacket(pid, first, Bytes(pes.begin() + long(at), pes.begin() + long(at + take)));
        at += take;
        first = false;
    }
}

void TsWriter::AddPacket(int pid, bool unit_start, const Bytes& payload) {
    if (FLayout.packet_size == 192) FBytes.insert(FBytes.end(), {0x00, 0x00, 0x12, 0x34});
    const bool fill = payload.size() < 184;
    FBytes.push_back(0x47);
    FBytes.push_back(std::uint8_t((unit_start ? 0x40 : 0) | pid >> 8));
    FBytes.push_back(std::uint8_t(pid));
    FBytes.push_back(std::uint8_t((fill ? 0x30 : 0x10) | (FCounter++ & 0x0F)));
    if (fill) {
        // The length byte does not count itself, hence 183: a payload of 20 gives 163, which is a
        // flags byte and 162 of filling. At 183 the length is 0 and no flags byte follows.
        const std::size_t length = 183 - payload.size();
        FBytes.push_back(std::uint8_t(length));
        if (length > 0) FBytes.push_back(0x00);
        FBytes.insert(FBytes.end(), length > 0 ? length - 1 : 0, 0xFF);
    }
    FBytes.insert(FBytes.end(), payload.begin(), payload.end());
    // The check bytes hold the sync value, so false syncs stand right before the true one.
    if (FLayout.packet_size == 204) FBytes.insert(FBytes.end(), 16, 0x47);
}

} // namespace pelvor::test
