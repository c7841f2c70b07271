// The translate call: every user-visible text is written in English in the code and passed
// through localise_string at the point of use.
#pragma once

#include <string>
#include <string_view>

namespace pelvor {

// The translation of `english` in the selected language, or `english` itself when no
// up-to-date translation exists.
std::string localise_string(std::string_view english);

} // namespace pelvor
