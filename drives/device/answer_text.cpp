/*
 * Turns one fixed-width field of a drive answer into UTF-8 text. The cut at the first zero comes
 * first, then trimming, and the per-byte filter runs last on what is left. HexByte stands apart
 * and formats a single byte.
 */
#include "drives/device/answer_text.h"

#include <algorithm>

namespace pelvor {
namespace {

void AppendLatin1(std::string& text, std::uint8_t byte) {
    if (byte < 0x80) {
        text += static_cast<char>(byte);
        return;
    }
    // Bytes of 80h and above take two UTF-8 bytes: E9h becomes C3h A9h.
    text += static_cast<char>(0xC0 | byte >> 6);
    text += static_cast<char>(0x80 | (byte & 0x3F));
}

bool Kept(std::uint8_t byte, AnswerBytes which) {
    switch (which) {
    case AnswerBytes::Printable:
        return byte >= 0x20;
    case AnswerBytes::NonZero:
    case AnswerBytes::UpToZero:
        return byte != 0;
    case AnswerBytes::All:
        break;
    }
    return true;
}

} // namespace

std::string AnswerText(std::span<const std::uint8_t> field, AnswerBytes which, bool trim) {
    if (which == AnswerBytes::UpToZero)
        field = field.first(static_cast<std::size_t>(
            std::find(field.begin(), field.end(), std::uint8_t{0}) - field.begin()));
    if (trim) {
        const auto isPadding = [](std::uint8_t byte) { return byte <= 0x20; };
        const auto first = std::find_if_not(field.begin(), field.end(), isPadding);
        // base() points one past the last byte to keep. In a field of padding alone it is the
        // beginning while first is the end, so the test below fails and the text is empty.
        const auto last = std::find_if_not(field.rbegin(), field.rend(), isPadding).base();
        field = first < last ? std::span(first, last) : std::span<const std::uint8_t>();
    }
    std::string text;
    for (const std::uint8_t byte : field)
        if (Kept(byte, which)) AppendLatin1(text, byte);
    return text;
}

} // namespace pelvor

namespace pelvor {

std::string HexByte(std::uint8_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

} // namespace pelvor
