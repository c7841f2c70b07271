// How long a volume label the written file systems keep. Each one stores the label in a
// fixed descriptor field and the writers cut a longer label to fit, so a label is checked
// against this room before it is taken.
#pragma once

#include <cstddef>
#include <string_view>

namespace pelvor {

struct TVolumeLabelFileSystems {
    bool Iso = false;
    bool Joliet = false;
    bool Udf = false;
};

// The most characters (UTF-16 code units) of `label` that every file system of `written`
// keeps whole: 32 in ISO 9660, 16 in Joliet (the same 32 bytes in UCS-2), 30 in UDF (the
// primary descriptor's 32-byte d-string), 15 there when the label needs 16-bit characters.
// No file system: no limit.
std::size_t VolumeLabelRoom(const TVolumeLabelFileSystems& written, std::string_view label);
// The label's length in the characters VolumeLabelRoom counts.
std::size_t VolumeLabelLength(std::string_view label);

} // namespace pelvor
