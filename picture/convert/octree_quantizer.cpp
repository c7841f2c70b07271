/*
 * Gathers pixels in a colour tree and merges leaves to bring their number down to Fmax_colors.
 * ProcessPixel adds a pixel to its leaf and calls Reduce while there are too many; GetColors turns
 * the remaining leaves into colours. The Child pointers own the nodes, while FReducibleNodes
 * merely links the inner nodes of each level. Nothing clears the tree between calls, so several
 * pictures add up to one palette.
 */
#include "picture/convert/octree_quantizer.h"

#include <algorithm>

namespace pelvor {

TOctreeQuantizer::TOctreeQuantizer(std::int32_t amax_colors)
    : TQuantizer(amax_colors), FTree(std::make_unique<TOctreeNode>()) {}

// Call this before the first pixel: leaves already in the tree keep the depth they were created
// with.
void TOctreeQuantizer::SetColorBits(int bits) {
    FColorBits = std::clamp(bits, 1, 8);
}

void TOctreeQuantizer::ProcessPicture(const TZelPictureBase& src) {
    const TPixelChannels c = PixelChannels(src.infos());
    if (!c.valid || src.is_empty()) return;
    for (std::int32_t y = 0; y < src.height; ++y) {
        const std::uint8_t* p = src.PixelAddress(0, 0, y);
        for (std::int32_t x = 0; x < src.width; ++x, p += c.step) {
            const std::uint8_t a = c.a < 0 ? 255 : p[c.a];
            if (a == 0)
                ProcessPixel(0, 0, 0, 0);
            else
                ProcessPixel(p[c.r], p[c.g], p[c.b], a);
        }
    }
}

void TOctreeQuantizer::ProcessPixel(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                    std::uint8_t a) {
    TOctreeNode* node = FTree.get();
    for (int level = 0; !node->IsLeaf; ++level) {
        const int shift = 7 - level;
        // Level 0 uses the top bit of each channel: (200, 100, 50) has bits 1, 0, 0 and goes to
        // child 4, then at level 1 with bits 1, 1, 0 to child 6.
        const int index = ((r >> shift) & 1) * 4 + ((g >> shift) & 1) * 2 + ((b >> shift) & 1);
        std::unique_ptr<TOctreeNode>& child = node->Child[std::size_t(index)];
        if (!child) {
            child = std::make_unique<TOctreeNode>();
            if (level + 1 == FColorBits) {
                child->IsLeaf = true;
                ++FLeafCount;
            } else {
                // New inner nodes go to the head of their level's list, so Reduce folds the most
                // recent one first.
                child->Next = FReducibleNodes[std::size_t(level + 1)];
                FReducibleNodes[std::size_t(level + 1)] = child.get();
            }
        }
        node = child.get();
    }
    ++node->PixelCount;
    node->RedSum += r;
    node->GreenSum += g;
    node->BlueSum += b;
    node->Alphasum += a;
    // A loop, because folding a node with a single child does not lower the leaf count.
    while (FLeafCount > Fmax_colors)
        Reduce();
}

void TOctreeQuantizer::Reduce() {
    // Starting at the deepest inner level ensures that the chosen node's children are all leaves:
    // an inner child would still be in the next level's list and be found first. Freeing the
    // children therefore leaves no dangling pointer in the lists.
    int level = FColorBits - 1;
    while (level > 0 && !FReducibleNodes[std::size_t(level)])
        --level;
    TOctreeNode* node = FReducibleNodes[std::size_t(level)];
    if (!node) return;
    FReducibleNodes[std::size_t(level)] = node->Next;
    int children = 0;
    for (std::unique_ptr<TOctreeNode>& child : node->Child) {
        if (!child) continue;
        node->PixelCount += child->PixelCount;
        node->RedSum += child->RedSum;
        node->GreenSum += child->GreenSum;
        node->BlueSum += child->BlueSum;
        node->Alphasum += child->Alphasum;
        child.reset();
        ++children;
    }
    node->IsLeaf = true;
    // The children vanish and the node itself becomes a leaf: three children lower the count by
    // two.
    FLeafCount -= children - 1;
}

namespace {

// With a null out the leaves are just counted, so a caller can size its buffer first. The means
// are integer divisions and round down.
void CollectLeaves(const TOctreeNode& node, TBGRA* out, std::int32_t& count) {
    if (node.IsLeaf) {
        if (out) {
            const std::int64_t n = node.PixelCount;
            out[count] =
                n == 0 ? TBGRA{}
                       : TBGRA{std::uint8_t(node.BlueSum / n), std::uint8_t(node.GreenSum / n),
                               std::uint8_t(node.RedSum / n), std::uint8_t(node.Alphasum / n)};
        }
        ++count;
        return;
    }
    for (const std::unique_ptr<TOctreeNode>& child : node.Child)
        if (child) CollectLeaves(*child, out, count);
}

} // namespace

std::int32_t TOctreeQuantizer::GetColors(TBGRA* P) const {
    std::int32_t count = 0;
    CollectLeaves(*FTree, P, count);
    return count;
}

} // namespace pelvor
