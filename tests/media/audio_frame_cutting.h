// Cutting a whole stream into frames, fed in pieces of a chosen size, by one of our parsers
// or by libavcodec's (the oracle of the frame parser tests).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "media/own_items.h"

namespace pelvor::test {

struct CutAudioFrame {
    std::int64_t pos = -1;
    int size = 0;
    int sample_rate = 0;
    int channels = 0;
    std::uint64_t layout = 0;
    int frame_size = 0;
    std::int64_t bit_rate = 0;
    friend bool operator==(const CutAudioFrame&, const CutAudioFrame&) = default;
};
std::ostream& operator<<(std::ostream& out, const CutAudioFrame& frame);

std::vector<CutAudioFrame> CutWithParser(IParser& parser, const std::string& bytes, int piece);
std::vector<CutAudioFrame> CutWithLavc(AVCodecID codec, const std::string& bytes, int piece);

} // namespace pelvor::test
