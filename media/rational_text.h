// Frame rates and aspect ratios typed by a user or stored as text: "25", "29.97", "1,85",
// "16:9", "30000/1001", "2.35:1".
#pragma once

#include <string_view>

#include "media/rational.h"

namespace pelvor {

// An empty text, an unreadable one and "-1" give the empty rational. A text without "/" or
// ":" is a decimal number ("," or "." before the decimals) approximated with terms up to 256
// ("29.97" gives 30/1). A fraction is taken as written, decimals turned into whole terms and
// not reduced ("2.35:1" gives 235/100); an unreadable numerator reads 0, an unreadable
// denominator 1.
AVRational RationalFromText(std::string_view text);

} // namespace pelvor
