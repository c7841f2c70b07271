/*
 * Orders two texts by walking both in step as code points. Where both sides stand on a digit, the
 * whole digit runs are compared as numbers; otherwise single case-folded characters are. The first
 * difference decides, then leftover text, and last of all the leading zeros.
 */
#include "foundation/logical_compare.h"

#include <string>

#include "foundation/unicode_text.h"

namespace pelvor {

namespace {

bool IsDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

struct DigitRun {
    std::size_t end;           // one past the last digit
    std::size_t leadingZeros;  // zeros before the significant digits
    std::u32string_view value; // the significant digits
};

DigitRun ReadDigitRun(const std::u32string& text, std::size_t start) {
    std::size_t end = start;
    while (end < text.size() && IsDigit(text[end]))
        ++end;
    std::size_t significant = start;
    // Stops one short of the end so that a run of zeros keeps a digit: "000" gives the value "0"
    // with 2 leading zeros.
    while (significant + 1 < end && text[significant] == U'0')
        ++significant;
    return {end, significant - start,
            std::u32string_view(text).substr(significant, end - significant)};
}

int Sign(std::ptrdiff_t value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// Numbers of any length compare by their significant digits: the longer one is larger.
int CompareNumbers(std::u32string_view a, std::u32string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // With equal lengths digit order is numeric order, so nothing is converted and no number is
    // too long.
    return Sign(a.compare(b));
}

} // namespace

int LogicalCompare(std::string_view a, std::string_view b) {
    const std::u32string left = Utf8ToCodePoints(a), right = Utf8ToCodePoints(b);
    std::size_t i = 0, j = 0;
    int leadingZeroOrder = 0; // decides only between texts that are otherwise equal
    while (i < left.size() && j < right.size()) {
        if (IsDigit(left[i]) && IsDigit(right[j])) {
            const DigitRun x = ReadDigitRun(left, i), y = ReadDigitRun(right, j);
            if (const int order = CompareNumbers(x.value, y.value)) return order;
            // Only the first run with differing zeros counts: "a01b1" against "a1b01" gives 1, the
            // text with fewer zeros there coming first.
            if (leadingZeroOrder == 0)
                leadingZeroOrder =
                    Sign(std::ptrdiff_t(x.leadingZeros) - std::ptrdiff_t(y.leadingZeros));
            i = x.end;
            j = y.end;
            continue;
        }
        const char32_t x = FoldCase(left[i]), y = FoldCase(right[j]);
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < left.size()) return 1;
    if (j < right.size()) return -1;
    return leadingZeroOrder;
}

} // namespace pelvor
