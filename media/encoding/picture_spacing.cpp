#include "media/encoding/picture_spacing.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace pelvor {
namespace {

// Steps are averaged over this many pictures: a time rounded to the millisecond or jittering
// by a few moves the average by a fraction of a per cent. A short clip takes shorter runs, a
// quarter of its pictures, so that its faster part still holds whole ones. Runs span an even
// number of steps: pictures on a clock coarser than their pace (a picture every half second
// on a 25th's ticks steps 0.52 s and 0.48 s in turn) average to that pace only over pairs of
// steps, and any other rate drifts from their times over a long output.
constexpr std::size_t kRunPictures = 32;
constexpr std::size_t kShortestRun = 8;
constexpr std::size_t kFewestPictures = kShortestRun + 1;
// A measured rate this close to a standard one is that one.
constexpr double kStandardTolerance = 0.01;
constexpr int kMaxRateTerm = 65535;
// Times rounded to the millisecond move a step by up to this much: steps of 33 and 34 ms are
// one grid's (30 pictures a second), steps of 40 and 41.7 ms are not (25 and 24).
constexpr double kGridSlack = 0.0011;
// How far the single steps' mean may lie from the grid's step, as a share of it.
constexpr double kGridStepError = 0.001;
// A step this many times the middle step is a still or a pause, not the pictures' pace: a run
// of pictures measured across one lies below their own spacing and drops some of them.
constexpr double kGapSteps = 2.5;
// A stretch between stills counts from this many steps (an even number, as runs do).
constexpr std::size_t kShortestStretch = 4;

constexpr ::AVRational kStandardRates[] = {
    {10, 1},       {12, 1},       {15, 1},  {24000, 1001},  {24, 1},
    {25, 1},       {30000, 1001}, {30, 1},  {48, 1},        {50, 1},
    {60000, 1001}, {60, 1},       {100, 1}, {120000, 1001}, {120, 1},
};

::AVRational NearestStandardRate(double rate) {
    ::AVRational nearest{0, 1};
    double best = kStandardTolerance;
    for (const ::AVRational standard : kStandardRates) {
        const double off = std::abs(av_q2d(standard) / rate - 1);
        if (off <= best) {
            best = off;
            nearest = standard;
        }
    }
    if (nearest.num > 0) return nearest;
    return av_d2q(rate, kMaxRateTerm);
}

// The step of the grid every picture sits on, where there is one: each step between pictures
// a whole number of the shortest (a sparse timeline, as a capture that sends a picture only
// when the screen changes, or a stream with pictures dropped), within what rounding to the
// millisecond moves them. Its rate shows every picture at its time, where an average over
// runs that span the gaps lies below it. 0 where the steps are of no one grid (a rate that
// changes, jitter).
double GridStep(const std::vector<double>& sorted_times) {
    std::vector<double> steps;
    for (std::size_t i = 1; i < sorted_times.size(); ++i)
        steps.push_back(sorted_times[i] - sorted_times[i - 1]);
    const double shortest = *std::min_element(steps.begin(), steps.end());
    if (!(shortest > 0)) return 0;
    // The single steps' mean: a millisecond's rounding of one step does not move the grid.
    double single_sum = 0;
    std::size_t singles = 0;
    for (const double step : steps)
        if (step <= shortest + kGridSlack) {
            single_sum += step;
            ++singles;
        }
    // Two pictures a moment apart (a splice) are no grid: the grid's step recurs.
    if (singles < kShortestRun) return 0;
    const double grid = single_sum / double(singles);
    for (const double step : steps) {
        const double whole = std::round(step / grid);
        if (std::abs(step - whole * grid) > kGridSlack + whole * grid * kGridStepError) return 0;
    }
    return grid;
}

// Whether every time is a whole number of ticks, as a time base of that tick writes them. A
// tick faster than any video's rate (Matroska's millisecond) is a clock's unit, no grid.
bool OnTicks(const std::vector<double>& times, double tick) {
    // Seconds reckoned from whole ticks in doubles: far below any tick's share.
    constexpr double kTickShare = 1e-6;
    const double fastest = av_q2d(kStandardRates[std::size(kStandardRates) - 1]);
    if (!(tick > 0) || !std::isfinite(tick) || 1 / tick > fastest * (1 + kStandardTolerance))
        return false;
    return std::all_of(times.begin(), times.end(), [tick](double t) {
        const double ticks = t / tick;
        return std::abs(ticks - std::round(ticks)) <= kTickShare;
    });
}

// The shortest mean step of a run of `run` steps, counted only within stretches of pictures
// free of stills: a slide show's few pictures between long stills (four half-second steps,
// then 40 s) would otherwise be averaged with the stills and shown at a rate that merges
// them. A stretch shorter than `run` counts whole (over an even number of its steps). +inf
// where no stretch holds enough steps.
double ShortestStepBetweenStills(const std::vector<double>& sorted_times, std::size_t run) {
    std::vector<double> steps;
    for (std::size_t i = 1; i < sorted_times.size(); ++i)
        steps.push_back(sorted_times[i] - sorted_times[i - 1]);
    std::vector<double> ordered = steps;
    std::nth_element(ordered.begin(), ordered.begin() + std::ptrdiff_t(ordered.size() / 2),
                     ordered.end());
    const double gap = kGapSteps * ordered[ordered.size() / 2];
    double shortest = std::numeric_limits<double>::infinity();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= steps.size(); ++i) {
        if (i < steps.size() && steps[i] <= gap) continue;
        const std::size_t span = std::min(i - start, run) & ~std::size_t(1);
        for (std::size_t first = start; span >= kShortestStretch && first + span <= i; ++first)
            shortest = std::min(shortest,
                                (sorted_times[first + span] - sorted_times[first]) / double(span));
        start = i + 1;
    }
    return shortest;
}

