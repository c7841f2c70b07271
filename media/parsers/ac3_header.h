// AC-3 and E-AC-3 frame headers (ATSC A/52): the sync word and the 6 bytes after it.
#pragma once

#include <cstdint>

namespace pelvor {

inline constexpr int kAc3HeaderBytes = 8;

struct TAc3Header {
    bool eac3 = false;
    int bsid = 0;
    int frame_bytes = 0;
    int bit_rate = 0; // bit/s
    int sample_rate = 0;
    int channels = 0;
    std::uint64_t channel_layout = 0; // FFmpeg's channel mask
    int samples = 0;                  // per frame
    int acmod = 0;
    bool lfe = false;
};

// Decodes the 8 bytes at `data` (starting with 0x0B 0x77); false when they are no header.
// bsid 0 to 8 is AC-3, 11 to 16 E-AC-3; other values are none.
bool DecodeAc3Header(const std::uint8_t* data, TAc3Header& header);

// The frame size in bytes of an AC-3 frame by its sample-rate and frame-size codes; 0 for
// codes that name none. The bit rate (kbit/s) of a frame-size code; 0 when it names none.
int Ac3FrameBytes(int fscod, int frmsizecod);
// 48000, 44100 or 32000 by the sample-rate code; 0 for code 3.
int Ac3SampleRate(int fscod);
int Ac3BitRateKbps(int frmsizecod);

} // namespace pelvor
