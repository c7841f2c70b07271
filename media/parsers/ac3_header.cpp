/*
 * Turns the 8 bytes at a sync word into a TAc3Header. DecodeAc3Header checks the sync word, takes
 * bsid from byte 5, where both formats keep it, and hands a bit reader set just past the sync word
 * to DecodeAc3Core or DecodeEac3. Those read the fields in stream order and write `header` after
 * their last refusal, so a false answer leaves the caller's header as it was.
 */
#include "media/parsers/ac3_header.h"

#include <array>

#include "media/bits/bit_reader.h"

namespace pelvor {

namespace {

constexpr std::array<int, 19> kAc3BitRates = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                              192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr std::array<int, 3> kAc3SampleRates = {48000, 44100, 32000};
constexpr std::array<int, 8> kAc3ChannelsByAcmod = {2, 1, 2, 3, 3, 4, 4, 5};
constexpr std::array<std::uint64_t, 8> kAc3LayoutByAcmod = {0x3,   0x4,   0x3,   0x7,
                                                            0x103, 0x107, 0x603, 0x607};
constexpr std::uint64_t kAc3LfeMask = 0x8;
constexpr std::array<int, 4> kEac3BlocksByCode = {1, 2, 3, 6};

// After acmod: the mix levels that come before the LFE bit.
void SkipAc3MixFields(TBitReader& bits, int acmod) {
    // Which fields are present depends on acmod, and a wrong count here would take the LFE flag
    // from the wrong bit: acmod 7 skips 2 + 2 bits, acmod 2 skips 2, acmod 1 none.
    if ((acmod & 1) && acmod != 1) skip_bits(bits, 2); // centre mix level
    if (acmod & 4) skip_bits(bits, 2);                 // surround mix level
    if (acmod == 2) skip_bits(bits, 2);                // Dolby surround mode
}

void SetAc3Channels(TAc3Header& header, int acmod, bool lfe) {
    header.acmod = acmod;
    header.lfe = lfe;
    // acmod 7 with LFE gives 5 + 1 = 6 channels and the mask 0x607 | 0x8 = 0x60F.
    header.channels = kAc3ChannelsByAcmod[acmod] + (lfe ? 1 : 0);
    header.channel_layout = kAc3LayoutByAcmod[acmod] | (lfe ? kAc3LfeMask : 0);
}

bool DecodeAc3Core(TBitReader& bits, int bsid, TAc3Header& header) {
    skip_bits(bits, 16); // CRC
    const int fscod = static_cast<int>(get_bits(bits, 2));
    const int frmsizecod = static_cast<int>(get_bits(bits, 6));
    // Code 3 has no entry in kAc3SampleRates, and 37 is the last code whose half (18) still falls
    // in the 19 bit rates.
    if (fscod == 3 || frmsizecod > 37) return false;
    skip_bits(bits, 5 + 3); // bsid, bsmod
    const int acmod = static_cast<int>(get_bits(bits, 3));
    SkipAc3MixFields(bits, acmod);
    const bool lfe = get_bit(bits) != 0;
    header = {};
    header.bsid = bsid;
    header.sample_rate = kAc3SampleRates[fscod];
    header.bit_rate = Ac3BitRateKbps(frmsizecod) * 1000;
    header.frame_bytes = Ac3FrameBytes(fscod, frmsizecod);
    header.samples = 1536;
    SetAc3Channels(header, acmod, lfe);
    return true;
}

bool DecodeEac3(TBitReader& bits, int bsid, TAc3Header& header) {
    const int stream_type = static_cast<int>(get_bits(bits, 2));
    if (stream_type == 3) return false;
    skip_bits(bits, 3); // substream id
    // The field counts 16-bit words, less one: 767 gives 768 * 2 = 1536 bytes.
    const int frame_bytes = (static_cast<int>(get_bits(bits, 11)) + 1) * 2;
    if (frame_bytes < 7 * 2) return false;
    const int fscod = static_cast<int>(get_bits(bits, 2));
    int blocks = 6;
    int rate = 0;
    if (fscod == 3) {
        const int fscod2 = static_cast<int>(get_bits(bits, 2));
        if (fscod2 == 3) return false;
        // The half rates come without a block code, so `blocks` stays 6; fscod2 0 gives 24000.
        rate = kAc3SampleRates[fscod2] / 2;
    } else {
        blocks = kEac3BlocksByCode[get_bits(bits, 2)];
        rate = kAc3SampleRates[fscod];
    }
    const int acmod = static_cast<int>(get_bits(bits, 3));
    const bool lfe = get_bit(bits) != 0;
    header = {};
    header.eac3 = true;
    header.bsid = bsid;
    header.frame_bytes = frame_bytes;
    header.sample_rate = rate;
    header.samples = blocks * 256;
    // The rate follows from size and duration: 1536 bytes for 1536 samples at 48000 Hz make 384000
    // bit/s.
    header.bit_rate =
        static_cast<int>(static_cast<std::int64_t>(frame_bytes) * rate * 8 / header.samples);
    SetAc3Channels(header, acmod, lfe);
    return true;
}

} // namespace

int Ac3SampleRate(int fscod) {
    return fscod >= 0 && fscod < 3 ? kAc3SampleRates[static_cast<std::size_t>(fscod)] : 0;
}

int Ac3BitRateKbps(int frmsizecod) {
    if (frmsizecod < 0 || frmsizecod > 37) return 0;
    // Codes come in pairs for one rate: 16 and 17 both give index 8, 128 kbit/s.
    return kAc3BitRates[static_cast<std::size_t>(frmsizecod / 2)];
}

int Ac3FrameBytes(int fscod, int frmsizecod) {
    const int kbps = Ac3BitRateKbps(frmsizecod);
    // A frame-size code without a rate takes the default branch, whatever fscod is.
    switch (kbps ? fscod : 3) {
    case 0:
        // 1536 samples last 32 ms at 48000 Hz, which makes 4 bytes for each kbit/s: 448 gives
        // 1792.
        return kbps * 4;
    case 1:
        // The size in 16-bit words is rounded down, and the odd code of a pair adds one: at 128
        // kbit/s code 16 gives 278 words (556 bytes), code 17 gives 279 (558 bytes).
        return (kbps * 320 / 147 + (frmsizecod & 1)) * 2;
    case 2:
        return kbps * 6;
    default:
        return 0;
    }
}

bool DecodeAc3Header(const std::uint8_t* data, TAc3Header& header) {
    if (data[0] != 0x0B || data[1] != 0x77) return false;
    const int bsid = data[5] >> 3;
    TBitReader bits;
    init_bit_reader(bits, data + 2, (kAc3HeaderBytes - 2) * 8);
    if (bsid <= 8) return DecodeAc3Core(bits, bsid, header);
    if (bsid >= 11 && bsid <= 16) return DecodeEac3(bits, bsid, header);
    return false;
}

} // namespace pelvor
