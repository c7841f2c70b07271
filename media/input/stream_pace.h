// A stream's own pace as its packets tell it: its last time on the timeline, its usual step and
// how far its recent steps differ. A film stream given pulldown steps by two and three fields
// in turn (soft telecine), so its packets lie up to a field off the line its last packet's
// length draws, ahead or behind, while it goes on healthy: a step back no farther than its
// recent steps differ is its pace, never a clock that stepped back.
#pragma once

#include <array>
#include <cstddef>

namespace pelvor {

class TStreamPace {
public:
    // Takes the stream's next time; a step forward up to `longest_step` teaches its pace (a
    // leap past it would teach ever longer pauses, a step back none).
    void Learn(double ts, double longest_step);
    double last() const { return Flast; }
    // The stream's last step forward (0 before one was learnt).
    double step() const { return Fstep; }
    // How far the stream's healthy packets may lie off its line: as far as its recent steps
    // differ (the largest less the smallest; 0 before two), at most half its step, as two
    // recordings joined overlap by a whole picture or sound frame.
    double Jitter() const;

private:
    static constexpr std::size_t kRecentSteps = 8;
    bool Fstarted = false;
    double Flast = 0;
    double Fstep = 0;
    std::array<double, kRecentSteps> Frecent{};
    std::size_t Flearnt = 0; // steps learnt, the newest at Flearnt % kRecentSteps
};

} // namespace pelvor
