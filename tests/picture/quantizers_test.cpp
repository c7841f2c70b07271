// The colour quantizers and the colour lookup.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

#include "picture/convert/fast_color_lookup.h"
#include "picture/convert/neuronal_quantizer.h"
#include "picture/convert/octree_quantizer.h"
#include "picture/convert/quad_color_quantizer.h"

namespace pelvor {
namespace quantizers_test {

// A BGRA picture whose pixels cycle through `colours`.
TZelPictureBase Picture(int w, int h, const std::vector<std::uint32_t>& colours) {
    TZelPictureBase picture;
    EXPECT_TRUE(picture.alloc(w, h, PFMT_BGRA32, false, false));
    // The counter runs on across rows, so with 3 colours and 37 columns the second row starts at
    // the second colour. On a little-endian machine the 32-bit value 0xAARRGGBB lies in memory as
    // B, G, R, A, the order of this format.
    std::size_t i = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, ++i) {
            const std::uint32_t c = colours[i % colours.size()];
            std::memcpy(picture.PixelAddress(0, x, y), &c, 4);
        }
    return picture;
}

// The first call, given no array, only returns the entry count that sizes the one for the second.
// Sorting makes comparisons independent of the order in which a quantizer stores its entries.
std::vector<std::uint32_t> Palette(const TQuantizer& quantizer) {
    std::vector<TBGRA> entries(std::size_t(quantizer.GetColors(nullptr)));
    quantizer.GetColors(entries.data());
    std::vector<std::uint32_t> values;
    for (const TBGRA& e : entries)
        values.push_back(e.Color32());
    std::sort(values.begin(), values.end());
    return values;
}

TEST(OctreeQuantizer, KeepsTheExactColoursOfSmallPictures) {
    std::mt19937 random(3);
    for (const int count : {1, 3, 100, 256}) {
        std::vector<std::uint32_t> colours;
        while (int(colours.size()) < count) {
            const std::uint32_t c = random() | 0xFF000000;
            // Repeats are skipped because the expected palette size is the number of distinct
            // colours; the picture's 1073 pixels show each of up to 256 at least four times.
            if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
        }
        TOctreeQuantizer quantizer(256);
        quantizer.ProcessPicture(Picture(37, 29, colours));
        std::sort(colours.begin(), colours.end());
        EXPECT_EQ(quantizer.nb_colors(), count);
        EXPECT_EQ(Palette(quantizer), colours) << count << " colours";
    }
}

TEST(OctreeQuantizer, TransparentPixelsShareOneLeaf) {
    TOctreeQuantizer quantizer(256);
    quantizer.ProcessPicture(Picture(16, 16, {0x00FF0000, 0x0000FF00, 0x00123456, 0xFF0000FF}));
    EXPECT_EQ(Palette(quantizer), (std::vector<std::uint32_t>{0x00000000, 0xFF0000FF}));
}

TEST(OctreeQuantizer, ReducesToItsColourCount) {
    std::vector<std::uint32_t> colours;
    // 4099 is odd, so the products stay distinct in the low 24 bits and each of the 64 x 64 pixels
    // has its own colour. The last two products pass 24 bits, but only into alpha bits that are
    // already set.
    for (int i = 0; i < 4096; ++i)
        colours.push_back(0xFF000000 | std::uint32_t(i * 4099));
    TOctreeQuantizer quantizer(16);
    quantizer.ProcessPicture(Picture(64, 64, colours));
    EXPECT_LE(quantizer.nb_colors(), 16);
    EXPECT_GE(quantizer.nb_colors(), 2);
}

TEST(NeuronalQuantizer, StepsAndLimits) {
    // 998 is twice 499, so that step would keep returning to the same positions and 491 is taken;
    // 1000 is not a multiple of 499. A product of 499, 491 and 487 leaves only 503.
    EXPECT_EQ(TNeuronalQuantizer::SampleStep(998), 491);
    EXPECT_EQ(TNeuronalQuantizer::SampleStep(1000), 499);
    EXPECT_EQ(TNeuronalQuantizer::SampleStep(499 * 491 * 487), 503);
    TNeuronalQuantizer quantizer(16);
    quantizer.set_sampling_factor(100);
    EXPECT_EQ(quantizer.sampling_factor(), 30);
    quantizer.set_gamma(5);
    EXPECT_EQ(quantizer.gamma(), 2.5);
}

// Four colours of a picture are learnt closely; padding at the line ends never counts.
TEST(NeuronalQuantizer, LearnsTheColoursOfThePixelsOnly) {
    const std::vector<std::uint32_t> colours = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    TZelPictureBase picture = Picture(61, 57, colours); // lines padded to 256 bytes
    for (int y = 0; y < 57; ++y) // padding of a colour the picture does not have
        std::memset(picture.PixelAddress(0, 61, y), 0x80,
                    std::size_t(picture.linesize[0] - 61 * 4));
    TNeuronalQuantizer quantizer(4);
    quantizer.set_sampling_factor(1);
    quantizer.ProcessPicture(picture);
    std::vector<TBGRA> palette(4);
    ASSERT_EQ(quantizer.GetColors(palette.data()), 4);
    for (const std::uint32_t c : colours) {
        const TBGRA colour = TBGRA::FromColor32(c);
        std::uint32_t nearest = ~0u;
        for (const TBGRA& e : palette)
            nearest = std::min(nearest, e.BGR_distance(colour));
        // 768 is what an error of 16 levels in each of three channels adds up to when squared.
        EXPECT_LT(nearest, 3u * 16 * 16) << std::hex << c;
    }
}

TEST(FastColorLookup, NearestEntryRememberedByItsCell) {
    const TBGRA palette[3] = {TBGRA::FromColor32(0xFF000000), TBGRA::FromColor32(0xFFFFFFFF),
                              TBGRA::FromColor32(0xFF0C0000)};
    TFastColorLookup lookup(palette, 3);
    EXPECT_EQ(lookup.Lookup(255, 255, 255), 1);
    EXPECT_EQ(lookup.Lookup(200, 200, 190), 1);
    // 0x09 and 0x0F share a cell (top five bits of red 00001): the first colour decides.
    EXPECT_EQ(lookup.Lookup(0x09, 0, 0), 2);
    std::uint8_t r, g, b;
    // This overload also hands back the colour of the chosen entry, not the one asked for: red
    // 0x0C for 0x0F. The lookup of 1, 1, 1 below falls in another cell and finds black.
    EXPECT_EQ(lookup.Lookup(0x0F, 0, 0, r, g, b), 2);
    EXPECT_EQ(r, 0x0C);
    EXPECT_EQ(lookup.Lookup(1, 1, 1), 0);
}

TEST(QuadColorQuantizer, AlphaWeightedNearest) {
    TQuadColorQuantizer quantizer;
    quantizer.init();
    // With zero alpha the white weighs nothing, so it matches entry 0 rather than entry 3, which
    // opaque white gets.
    EXPECT_EQ(quantizer.index_of(TBGRA::FromColor32(0x00FFFFFF)), 0);
    EXPECT_EQ(quantizer.index_of(TBGRA::FromColor32(0xFFFFFFFF)), 3);
    EXPECT_EQ(quantizer.index_of(TBGRA::FromColor32(0xAAAAAAAA)), 2);
    quantizer.set_color(TBGRA::FromColor32(0xFFFF0000), 5); // entry 5 & 3 = 1
    EXPECT_EQ(quantizer.index_of(TBGRA::FromColor32(0xFFF00000)), 1);
    TBGRA colours[4];
    EXPECT_EQ(quantizer.GetColors(colours), 4);
    EXPECT_EQ(colours[1].Color32(), 0xFFFF0000u);
}

} // namespace quantizers_test
} // namespace pelvor
