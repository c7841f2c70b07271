// A small RealMedia writer for the demuxer tests: the streams and packets no Debian encoder
// makes (COOK, ATRAC3, SIPR, RA 28.8, RealVideo 4.0 slices), with an optional index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelvor::test {

using RmBytes = std::vector<std::uint8_t>;

struct RmStream {
    std::uint16_t id = 0;
    std::string mime;
    RmBytes codec_data;
};

struct RmPacket {
    std::uint16_t stream = 0;
    std::uint32_t time = 0; // milliseconds
    bool key = false;
    RmBytes payload;
    std::uint16_t version = 0;
};

struct RmAudioHeader {
    std::string interleaver; // "genr", "Int4", "sipr", ...
    std::string fourcc;      // "cook", "atrc", "sipr", "28_8"
    std::uint32_t coded_frame_size = 0;
    std::uint16_t sub_packet_h = 0;
    std::uint16_t frame_size = 0;
    std::uint16_t sub_packet_size = 0;
    std::uint16_t sample_rate = 44100;
    std::uint16_t channels = 2;
    RmBytes extradata;
};

// The ".ra" codec data of a version 4 RealAudio stream.
RmBytes RealAudioCodecData(const RmAudioHeader& header);
// The "VIDO" codec data of a RealVideo stream.
RmBytes RealVideoCodecData(const std::string& fourcc, std::uint16_t width, std::uint16_t height);

// The whole file; with `indexed`, an "INDX" chunk per stream lists its keyframe packets.
RmBytes WriteRm(const std::vector<RmStream>& streams, const std::vector<RmPacket>& packets,
                bool indexed);

} // namespace pelvor::test
