// Speaker positions of a channel-layout mask (bit n = speaker n) and the named layouts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pelvor {

struct TSpeakerLayoutDescriptor {
    std::uint32_t layout;
    std::string_view desc;      // short text
    std::string_view long_text; // long text
};

// The 32 speaker names by bit; bits 18 to 30 have empty names.
std::span<const std::string_view> SpeakerNames();
// The 21 named layouts, in lookup order.
std::span<const TSpeakerLayoutDescriptor> SpeakerLayouts();

// A named layout's text, else the channel count ("6 Ch.") or, in the long form, the count
// and the speakers ("2 Channels, front left, front center"). Empty for 0.
std::string channel_layout_text(bool long_form, std::uint64_t layout);

} // namespace pelvor
