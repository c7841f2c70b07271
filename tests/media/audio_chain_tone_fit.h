// The tone of a known frequency that best fits a signal (amplitude and phase fitted by least
// squares, so that a filter's delay does not count), over the signal without its edges.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

namespace pelvor::test {

struct ToneFit {
    double amplitude = 0;
    double snr_db = 0; // the fitted tone against what is left
};

template <typename Sample>
ToneFit FitTone(const std::vector<Sample>& samples, int rate, double frequency, double scale = 1,
                std::size_t edge = 256) {
    const std::size_t begin = edge, end = samples.size() - edge;
    auto phase = [&](std::size_t i) { return 2 * std::numbers::pi * frequency * double(i) / rate; };
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const double s = std::sin(phase(i)), c = std::cos(phase(i)), x = samples[i] / scale;
        ss += s * s, cc += c * c, sc += s * c, xs += x * s, xc += x * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double signal = 0, noise = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const double fit = a * std::sin(phase(i)) + b * std::cos(phase(i));
        const double x = samples[i] / scale;
        signal += fit * fit;
        noise += (x - fit) * (x - fit);
    }
    return {std::hypot(a, b), 10 * std::log10(signal / noise)};
}

} // namespace pelvor::test
