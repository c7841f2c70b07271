/*
 * Evaluates the resampling kernels and converts their settings to and from text lines.
 * CreateKernel makes a kernel from its index, SetParameters may adjust it, and the table builder
 * then calls Filter with distances in source elements. The windowed kernels share one Filter,
 * which multiplies Sinc by the Window of the subclass. Each class has a property table linked to
 * that of its base, and the two parameter methods walk the table of the object's actual class.
 */
#include "picture/scale/resample_kernels.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "foundation/format.h"

namespace pelvor {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Tries the alternatives in turn; what is left must be a bool, as std::get throws on anything
// else.
std::string ValueText(const PropValue& value) {
    if (const auto* f = std::get_if<long double>(&value)) return Format("%.15g", double(*f));
    if (const auto* i = std::get_if<std::int64_t>(&value)) return Format("%lld", (long long)*i);
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    return std::get<bool>(value) ? "True" : "False";
}

// The value of the line "<prefix><name>=<value>", or null.
const std::string* FindValue(const std::vector<std::string>& lines, const std::string& key,
                             std::string& value) {
    for (const std::string& line : lines) {
        // The '=' must follow the key directly, so a longer name that begins with the key does not
        // match. The strict size test keeps that character in range, and the first matching line
        // wins.
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
            line[key.size()] == '=') {
            value = line.substr(key.size() + 1);
            return &value;
        }
    }
    return nullptr;
}

// The windowed-sinc argument pi t / W, rounded to float as the Blackman window takes it.
float WindowPhase(float t, float width) {
    return kPi * t / width;
}

using TKernelMaker = std::unique_ptr<TZelKernelBase> (*)();
template <typename K> std::unique_ptr<TZelKernelBase> Make() {
    return std::make_unique<K>();
}

// Indexed by EKernel, so the order must match the enumeration. A missing entry would leave a null
// pointer at the end that CreateKernel would call.
constexpr TKernelMaker kKernelClasses[kKernelCount] = {
    Make<TZelBoxKernel>,        Make<TZelFastBoxKernel>,  Make<TZelLinearKernel>,
    Make<TZelFastLinearKernel>, Make<TZelCosineKernel>,   Make<TZelSplineKernel>,
    Make<TZelMitchellKernel>,   Make<TZelCubicKernel>,    Make<TZelHermiteKernel>,
    Make<TZelLanczosKernel>,    Make<TZelGaussianKernel>, Make<TZelBlackmanKernel>,
    Make<TZelHannKernel>,       Make<TZelHammingKernel>,  Make<TZELSinshKernel>,
};

} // namespace

const PropertyTable& TZelKernelBase::Table() {
    static const PropertyTable table("TZelKernelBase", {});
    return table;
}

std::vector<std::string> TZelKernelBase::GetParameters() const {
    std::vector<std::string> lines;
    // The prefix is the object's own class name even for inherited properties, so lines written
    // for one class are not taken up by another.
    const std::string prefix = ClassName() + ".";
    for (const PropertyInfo& info : PublishedProperties().All()) {
        if (info.IsObject()) continue;
        const std::string text = ValueText(info.Get(*this));
        if (!text.empty()) lines.push_back(prefix + info.name + "=" + text);
    }
    return lines;
}

void TZelKernelBase::SetParameters(const std::vector<std::string>& lines) {
    const std::string prefix = ClassName() + ".";
    // Walks the properties rather than the lines, which is why unknown names drop out without a
    // check.
    for (const PropertyInfo& info : PublishedProperties().All()) {
        std::string text;
        if (info.IsObject() || !FindValue(lines, prefix + info.name, text) || text.empty())
            continue;
        char* end = nullptr;
        const long double value = std::strtold(text.c_str(), &end);
        // The whole text must be a finite number: "3x", "inf" and "nan" leave the current value in
        // place.
        if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) continue;
        info.Set(*this, PropValue(value));
    }
}

std::int64_t TZelKernelBase::AddBuildTime(std::int64_t start, std::int64_t end) {
    FBuild_Time += end - start;
    return FBuild_Time;
}

float Sinc(float value) {
    // Avoids 0 / 0; the limit there is 1.
    if (value == 0) return 1;
    const float y = kPi * value;
    return std::sin(y) / y;
}

