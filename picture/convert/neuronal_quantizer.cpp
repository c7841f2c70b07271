/*
 * Trains a row of neurons on sampled pixels and hands them out as the palette. ProcessPicture
 * calls Reset, then for each sample Contest chooses a neuron and Learn pulls it, and while the
 * radius allows its neighbours, towards the sample. At intervals alpha and radius shrink and Decay
 * recomputes the neighbour factors from them. GetColors reads the trained network, so it needs a
 * ProcessPicture call that accepted its picture first.
 */
#include "picture/convert/neuronal_quantizer.h"

#include <algorithm>
#include <cmath>

namespace pelvor {
namespace {

// Rounds to the nearest integer, halves to even (the default rounding mode).
std::uint8_t RoundedByte(double v) {
    return std::uint8_t(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

} // namespace

bool Tnq_pixel::pix_valid() const {
    return !std::isnan(a) && !std::isnan(b) && !std::isnan(g) && !std::isnan(r);
}

TNeuronalQuantizer::TNeuronalQuantizer(std::int32_t amax_colors) : TQuantizer(amax_colors) {}

// The lower limit keeps 1 / Fgamma finite. A new value takes effect at the next Reset, when the
// table is rebuilt.
void TNeuronalQuantizer::set_gamma(double value) {
    Fgamma = std::clamp(value, 0.1, 2.5);
}

void TNeuronalQuantizer::set_sampling_factor(std::int32_t value) {
    Fsampling_factor = std::clamp(value, 1, 30);
}

// A prime that does not divide the pixel count shares no factor with it, so stepping modulo the
// count visits each pixel once before repeating. For 998 pixels, 499 divides the count and 491 is
// chosen.
std::int64_t TNeuronalQuantizer::SampleStep(std::int64_t pixels) {
    for (const std::int64_t prime : {499, 491, 487})
        if (pixels % prime != 0) return prime;
    return 503;
}

void TNeuronalQuantizer::Reset() {
    for (int i = 0; i < 256; ++i)
        biaisvalues[std::size_t(i)] = RoundedByte(255 * std::pow(i / 255.0, 1 / Fgamma));
    const int n = Fmax_colors;
    network.assign(std::size_t(n), {});
    for (int i = 0; i < n; ++i) {
        Tnq_pixel& p = network[std::size_t(i)];
        // The neurons start evenly spread along the grey axis: with 4 colours and gamma 1 at 0,
        // 64, 128 and 192.
        p.b = p.g = p.r = biaisvalues[std::size_t(256 * i / n)];
        p.a = i < 16 ? 16 * i : 255;
        p.freq = 1.0 / n;
    }
    alpha = 1024;
    // An eighth of the network: a radius of 32 would pull every neuron of a 4- or
    // 16-colour network along with each winner, and they would end on one colour.
    radius = n / 8.0;
    // The default sampling factor of 8 gives 32.33, so each decay removes about 3 percent of
    // alpha.
    alphadec = 30 + (Fsampling_factor - 1) / 3.0;
    // Has to come after alpha and radius are set, since it derives rad and radpower from them.
    Decay();
}

// The learning radius and its neighbour factors from the current radius and rate.
void TNeuronalQuantizer::Decay() {
    const int r = int(radius);
    // Below 2 the neighbourhood is switched off and Learn moves the chosen neuron alone. A
    // 16-colour network starts at radius 2.0, so its first decay already ends neighbour learning.
    if (r < 2) {
        rad = 0;
        return;
    }
    rad = r;
    radpower.fill(0);
    // Factors fall off as 1 - i * i / (rad * rad), scaled by alpha * 256. With rad 4 and alpha
    // 1024, entry 2 is 196608, which Learn divides by 262144 to get 0.75. The array's 32 entries
    // suffice for the radius of a 256-colour network.
    for (int i = 0; i < rad; ++i)
        radpower[std::size_t(i)] =
            std::int32_t(std::floor(alpha * ((rad * rad - i * i) * 256.0) / (rad * rad)));
}

// Finds two winners in one pass: the nearest neuron, which is charged for the win, and the nearest
// after subtracting bias, which is returned for learning. Neurons that seldom win gather bias and
// get chosen more easily, which keeps them from lying idle.
int TNeuronalQuantizer::Contest(double A, double B, double G, double R) {
    double bestd = 1 << 30, bestbiasd = 1 << 30;
    int bestpos = 0, bestbiaspos = 0;
    for (std::size_t i = 0; i < network.size(); ++i) {
        Tnq_pixel& p = network[i];
        const double dist =
            std::abs(p.a - A) + std::abs(p.b - B) + std::abs(p.g - G) + std::abs(p.r - R);
        if (dist < bestd) {
            bestd = dist;
            bestpos = int(i);
        }
        if (dist - p.bias < bestbiasd) {
            bestbiasd = dist - p.bias;
            bestbiaspos = int(i);
        }
        // Each neuron gives up 1/1024 of its freq and the nearest gets 1/1024 back, so the freq
        // values keep summing to 1. Likewise the bias handed out here totals 1, which the nearest
        // pays below.
        const double betafreq = p.freq / 1024;
        p.freq -= betafreq;
        p.bias += betafreq * 1024;
    }
    network[std::size_t(bestpos)].freq += 1.0 / 1024;
    network[std::size_t(bestpos)].bias -= 1.0;
    return bestbiaspos;
}

void TNeuronalQuantizer::Learn(int j, double A, double R, double G, double B) {
    auto move = [&](Tnq_pixel& p, double factor) {
        p.a -= factor * (p.a - A);
        p.b -= factor * (p.b - B);
        p.g -= factor * (p.g - G);
        p.r -= factor * (p.r - R);
    };
    move(network[std::size_t(j)], alpha / 1024);
    if (rad < 2) return;
    const int n = int(network.size());
    const int hi = std::min(j + rad, n - 1), lo = std::max(j - rad, 0);
    // Walks outwards on both sides at once so that neurons equally far from j get the same factor;
    // a side that reaches the network's end drops out.
    for (int k = 0, up = j + 1, down = j - 1; up <= hi || down >= lo; ++k, ++up, --down) {
        const double factor = radpower[std::size_t(k)] / 262144.0;
        if (up <= hi) move(network[std::size_t(up)], factor);
        if (down >= lo) move(network[std::size_t(down)], factor);
    }
}

void TNeuronalQuantizer::ProcessPicture(const TZelPictureBase& src) {
    const TPixelFormatInformation& info = src.infos();
    const bool palette = info.pixel_type == PT_PALETTE;
    const TPixelChannels c = PixelChannels(info);
    // These checks come before Reset, so a refused picture leaves the previous network as it was.
    if ((!palette && !c.valid) || src.is_empty() || (palette && !src.data[1])) return;
    Reset();
    const std::int64_t pixels = std::int64_t(src.width) * src.height;
    const std::int64_t samples = std::max<std::int64_t>(pixels / Fsampling_factor, 1);
    // The minimum of 1 keeps the modulo below from dividing by zero when there are fewer than 100
    // samples; the decay then runs after each sample.
    const std::int64_t delta = std::max<std::int64_t>(samples / 100, 1);
    const std::int64_t step = SampleStep(pixels);
    const std::uint8_t mask = std::uint8_t((1 << info.cbits) - 1);
    std::int64_t position = 0; // a pixel index: the line ends' padding is never sampled
    for (std::int64_t i = 1; i <= samples; ++i) {
        const std::int32_t x = std::int32_t(position % src.width);
        const std::int32_t y = std::int32_t(position / src.width);
        const std::uint8_t* line = src.PixelAddress(0, 0, y);
        double A, R, G, B;
        if (palette) {
            const std::uint8_t* e = src.data[1] + 4 * (line[x] & mask);
            A = e[3], R = e[2], G = e[1], B = e[0];
        } else {
            const std::uint8_t* p = line + std::int64_t(x) * c.step;
            A = c.a < 0 ? 255 : p[c.a];
            R = biaisvalues[p[c.r]], G = biaisvalues[p[c.g]], B = biaisvalues[p[c.b]];
        }
        // The hidden colour of a fully transparent pixel is dropped, so such pixels all pull
        // towards one point.
        if (A == 0) R = G = B = 0;
        // Contest takes B, G, R and Learn takes R, G, B; all are doubles, so the compiler would
        // not notice a swap.
        Learn(Contest(A, B, G, R), A, R, G, B);
        position = (position + step) % pixels;
        if (i % delta == 0) {
            alpha -= alpha / alphadec;
            radius -= radius / 30;
            Decay();
        }
    }
}

std::int32_t TNeuronalQuantizer::GetColors(TBGRA* P) const {
    if (P)
        for (std::size_t i = 0; i < network.size(); ++i) {
            const Tnq_pixel& p = network[i];
            P[i] = {RoundedByte(p.b), RoundedByte(p.g), RoundedByte(p.r), RoundedByte(p.a)};
        }
    return Fmax_colors;
}

} // namespace pelvor
