// The compressor's gain curve: knots of (input level, wanted gain) in dB, kept sorted by
// level by the operations that build it, and the gain the curve gives for a level.
#pragma once

#include <span>

#include "foundation/selectable_collection.h"

namespace pelvor {

class TKnot : public TSelectableCollectionItem {
public:
    float GaindB = 0;
    float LeveldB = 0;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TKnotArray : public TGenericCollection<TKnot> {
public:
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    TKnot* Knots(int index) const { return Items(index); }
    void SetKnots(int index, const TKnot& knot) { SetItems(index, knot); }

    // One knot per level with the gain of the same index, sorted; nothing changes when there
    // are fewer gains than levels.
    void build(std::span<const float> levels, std::span<const float> gains);
    // Two knots, the lowest level's first.
    void build_linear(float src_lowest_level, float src_highest_level, float gain_at_lowest,
                      float gain_at_highest);
    // By level, ascending.
    void Sort();
    // The curve's gain at `level`: flat beyond the first and the last knot, straight lines
    // between them; 0 without knots.
    float target_gain(float level) const;
};

} // namespace pelvor
