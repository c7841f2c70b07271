/*
 * Walks subtitle text once, byte position by byte position, and copies it to the output while
 * inserting font tags where the fallback callback names another family. Override blocks go through
 * ReadBlock, which updates the family and drawing flag that later characters are judged by. Text
 * characters are decoded singly and compared with the wrap in force, so a tag is written only when
 * the answer changes. With style family A and a fallback B for Ж, "aЖb" becomes "a{\fnB}Ж{\fnA}b".
 */
#include "picture/text/font_fallback_text.h"

namespace pelvor {
namespace {

// One UTF-8 sequence at text[i]; a malformed byte stands for itself.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const int length = lead < 0x80         ? 1
                       : (lead >> 5) == 6  ? 2
                       : (lead >> 4) == 14 ? 3
                       : (lead >> 3) == 30 ? 4
                                           : 1;
    if (length == 1 || i + static_cast<std::size_t>(length) > text.size()) return text[i++] & 0xFF;
    // The shift leaves the payload bits of the lead byte: E2 82 AC has length 3, mask 0x0F, and
    // builds 0x2, 0x82, then 0x20AC.
    char32_t code = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        // i has not moved yet, so a broken sequence consumes its lead byte alone and decoding
        // resumes at the next byte.
        if ((byte(i + k) & 0xC0) != 0x80) return text[i++] & 0xFF;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return code;
}

// A family name as it may stand inside an override block.
std::string TagName(const std::string& family) {
    // A brace or backslash in the name would end the block or start another tag.
    std::string name;
    for (char c : family)
        if (c != '}' && c != '\\' && c != '{') name.push_back(c);
    return name;
}

struct BlockState {
    std::string family;
    bool drawing = false;
};

// Follows the \fn, \r and \p tags of one override block (without its braces).
void ReadBlock(std::string_view block, const std::string& style_family, BlockState& state,
               const std::function<void(const std::string&)>& used) {
    for (std::size_t at = block.find('\\'); at != std::string_view::npos;
         at = block.find('\\', at + 1)) {
        const std::string_view tag = block.substr(at + 1);
        if (tag.substr(0, 2) == "fn") {
            const std::string_view rest = tag.substr(2);
            std::string name(rest.substr(0, rest.find('\\')));
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            state.family = name.empty() ? style_family : name;
            used(state.family);
        } else if (tag.substr(0, 1) == "r") {
            // Matches any tag beginning with r, whatever follows it.
            state.family = style_family;
        } else if (tag.size() >= 2 && tag[0] == 'p' && tag[1] >= '0' && tag[1] <= '9') {
            // The digit test above keeps \pos and \pbo out. All digits are read, so \p10 turns
            // drawing on and \p0 turns it off.
            bool nonzero = false;
            for (std::size_t k = 1; k < tag.size() && tag[k] >= '0' && tag[k] <= '9'; ++k)
                nonzero = nonzero || tag[k] != '0';
            state.drawing = nonzero;
        }
    }
}

} // namespace

std::string WrapFallbackRuns(std::string_view text, const std::string& style_family,
                             const TFallbackFamily& fallback,
                             const std::function<void(const std::string&)>& used) {
    std::string out;
    out.reserve(text.size());
    BlockState state{style_family, false};
    std::optional<std::string> wrapped; // the fallback family in force, if any
    const auto close_wrap = [&] {
        if (!wrapped) return;
        out += "{\\fn" + TagName(state.family) + "}";
        wrapped.reset();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '{') {
            const std::size_t end = text.find('}', i);
            if (end != std::string_view::npos) {
                // Must precede ReadBlock: the wrap is closed with the family in force before the
                // block, and the block's own tags then have the last word. It also means no wrap
                // is open while drawing.
                close_wrap();
                ReadBlock(text.substr(i + 1, end - i - 1), style_family, state, used);
                out.append(text.substr(i, end - i + 1));
                i = end + 1;
                continue;
            }
        }
        // An unclosed brace falls through to here and is treated as ordinary text.
        if (text[i] == '\\' && i + 1 < text.size()) {
            out.append(text.substr(i, 2)); // \N, \n, \h and the like
            i += 2;
            continue;
        }
        const std::size_t start = i;
        const char32_t code = DecodeUtf8(text, i);
        // Spaces and control characters are not looked up, so they stay inside an open wrap
        // instead of splitting it.
        if (!state.drawing && code > 0x20) {
            const std::optional<std::string> want = fallback(state.family, code);
            // Moving from one fallback to another writes just the new tag; the text's family is
            // restored only when no fallback is wanted.
            if (want != wrapped) {
                if (want) {
                    used(*want);
                    out += "{\\fn" + TagName(*want) + "}";
                    wrapped = want;
                } else {
                    close_wrap();
                }
            }
        }
        out.append(text.substr(start, i - start));
    }
    return out;
}

} // namespace pelvor
