/*
 * Turns a scaling geometry and a kernel into integer filter tables for a resampler's loops.
 * BuildFilterBank samples the kernel around each destination element's centre, writes the rounded
 * taps through TFilterWriter into the block that TFilterBank::alloc laid out, and corrects their
 * sum. BuildFilterRuns may then repack the finished taps as dense runs, and BuildFilterWindows
 * regroups those for eight elements at a time. The order is fixed, since each step reads what the
 * one before wrote. Descriptors hold bare pointers into storage owned by the bank, so they last no
 * longer than its current contents.
 */
#include "picture/scale/filter_bank.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>

#include "picture/scale/resample_kernels.h"

namespace pelvor {
namespace {

std::int64_t Ticks() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

// Writes the taps of one destination element, which is one column of a descriptor's rows. With 4
// filters per descriptor, tap 2 of column 1 has its position at index 2*4*2+1 = 17 and its weight
// 4 further on, at 21.
class TFilterWriter {
public:
    TFilterWriter(TFilterDescriptor& desc, std::int32_t column, std::int32_t capacity)
        : desc_(desc), column_(column), capacity_(capacity) {}

    std::int32_t& Position(std::int32_t tap) {
        return desc_.pos_weight[2 * desc_.n_filter * tap + column_];
    }
    std::int32_t& Weight(std::int32_t tap) {
        return desc_.pos_weight[2 * desc_.n_filter * tap + desc_.n_filter + column_];
    }
    std::int32_t count() const { return n_; }
    bool full() const { return n_ == capacity_; }

