// Contribution tables: for every destination element of one pass, the source positions it
// reads and their integer weights (units of 1/64, each filter's weights summing to 64).
//
// A table is an array of descriptors, each serving `n_filter` consecutive destination
// elements (the lane count of the loop that reads it). A descriptor's data block has
// `filter_tap_count` rows; row r holds the `n_filter` positions of tap r followed by their
// `n_filter` weights. Unused taps hold position 0 and weight 0.
//
// A width table may also carry its filters as runs (BuildFilterRuns): for each element one
// start position and `run_taps` 16-bit weights for the consecutive source elements from
// there, zeros filling the gaps, so that a vector loop reads a filter's sources with one
// load instead of gathering them tap by tap.
//
// A width table of single values with runs of at most 16 taps also carries windows where
// the sources allow: for each group of 8 consecutive elements, one base position and each
// element's run start from there, such that all 8 runs lie within the 17 values from the
// base; the weights of the group follow as pairs of taps, element by element. A vector loop
// then loads the window once and moves each element's pairs into place with permutes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace pelvor {

class TZelKernelBase;

struct TFilterDescriptor {
    std::int32_t alloc_count = 0; // integers in the data block: 2 x desc_tap_count
    std::int32_t n_filter = 0;    // destination elements served
    std::int32_t max_tap = 0;     // the largest tap count among its filters
    std::int32_t* pos_weight = nullptr;
    // The runs (0 taps: none). Both arrays are indexed by the destination element counted
    // from the descriptor given to the loop, whatever descriptor carries them.
    std::int32_t run_taps = 0;
    const std::int32_t* run_start = nullptr;
    const std::int16_t* run_weights = nullptr;
    // The windows (first descriptor of a table only): the groups of 8 elements from the
    // start that have one, and per group its base, the 8 offsets of the run starts from
    // it, and run_taps / 2 rows of 8 weight pairs.
    std::int32_t window_groups = 0;
    const std::int32_t* window_base = nullptr;
    const std::uint8_t* window_offsets = nullptr;
    const std::int16_t* window_weights = nullptr;

    std::int32_t Position(std::int32_t tap, std::int32_t column) const {
        return pos_weight[2 * n_filter * tap + column];
    }
    std::int32_t Weight(std::int32_t tap, std::int32_t column) const {
        return pos_weight[2 * n_filter * tap + n_filter + column];
    }
};

class TFilterBank {
public:
    std::int32_t desc_count = 0;
    std::int32_t filter_per_desc = 0;
    std::int32_t filter_tap_count = 0;
    std::int32_t desc_tap_count = 0;
    std::int64_t alloc_size = 0;

    // nb_pixels 0 empties the bank. Otherwise one zero-filled block of descriptors and
    // their 16-byte aligned data; false when it cannot be had.
    bool alloc(std::int32_t nb_pixels, std::int32_t max_tap, std::int32_t fpd);
    void free();

    bool empty() const { return descriptors_ == nullptr; }
    TFilterDescriptor* filters() const { return descriptors_; }
    // The descriptor serving destination element i.
    const TFilterDescriptor& DescriptorOf(std::int32_t i) const {
        return descriptors_[i / filter_per_desc];
    }

private:
    friend bool BuildFilterRuns(TFilterBank& Bank, std::int32_t Mult, std::int32_t UnitCount,
                                std::int32_t Step);
    friend bool BuildFilterWindows(TFilterBank& Bank, std::int32_t UnitCount, std::int32_t Taps);
    void ClearWindows();

    std::unique_ptr<std::uint8_t[]> block_;
    TFilterDescriptor* descriptors_ = nullptr;
    std::vector<std::int32_t> run_start_;
    std::vector<std::int16_t> run_weights_;
    std::vector<std::int32_t> window_base_;
    std::vector<std::uint8_t> window_offsets_;
    std::vector<std::int16_t> window_weights_;
};

// Fills `bank` for DstCount destination elements over the source indices SrcLo .. SrcHi
// (inclusive): scale = destination size / source size, positions = index x mult, fpd
// filters per descriptor, `bits` fraction bits of the weights (6). Edges replicate the
// first and last source element. The absolute weights of a filter add up to at most twice
// the unit (negative lobes are shrunk when they would not), so sums of products of weights
// and samples fit 16-bit lanes. False for DstCount <= 0 or when memory runs out; a scale
// of 0 gives true and an empty bank.
bool BuildFilterBank(std::int32_t SrcLo, std::int32_t SrcHi, std::int32_t DstCount, float Scale,
                     TZelKernelBase& Kernel, std::int32_t Mult, std::int32_t Fpd, TFilterBank& Bank,
                     std::uint8_t Bits = 6);

// Adds the runs to a filled bank whose positions are index x Mult with indices below
// UnitCount. run_taps is the widest filter's span rounded up to a power of two from 2 up to
// Step, beyond Step to a multiple of it; runs near the end start early enough to stay
// inside the UnitCount elements. A bank whose runs would be longer than the line gets none
// (run_taps 0), nor does Step 0. A table of single values (Mult 1) also gets its windows.
// False when memory runs out.
bool BuildFilterRuns(TFilterBank& Bank, std::int32_t Mult, std::int32_t UnitCount,
                     std::int32_t Step);

} // namespace pelvor
