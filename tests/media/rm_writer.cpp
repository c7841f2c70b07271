/*
 * Builds RealMedia files in memory, as byte vectors with big-endian numbers. The small Put helpers
 * append to a buffer, and PutChunk wraps a finished body in its header, so each body is built
 * before its size is written. The two codec data functions make the bytes a stream carries in its
 * MDPR chunk. WriteRm lays out the file header, PROP, one MDPR per stream, DATA and the optional
 * INDX chunks, then patches into PROP the offsets it could not know earlier.
 */
#include "tests/media/rm_writer.h"

#include <map>

namespace pelvor::test {

namespace {

void Put16(RmBytes& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

void Put32(RmBytes& out, std::uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}

void PutText(RmBytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The length is a single byte, so the text must not exceed 255 bytes.
void PutString8(RmBytes& out, const std::string& text) {
    out.push_back(std::uint8_t(text.size()));
    PutText(out, text);
}

void PutBytes(RmBytes& out, const RmBytes& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A chunk: FourCC, size (its header included) and version 0, then the body.
void PutChunk(RmBytes& out, const std::string& fourcc, const RmBytes& body) {
    PutText(out, fourcc);
    // The 10 is FourCC 4, size 4 and version 2; a 40-byte body gives 50.
    Put32(out, std::uint32_t(10 + body.size()));
    Put16(out, 0);
    PutBytes(out, body);
}

} // namespace

RmBytes RealAudioCodecData(const RmAudioHeader& h) {
    RmBytes out;
    PutText(out, ".ra\xfd");
    Put16(out, 4);
    Put16(out, 0);
    PutText(out, ".ra4");
    Put32(out, 0); // data size
    Put16(out, 4); // version
    Put32(out, 0); // header size
    Put16(out, 0); // flavour
    Put32(out, h.coded_frame_size);
    // Growing the vector appends zero bytes, here twelve of them.
    out.resize(out.size() + 12);
    Put16(out, h.sub_packet_h);
    Put16(out, h.frame_size);
    Put16(out, h.sub_packet_size);
    Put16(out, 0);
    Put16(out, h.sample_rate);
    Put16(out, 0);
    Put16(out, 16);
    Put16(out, h.channels);
    PutString8(out, h.interleaver);
    PutString8(out, h.fourcc);
    out.resize(out.size() + 3);
    Put32(out, std::uint32_t(h.extradata.size()));
    PutBytes(out, h.extradata);
    return out;
}

RmBytes RealVideoCodecData(const std::string& fourcc, std::uint16_t width, std::uint16_t height) {
    RmBytes out;
    // The size counts itself: 34 bytes are written in all, provided `fourcc` has four characters.
    Put32(out, 34);
    PutText(out, "VIDO");
    PutText(out, fourcc);
    Put16(out, width);
    Put16(out, height);
    Put16(out, 12);
    Put32(out, 0);
    Put16(out, 25);
    Put16(out, 0);
    Put32(out, 0x01000000); // extradata
    Put32(out, 0x40008000);
    return out;
}

RmBytes WriteRm(const std::vector<RmStream>& streams, const std::vector<RmPacket>& packets,
                bool indexed) {
    RmBytes headers;
    RmBytes prop;
    for (int i = 0; i < 9; ++i)
        Put32(prop, i == 5 ? 1000 : 0); // duration 1 s; offsets later
    Put16(prop, std::uint16_t(streams.size()));
    Put16(prop, 0);
    PutChunk(headers, "PROP", prop);
    for (const RmStream& stream : streams) {
        RmBytes body;
        Put16(body, stream.id);
        for (int i = 0; i < 7; ++i)
            Put32(body, i == 6 ? 1000 : 0);
        PutString8(body, "");
        PutString8(body, stream.mime);
        Put32(body, std::uint32_t(stream.codec_data.size()));
        PutBytes(body, stream.codec_data);
        PutChunk(headers, "MDPR", body);
    }
    RmBytes out;
    PutText(out, ".RMF");
    Put32(out, 18);
    Put16(out, 0);
    Put32(out, 0);
    // PROP and DATA, plus one MDPR per stream.
    Put32(out, std::uint32_t(2 + streams.size()));
    // Start of the PROP body: PROP is the first chunk in `headers`, and 10 skips its chunk header.
    // With the 18 bytes written so far this is 28.
    const std::size_t prop_at = out.size() + 10;
    PutBytes(out, headers);
    const std::size_t data_at = out.size();
    RmBytes data;
    Put32(data, std::uint32_t(packets.size()));
    Put32(data, 0);
    struct KeyEntry {
        std::uint32_t time, position, number;
    };
    // Ordered by stream id, so the INDX chunks come out in that order; a stream without key
    // packets gets none.
    std::map<std::uint16_t, std::vector<KeyEntry>> keys;
    std::uint32_t number = 0;
    for (const RmPacket& packet : packets) {
        // Taken before the packet is appended, so that the position is the packet's first byte in
        // the file. `data` already holds 8 bytes, so a first packet lies at data_at + 18. The
        // number counts packets of all streams together.
        if (packet.key)
            keys[packet.stream].push_back(
                {packet.time, std::uint32_t(data_at + 10 + data.size()), number});
        Put16(data, packet.version);
        // The length includes the packet's own 12-byte header, so a payload may hold at most 65523
        // bytes.
        Put16(data, std::uint32_t(12 + packet.payload.size()));
        Put16(data, packet.stream);
        Put32(data, packet.time);
        data.push_back(0);
        data.push_back(packet.key ? 2 : 0);
        PutBytes(data, packet.payload);
        ++number;
    }
    PutChunk(out, "DATA", data);
    auto patch32 = [&out](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
    };
    // PROP begins with nine 32-bit fields; the ninth, at byte 32, takes the offset of DATA. The
    // eighth, at byte 28, takes that of the first INDX and stays zero without an index.
    patch32(prop_at + 32, std::uint32_t(data_at));
    if (!indexed) return out;
    patch32(prop_at + 28, std::uint32_t(out.size()));
    std::size_t count = 0;
    for (const auto& [stream, list] : keys) {
        const bool last = ++count == keys.size();
        RmBytes body;
        Put32(body, std::uint32_t(list.size()));
        Put16(body, stream);
        // Offset of the next INDX chunk, zero in the last. This chunk takes 10 bytes of header, 10
        // of fixed fields and 14 per entry, so two entries make 48 bytes.
        Put32(body, last ? 0 : std::uint32_t(out.size() + 20 + 14 * list.size()));
        for (const KeyEntry& entry : list) {
            Put16(body, 0);
            Put32(body, entry.time);
            Put32(body, entry.position);
            Put32(body, entry.number);
        }
        PutChunk(out, "INDX", body);
    }
    return out;
}

} // namespace pelvor::test
