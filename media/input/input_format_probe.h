// The demuxer an input file is opened with, chosen from its first bytes and its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "media/codec_registry.h"

namespace pelvor {

// How many bytes of a file the choice looks at first, and at most when what it finds is only
// a guess.
inline constexpr std::size_t kInputProbeSize = 32768;
inline constexpr std::size_t kInputProbeLargest = 1 << 20;

// Walks the input formats in look-up order: own formats with a probe score it plus 25 when
// the extension is one of theirs, and above 124 they win at once; own formats without one
// score 100 on their extension; FFmpeg answers its own choice with its score. The highest
// score wins, the earlier format on a tie, and a score of 0 never. `bytes` needs no padding.
TInputFormatRef ChooseInputFormat(std::span<const std::uint8_t> bytes, std::string_view file_name,
                                  int& score);

// Whether a format's extension list ("," or "|" separated) holds `extension` (lower case,
// without dots).
bool ExtensionListHolds(const char* extensions, std::string_view extension);

} // namespace pelvor
