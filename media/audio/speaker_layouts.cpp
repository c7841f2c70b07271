/*
 * Turns a channel mask into text, first by an exact search among the named layouts and, when that
 * finds nothing, by counting the set bits and, in the long form, listing the speakers by name.
 * Both tables are constant and live as long as the program, so the spans handed out stay valid.
 */
#include "media/audio/speaker_layouts.h"

#include <bit>

#include "foundation/format.h"

namespace pelvor {
namespace {

// The position in the array is the bit number, so the empty entries must stay to keep "unknown" at
// bit 31.
constexpr std::string_view kSpeakerNames[32] = {
    "front left",
    "front right",
    "front center",
    "low frequency",
    "back left",
    "back right",
    "front left of center",
    "front right of center",
    "back center",
    "side left",
    "side right",
    "top center",
    "top front left",
    "top front center",
    "top front right",
    "top back left",
    "top back center",
    "top back right",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "unknown",
};

// Masks are matched whole: 0x60F is bits 0 to 3 plus 9 and 10, the front three, low frequency and
// both sides. Each mask stands here once, so the order of rows does not affect which text a mask
// gets.
constexpr TSpeakerLayoutDescriptor kLayouts[] = {
    {0x4, "Mono", "1 Channel, monophonic speaker"},
    {0x600, "2 Ch. side", "2 Channels, side speakers"},
    {0x30, "2 Ch. back", "2 Channels, back speakers"},
    {0xC0, "2 Ch. center", "2 Channels, front/back center speakers"},
    {0x3, "Stereo", "2 Channels stereo, front speakers"},
    {0x103, "2+1 Ch.", "2+1 Channels, stereo + back center speaker"},
    {0x7, "Surround", "2.1 Channels surround, stereo + front center speaker"},
    {0x107, "4.0 Ch.", "4.0 Channels surround, stereo + front/back center speakers"},
    {0x603, "2+2 Ch.", "2+2 Channels, stereo + sides speakers"},
    {0x33, "Quad", "4 Channels quadraphonic, stereo + back speakers"},
    {0x607, "5.0 Ch.", "5.0 Channels, stereo + front center + sides speakers"},
    {0x60F, "5.1 Ch.", "5.1 Channels, stereo + front center + sides + low frequency speakers"},
    {0x37, "5.0 Ch. back", "5.0 Channels, stereo + front center + back speakers"},
    {0x3F, "5.1 Ch. back", "5.1 Channels, stereo + front center + back + low frequency speakers"},
    {0x137, "6.0 Ch.", "6.0 Channels, stereo + front/back centers + back speakers"},
    {0x837, "6.0 Ch. ovh", "6.0 Channels overhead, stereo + front/top centers + back speakers"},
    {0x6C3, "6.0 Ch. wide",
     "6.0 Channels wide, stereo + front left of center/center/right of center + side speakers"},
    {0x637, "7.0 Ch.", "7.0 Channels, Surround + side + back speakers"},
    {0x6C7, "7.0 Ch. wide",
     "7.0 Channels wide, stereo + front left of center/center/right of center + side speakers"},
    {0x63F, "7.1 Ch.", "7.1 Channels, Surround + side + back + low frequency speakers"},
    {0xFF, "7.1 Ch. wide",
     "7.1 Channels wide, stereo + front left of center/center/right of center + side + low "
     "frequency speakers"},
};

// Bits 31 and above name no speaker in the long form.
constexpr int kNamedSpeakerBits = 31;

} // namespace

std::span<const std::string_view> SpeakerNames() {
    return kSpeakerNames;
}

std::span<const TSpeakerLayoutDescriptor> SpeakerLayouts() {
    return kLayouts;
}

std::string channel_layout_text(bool long_form, std::uint64_t layout) {
    if (layout == 0) return {};
    // Rows hold 32-bit masks, so a layout with a higher bit set can match none of them and the
    // search is skipped.
    if ((layout >> 32) == 0) {
        for (const TSpeakerLayoutDescriptor& row : kLayouts)
            if (row.layout == layout) return std::string(long_form ? row.long_text : row.desc);
    }
    // Every set bit counts, even one the loop below does not name: 0x80000003 gives "3 Channels,
    // front left, front right".
    const int channels = std::popcount(layout);
    if (!long_form) return Format("%d Ch.", channels);
    std::string text = Format("%d Channels", channels);
    for (int bit = 0; bit < kNamedSpeakerBits; ++bit)
        if ((layout >> bit) & 1) text += ", " + std::string(kSpeakerNames[bit]);
    return text;
}

} // namespace pelvor
