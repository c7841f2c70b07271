/*
 * Turns byte counts and durations into display texts. Sizes are divided down by 1024 until they
 * fit a unit, whose word comes from the translation catalogue. Durations are first cut to whole
 * seconds, then split into hours, minutes and seconds, of which the zero ones are dropped.
 */
#include "foundation/size_texts.h"

#include <cmath>

#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/mended_texts.h"

namespace pelvor {
namespace {

constexpr double kKilo = 1024.0;
// Larger sizes stay in terabytes, so 2048 TB is shown as such.
constexpr int kLastUnit = 3; // terabytes

// Each unit word is its own literal so that it reaches the translation catalogue, whose keys
// are the old abbreviations ("Kb."); untranslated, the reader sees "KB".
std::string UnitWord(int unit) {
    switch (unit) {
    case 0:
        return Mended(localise_string("Kb."));
    case 1:
        return Mended(localise_string("Mb."));
    case 2:
        return Mended(localise_string("Gb."));
    default:
        return Mended(localise_string("Tb."));
    }
}

std::string FullPart(std::uint64_t count, std::string_view one, std::string_view many) {
    return Format("%s %s", std::to_string(count), count > 1 ? many : one);
}

} // namespace

std::string DurationToText(bool compact, TDateTime duration) {
    if (!std::isfinite(duration)) return {};
    // Rounding to milliseconds first absorbs the error of the day fraction: one second may come
    // out as 999.9999 ms and would otherwise be cut to 0. What is left below a second is dropped.
    const std::uint64_t total_seconds =
        static_cast<std::uint64_t>(std::llround(std::fabs(duration) * 86400000.0)) / 1000;
    const std::uint64_t hours = total_seconds / 3600;
    const std::uint64_t minutes = total_seconds / 60 % 60;
    const std::uint64_t seconds = total_seconds % 60;
    // A negative duration shorter than a second gives the empty text, not a lone minus.
    std::string text = duration < 0 && total_seconds > 0 ? "-" : "";
    if (compact) {
        if (hours) text += Format("%s%s", std::to_string(hours), localise_string("H"));
        if (minutes) text += Format("%s%s", std::to_string(minutes), localise_string("m"));
        if (seconds) text += Format("%s%s", std::to_string(seconds), localise_string("s"));
        return text;
    }
    if (hours) text += FullPart(hours, localise_string("hour"), localise_string("hours"));
    if (minutes)
        text += " " + FullPart(minutes, localise_string("minute"), localise_string("minutes"));
    if (seconds)
        text += " " + FullPart(seconds, localise_string("second"), localise_string("seconds"));
    return text;
}

std::string SizeToText(std::int64_t bytes) {
    if (bytes < 1024) return Format("%d %s", bytes, Mended(localise_string("b.")));
    double x = static_cast<double>(bytes) / kKilo;
    int unit = 0;
    while (x >= kKilo && unit < kLastUnit) {
        x /= kKilo;
        ++unit;
    }
    // From 1000 up the decimals are cut off, not rounded: 1039360 bytes are 1015 KB, while 1536
    // bytes are 1.50 KB.
    if (x >= 1000) return Format("%u %s", static_cast<std::uint64_t>(x), UnitWord(unit));
    return Format("%.2f %s", x, UnitWord(unit));
}

std::string SizeToMbText(std::int64_t bytes) {
    const double x = static_cast<double>(bytes) / 1048576.0;
    if (bytes < 1048576) return Format("%1.2g MB", x);
    return Format("%u MB", static_cast<std::uint64_t>(x));
}

} // namespace pelvor
