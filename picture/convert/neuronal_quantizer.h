// A self-organising (Kohonen) network of max_colors neurons that learns the colours of a
// sample of the picture's pixels, in double precision, with an optional gamma table: the
// NeuQuant method. Samples are every pixel at a prime step (499, else 491, 487 or 503 when
// the pixel count is a multiple) over the picture's pixels, 1 / sampling_factor of them;
// learning rate and neighbourhood radius (first an eighth of the network) decay 100 times
// over the run. Used for 4 and 16 colours.
#pragma once

#include <array>
#include <vector>

#include "picture/convert/quantizer.h"

namespace pelvor {

struct Tnq_pixel {
    double a = 0, b = 0, g = 0, r = 0, bias = 0, freq = 0;
    bool pix_valid() const;
};

class TNeuronalQuantizer : public TQuantizer {
public:
    explicit TNeuronalQuantizer(std::int32_t amax_colors);

    // Packed 8-bit RGB pictures and palette pictures; each call starts a new network.
    void ProcessPicture(const TZelPictureBase& src) override;
    // The neurons' colours rounded (halves to even), in the gamma-adjusted space.
    std::int32_t GetColors(TBGRA* P) const override;

    double gamma() const { return Fgamma; }
    void set_gamma(double value); // limited to 0.1 .. 2.5
    std::int32_t sampling_factor() const { return Fsampling_factor; }
    void set_sampling_factor(std::int32_t value); // limited to 1 .. 30
    // The step between two samples for a picture of `pixels` pixels.
    static std::int64_t SampleStep(std::int64_t pixels);

private:
    void Reset();
    int Contest(double A, double B, double G, double R);
    void Learn(int j, double A, double R, double G, double B);
    void Decay();

    double Fgamma = 1.0;
    std::int32_t Fsampling_factor = 8;
    std::vector<Tnq_pixel> network;
    std::array<std::int32_t, 32> radpower{};
    std::array<std::uint8_t, 256> biaisvalues{};
    double alpha = 1024, radius = 32, alphadec = 30;
    int rad = 0;
};

} // namespace pelvor