    // Merges into the last tap when it reads the same position.
    void Add(std::int32_t position, std::int32_t weight) {
        // Looking at the last tap alone is enough because BuildFilterBank adds positions in
        // ascending order, so equal ones are neighbours.
        if (n_ > 0 && Position(n_ - 1) == position) {
            Weight(n_ - 1) += weight;
            return;
        }
        Position(n_) = position;
        Weight(n_) = weight;
        ++n_;
    }
    void Drop() { --n_; }
    // The columns of a descriptor share max_tap; shorter filters are padded by the zeros that
    // alloc left in the block.
    void Finish() { desc_.max_tap = std::max(desc_.max_tap, n_); }

private:
    TFilterDescriptor& desc_;
    std::int32_t column_;
    std::int32_t capacity_;
    std::int32_t n_ = 0;
};

// Lets the middle tap absorb what the rounded weights miss of `unit`.
void CorrectSum(TFilterWriter& filter, std::int32_t sum_minus_unit) {
    if (sum_minus_unit == 0) return;
    // Needs at least one tap. Of 4 taps this picks index 1; weights adding up to 62 instead of 64
    // give it 2 more.
    const std::int32_t k = (filter.count() - 1) / 2;
    filter.Weight(k) -= sum_minus_unit;
    if (filter.Weight(k) == 0 && k == filter.count() - 1) filter.Drop();
}

// Shrinks the negative lobes until the absolute weights add up to at most limit; the middle
// tap gives back what they lose, so the sum stays unit.
void LimitAbsoluteSum(TFilterWriter& filter, std::int32_t unit, std::int32_t limit) {
    std::int32_t negative = 0;
    for (std::int32_t t = 0; t < filter.count(); ++t)
        if (filter.Weight(t) < 0) negative -= filter.Weight(t);
    // Holds only if the weights already sum to unit: the absolute sum is then unit + 2 * negative.
    // For unit 64 and limit 128 the negative weights may total 32.
    const std::int32_t allowed = (limit - unit) / 2;
    if (negative <= allowed) return;
    std::int32_t sum = 0;
    for (std::int32_t t = 0; t < filter.count(); ++t) {
        // With 40 negative in total and 32 allowed, a weight of -20 becomes -16. The division
        // truncates towards zero, so the new total cannot pass the allowance.
        if (filter.Weight(t) < 0)
            filter.Weight(t) = -std::int32_t(std::int64_t(-filter.Weight(t)) * allowed / negative);
        sum += filter.Weight(t);
    }
    CorrectSum(filter, sum - unit);
}

// A window: 8 elements whose runs all lie within 17 values from the group's base (an
// even and an odd 16-value load cover every pair of taps that starts inside it).
constexpr std::int32_t kWindowLanes = 8;
constexpr std::int32_t kWindowValues = 17;

// Offsets are rounded down to a pair of values before the test. With 4 taps an offset of 13 fits,
// as 6 + 2 = 8 and the run ends at value 16, while 14 gives 9 and fails. A start before the
// group's first is refused because offsets are stored unsigned.
bool RunsFitWindow(const std::int32_t* start, std::int32_t taps) {
    for (std::int32_t l = 0; l < kWindowLanes; ++l) {
        const std::int32_t offset = start[l] - start[0];
        if (offset < 0 || (offset >> 1) + taps / 2 > kWindowLanes) return false;
    }
    return true;
}

// The groups from the start of the line whose runs fit a window that stays inside the
// UnitCount values of the line.
std::int32_t WindowGroups(const std::vector<std::int32_t>& start, std::int32_t taps,
                          std::int32_t UnitCount) {
    // Weights are stored in pairs, so an odd run length cannot be packed, and more than 16 taps
    // never pass RunsFitWindow.
    if (taps % 2 || taps > 2 * kWindowLanes) return 0;
    std::int32_t groups = 0;
    for (std::size_t first = 0; first + kWindowLanes <= start.size(); first += kWindowLanes) {
        // Stops at the first misfit instead of skipping it, so that a single count describes the
        // groups. In a line of 20 values a base may be at most 3, since the full 17 values are
        // loaded.
        if (start[first] + kWindowValues > UnitCount || !RunsFitWindow(&start[first], taps)) break;
        ++groups;
    }
    return groups;
}

} // namespace

bool TFilterBank::alloc(std::int32_t nb_pixels, std::int32_t max_tap, std::int32_t fpd) {
    if (nb_pixels <= 0) {
        free();
        return true;
    }
    filter_per_desc = fpd <= 0 ? 1 : fpd;
    // Rounds up: 10 elements at 4 per descriptor take 3 descriptors, and the last two columns stay
    // zero.
    desc_count = (nb_pixels + filter_per_desc - 1) / filter_per_desc;
    filter_tap_count = max_tap;
    desc_tap_count = max_tap * filter_per_desc;
    // The descriptors' size is rounded up to 16 bytes so that the rows behind them keep the
    // alignment of the base.
    const std::int64_t header = (std::int64_t(desc_count) * sizeof(TFilterDescriptor) + 15) & ~15;
    // Each tap of each filter takes 8 bytes, a 4-byte position and a 4-byte weight.
    const std::int64_t data = std::int64_t(desc_count) * 8 * desc_tap_count;
    alloc_size = header + data;
    run_start_.clear();
    run_weights_.clear();
    ClearWindows();
    // The 16 spare bytes leave room to move the base up to an aligned address. The trailing
    // parentheses zero the block, which the padding of unused taps relies on.
    block_.reset(new (std::nothrow) std::uint8_t[alloc_size + 16]());
    if (!block_) {
        free();
        return false;
    }
    // The vector loops load weight rows whole: the data starts on 16 bytes.
    std::uint8_t* base = block_.get();
    base += (16 - reinterpret_cast<std::uintptr_t>(base) % 16) % 16;
    descriptors_ = reinterpret_cast<TFilterDescriptor*>(base);
    auto* rows = reinterpret_cast<std::int32_t*>(base + header);
    for (std::int32_t k = 0; k < desc_count; ++k) {
        // The run and window members keep their defaults, so a new table has neither until
        // BuildFilterRuns adds them.
        new (&descriptors_[k]) TFilterDescriptor{2 * desc_tap_count, filter_per_desc, 0,
                                                 rows + std::int64_t(k) * 2 * desc_tap_count};
    }
    return true;
}

void TFilterBank::free() {
    block_.reset();
    run_start_.clear();
    run_weights_.clear();
    ClearWindows();
    descriptors_ = nullptr;
    desc_count = filter_per_desc = filter_tap_count = desc_tap_count = 0;
    alloc_size = 0;
}

bool BuildFilterBank(std::int32_t SrcLo, std::int32_t SrcHi, std::int32_t DstCount, float Scale,
                     TZelKernelBase& Kernel, std::int32_t Mult, std::int32_t Fpd, TFilterBank& Bank,
                     std::uint8_t Bits) {
    // Held for the whole build, as AddBuildTime adds to a plain counter of the kernel without
    // locking.
    std::lock_guard lock(Kernel.Cs());
    const std::int64_t start = Ticks();
    const std::int32_t unit = 1 << Bits;
    if (DstCount <= 0) {
        Bank.free();
        return false;
    }
    // With a single source element every filter is one tap of full weight. This comes before the
    // test of Scale, so a scale of 0 still gives a table here.
    if (SrcHi <= SrcLo) {
        if (!Bank.alloc(DstCount, 1, Fpd)) return false;
        for (std::int32_t i = 0; i < DstCount; ++i) {
            TFilterDescriptor& desc = Bank.filters()[i / Bank.filter_per_desc];
            TFilterWriter filter(desc, i % Bank.filter_per_desc, 1);
            filter.Add(SrcLo * Mult, unit);
            filter.Finish();
        }
        Kernel.AddBuildTime(start, Ticks());
        return true;
    }
    if (Scale == 0) {
        Bank.free();
        return true;
    }
    const float inv = 1 / Scale;
    float radius = Kernel.Width() * inv;
    const bool reduce = Scale < 1;
    // Reducing to half with a kernel of width 2 gives a radius of 4 source elements and reserves 9
    // taps.
    std::int32_t taps = std::int32_t(std::ceil(2 * radius)) + (reduce ? 1 : 2);
    if (Kernel.Width_Clip() > 0) {
        const std::int32_t clip = reduce ? Kernel.Width_Clip() : std::max(Kernel.Width_Clip(), 2);
        if (clip < taps) {
            taps = clip;
            // Narrows the scan to match the clip: 2 taps give radius 0, so floor and ceiling of
            // the centre are read; 1 tap gives -0.5, which selects the nearest element.
            radius = float(clip) / 2 - 1;
        }
    }
    if (!Bank.alloc(DstCount, taps, Fpd)) return false;
    for (std::int32_t i = 0; i < DstCount; ++i) {
        TFilterDescriptor& desc = Bank.filters()[i / Bank.filter_per_desc];
        TFilterWriter filter(desc, i % Bank.filter_per_desc, taps);
        // Maps element centres, not edges: at Scale 0.5 with SrcLo 0, element 0 is centred on 0.5,
        // midway between sources 0 and 1.
        const float center = float(i + 0.5f) * inv + (float(SrcLo) - 0.5f);
        const std::int32_t lo = std::int32_t(std::floor(center - radius));
        std::int32_t hi = std::int32_t(std::ceil(center + radius));
        // With one tap and a centre of 0.5, lo is 1 and hi is 0; without this the scan would be
        // empty.
        if (reduce) hi = std::max(hi, lo);
        // Starting at -unit leaves the surplus over unit after the loop, in the form CorrectSum
        // takes.
        std::int32_t sum = -unit;
        for (std::int32_t j = lo; j <= hi; ++j) {
            // When reducing, the kernel is stretched over more sources, and the factor Scale
            // brings the sum of its samples back to about 1.
            const float value = reduce ? Kernel.Filter((center - float(j)) * Scale) * Scale
                                       : Kernel.Filter(center - float(j));
            const std::int32_t w = std::int32_t(std::nearbyint(value * float(unit)));
            if (w == 0) continue;
            // Indices past an edge land on the edge element, so their weights merge into one tap.
            const std::int32_t p = std::clamp(j, SrcLo, SrcHi) * Mult;
            // A kernel without cut-off may reach one tap past the reservation: the sum
            // correction below covers what is left out.
            const bool merges = filter.count() > 0 && filter.Position(filter.count() - 1) == p;
            if (filter.full() && !merges) continue;
            filter.Add(p, w);
            sum += w;
        }
        // Every weight can round to 0 in a strong reduction: at Scale 0.005 a kernel peaking at 1
        // gives at most 0.32 of 64. One source then takes the full weight.
        if (filter.count() == 0) {
            filter.Add(std::clamp(std::int32_t(std::floor(center)), SrcLo, SrcHi) * Mult, unit);
        } else {
            // The order matters, because LimitAbsoluteSum derives its allowance from a sum that is
            // already unit.
            CorrectSum(filter, sum);
            LimitAbsoluteSum(filter, unit, 2 * unit);
        }
        filter.Finish();
    }
    Kernel.AddBuildTime(start, Ticks());
    return true;
}

// The windows of a table whose runs of Taps are built (filter_bank.h).
bool BuildFilterWindows(TFilterBank& Bank, std::int32_t UnitCount, std::int32_t Taps);

bool BuildFilterRuns(TFilterBank& Bank, std::int32_t Mult, std::int32_t UnitCount,
                     std::int32_t Step) {
    if (Bank.empty() || Step <= 0 || Mult <= 0) return true;
    const std::int32_t fpd = Bank.filter_per_desc;
    // Includes the spare columns of the last descriptor, which have no weighted tap and end up
    // with all-zero runs starting at 0.
    const std::int32_t count = Bank.desc_count * fpd;
    // Each element's first and last source index among its weighted taps.
    std::vector<std::int32_t> first(std::size_t(count), 0), last(std::size_t(count), 0);
    std::int32_t span = 1;
    for (std::int32_t e = 0; e < count; ++e) {
        const TFilterDescriptor& desc = Bank.filters()[e / fpd];
        bool seen = false;
        for (std::int32_t r = 0; r < desc.max_tap; ++r) {
            // Padding rows hold position 0 and would otherwise pull the start of the run to the
            // beginning of the line.
            if (desc.Weight(r, e % fpd) == 0) continue;
            const std::int32_t unit = desc.Position(r, e % fpd) / Mult;
            first[std::size_t(e)] = seen ? std::min(first[std::size_t(e)], unit) : unit;
            last[std::size_t(e)] = seen ? std::max(last[std::size_t(e)], unit) : unit;
            seen = true;
        }
        span = std::max(span, last[std::size_t(e)] - first[std::size_t(e)] + 1);
    }
    // With Step 8 a span of 3 gives 4 taps, 5 gives 8, and 9 gives 16.
    std::int32_t taps = 2;
    while (taps < span && taps < Step)
        taps *= 2;
    if (taps < span) taps = (span + Step - 1) / Step * Step;
    if (taps > UnitCount) return true;
    try {
        Bank.run_start_.assign(std::size_t(count), 0);
        Bank.run_weights_.assign(std::size_t(count) * std::size_t(taps), 0);
    } catch (const std::bad_alloc&) {
        Bank.run_start_.clear();
        Bank.run_weights_.clear();
        return false;
    }
    for (std::int32_t e = 0; e < count; ++e) {
        const TFilterDescriptor& desc = Bank.filters()[e / fpd];
        // In a line of 100 elements with 8 taps, a filter starting at 95 gets start 92 and its
        // weights move up by 3 slots. The earlier check of taps against UnitCount keeps the start
        // from going negative.
        const std::int32_t start = std::min(first[std::size_t(e)], UnitCount - taps);
        Bank.run_start_[std::size_t(e)] = start * Mult;
        std::int16_t* weights = Bank.run_weights_.data() + std::size_t(e) * std::size_t(taps);
        for (std::int32_t r = 0; r < desc.max_tap; ++r)
            if (const std::int32_t w = desc.Weight(r, e % fpd))
                weights[desc.Position(r, e % fpd) / Mult - start] += std::int16_t(w);
    }
    // Done before the descriptors receive their run pointers, so a failure leaves run_taps at 0 in
    // a freshly filled bank.
    if (Mult == 1 && !BuildFilterWindows(Bank, UnitCount, taps)) return false;
    for (std::int32_t k = 0; k < Bank.desc_count; ++k) {
        TFilterDescriptor& desc = Bank.filters()[k];
        desc.run_taps = taps;
        // Each descriptor points at its own first element, which lets a loop start at any
        // descriptor and count from there.
        desc.run_start = Bank.run_start_.data() + std::size_t(k) * std::size_t(fpd);
        desc.run_weights =
            Bank.run_weights_.data() + std::size_t(k) * std::size_t(fpd) * std::size_t(taps);
    }
    return true;
}

void TFilterBank::ClearWindows() {
    window_base_.clear();
    window_offsets_.clear();
    window_weights_.clear();
}

bool BuildFilterWindows(TFilterBank& Bank, std::int32_t UnitCount, std::int32_t Taps) {
    TFilterDescriptor& desc = Bank.filters()[0];
    // Reset first, so that no early return leaves a count for arrays that were just cleared.
    desc.window_groups = 0;
    Bank.ClearWindows();
    const std::int32_t groups = WindowGroups(Bank.run_start_, Taps, UnitCount);
    if (groups == 0) return true;
    const std::size_t elements = std::size_t(groups) * kWindowLanes;
    try {
        Bank.window_base_.resize(std::size_t(groups));
        Bank.window_offsets_.resize(elements);
        Bank.window_weights_.resize(elements * std::size_t(Taps));
    } catch (const std::bad_alloc&) {
        Bank.ClearWindows();
        return false;
    }
    const std::size_t taps = std::size_t(Taps);
    for (std::size_t g = 0; g < std::size_t(groups); ++g) {
        const std::size_t first = g * kWindowLanes;
        const std::int32_t base = Bank.run_start_[first];
        Bank.window_base_[g] = base;
        std::int16_t* pairs = Bank.window_weights_.data() + first * taps;
        for (std::size_t l = 0; l < kWindowLanes; ++l) {
            // Fits a byte: RunsFitWindow admits offsets from 0 to 15 only.
            Bank.window_offsets_[first + l] = std::uint8_t(Bank.run_start_[first + l] - base);
            const std::int16_t* weights = Bank.run_weights_.data() + (first + l) * taps;
            for (std::size_t j = 0; j < taps / 2; ++j) {
                // All 8 elements' first pairs come before the second pairs. Pair 1 of element 3
                // goes to indices (1 * 8 + 3) * 2 = 22 and 23 of the group.
                pairs[(j * kWindowLanes + l) * 2] = weights[2 * j];
                pairs[(j * kWindowLanes + l) * 2 + 1] = weights[2 * j + 1];
            }
        }
    }
    desc.window_groups = groups;
    desc.window_base = Bank.window_base_.data();
    desc.window_offsets = Bank.window_offsets_.data();
    desc.window_weights = Bank.window_weights_.data();
    return true;
}

} // namespace pelvor
