/*
 * Hashes translation texts, encodes them as quoted literals and back, and compares format
 * placeholders. The hash turns its text into UTF-16LE bytes, mixes them twelve at a time into
 * three running words and adds the remaining bytes before a last scramble. quote_literal and
 * unquote_literal share one syntax of quotes, doubled quotes and # codes, so a change to one needs
 * the matching change in the other. No state is kept between calls.
 */
#include "foundation/localisation_text.h"

#include <bit>

#include "foundation/byte_order.h"
#include "foundation/text_helpers.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

std::uint32_t Rot(std::uint32_t x, int k) {
    return std::rotl(x, k);
}

// The steps work on words changed by earlier steps, and the unsigned arithmetic wraps modulo 2^32,
// so both the order and the rotation counts decide the hash.
void Mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
    a -= c, a ^= Rot(c, 4), c += b;
    b -= a, b ^= Rot(a, 6), a += c;
    c -= b, c ^= Rot(b, 8), b += a;
    a -= c, a ^= Rot(c, 16), c += b;
    b -= a, b ^= Rot(a, 19), a += c;
    c -= b, c ^= Rot(b, 4), b += a;
}

void Final(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
    c ^= b, c -= Rot(b, 14);
    a ^= c, a -= Rot(c, 11);
    b ^= a, b -= Rot(a, 25);
    c ^= b, c -= Rot(b, 16);
    a ^= c, a -= Rot(c, 4);
    b ^= a, b -= Rot(a, 14);
    c ^= b, c -= Rot(b, 24);
}

// A tail group of 1 to 4 bytes: a whole group is a little-endian word, a partial one is
// read most significant byte first.
std::uint32_t TailGroup(const std::uint8_t* p, std::size_t count) {
    if (count >= 4) return LoadLE32(p);
    // The hash works on 16-bit units, so a partial group from it has 2 bytes: "A" is stored as 41
    // 00 and gives 0x4100, not 0x0041.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = (value << 8) | p[i];
    return value;
}

bool IsControl(char c) {
    // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up would be negative and
    // count as control characters.
    return static_cast<unsigned char>(c) < 32;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads "$" and up to 4 hex digits, or up to 5 decimal digits, at `pos`; false when no digit
// follows.
bool ReadCharacterCode(std::string_view text, std::size_t& pos, std::uint32_t& code) {
    code = 0;
    std::size_t digits = 0;
    if (pos < text.size() && text[pos] == '$') {
        ++pos;
        while (digits < 4 && pos < text.size() && IsHexDigit(text[pos])) {
            code = code * 16 + static_cast<std::uint32_t>(HexCharValue(text[pos++]));
            ++digits;
        }
    } else {
        while (digits < 5 && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            code = code * 10 + static_cast<std::uint32_t>(text[pos++] - '0');
            ++digits;
        }
    }
    // Five decimal digits can exceed 16 bits, and the excess is dropped: 65601 becomes 65, the
    // code of "A".
    code &= 0xFFFF;
    return digits > 0;
}

} // namespace

std::uint32_t hash_little(std::string_view text, std::uint32_t initial_value) {
    const std::u16string units = Utf8ToUtf16(text);
    std::size_t length = units.size() * 2;
    // An empty text hashes to 0 whatever initial_value is.
    if (length == 0) return 0;
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        StoreLE16(reinterpret_cast<std::uint8_t*>(&bytes[2 * i]), units[i]);
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());

    std::uint32_t a = 0xDEADBEEFu + initial_value;
    std::uint32_t b = a;
    std::uint32_t c = a;
    // Exactly 12 remaining bytes are left for the tail, so Final never runs without fresh input:
    // 14 bytes take one Mix and leave 2.
    while (length > 12) {
        a += LoadLE32(p);
        b += LoadLE32(p + 4);
        c += LoadLE32(p + 8);
        Mix(a, b, c);
        p += 12;
        length -= 12;
    }
    std::uint32_t* const words[] = {&a, &b, &c};
    for (std::size_t group = 0; group * 4 < length; ++group)
        *words[group] += TailGroup(p + group * 4, std::min<std::size_t>(4, length - group * 4));
    Final(a, b, c);
    return c;
}

// A run of control characters closes the quotes once and the next ordinary character reopens them:
// a, line feed, b becomes 'a'#10'b', and it's becomes 'it''s'.
std::string quote_literal(std::string_view text) {
    std::string out = "'";
    bool after_control = false;
    for (char c : text) {
        if (IsControl(c)) {
            if (!after_control) out += '\'';
            out += '#';
            out += std::to_string(static_cast<int>(c));
            after_control = true;
            continue;
        }
        if (after_control) out += '\'';
        out += c;
        if (c == '\'') out += '\'';
        after_control = false;
    }
    out += '\'';
    return out;
}

std::string unquote_literal(std::string_view text) {
    if (text.empty()) return {};
    std::string out;
    bool quoted = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (IsControl(c)) break;
        // Outside quotes, blanks and plus signs merely join pieces; inside them they are text.
        if (c == ' ' || c == '+') {
            if (quoted) out += c;
            ++pos;
        } else if (c == '#' && !quoted) {
            ++pos;
            std::uint32_t code;
            if (ReadCharacterCode(text, pos, code))
                out += Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(code)));
        } else if (c == '\'') {
            // Only inside quotes does a doubled quote stand for one quote; outside, the first
            // opens a piece and the second closes it.
            if (quoted && pos + 1 < text.size() && text[pos + 1] == '\'') {
                out += '\'';
                pos += 2;
            } else {
                quoted = !quoted;
                ++pos;
            }
        } else if (quoted) {
            out += c;
            ++pos;
        } else {
            break;
        }
    }
    // Nothing decoded means the text was no literal, except for '' which is the encoding of the
    // empty text.
    if (out.empty() && text != "''") return std::string(text);
    return out;
}

std::string format_signature(std::string_view text) {
    std::string signature;
    bool in_specifier = false;
    for (char c : text) {
        if (signature.size() >= 255) break;
        if (c == '%') {
            // A second % cancels the first, so %% adds nothing: "%5.2f of %d%%" gives "FD".
            in_specifier = !in_specifier;
        } else if ((c >= '0' && c <= '9') || c == '.') {
            // part of a width or precision
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            if (in_specifier) signature += static_cast<char>(c & ~0x20);
            in_specifier = false;
        } else {
            in_specifier = false;
        }
    }
    return signature;
}

bool same_format_signature(std::string_view a, std::string_view b) {
    // Needed because a text without placeholders also has an empty signature: "" and "Hello" would
    // otherwise match.
    if (a.empty() != b.empty()) return false;
    return format_signature(a) == format_signature(b);
}

} // namespace pelvor
