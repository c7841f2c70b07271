/*
 * Learns a stream's step from successive times and keeps the last eight steps in a ring, from
 * which the jitter is taken.
 */
#include "media/input/stream_pace.h"

#include <algorithm>

namespace pelvor {

void TStreamPace::Learn(double ts, double longest_step) {
    const double step = ts - Flast;
    if (Fstarted && step > 0 && step <= longest_step) {
        Fstep = step;
        Frecent[Flearnt % kRecentSteps] = step;
        ++Flearnt;
    }
    Fstarted = true;
    Flast = ts;
}

double TStreamPace::Jitter() const {
    // Until the ring has filled, only its first Flearnt slots hold steps.
    const std::size_t count = std::min(Flearnt, kRecentSteps);
    if (count < 2) return 0;
    const auto [least, most] = std::minmax_element(Frecent.begin(), Frecent.begin() + count);
    return std::min(*most - *least, Fstep / 2);
}

} // namespace pelvor
