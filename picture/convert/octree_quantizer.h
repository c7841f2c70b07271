// The octree quantizer: every colour descends a tree of eight children per level (one bit
// of red, green and blue each) to a leaf; while there are more leaves than colours, the
// deepest reducible node folds its children into itself. Fully transparent pixels share
// one leaf of (0, 0, 0, 0). Used for 256 colours.
#pragma once

#include <array>
#include <memory>

#include "picture/convert/quantizer.h"

namespace pelvor {

struct TOctreeNode {
    bool IsLeaf = false;
    std::int32_t PixelCount = 0;
    std::int64_t RedSum = 0, GreenSum = 0, BlueSum = 0, Alphasum = 0;
    TOctreeNode* Next = nullptr; // the next reducible node of the level
    std::array<std::unique_ptr<TOctreeNode>, 8> Child;
};

class TOctreeQuantizer : public TQuantizer {
public:
    explicit TOctreeQuantizer(std::int32_t amax_colors);

    std::int32_t nb_colors() const override { return FLeafCount; }
    void ProcessPicture(const TZelPictureBase& src) override;
    void ProcessPixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
    // Leaves depth first, children in index order: each the mean of its pixels.
    std::int32_t GetColors(TBGRA* P) const override;

    // The depth of the leaves, 1..8.
    int ColorBits() const { return FColorBits; }
    void SetColorBits(int bits);

private:
    void Reduce();

    std::unique_ptr<TOctreeNode> FTree;
    std::int32_t FLeafCount = 0;
    std::array<TOctreeNode*, 8> FReducibleNodes{};
    int FColorBits = 8;
};

} // namespace pelvor
