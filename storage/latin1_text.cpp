/*
 * Converts between Latin-1 and UTF-8 without tables, since a Latin-1 byte equals its Unicode code
 * point and so needs at most two UTF-8 bytes.
 */
#include "storage/latin1_text.h"

#include <cstdint>

namespace pelvor {

std::string Latin1ToUtf8(std::string_view latin1) {
    std::string utf8;
    utf8.reserve(latin1.size());
    for (const char c : latin1) {
        const auto code = static_cast<std::uint8_t>(c);
        if (code < 0x80) {
            utf8.push_back(c);
        } else {
            // The top two bits go into the lead byte and the low six into the continuation byte:
            // 0xE9 becomes 0xC3 0xA9.
            utf8.push_back(static_cast<char>(0xC0 | (code >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return utf8;
}

std::string Utf8ToLatin1(std::string_view utf8, char replacement) {
    std::string latin1;
    latin1.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        if (lead < 0x80) {
            latin1.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        std::size_t valid = 1;
        while (valid < length && i + valid < utf8.size() &&
               (static_cast<std::uint8_t>(utf8[i + valid]) & 0xC0) == 0x80)
            ++valid;
        // Only the leads 0xC2 and 0xC3 encode U+0080 to U+00FF: 0xC3 0xA9 gives (3 << 6) | 0x29 =
        // 0xE9.
        if (length == 2 && valid == 2 && (lead == 0xC2 || lead == 0xC3)) {
            const auto next = static_cast<std::uint8_t>(utf8[i + 1]);
            latin1.push_back(static_cast<char>(((lead & 0x1F) << 6) | (next & 0x3F)));
        } else {
            latin1.push_back(replacement);
        }
        // Steps over just the bytes that belong together, so a truncated sequence costs one
        // replacement and the character after it survives.
        i += valid;
    }
    return latin1;
}

} // namespace pelvor