std::unique_ptr<TZelKernelBase> CreateKernel(std::int32_t index) {
    if (index < 0 || index >= kKernelCount) return nullptr;
    return kKernelClasses[index]();
}

// Both ends are inclusive, so a centre midway between two sources gives each the value 1. When
// enlarging, that makes two weights of 64, and the table builder's correction takes 64 off the
// first.
float TZelBoxKernel::Filter(float x) const {
    return (x >= -0.5f && x <= 0.5f) ? 1.0f : 0.0f;
}

// The two sources around a point get weights adding up to 1: at distances 0.25 and 0.75 they are
// 0.75 and 0.25.
float TZelLinearKernel::Filter(float x) const {
    if (x < -1) return 0;
    if (x < 0) return 1 + x;
    if (x < 1) return 1 - x;
    return 0;
}

// The cosines at x and 1 - x cancel, so two neighbouring weights add up to 1, as with the linear
// kernel but with a smooth curve.
float TZelCosineKernel::Filter(float x) const {
    if (std::fabs(x) >= 1) return 0;
    return (std::cos(kPi * x) + 1) / 2;
}

// Gives 2/3 at 0 and 1/6 at distance 1, so even a point exactly on a source is mixed with its
// neighbours.
float TZelSplineKernel::Filter(float x) const {
    const float t = std::fabs(x);
    if (t < 1) return t * t * t / 2 - t * t + 2.0f / 3;
    if (t < 2) return (2 - t) * (2 - t) * (2 - t) / 6;
    return 0;
}

// The pieces meet at 1/18 for distance 1 and the peak is 8/9, so this kernel also smooths
// slightly; parts of the outer piece are negative.
float TZelMitchellKernel::Filter(float x) const {
    const float t = std::fabs(x);
    if (t < 1) return (7 * t * t * t - 12 * t * t + 16.0f / 3) / 6;
    if (t < 2) return (-7.0f / 3 * t * t * t + 12 * t * t - 20 * t + 32.0f / 3) / 6;
    return 0;
}

std::string TZelCubicKernel::Name() const {
    return Format("Bicubic Coeff = %.1f", double(Coeff));
}

// For any Coeff the value is 1 at 0 and 0 at distances 1 and 2, so points on a source keep its
// value. With -0.5, distance 1.5 gives -0.0625, a weight of -4 in 64.
float TZelCubicKernel::Filter(float x) const {
    const float t = std::fabs(x);
    const float c = Coeff;
    if (t < 1) return (c + 2) * t * t * t - (c + 3) * t * t + 1;
    if (t < 2) return c * (t * t * t - 5 * t * t + 8 * t - 4);
    return 0;
}

std::string TZelHermiteKernel::Name() const {
    return Format("Hermite, Biais %.1f, Tension %.1f", double(Bias), double(Tension));
}

// The sign of x is kept because a non-zero Bias makes the curve asymmetric. The floor picks one of
// four segments and u is the place within it: -1.25 gives segment -2 and u 0.75. For the same u
// the four branches add up to 1. At Tension 1 both a and b vanish and only the two nearest sources
// count.
float TZelHermiteKernel::Filter(float x) const {
    const float zf = std::floor(x);
    const float u = std::fabs(zf - x);
    const float u2 = u * u, u3 = u2 * u;
    const float k = (1 - Tension) / 2;
    const float a = (1 + Bias) * k, b = (1 - Bias) * k;
    const float m1 = u3 - 2 * u2 + u, m2 = u3 - u2, h = -2 * u3 + 3 * u2;
    if (zf == -2) return m2 * b;
    if (zf == -1) return m1 * b + h + (a - b) * m2;
    if (zf == 0) return (a - b) * m1 + (1 - h) - m2 * a;
    if (zf == 1) return -m1 * a;
    return 0;
}

float TZelWindowedSincKernel::Filter(float x) const {
    const float t = std::fabs(x);
    // The window is evaluated inside the support only, where the formulas below are meant to
    // apply.
    return t < FWidth ? Window(t) * Sinc(t) : 0.0f;
}

