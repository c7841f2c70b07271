/*
 * Turns a four-byte MPEG audio header into stream parameters and a frame length, and finds such
 * headers in memory or in a stream. Both searches load a candidate word into hdrl and let decode
 * judge it, which starts with the bit test of is_valid. The stream search can also demand a
 * matching header one frame later. A free-format header carries no bit rate, so its length comes
 * from freeframe_size, which must have been measured beforehand.
 */
#include "media/parsers/mpa_header.h"

#include <array>
#include <vector>

#include "foundation/byte_order.h"
#include "storage/stream.h"

namespace pelvor {

namespace {

// kbit/s by [MPEG-1 ? 0 : 1][layer 1..3 - 1][index].
constexpr std::uint16_t kMpaBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
constexpr std::array<int, 3> kMpaSampleRates = {44100, 48000, 32000};

// Free-format frames are looked for this far on at most.
constexpr int kMpaFreeFormatSearch = 8192;
constexpr int kMpaFreeFormatMinimum = 64;

} // namespace

bool TMPA_hdr::is_valid(std::uint32_t header) {
    return (header >> 21) == 0x7FF && ((header >> 19) & 3) != MPEG_INVALID &&
           ((header >> 17) & 3) != LAYER_INVALID && ((header >> 12) & 15) != 15 &&
           ((header >> 10) & 3) != 3 && (header & 3) != EMPHASIS_INVALID;
}

bool TMPA_hdr::decode(bool compare) {
    if (!is_valid(hdrl)) return false;
    const auto version = static_cast<EMPA_VERSION>((hdrl >> 19) & 3);
    const auto layer = static_cast<EMPA_LAYER>((hdrl >> 17) & 3);
    const auto rate_index = static_cast<std::uint8_t>((hdrl >> 10) & 3);
    const auto mode = static_cast<EMPA_CHANNEL_MODE>((hdrl >> 6) & 3);
    if (compare && (version != mpeg_audio_version || layer != layer_description ||
                    rate_index != samplerate_index || mode != channel_mode))
        return false;
    // The layer code runs backwards: LAYER_3 is 1 and gives 3, LAYER_1 is 3 and gives 1.
    const int layer_no = 4 - layer;
    int rate = kMpaSampleRates[rate_index];
    if (version == MPEG_2) rate /= 2;
    if (version == MPEG_25) rate /= 4;
    if (layer_no == 1 && rate == 12000) return false;
    const auto bitrate_idx = static_cast<std::uint8_t>((hdrl >> 12) & 15);
    const int kbps = kMpaBitrates[version == MPEG_1 ? 0 : 1][layer_no - 1][bitrate_idx];
    const int padding = (hdrl >> 9) & 1;
    int length = 0;
    if (bitrate_idx == 0) {
        // Stays 0 until a free-format length has been measured.
        length = freeframe_size;
    } else if (layer_no == 1) {
        length = (kbps * 12000 / rate + padding) * 4;
    } else {
        // MPEG-2 and 2.5 Layer III frames hold 576 samples instead of 1152, hence the doubled
        // divisor. 128 kbit/s at 44100 Hz in MPEG-1 gives 417 bytes; 64 kbit/s at 22050 Hz in
        // MPEG-2 gives 208.
        const int base = layer_no == 3 && version != MPEG_1 ? rate * 2 : rate;
        length = kbps * 144000 / base + padding;
    }
    // Fields are written only after the last refusal, so a failed decode keeps the previous
    // header's values for later comparisons.
    mpeg_audio_version = version;
    layer_description = layer;
    crc_present = ((hdrl >> 16) & 1) == 0;
    bitrate_index = bitrate_idx;
    samplerate_index = rate_index;
    padding_bit = static_cast<std::uint8_t>(padding);
    private_bit = static_cast<std::uint8_t>((hdrl >> 8) & 1);
    channel_mode = mode;
    intensity_stereo = (hdrl >> 4) & 1;
    ms_stereo = (hdrl >> 5) & 1;
    copyright = (hdrl >> 3) & 1;
    original = (hdrl >> 2) & 1;
    emphasis = static_cast<EMPA_EMPHASIS>(hdrl & 3);
    layer_number = layer_no;
    frame_size = layer_no == 1 ? 384 : layer_no == 3 && version != MPEG_1 ? 576 : 1152;
    free_format = bitrate_idx == 0;
    nb_channels = mode == SINGLE_CHANNEL ? 1 : 2;
    frame_length = length;
    sample_rate = rate;
    // The product is 64 bits wide because 8192 bytes * 8 * 48000 would overflow an int.
    bitrate_kbps = free_format ? (length > 0 ? static_cast<int>(static_cast<std::int64_t>(length) *
                                                                8 * rate / frame_size / 1000)
                                             : 0)
                               : kbps;
    return true;
}

int TMPA_hdr::find(const std::uint8_t* data, int size) {
    for (int i = 0; i + 4 <= size; ++i) {
        if (data[i] != 0xFF) continue;
        // Each candidate overwrites hdrl, even one that is then refused.
        hdrl = LoadBE32(data + i);
        if (decode(false)) return i;
    }
    return -1;
}

bool TMPA_hdr::avio_find(TStream& stream, bool check_next) {
    std::uint8_t byte = 0;
    std::uint32_t window = 0;
    int held = 0;
    for (;;) {
        if (stream.Read(&byte, 1) != 1) return false;
        window = (window << 8) | byte;
        if (++held < 4) continue;
        hdrl = window;
        if (!decode(false)) continue;
        const std::int64_t start = stream.Position() - 4;
        if (!check_next) {
            stream.SetPosition(start);
            return true;
        }
        // The following header is decoded in a copy, so this header's fields survive a mismatch.
        TMPA_hdr next = *this;
        bool matched = false;
        if (free_format) {
            // The next header lies somewhere after the first 64 bytes: its distance is the
            // frame length, from which the bit rate follows.
            std::vector<std::uint8_t> block(kMpaFreeFormatSearch);
            const std::int32_t got = stream.Read(block.data(), kMpaFreeFormatSearch);
            // The block begins after the four header bytes, so the distance between headers is i +
            // 4; starting at 60 makes 64 the shortest length.
            for (int i = kMpaFreeFormatMinimum - 4; got > 0 && i + 4 <= got; ++i) {
                next.hdrl = LoadBE32(block.data() + i);
                if (next.decode(true) && next.free_format) {
                    freeframe_size = i + 4;
                    // hdrl still holds the first header; decoding it again derives the length and
                    // bit rate from the new measurement.
                    decode(false);
                    matched = true;
                    break;
                }
            }
        } else if (frame_length > 4) {
            stream.SetPosition(start + frame_length);
            std::uint8_t bytes[4];
            if (stream.Read(bytes, 4) == 4) {
                next.hdrl = LoadBE32(bytes);
                matched = next.decode(true);
            }
        }
        // After a mismatch the search resumes one byte past the refused candidate, so the stream
        // must allow seeking back.
        stream.SetPosition(start + (matched ? 0 : 1));
        if (matched) return true;
        held = 0;
    }
}

} // namespace pelvor
