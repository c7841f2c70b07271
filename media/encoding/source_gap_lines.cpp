/*
 * Say logs a gap at once or adds it to the counted totals, which stay unsaid unless Report follows
 * the last Say.
 */
#include "media/encoding/source_gap_lines.h"

#include "foundation/log.h"

namespace pelvor {
namespace {

// Gaps said where they lie, before the rest are counted.
constexpr int kGapsSaidApart = 4;

} // namespace

void TSourceGapLines::Say(double from, double length, std::string_view stream) {
    Fstream = stream.empty() ? std::string() : " in " + std::string(stream);
    if (Fsaid < kGapsSaidApart) {
        ++Fsaid;
        AddLogFmt(LK_WARNING, Ftexts.each, from, length, Fstream);
        return;
    }
    if (Fcounted++ == 0) Fcounted_from = from;
    Fcounted_seconds += length;
}

void TSourceGapLines::Report() {
    if (Fcounted == 0) return;
    AddLogFmt(LK_WARNING, Ftexts.rest, Fcounted_from, Fcounted, Fcounted_seconds, Fstream);
    // Fsaid keeps its value, so gaps told after a report are counted again, not said apart.
    Fcounted = 0;
    Fcounted_seconds = 0;
}

} // namespace pelvor
