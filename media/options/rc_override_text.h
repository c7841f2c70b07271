// Rate-control overrides (FFmpeg's RcOverride: a frame range with a quantiser or a quality
// factor) as text, in two forms:
//   named      "start_frame=10 end_frame=20 qscale=2 quality_factor=0.500"
//   positional "(10, 20, 2, 0.50)"
// Reading is lenient: names in any case and order, a missing name gives 0; signs are not
// read. Numbers are written with a full stop whatever the locale.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <string>
#include <string_view>

namespace pelvor {

// The positional form when the text holds "(", else the named form.
RcOverride RcOverrideFromText(std::string_view text);
std::string AsString_explicit(const RcOverride& value);
std::string AsString_implicit(const RcOverride& value);

} // namespace pelvor
