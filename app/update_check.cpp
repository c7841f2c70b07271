/*
 * Reads versions out of texts and pages, compares them, and decides when a check is due and which
 * facts may be sent. The functions keep no state and take the present time as an argument, so
 * equal input gives equal answers. CompareVersions draws numbers from both texts in step, and
 * LinesWithRunningVersion joins it with PageVersion to decide whether a file needs a new line.
 */
#include "app/update_check.h"

#include <charconv>
#include <cmath>

#include "foundation/format.h"
#include "foundation/property_value_text.h"
#include "foundation/text_helpers.h"

namespace pelvor {
namespace {

// A version on a page longer than this is no version.
constexpr std::size_t kMaxVersionLength = 64;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsRunCharacter(char c) {
    return IsDigit(c) || c == ' ' || c == '\t';
}

// The next number of a version text, moving past it; 0 when the text is used up or the
// number does not fit.
std::int64_t NextVersionNumber(std::string_view& text) {
    // Leading separators are skipped first, so "v5..1" gives 5 and then 1. Any non-empty text gets
    // shorter here, which is what lets the loop in CompareVersions end.
    while (!text.empty() && !IsRunCharacter(text.front()))
        text.remove_prefix(1);
    std::string digits;
    while (!text.empty() && IsRunCharacter(text.front())) {
        if (IsDigit(text.front())) digits += text.front();
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

std::optional<std::string> PackedVersion(std::string_view hex) {
    // Eight hexadecimal digits fill the 32 bits of a packed version, so a longer key cannot be
    // one.
    if (hex.empty() || hex.size() > 8) return std::nullopt;
    std::uint32_t packed = 0;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), packed, 16);
    // The whole key must be read: "50G" stops at the G and is refused instead of counting as 0x50.
    if (error != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
    return PackedVersionToStr(packed);
}

// Numbers separated by dots, commas or blanks ("5.0.1.2", "5, 0, 1, 2").
bool LooksLikeVersion(std::string_view text) {
    if (text.empty() || text.size() > kMaxVersionLength) return false;
    if (!IsDigit(text.front()) || !IsDigit(text.back())) return false;
    for (const char c : text)
        if (!IsDigit(c) && c != '.' && c != ',' && c != ' ') return false;
    return true;
}

} // namespace

int CompareVersions(std::string_view a, std::string_view b) {
    // Runs until both texts are used up: "5.0" against "5.0.1" ties on 5 and 0, then compares 0
    // with 1 and answers -1.
    while (!a.empty() || !b.empty()) {
        const std::int64_t left = NextVersionNumber(a);
        const std::int64_t right = NextVersionNumber(b);
        if (left != right) return left < right ? -1 : 1;
    }
    return 0;
}

std::optional<std::string> PageVersion(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const std::string_view text = TrimBlanks(line);
        if (text.empty()) continue;
        if (const std::size_t equals = text.find('='); equals != std::string_view::npos)
            if (auto packed = PackedVersion(TrimBlanks(text.substr(0, equals)))) return packed;
        const std::string_view version = TrimBlanks(text.substr(0, text.find('\t')));
        if (!LooksLikeVersion(version)) return std::nullopt;
        return std::string(version);
    }
    return std::nullopt;
}

int PollPeriodOfStoredDays(std::int64_t stored) {
    if (stored <= 0) return 0;
    // Rounds up to the next offered period, so 3 becomes 7 and 8 becomes 30; anything longer is
    // also held to 30.
    return stored <= 7 ? 7 : 30;
}

bool PollPeriodElapsed(TDateTime last_check, TDateTime now, int period_days) {
    // The distance counts in both directions, so a last check 20 days ahead of a clock that was
    // set back does not block checks. 6.9 days count as 6 and do not reach a period of 7.
    return std::floor(std::fabs(now - last_check)) >= period_days;
}

std::optional<std::vector<std::string>> LinesWithRunningVersion(std::vector<std::string> lines,
                                                                std::string_view running_version,
                                                                TDateTime now) {
    const std::string file_version = PageVersion(lines).value_or(std::string());
    // A file without a version gives an empty text, which compares as zeros, so any running
    // version above zero is added. Equal versions stop here, which keeps repeated runs from
    // stacking lines.
    if (CompareVersions(running_version, file_version) <= 0) return std::nullopt;
    const TDateParts at = DecodeDateTime(now);
    lines.insert(lines.begin(), Format("%s\t%.4d/%.2d/%.2d %.2d:%.2d:%.2d", running_version,
                                       at.Year, at.Month, at.Day, at.Hour, at.Minute, at.Second));
    return lines;
}

std::vector<std::pair<std::string, std::string>> UsageQueryItems(const TUsageFacts& facts) {
    // ProductName is not tested, so it may go out empty.
    if (facts.ComputerId.empty() || facts.ProductId == 0 || facts.OsLanguage.empty() ||
        facts.AppLanguage.empty() || facts.Version.empty())
        return {};
    return {
        {"product_name", facts.ProductName},
        {"id_computer", facts.ComputerId},
        {"product_id", std::to_string(facts.ProductId)},
        {"language_os", facts.OsLanguage},
        {"language_app", facts.AppLanguage},
        {"version", facts.Version},
    };
}

} // namespace pelvor
