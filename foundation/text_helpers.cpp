/*
 * Formats, splits and replaces short texts. FormatNamed cuts the name group off its pattern with
 * ExtractBetween, splits it with SplitCommaText and then replaces one name after another; both
 * duration texts are put together through it. Plain and case-ignoring replacement share
 * ReplaceMatches, which is handed the search as a function. No state is kept between calls: a
 * reading position moves on through a reference argument.
 */
#include "foundation/text_helpers.h"

#include <cmath>

#include "foundation/format.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

// The cast matters where char is signed: the bytes of multi-byte UTF-8 characters would be
// negative there and count as blanks.
bool IsSpaceOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// A double-quoted item; a doubled quote inside stands for one quote.
std::string TakeQuoted(std::string_view text, std::size_t& pos) {
    std::string item;
    // Enters on the opening quote and leaves pos just past the closing one; without a closing
    // quote the item runs to the end of the text. The input "a""b" gives a"b.
    for (++pos; pos < text.size(); ++pos) {
        if (text[pos] != '"') {
            item += text[pos];
        } else if (pos + 1 < text.size() && text[pos + 1] == '"') {
            item += '"';
            ++pos;
        } else {
            ++pos;
            break;
        }
    }
    return item;
}

// The string list's comma-text rules: items are separated by "," or blanks, a double-quoted
// item may hold both, and a "," directly before the end adds one empty item.
std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    const auto skip_blanks = [&] {
        while (pos < text.size() && IsSpaceOrControl(text[pos]))
            ++pos;
    };
    skip_blanks();
    while (pos < text.size()) {
        if (text[pos] == '"') {
            items.push_back(TakeQuoted(text, pos));
        } else {
            // A "," met here yields an empty item without moving pos, so "a,,b" splits into "a",
            // "" and "b"; the step over the comma below keeps the loop going.
            const std::size_t start = pos;
            while (pos < text.size() && !IsSpaceOrControl(text[pos]) && text[pos] != ',')
                ++pos;
            items.emplace_back(text.substr(start, pos - start));
        }
        skip_blanks();
        if (pos < text.size() && text[pos] == ',') {
            if (pos + 1 == text.size()) items.emplace_back();
            ++pos;
            skip_blanks();
        }
    }
    return items;
}

// Replaces the first or every match that `find` (a byte position -> TextMatch) reports.
template <typename Finder>
std::string ReplaceMatches(std::string_view text, std::string_view replacement, bool every,
                           Finder find) {
    std::string result;
    std::size_t from = 0;
    for (;;) {
        // The search goes on in the original text behind the last match, so inserted replacements
        // are not searched again: "aaa" with "aa" replaced by "b" gives "ba". With every set, an
        // empty match would leave from where it is and the loop would not end.
        const TextMatch match = find(from);
        if (match.position == std::string_view::npos) break;
        result.append(text.substr(from, match.position - from)).append(replacement);
        from = match.position + match.length;
        if (!every) break;
    }
    return result.append(text.substr(from));
}

std::string ReplaceOccurrences(std::string_view text, std::string_view pattern,
                               std::string_view replacement, bool every) {
    return ReplaceMatches(text, replacement, every, [&](std::size_t from) {
        return TextMatch{text.find(pattern, from), pattern.size()};
    });
}

// Rounded to the nearest whole second, ties to even; a value no clock shows counts as 0.
std::int64_t RoundSeconds(double& seconds) {
    // Negated so that NaN, for which the comparison is false, is caught too. The caller's variable
    // is zeroed as well, because the duration texts go on calculating with it.
    if (!(std::fabs(seconds) < 1e15)) seconds = 0;
    return std::llrint(seconds);
}

} // namespace

