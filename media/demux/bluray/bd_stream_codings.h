// FFmpeg streams for the coding types and attributes of Blu-ray stream tables.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>

namespace pelvor {

class TStreamAttributeType;

inline constexpr std::uint8_t kBdCodingTrueHd = 0x83;

// Fills a new stream's codec type and id, picture size and rate, and language from a stream
// record. False for a coding type or attribute code that has no rule.
bool DescribeBdStream(AVStream& stream, std::uint8_t coding_type,
                      const TStreamAttributeType* attribute);

} // namespace pelvor