float TZelLanczosKernel::Window(float t) const {
    return Sinc(t / Width());
}

// Does not reach 0 at the edge: with Sigma 1.33 and width 3 it is still about 0.009 there.
float TZelGaussianKernel::Window(float t) const {
    return std::exp2(-t * t / Sigma);
}

// Falls from 1 at the centre to 0.42 - 0.5 + 0.08 = 0 at the edge.
float TZelBlackmanKernel::Window(float t) const {
    const float phase = WindowPhase(t, Width());
    return 0.42f + 0.5f * std::cos(phase) + 0.08f * std::cos(2 * phase);
}

float TZelHannKernel::Window(float t) const {
    return float(0.5 + 0.5 * std::cos(std::numbers::pi * t / Width()));
}

// Ends at 0.08 rather than 0; for whole widths Sinc is 0 at the edge, so the product still closes
// there.
float TZelHammingKernel::Window(float t) const {
    return float(0.54 + 0.46 * std::cos(std::numbers::pi * t / Width()));
}

float TZELSinshKernel::Filter(float x) const {
    // The quotient would be 0 / 0 here, and its limit is 1 for any non-zero Coeff.
    if (x == 0) return 1;
    return Coeff * std::sin(kPi * x) / std::sinh(kPi * Coeff * x);
}

// The table is a local static, built on first use after that of its base, so the order of static
// initialisation does not matter. A class without settings of its own passes no properties and
// gets an empty list.
#define PELVOR_KERNEL_TABLE(Class, Base, ...)                                                      \
    const PropertyTable& Class::Table() {                                                          \
        static const PropertyTable table(#Class, {__VA_ARGS__}, &Base::Table());                   \
        return table;                                                                              \
    }

// The numbers given to Prop repeat the field initialisers of the classes, so change both together.
// Width of the windowed kernels goes through SetWidth and its cap of 4, whereas TZELSinshKernel
// publishes the field itself, without a cap.
PELVOR_KERNEL_TABLE(TZelBoxKernel, TZelKernelBase)
PELVOR_KERNEL_TABLE(TZelFastBoxKernel, TZelBoxKernel)
PELVOR_KERNEL_TABLE(TZelLinearKernel, TZelKernelBase)
PELVOR_KERNEL_TABLE(TZelFastLinearKernel, TZelLinearKernel)
PELVOR_KERNEL_TABLE(TZelCosineKernel, TZelKernelBase)
PELVOR_KERNEL_TABLE(TZelSplineKernel, TZelKernelBase)
PELVOR_KERNEL_TABLE(TZelMitchellKernel, TZelKernelBase)
PELVOR_KERNEL_TABLE(TZelCubicKernel, TZelKernelBase, Prop("Coeff", &TZelCubicKernel::Coeff, -0.5f))
PELVOR_KERNEL_TABLE(TZelHermiteKernel, TZelKernelBase, Prop("Bias", &TZelHermiteKernel::Bias, 0.0f),
                    Prop("Tension", &TZelHermiteKernel::Tension, 0.0f))
PELVOR_KERNEL_TABLE(TZelWindowedSincKernel, TZelKernelBase,
                    Prop("Width", &TZelWindowedSincKernel::Width, &TZelWindowedSincKernel::SetWidth,
                         3.0f))
PELVOR_KERNEL_TABLE(TZelLanczosKernel, TZelWindowedSincKernel)
PELVOR_KERNEL_TABLE(TZelGaussianKernel, TZelWindowedSincKernel,
                    Prop("Sigma", &TZelGaussianKernel::Sigma, 1.33f))
PELVOR_KERNEL_TABLE(TZelBlackmanKernel, TZelWindowedSincKernel)
PELVOR_KERNEL_TABLE(TZelHannKernel, TZelWindowedSincKernel)
PELVOR_KERNEL_TABLE(TZelHammingKernel, TZelWindowedSincKernel)
PELVOR_KERNEL_TABLE(TZELSinshKernel, TZelKernelBase, Prop("Coeff", &TZELSinshKernel::Coeff, 0.5f),
                    Prop("Width", &TZELSinshKernel::FWidth, 3.0f))

#undef PELVOR_KERNEL_TABLE

} // namespace pelvor
