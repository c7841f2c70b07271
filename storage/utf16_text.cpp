/*
 * Converts one code unit at a time, so lengths match and a surrogate pair becomes two question
 * marks.
 */
#include "storage/utf16_text.h"

namespace pelvor {
std::u16string Latin1ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // The unsigned char step prevents sign extension: byte 0xE9 becomes U+00E9.
    for (const char c : text)
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

std::string Utf16ToLatin1(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char16_t c : text)
        out += c <= 0xFF ? static_cast<char>(c) : '?';
    return out;
}

} // namespace pelvor
