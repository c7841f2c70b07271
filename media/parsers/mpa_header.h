// One MPEG audio frame header (ISO/IEC 11172-3, 13818-3 and the 2.5 extension): decoding,
// the validity test, and searches through memory and through a stream.
#pragma once

#include <cstdint>

namespace pelvor {

class TStream;

enum EMPA_VERSION : std::uint8_t { MPEG_25 = 0, MPEG_INVALID = 1, MPEG_2 = 2, MPEG_1 = 3 };
enum EMPA_LAYER : std::uint8_t { LAYER_INVALID = 0, LAYER_3 = 1, LAYER_2 = 2, LAYER_1 = 3 };
enum EMPA_CHANNEL_MODE : std::uint8_t {
    STEREO = 0,
    JOINT_STEREO = 1,
    DUAL_CHANNEL = 2,
    SINGLE_CHANNEL = 3
};
enum EMPA_EMPHASIS : std::uint8_t {
    EMPHASIS_NONE = 0,
    EMPHASIS_50_15_MS = 1,
    EMPHASIS_INVALID = 2,
    EMPHASIS_CCIT_J17 = 3
};

struct TMPA_hdr {
    // The header's fields, as decode() leaves them.
    EMPA_VERSION mpeg_audio_version = MPEG_INVALID;
    EMPA_LAYER layer_description = LAYER_INVALID;
    bool crc_present = false;
    std::uint8_t bitrate_index = 0;
    std::uint8_t samplerate_index = 0;
    std::uint8_t padding_bit = 0;
    std::uint8_t private_bit = 0;
    EMPA_CHANNEL_MODE channel_mode = STEREO;
    bool intensity_stereo = false;
    bool ms_stereo = false;
    bool copyright = false;
    bool original = false;
    EMPA_EMPHASIS emphasis = EMPHASIS_NONE;
    // What follows from them.
    int layer_number = 0; // 1 to 3
    int frame_size = 0;   // samples per frame
    bool free_format = false;
    int nb_channels = 0;
    int frame_length = 0; // bytes; for free format the last measured length
    int bitrate_kbps = 0;
    int sample_rate = 0;
    int freeframe_size = 0; // the last measured free-format frame length
    // The four header bytes as a big-endian word.
    std::uint32_t hdrl = 0;

    // Decodes hdrl. With `compare` only a header whose version, layer, sample-rate index and
    // channel mode equal the ones stored is accepted; a refused header leaves the fields.
    bool decode(bool compare);
    // The quick test: sync, version, layer, bit-rate index, sample-rate index, emphasis.
    static bool is_valid(std::uint32_t header);
    // The offset of the first decodable header in the block (its fields decoded), or -1.
    int find(const std::uint8_t* data, int size);
    // Reads the stream from its position until a decodable header is found; with
    // `check_next` the following frame's header must match too, and a free-format stream's
    // frame length is measured by searching the next header (the bit rate follows from it).
    // The stream is put back where the header starts. False at the end of the stream.
    bool avio_find(TStream& stream, bool check_next);
};

} // namespace pelvor
