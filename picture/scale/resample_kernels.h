// The one-dimensional kernels of the picture resampler. A kernel gives its value at a
// distance in source elements and the half-width of its support; the contribution-table
// builder (filter_bank.h) samples it once per geometry.
//
// Kernels with settings publish them as properties; their text form is one line per value,
// "<class name>.<property>=<value>", as the scaler hands them over.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/declared_properties.h"

namespace pelvor {

class TZelKernelBase : public TPersistent {
public:
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    virtual std::string Name() const = 0;
    // Half-width of the support in source elements.
    virtual float Width() const = 0;
    // The kernel's value at distance x (source elements).
    virtual float Filter(float x) const = 0;

    // An upper bound on the taps of one filter; 0 = none.
    std::int32_t Width_Clip() const { return FWidth_Clip; }
    void SetWidth_Clip(std::int32_t value) { FWidth_Clip = value < 0 ? 0 : value; }

    // "<class name>.<property>=<value>" for every published value, inherited ones first.
    std::vector<std::string> GetParameters() const;
    // Takes the values named for this class; unknown names and texts that are not numbers
    // keep the current values.
    void SetParameters(const std::vector<std::string>& lines);

    // Steady-clock ticks spent building tables with this kernel.
    std::int64_t Build_Time() const { return FBuild_Time; }
    std::int64_t AddBuildTime(std::int64_t start, std::int64_t end);
    void ResetBuildTime() { FBuild_Time = 0; }
    // Serialises table builds that share this kernel.
    std::mutex& Cs() const { return FCs; }

protected:
    std::int32_t FWidth_Clip = 0;

private:
    std::int64_t FBuild_Time = 0;
    mutable std::mutex FCs;
};

// sin(pi x) / (pi x), 1 at 0.
float Sinc(float value);

// The kernel classes, in the order of the scaler's kernel indices.
enum class EKernel : std::int32_t {
    Box,
    FastBox,
    Linear,
    FastLinear,
    Cosine,
    Spline,
    Mitchell,
    Cubic,
    Hermite,
    Lanczos,
    Gaussian,
    Blackman,
    Hann,
    Hamming,
    Sinsh,
};
constexpr std::int32_t kKernelCount = 15;

// A new kernel of the class with that index (0 .. kKernelCount - 1); null outside.
std::unique_ptr<TZelKernelBase> CreateKernel(std::int32_t index);

class TZelBoxKernel : public TZelKernelBase {
public:
    std::string Name() const override { return "Box"; }
    float Width() const override { return 1; }
    float Filter(float x) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// The box kernel limited to one tap: nearest neighbour.
class TZelFastBoxKernel : public TZelBoxKernel {
public:
    TZelFastBoxKernel() { FWidth_Clip = 1; }
    std::string Name() const override { return "Point"; }
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TZelLinearKernel : public TZelKernelBase {
public:
    std::string Name() const override { return "Bilinear"; }
    float Width() const override { return 1; }
    float Filter(float x) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// The linear kernel limited to two taps.
class TZelFastLinearKernel : public TZelLinearKernel {
public:
    TZelFastLinearKernel() { FWidth_Clip = 2; }
    std::string Name() const override { return "Fast bilinear"; }
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TZelCosineKernel : public TZelKernelBase {
public:
    std::string Name() const override { return "Cosine"; }
    float Width() const override { return 1; }
    float Filter(float x) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TZelSplineKernel : public TZelKernelBase {
public:
    std::string Name() const override { return "B Spline"; }
    float Width() const override { return 2; }
    float Filter(float x) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// The cubic with B = C = 1/3.
class TZelMitchellKernel : public TZelKernelBase {
public:
    std::string Name() const override { return "Mitchell"; }
    float Width() const override { return 2; }
    float Filter(float x) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TZelCubicKernel : public TZelKernelBase {
public:
    float Coeff = -0.5f;
    std::string Name() const override;
    float Width() const override { return 2; }
    float Filter(float x) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TZelHermiteKernel : public TZelKernelBase {
public:
    float Bias = 0;
    float Tension = 0;
    std::string Name() const override;
    float Width() const override { return 2; }
    float Filter(float x) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// Sinc times a window over |x| < Width (at most 4).
class TZelWindowedSincKernel : public TZelKernelBase {
public:
    float Width() const override { return FWidth; }
    void SetWidth(float value) { FWidth = value < 4.0f ? value : 4.0f; }
    float Filter(float x) const override;
    virtual float Window(float t) const = 0;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    float FWidth = 3;
};

class TZelLanczosKernel : public TZelWindowedSincKernel {
public:
    std::string Name() const override { return "Lanczos"; }
    float Window(float t) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TZelGaussianKernel : public TZelWindowedSincKernel {
public:
    float Sigma = 1.33f;
    std::string Name() const override { return "Gaussian"; }
    float Window(float t) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TZelBlackmanKernel : public TZelWindowedSincKernel {
public:
    std::string Name() const override { return "Blackman"; }
    float Window(float t) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TZelHannKernel : public TZelWindowedSincKernel {
public:
    std::string Name() const override { return "Hann"; }
    float Window(float t) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TZelHammingKernel : public TZelWindowedSincKernel {
public:
    std::string Name() const override { return "Hamming"; }
    float Window(float t) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// c sin(pi x) / sinh(pi c x): no cut-off; Width only sizes the table window.
class TZELSinshKernel : public TZelKernelBase {
public:
    float Coeff = 0.5f;
    float FWidth = 3;
    std::string Name() const override { return "Sinh"; }
    float Width() const override { return FWidth; }
    float Filter(float x) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

} // namespace pelvor
