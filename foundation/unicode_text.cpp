/*
 * Decodes UTF-8 one character at a time and builds conversion, validation, case mapping,
 * comparison and search on that. DecodeUtf8 reports a bad sequence as one invalid byte, and its
 * callers choose what becomes of it: U+FFFD for UTF-16, a code of its own for comparing and
 * searching, the byte itself for upper-casing, or a false answer from the validity check. A decode
 * consumes at least one byte, so the loops over a text always move on. The case functions share
 * one locale object, made on first use.
 */
#include "foundation/unicode_text.h"

#include <algorithm>
#include <cstdint>
#include <locale.h>
#include <vector>
#include <wctype.h>

namespace pelvor {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The defaults describe a failed decode, so DecodeUtf8 answers every invalid sequence with an
// empty initialiser: U+FFFD, one byte, not valid.
struct Decoded {
    char32_t code = kReplacement;
    std::size_t length = 1; // bytes consumed
    bool valid = false;
};

// The lead byte of a multi-byte sequence: its marker bits, the sequence length and the
// smallest code a sequence of that length may carry (smaller ones are overlong forms).
struct LeadByte {
    std::uint8_t marker_mask;
    std::uint8_t marker;
    std::size_t length;
    char32_t minimum;
};
// Masking a byte and comparing it with the marker finds its row: 0xC3 & 0xE0 is 0xC0, a two-byte
// sequence. Continuation bytes 0x80 to 0xBF match no row, so they cannot start a character.
constexpr LeadByte kLeadBytes[] = {
    {0xE0, 0xC0, 2, 0x80},
    {0xF0, 0xE0, 3, 0x800},
    {0xF8, 0xF0, 4, 0x10000},
};

// One character at `pos`; an invalid sequence consumes one byte.
Decoded DecodeUtf8(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t first = byte(pos);
    if (first < 0x80) return {first, 1, true};
    for (const LeadByte& lead : kLeadBytes) {
        if ((first & lead.marker_mask) != lead.marker) continue;
        if (text.size() - pos < lead.length) return {};
        // The inverted mask leaves the payload bits, and each continuation byte adds six: C3 A9
        // starts with 3, then (3 << 6) | 0x29 gives U+00E9.
        char32_t code = first & static_cast<std::uint8_t>(~lead.marker_mask);
        for (std::size_t i = 1; i < lead.length; ++i) {
            if ((byte(pos + i) & 0xC0) != 0x80) return {};
            code = (code << 6) | (byte(pos + i) & 0x3F);
        }
        // The minimum turns away overlong forms, such as C0 80, which would decode to 0.
        // Surrogates are refused too, which leaves U+DC80 to U+DCFF free to stand for invalid
        // bytes in Utf8ToCodePoints.
        if (code < lead.minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
        return {code, lead.length, true};
    }
    return {};
}

// Expects a code point already cleared of surrogates and not above 0x10FFFF, as nothing is checked
// here. U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The C library's UTF-8 locale carries the full Unicode case table; without it only ASCII
// letters change.
locale_t Utf8Locale() {
    // Created once and kept for the life of the process. It is null when the system lacks the
    // locale, which is why the case functions test it before use.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return utf8;
}

char32_t UpperCase(char32_t code) {
    if (locale_t utf8 = Utf8Locale())
        return static_cast<char32_t>(towupper_l(static_cast<wint_t>(code), utf8));
    return code >= 'a' && code <= 'z' ? code - 32 : code;
}

} // namespace

bool IsValidUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        // ASCII bytes are passed over without a full decode.
        if ((text[pos] & 0x80) == 0) {
            ++pos;
            continue;
        }
        const Decoded d = DecodeUtf8(text, pos);
        if (!d.valid) return false;
        pos += d.length;
    }
    return true;
}

std::u32string Utf8ToCodePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = DecodeUtf8(text, pos);
        // A failed byte is at least 0x80, so 0xFF becomes U+DCFF and can never equal a decoded
        // character.
        out += d.valid ? d.code : 0xDC00 + static_cast<std::uint8_t>(text[pos]);
        pos += d.length;
    }
    return out;
}

char32_t FoldCase(char32_t c) {
    if (locale_t utf8 = Utf8Locale())
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

int CompareIgnoringCase(std::string_view a, std::string_view b) {
    const std::u32string left = Utf8ToCodePoints(a), right = Utf8ToCodePoints(b);
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char32_t x = FoldCase(left[i]), y = FoldCase(right[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // With the common part equal, the shorter text sorts first: "Ab" comes before "abc". The order
    // is that of the folded code points, not of a language's alphabet.
    return left.size() == right.size() ? 0 : left.size() < right.size() ? -1 : 1;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = DecodeUtf8(text, pos);
        pos += d.length;
        // An invalid sequence needs no case of its own, as its code is already U+FFFD.
        if (d.code < 0x10000) {
            out += static_cast<char16_t>(d.code);
        } else {
            // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
            const char32_t v = d.code - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        char32_t code = unit;
        // A high surrogate counts only with a low one right after it, and then both units are
        // consumed. Any other surrogate falls to the branch below.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            code = kReplacement;
        }
        AppendUtf8(out, code);
    }
    return out;
}

std::string Utf8UpperCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = DecodeUtf8(text, pos);
        if (d.valid)
            AppendUtf8(out, UpperCase(d.code));
        else
            out += text[pos];
        pos += d.length;
    }
    return out;
}

TextMatch Utf8FindIgnoringCase(std::string_view text, std::string_view pattern, std::size_t from) {
    struct Character {
        char32_t upper;
        std::size_t offset;
    };
    const auto characters = [](std::string_view s, std::size_t start) {
        std::vector<Character> list;
        // Offsets count from the start of the whole text even when the scan begins later. A start
        // inside a character makes its remaining bytes count as invalid ones.
        for (std::size_t pos = start; pos < s.size();) {
            const Decoded d = DecodeUtf8(s, pos);
            // An invalid byte matches only the same byte: keep it apart from every character.
            list.push_back({d.valid ? UpperCase(d.code) : 0x110000 + std::uint8_t(s[pos]), pos});
            pos += d.length;
        }
        return list;
    };
    // An empty pattern matches nowhere, not at `from`.
    if (pattern.empty() || from > text.size()) return {};
    const std::vector<Character> haystack = characters(text, from);
    const std::vector<Character> needle = characters(pattern, 0);
    for (std::size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
        std::size_t i = 0;
        while (i < needle.size() && haystack[start + i].upper == needle[i].upper)
            ++i;
        if (i < needle.size()) continue;
        // The match ends where the next character begins, or at the end of the text: "ab" in
        // "xAbc" gives position 1 and length 2.
        const std::size_t end =
            start + i < haystack.size() ? haystack[start + i].offset : text.size();
        return {haystack[start].offset, end - haystack[start].offset};
    }
    return {};
}

} // namespace pelvor
