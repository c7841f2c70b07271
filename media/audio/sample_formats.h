// FFmpeg's eleven sample formats as the audio records use them: sample size, layout and the
// same samples in the other layout. Numbers are FFmpeg's of the time (format_dictionaries.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace pelvor {

constexpr std::int32_t kSampleFmtNone = -1;
constexpr std::int32_t kSampleFmtU8 = 0;
constexpr std::int32_t kSampleFmtS16 = 1;
constexpr std::int32_t kSampleFmtS32 = 2;
constexpr std::int32_t kSampleFmtFlt = 3;
constexpr std::int32_t kSampleFmtDbl = 4;
constexpr std::int32_t kSampleFmtU8p = 5;
constexpr std::int32_t kSampleFmtS16p = 6;
constexpr std::int32_t kSampleFmtS32p = 7;
constexpr std::int32_t kSampleFmtFltp = 8;
constexpr std::int32_t kSampleFmtDblp = 9;

struct TSampleFormatDescriptor {
    std::string_view name;
    std::int32_t bits;
    std::int32_t bytes;
    bool planar;
    std::int32_t alt; // the same samples in the other layout
};

// The row of `format`; numbers outside -1..9 answer the "none" row.
const TSampleFormatDescriptor& SampleFormatDescriptor(std::int32_t format);

} // namespace pelvor
