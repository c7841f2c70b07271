/*
 * Converts planar float audio between channel counts by one of two routes. A fixed formula looked
 * up by count pair comes first; for a mono, stereo or 5.1 output that no formula covers, the
 * lookup answers null and a gain matrix takes over, built from speaker positions and then applied
 * sample by sample. The two routes complement each other: the matrix is empty for just those
 * output counts where the lookup falls back to repeating or cutting planes. Nothing is kept
 * between calls, so a matrix can be built once and reused while counts and layout stay the same.
 */
#include "media/audio/channel_mixing.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>

namespace pelvor {
namespace {

using Sum = long double;

// The one rounding to float: the formulas hand over finished long double sums, so no intermediate
// step loses precision. Nothing is clipped here; the weights have to keep the result in range.
void Store(float* plane, std::int32_t i, Sum value) {
    plane[i] = static_cast<float>(value);
}

// The counts are left unnamed because the table row already fixes them; they are present only to
// match TChannelCountConvertProc.
void MonoToStereo(const float* const* s, float* const* d, std::int32_t n, std::int32_t,
                  std::int32_t) {
    for (int o = 0; o < 2; ++o)
        std::memcpy(d[o], s[0], std::size_t(n) * sizeof(float));
}

void MonoTo51(const float* const* s, float* const* d, std::int32_t n, std::int32_t, std::int32_t) {
    // The three fronts share the input: a sample of 0.8 gives 0.2 left, 0.2 right and 0.4 centre,
    // which add up to 0.8 again. The other three planes must be written as zeros, since the
    // destination is not assumed to be cleared.
    for (std::int32_t i = 0; i < n; ++i) {
        const Sum x = s[0][i];
        Store(d[0], i, x / 4);
        Store(d[1], i, x / 4);
        Store(d[2], i, x / 2);
        for (int o = 3; o < 6; ++o)
            d[o][i] = 0;
    }
}

void StereoToMono(const float* const* s, float* const* d, std::int32_t n, std::int32_t,
                  std::int32_t) {
    // Widening the first operand makes the addition and the halving run in long double.
    for (std::int32_t i = 0; i < n; ++i)
        Store(d[0], i, (Sum(s[0][i]) + s[1][i]) / 2);
}

void StereoTo51(const float* const* s, float* const* d, std::int32_t n, std::int32_t,
                std::int32_t) {
    for (std::int32_t i = 0; i < n; ++i) {
        const Sum l = s[0][i], r = s[1][i];
        // The surrounds carry mostly the difference of the sides. For l = 1 and r = -1 the centre
        // and low-frequency planes cancel to 0, and the surrounds get 0.5 + 0.0625 = 0.5625 and
        // -0.5625. For l = r = 1 the centre reaches exactly 1 and each surround only 0.0625.
        Store(d[0], i, l / 2);
        Store(d[1], i, r / 2);
        Store(d[2], i, (l + r) / 2);
        Store(d[3], i, (l + r) / 8);
        Store(d[4], i, (l - r) / 4 + l / 16);
        Store(d[5], i, (r - l) / 4 + r / 16);
    }
}

void FiveOneToMono(const float* const* s, float* const* d, std::int32_t n, std::int32_t,
                   std::int32_t) {
    // The weights 1, 1 and 2 sum to the divisor 4. The low-frequency and surround planes are not
    // read, so their content is dropped.
    for (std::int32_t i = 0; i < n; ++i)
        Store(d[0], i, (Sum(s[0][i]) + s[1][i] + 2 * Sum(s[2][i])) / 4);
}

// The weights 8, 8, 4, 4 of a side sum to 24: full scale on every channel stays within it.
void FiveOneToStereo(const float* const* s, float* const* d, std::int32_t n, std::int32_t,
                     std::int32_t) {
    for (std::int32_t i = 0; i < n; ++i) {
        const Sum c = s[2][i], lfe = s[3][i];
        Store(d[0], i, ((s[0][i] + c) * 8 + (s[4][i] + lfe) * 4) / 24);
        Store(d[1], i, ((s[1][i] + c) * 8 + (s[5][i] + lfe) * 4) / 24);
    }
}

void SevenOneToMono(const float* const* s, float* const* d, std::int32_t n, std::int32_t,
                    std::int32_t) {
    for (std::int32_t i = 0; i < n; ++i) {
        Sum rest = 0;
        for (int p = 3; p < 8; ++p)
            rest += s[p][i];
        // The weights are 2 × 10 for the fronts, 8 for the centre and 5 × 4 for the rest, 48 in
        // all. A changed weight needs the divisor changed with it, or full-scale input would leave
        // the range.
        Store(d[0], i, ((Sum(s[0][i]) + s[1][i]) * 10 + Sum(s[2][i]) * 8 + rest * 4) / 48);
    }
}

void SevenOneToStereo(const float* const* s, float* const* d, std::int32_t n, std::int32_t,
                      std::int32_t) {
    for (std::int32_t i = 0; i < n; ++i) {
        const Sum c = s[2][i], lfe = s[3][i];
        // Here the centre weighs half as much as the front, unlike in the 5.1 formula, so that 8 +
        // 4 + 3 × 4 again makes 24.
        Store(d[0], i, (Sum(s[0][i]) * 8 + c * 4 + (lfe + s[4][i] + s[6][i]) * 4) / 24);
        Store(d[1], i, (Sum(s[1][i]) * 8 + c * 4 + (lfe + s[5][i] + s[7][i]) * 4) / 24);
    }
}

// A surround takes two inputs: every channel at half, so that the sum stays within full scale
// and the balance between front and surround is kept.
void SevenOneTo51(const float* const* s, float* const* d, std::int32_t n, std::int32_t,
                  std::int32_t) {
    for (std::int32_t i = 0; i < n; ++i) {
        for (int o = 0; o < 4; ++o)
            Store(d[o], i, Sum(s[o][i]) / 2);
        Store(d[4], i, (Sum(s[4][i]) + s[6][i]) / 2);
        Store(d[5], i, (Sum(s[5][i]) + s[7][i]) / 2);
    }
}

// Outputs of other counts: the inputs repeated when there are fewer, else the first ones.
void RepeatOrCut(const float* const* s, float* const* d, std::int32_t n, std::int32_t in,
                 std::int32_t out) {
    // Two inputs and three outputs give source planes 0, 1, 0; six inputs and four outputs give
    // the first four. The modulo needs a positive input count, which ChannelCountConverter has
    // checked.
    for (std::int32_t o = 0; o < out; ++o)
        std::memcpy(d[o], s[o % in], std::size_t(n) * sizeof(float));
}

// The output count stands first, in the order of ChannelCountConverter's parameters; a row written
// the other way round would select a formula that reads planes the input does not have.
struct TFormula {
    std::int32_t out, in;
    TChannelCountConvertProc proc;
};

const TFormula kFormulas[] = {
    {2, 1, MonoToStereo},   {6, 1, MonoTo51},         {1, 2, StereoToMono},
    {6, 2, StereoTo51},     {1, 6, FiveOneToMono},    {2, 6, FiveOneToStereo},
    {1, 8, SevenOneToMono}, {2, 8, SevenOneToStereo}, {6, 8, SevenOneTo51},
};

// Where a speaker stands: its side and whether it is a front, back or low-frequency one.
enum class Side { Left, Right, Centre };
// Side speakers count as Back, so both kinds of surround get the same gains.
enum class Zone { Front, Back, Lfe };
struct TSpeakerRole {
    Side side;
    Zone zone;
};

constexpr TSpeakerRole kFrontCentre{Side::Centre, Zone::Front};

// FFmpeg's speaker numbers 0 to 40; unnamed numbers count as front centre.
TSpeakerRole RoleOf(int speaker) {
    constexpr TSpeakerRole L{Side::Left, Zone::Front}, R{Side::Right, Zone::Front},
        C = kFrontCentre, LFE{Side::Centre, Zone::Lfe}, BL{Side::Left, Zone::Back},
        BR{Side::Right, Zone::Back}, BC{Side::Centre, Zone::Back};
    // The position in the table is the speaker number, so entries can't be moved or left out.
    // Numbers 9 and 10, the side pair, share the back roles, and 35 is a second low-frequency
    // speaker.
    static constexpr TSpeakerRole kRoles[] = {L, R,  C,  LFE, BL, BR, L,  R,   BC, BL, BR, C, L, C,
                                              R, BL, BC, BR,  C,  C,  C,  C,   C,  C,  C,  C, C, C,
                                              C, L,  R,  L,   R,  BL, BR, LFE, BL, BR, C,  L, R};
    if (speaker < 0 || speaker >= int(std::size(kRoles))) return kFrontCentre;
    return kRoles[speaker];
}

// The speaker number of every input channel.
std::vector<int> SpeakersOf(std::int32_t channels, std::uint64_t layout) {
    // A layout is believed only when it names exactly as many speakers as there are channels. A
    // zero layout, or a six-speaker mask on eight channels, is replaced by the default for the
    // count.
    if (std::popcount(layout) != channels) {
        AVChannelLayout standard;
        av_channel_layout_default(&standard, channels);
        // Without a standard layout channel n is taken to be speaker n.
        layout = standard.order == AV_CHANNEL_ORDER_NATIVE ? standard.u.mask : 0;
        av_channel_layout_uninit(&standard);
    }
    std::vector<int> speakers;
    // FFmpeg's native order stores channels by ascending bit, so the n-th set bit is the speaker
    // of channel n: mask 0x60F gives 0, 1, 2, 3, 9, 10.
    for (int bit = 0; bit < 64 && std::int32_t(speakers.size()) < channels; ++bit)
        if (layout & (std::uint64_t(1) << bit)) speakers.push_back(bit);
    // With a zero layout the loop above found nothing and channel n becomes speaker n. The -1 pads
    // a layout that names too few speakers; RoleOf turns it into front centre.
    for (int n = int(speakers.size()); n < channels; ++n)
        speakers.push_back(layout ? -1 : n);
    return speakers;
}

constexpr double kMinus3dB = 0.70710678118654752;

// The gain of a speaker on a stereo side: its own side in full, a centre at -3 dB, surrounds
// one more -3 dB.
double StereoGain(TSpeakerRole role, Side side) {
    if (role.zone == Zone::Lfe) return 0;
    const double depth = role.zone == Zone::Back ? kMinus3dB : 1.0;
    // A front centre reaches each side with 0.7071, a back centre with 0.7071 × 0.7071 = 0.5.
    if (role.side == Side::Centre) return depth * kMinus3dB;
    return role.side == side ? depth : 0.0;
}

// The 5.1 output plane of a speaker and its gain there (a back centre goes to both backs).
void Add51Gains(TSpeakerRole role, double* column, std::int32_t stride) {
    // `column` points at the input's entry in the first row, and one stride of in_channels leads
    // to the same input in the next output row.
    auto add = [&](int plane, double gain) { column[plane * stride] += gain; };
    if (role.zone == Zone::Lfe) return add(3, 1.0);
    const int first = role.zone == Zone::Front ? 0 : 4;
    if (role.side == Side::Left) return add(first, 1.0);
    if (role.side == Side::Right) return add(first + 1, 1.0);
    if (role.zone == Zone::Front) return add(2, 1.0);
    add(4, kMinus3dB);
    add(5, kMinus3dB);
}

} // namespace

TChannelCountConvertProc ChannelCountConverter(std::int32_t out_channels,
                                               std::int32_t in_channels) {
    // Positive counts are ensured here for every formula, including the modulo in RepeatOrCut.
    if (out_channels <= 0 || in_channels <= 0) return nullptr;
    // Exact pairs win over the general rule below. Equal counts have no row: 2 to 2 answers null
    // and needs the gain matrix, while 8 to 8 goes to RepeatOrCut and is copied.
    for (const TFormula& f : kFormulas)
        if (f.out == out_channels && f.in == in_channels) return f.proc;
    if (out_channels != 1 && out_channels != 2 && out_channels != 6) return RepeatOrCut;
    return nullptr;
}

std::vector<double> SpeakerMixGains(std::int32_t out_channels, std::int32_t in_channels,
                                    std::uint64_t layout) {
    if (out_channels != 1 && out_channels != 2 && out_channels != 6) return {};
    if (in_channels <= 0) return {};
    const std::vector<int> speakers = SpeakersOf(in_channels, layout);
    std::vector<double> gains(std::size_t(out_channels) * std::size_t(in_channels), 0.0);
    for (std::int32_t i = 0; i < in_channels; ++i) {
        const TSpeakerRole role = RoleOf(speakers[std::size_t(i)]);
        const double left = StereoGain(role, Side::Left), right = StereoGain(role, Side::Right);
        switch (out_channels) {
        case 1:
            // Mono is the sum of both stereo sides: a front left contributes 1, a front centre 2 ×
            // 0.7071 = 1.4142.
            gains[std::size_t(i)] = left + right;
            break;
        case 2:
            gains[std::size_t(i)] = left;
            gains[std::size_t(in_channels + i)] = right;
            break;
        default:
            Add51Gains(role, &gains[std::size_t(i)], in_channels);
        }
    }
    // No gain is negative, so a row's sum is the largest level its output can reach. Starting from
    // 1 means quiet rows are never amplified, and one divisor for all rows keeps the balance
    // between outputs. For left, right and centre into stereo, each row sums to 1.7071, which
    // leaves 0.5858 for the side and 0.4142 for the centre.
    double loudest = 1.0;
    for (std::int32_t o = 0; o < out_channels; ++o) {
        const auto row = gains.begin() + std::ptrdiff_t(o) * in_channels;
        loudest = std::max(loudest, std::accumulate(row, row + in_channels, 0.0));
    }
    for (double& g : gains)
        g /= loudest;
    return gains;
}

void MixByGains(const float* const* src, float* const* dst, std::int32_t count,
                std::int32_t in_channels, std::int32_t out_channels,
                const std::vector<double>& gains) {
    // Each output reads all source planes again, so a destination plane must not be one of the
    // sources, or later outputs would mix samples already overwritten. `gains` must hold
    // out_channels × in_channels entries; the empty answer of SpeakerMixGains does not qualify.
    for (std::int32_t o = 0; o < out_channels; ++o) {
        const double* row = &gains[std::size_t(o) * std::size_t(in_channels)];
        for (std::int32_t i = 0; i < count; ++i) {
            Sum sum = 0;
            for (std::int32_t c = 0; c < in_channels; ++c)
                sum += row[c] * Sum(src[c][i]);
            Store(dst[o], i, sum);
        }
    }
}

} // namespace pelvor
