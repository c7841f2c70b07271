/*
 * Logs the first four gaps in the sound one by one and only tallies later ones, which Report sums
 * up in a single line.
 */
#include "media/encoding/sound_gap_lines.h"

#include "foundation/log.h"

namespace pelvor {
namespace {

// Gaps said where they lie, before the rest are counted.
constexpr int kGapsSaidApart = 4;

} // namespace

void TSoundGapLines::Say(double from, double length) {
    if (Fsaid < kGapsSaidApart) {
        ++Fsaid;
        AddLogFmt(LK_WARNING, "Sound: the source has none from %.3f s for %.3f s; silence fills it",
                  from, length);
        return;
    }
    if (Fcounted++ == 0) Fcounted_from = from;
    Fcounted_seconds += length;
}

void TSoundGapLines::Report() {
    if (Fcounted == 0) return;
    AddLogFmt(LK_WARNING,
              "Sound: the source has none from %.3f s on in %d more stretches, %.3f s in all; "
              "silence fills them",
              Fcounted_from, Fcounted, Fcounted_seconds);
    // Fsaid keeps its value, so gaps met after a report go straight into a new tally.
    Fcounted = 0;
    Fcounted_seconds = 0;
}

} // namespace pelvor
