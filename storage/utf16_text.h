// UTF-8 <-> UTF-16 for the disc formats that name things in UTF-16 (Joliet, UDF), and the
// Latin-1 crossing.
//
// Image trees keep long names as UTF-16 because their order and their length limits are
// defined in code units. The UTF-8 conversions are the foundation's: invalid UTF-8 bytes
// become U+FFFD rather than being dropped, so a badly encoded source name still yields a
// distinct, visible name.
#pragma once

#include <string>
#include <string_view>

#include "foundation/unicode_text.h"

namespace pelvor {

// Latin-1 bytes to UTF-16 and back; characters above U+00FF become '?'.
std::u16string Latin1ToUtf16(std::string_view Text);
std::string Utf16ToLatin1(std::u16string_view Text);

} // namespace pelvor
