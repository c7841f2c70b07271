/*
 * Finds the tightest label limit among the chosen file systems by starting from no limit and
 * lowering it for each one that is written, with lengths counted in UTF-16 code units.
 */
#include "storage/volume_label_room.h"

#include <algorithm>
#include <limits>
#include <string>

#include "foundation/unicode_text.h"
#include "storage/udf_descriptors.h"

namespace pelvor {
namespace {

// The volume identifier fields the writers fill.
constexpr std::size_t kIsoVolumeIdBytes = 32;
constexpr std::size_t kUdfVolumeIdBytes = 32; // d-string: CS0 compression byte + text + length

} // namespace

std::size_t VolumeLabelRoom(const TVolumeLabelFileSystems& written, std::string_view label) {
    std::size_t room = std::numeric_limits<std::size_t>::max();
    if (written.Iso) room = std::min(room, kIsoVolumeIdBytes);
    if (written.Joliet) room = std::min(room, kIsoVolumeIdBytes / 2);
    if (written.Udf) {
        const std::size_t textBytes = kUdfVolumeIdBytes - 2;
        // The label's content matters only here: when it needs 16-bit text, the whole field does,
        // so 30 / 2 = 15.
        room = std::min(room, NeedsUnicode(Utf8ToUtf16(label)) ? textBytes / 2 : textBytes);
    }
    return room;
}

std::size_t VolumeLabelLength(std::string_view label) {
    return Utf8ToUtf16(label).size();
}

} // namespace pelvor