// Whether two of the pictures meet in one step of a steady output `step` apart that starts at
// the first: the later of them would be dropped.
bool PicturesMeet(const std::vector<double>& sorted_times, double step) {
    // Slots past this count no picture a file holds; only a hostile clock reaches them.
    constexpr double kMostSlots = 1e15;
    double last = -1;
    for (const double t : sorted_times) {
        const double slot = std::round((t - sorted_times.front()) / step);
        if (!(slot < kMostSlots)) return false;
        if (slot == last) return true;
        last = slot;
    }
    return false;
}

// The step of the slowest standard rate on whose ticks every picture sits (counted from the
// first, within what rounding to the millisecond moves them) each in a tick of its own, 0
// where none holds them so (two pictures a moment apart, a splice, share any tick). A
// sparse timeline whose steps share no one grid (pictures picked from a steady stream, a
// capture that sends one only when the screen changes) still sits on its source's clock, and
// that rate shows each picture at its time where a rate of its runs merges the close ones.
double StandardTickStep(const std::vector<double>& sorted_times) {
    for (const ::AVRational rate : kStandardRates) {
        const double step = av_q2d(av_inv_q(rate));
        const bool on_ticks = std::all_of(sorted_times.begin(), sorted_times.end(), [&](double t) {
            const double ticks = (t - sorted_times.front()) / step;
            return std::abs(ticks - std::round(ticks)) * step <= kGridSlack;
        });
        if (on_ticks && !PicturesMeet(sorted_times, step)) return step;
    }
    return 0;
}

} // namespace

double PictureTick(::AVRational time_base, ::AVRational frame_rate) {
    if (time_base.num <= 0 || time_base.den <= 0 || frame_rate.num <= 0 || frame_rate.den <= 0)
        return 0;
    return av_cmp_q(av_inv_q(frame_rate), time_base) == 0 ? av_q2d(time_base) : 0;
}

::AVRational FastestPictureRate(std::vector<double> times, double tick) {
    // A time base of nothing gives times of no number, which have no order to sort by.
    std::erase_if(times, [](double t) { return !std::isfinite(t); });
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    if (times.size() < kFewestPictures) return {0, 1};
    double grid = GridStep(times);
    if (!(grid > 0) && OnTicks(times, tick)) grid = tick;
    if (grid > 0) return NearestStandardRate(1 / grid);
    const std::size_t run =
        std::clamp(times.size() / 4, kShortestRun, kRunPictures) & ~std::size_t(1);
    double shortest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + run < times.size(); ++i)
        shortest = std::min(shortest, (times[i + run] - times[i]) / double(run));
    shortest = std::min(shortest, ShortestStepBetweenStills(times, run));
    if (!(shortest > 0) || !std::isfinite(shortest)) return {0, 1};
    const ::AVRational rate = NearestStandardRate(1 / shortest);
    if (!PicturesMeet(times, av_q2d(av_inv_q(rate)))) return rate;
    const double ticks = StandardTickStep(times);
    return ticks > 0 ? NearestStandardRate(1 / ticks) : rate;
}

} // namespace pelvor
