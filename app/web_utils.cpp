/*
 * Takes domains and file names out of web addresses by plain text search, without checking that an
 * address is well formed. GetFileNameFromUrl cuts the last path part and can pass it to
 * CleanFileName, which decodes character references, replaces characters unfit for a name and
 * throws when nothing remains. Texts are handled byte by byte, which leaves UTF-8 intact because
 * the characters searched for are all ASCII.
 */
#include "app/web_utils.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

#include "foundation/property_value_text.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

constexpr std::string_view kUnknownFileName = "unknown_file_name.ext";
constexpr std::size_t kMaxFileNameLength = 255;

constexpr std::pair<std::string_view, char32_t> kNamedReferences[] = {
    {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}, {"nbsp", 0xA0},
};

void AppendUtf8(std::string& out, char32_t c) {
    std::u16string units;
    if (c < 0x10000) {
        units += static_cast<char16_t>(c);
    } else {
        // Above U+FFFF a character needs two UTF-16 units: U+1F600 leaves 0xF600, which gives
        // 0xD83D and 0xDE00.
        units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    out += Utf16ToUtf8(units);
}

// The character a reference body ("amp", "#233", "#xE9") stands for.
std::optional<char32_t> DecodeReference(std::string_view body) {
    if (body.starts_with('#')) {
        body.remove_prefix(1);
        int base = 10;
        if (body.starts_with('x') || body.starts_with('X')) {
            body.remove_prefix(1);
            base = 16;
        }
        std::uint32_t value = 0;
        const auto [end, error] =
            std::from_chars(body.data(), body.data() + body.size(), value, base);
        // Zero and the surrogate range are refused, as neither can stand as a character in a name;
        // trailing text, as in "#12a", is refused too.
        const bool valid = !body.empty() && error == std::errc() &&
                           end == body.data() + body.size() && value > 0 && value <= 0x10FFFF &&
                           (value < 0xD800 || value > 0xDFFF);
        if (!valid) return std::nullopt;
        return static_cast<char32_t>(value);
    }
    for (const auto& [name, c] : kNamedReferences)
        if (name == body) return c;
    return std::nullopt;
}

// Every "&...;" decoded; nothing when one of them is not a reference this knows.
std::optional<std::string> DecodeHtmlReferences(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        out += text.substr(0, amp);
        if (amp == std::string_view::npos) break;
        const std::size_t semicolon = text.find(';', amp);
        // One loose "&" fails the whole text: "Tom & Jerry" gives nothing, and CleanFileName then
        // works on the undecoded name.
        if (semicolon == std::string_view::npos) return std::nullopt;
        const auto c = DecodeReference(text.substr(amp + 1, semicolon - amp - 1));
        if (!c) return std::nullopt;
        AppendUtf8(out, *c);
        text.remove_prefix(semicolon + 1);
    }
    return out;
}

bool IsNameBreaker(char c) {
    return std::string_view("\t\n\r \"*/:?\\|").find(c) != std::string_view::npos;
}

} // namespace

std::string GetMainDomain(std::string_view host, bool loose) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = host.find('.', start);
        // After the last dot the length is far too large, and substr cuts it to what remains.
        parts.push_back(host.substr(start, dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // "a.b.example.org" has four parts and comes back whole, but gives "example.org" with loose
    // set.
    if (parts.size() == 3 || (loose && parts.size() > 2))
        return std::string(parts[parts.size() - 2]) + "." + std::string(parts.back());
    return std::string(host);
}

bool IsNetworkUrl(std::string_view text) {
    // Only the prefix counts, so "https" passes as well.
    return text.starts_with("http") || text.starts_with("rtmp") || text.starts_with("rtsp");
}

std::string GetFileNameFromUrl(std::string_view url, bool clean) {
    url = url.substr(0, url.find('?'));
    // The host is no file name: "http://example.org" names none.
    const std::size_t scheme = url.find("://");
    const std::size_t path = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
    if (url.empty() || url.ends_with('/') ||
        (scheme != std::string_view::npos && path == std::string_view::npos))
        return std::string(kUnknownFileName);
    const std::size_t slash = url.rfind('/');
    std::string name(
        url.substr(slash == std::string_view::npos ? 0 : slash + 1, kMaxFileNameLength));
    return clean ? CleanFileName(name) : name;
}

std::string CleanFileName(std::string_view name) {
    // Decoding comes first so that a character hidden in a reference, such as the quote in
    // "&quot;", is replaced below as well.
    const std::string decoded = DecodeHtmlReferences(name).value_or(std::string(name));
    std::string marked;
    for (const char c : decoded) {
        if (!IsNameBreaker(c)) {
            marked += c;
            continue;
        }
        // The first breaker of a run becomes a blank and the rest become "*", dropped afterwards:
        // "a: b" turns into "a *b" and then "a b". The mark cannot clash with the text, because a
        // "*" in the name is itself a breaker.
        const bool starts_run = marked.empty() || (marked.back() != ' ' && marked.back() != '*');
        marked += starts_run ? ' ' : '*';
    }
    std::string cleaned;
    for (const char c : marked)
        if (c != '*') cleaned += c;
    cleaned = std::string(TrimBlanks(cleaned));
    if (cleaned.empty())
        throw std::runtime_error("Resulting FileName is empty: " + std::string(name));
    return cleaned;
}

std::string RemoveDots(std::string_view text) {
    std::string out;
    // The dot before an extension goes too: "a.b.ext" becomes "abext".
    for (const char c : text)
        if (c != '.') out += c;
    return out;
}

} // namespace pelvor