std::string AsciiUpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::string ExtractBetween(std::string_view& cursor, char open, char close) {
    const std::size_t start = cursor.find(open);
    if (start == std::string_view::npos) {
        cursor.remove_prefix(cursor.size());
        return {};
    }
    cursor.remove_prefix(start + 1);
    const std::size_t end = cursor.find(close);
    std::string inner(cursor.substr(0, end));
    cursor.remove_prefix(end == std::string_view::npos ? cursor.size() : end + 1);
    return inner;
}

std::string FormatNamed(std::string_view pattern, std::span<const std::string> values) {
    std::string_view cursor = pattern;
    const std::string names = ExtractBetween(cursor, '{', '}');
    if (names.empty()) return std::string(pattern);
    // The cursor now stands behind the closing brace, so this is the template alone. All names
    // work on the same text, so a value that itself contains "{name}" is open to the names after
    // it.
    std::string result(cursor);
    const std::vector<std::string> list = SplitCommaText(names);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string value = i < values.size() ? values[i] : std::string();
        result = ReplaceOccurrences(result, "{" + list[i] + "}", value, true);
    }
    return result;
}

std::string FormatNamed(std::string_view pattern, std::initializer_list<std::string> values) {
    return FormatNamed(pattern, std::span<const std::string>(values.begin(), values.size()));
}

int SplitNameList(std::vector<std::string>& list, std::string_view text) {
    // Runs before text is read, so text must not be a view of one of the list's own items.
    list.clear();
    std::string item;
    const auto flush = [&] {
        if (!item.empty()) list.push_back(std::move(item));
        item.clear();
    };
    for (char c : text) {
        if (c == ',' || c == '|')
            flush();
        else
            item += static_cast<char>(AsciiLowerCase(static_cast<std::uint8_t>(c)));
    }
    flush();
    return static_cast<int>(list.size());
}

std::string PackedVersionToStr(std::uint32_t version) {
    return std::to_string(version >> 24) + "." + std::to_string((version >> 16) & 0xFF) + "." +
           std::to_string((version >> 10) & 0x3F) + "." + std::to_string(version & 0x3FF);
}

// The seconds are the truncated remainder of the unrounded value, so a value that rounds up
// to the next minute shows 0 seconds instead of 60.
std::string SecondsToHmsText(double seconds) {
    // Comes first because it may zero seconds. For 3725 the hours are 1, the minutes 62 - 60 = 2
    // and the seconds 3725 - 3720 = 5, which gives "1:02:05".
    const std::int64_t rounded = RoundSeconds(seconds);
    const std::int64_t hours = rounded / 3600;
    const std::int64_t minutes = rounded / 60 - 60 * hours;
    const auto secs = static_cast<std::int64_t>(seconds - 60.0 * double(rounded / 60));
    return FormatNamed(
        "{h,m,s}{h}:{m}:{s}",
        {SafeFormat("%.1d", hours), SafeFormat("%.2d", minutes), SafeFormat("%.2d", secs)});
}

std::string SecondsToMsText(double seconds) {
    const std::int64_t minutes = RoundSeconds(seconds) / 60;
    // For 59.7 the rounded value is 60, so minutes is 1; 59.7 - 60 = -0.3 truncates to 0 and the
    // text is "1:00".
    const auto secs = static_cast<std::int64_t>(seconds - 60.0 * double(minutes));
    return FormatNamed("{m,s}{m}:{s}", {SafeFormat("%.1d", minutes), SafeFormat("%.2d", secs)});
}

std::string ReplaceAll(std::string_view text, std::string_view pattern,
                       std::string_view replacement, unsigned flags) {
    // The pattern check also keeps empty matches away from ReplaceMatches.
    if (text.empty() || pattern.empty()) return std::string(text);
    const bool every = (flags & kReplaceEvery) != 0;
    if (!(flags & kReplaceIgnoreCase)) return ReplaceOccurrences(text, pattern, replacement, every);
    return ReplaceMatches(text, replacement, every, [&](std::size_t from) {
        return Utf8FindIgnoringCase(text, pattern, from);
    });
}

} // namespace pelvor
