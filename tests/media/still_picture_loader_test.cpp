/*
 * Checks still picture loading against ffmpeg's pixels, on damaged files, at the pixel limit and
 * by file name. The decoding and failure tests read one folder of sample pictures, which a script
 * makes when first asked for; the size test patches the header of a stored WebP instead. Loads
 * that must fail get a small bitmap of known size, so that a change to it shows.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "media/still_picture_loader.h"
#include "picture/core/bitmap32.h"
#include "picture/loaders/image_loaders.h"
#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace still_picture_loader_test {

namespace fs = std::filesystem;

// The pictures of the loader's fuzz seeds, made once per build tree by the same script.
const fs::path& StillPictures() {
    static const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "still-pictures-v1";
    // The marker is written last. A failing script throws with its output before that, so a folder
    // that has the marker also had a script that returned 0.
    test::MakeOnceUnderLock(root, [](const fs::path& folder) {
        const test::Result made =
            test::RunPeer(std::string(PELVOR_TEST_DATA_DIR) +
                          "/../fuzz/make_still_picture_loader_corpus.sh " + test::Quote(folder));
        if (made.Status != 0) throw std::runtime_error(made.Output);
        std::ofstream(folder / "complete") << "made\n";
    });
    return root;
}

// Reads the rows as one run without gaps, 4 bytes a pixel, as ffmpeg's raw bgra output has them:
// 37x23 gives 3404 bytes.
std::string BitmapBytes(const TBitmap32& bitmap) {
    return std::string(reinterpret_cast<const char*>(bitmap.Bits()),
                       std::size_t(bitmap.Width()) * bitmap.Height() * 4);
}

class StillPictureLoaderTest : public ::testing::TestWithParam<const char*> {};

TEST_P(StillPictureLoaderTest, DecodesToTheBgraBytesFfmpegGives) {
    const fs::path file = StillPictures() / GetParam();
    TZELStillPictureLoader loader;
    ASSERT_TRUE(loader.IsValidFormat(file.string()));
    TBitmap32 bitmap;
    ASSERT_EQ(loader.LoadBitmapFromFile(&bitmap, file.string(), LM_FULLVIEW), LOAD_SUCCESS);
    EXPECT_EQ(bitmap.Width(), 37);
    EXPECT_EQ(bitmap.Height(), 23);
    const test::Result peer = test::RunPeer("ffmpeg -nostdin -v error -i " + test::Quote(file) +
                                            " -frames:v 1 -f rawvideo -pix_fmt bgra - 2>/dev/null");
    ASSERT_EQ(peer.Status, 0);
    // Compared as a bool, because EXPECT_EQ would print both strings of raw pixels when they
    // differ.
    EXPECT_TRUE(BitmapBytes(bitmap) == peer.Output) << "the pixels differ from ffmpeg's";
}

INSTANTIATE_TEST_SUITE_P(Formats, StillPictureLoaderTest,
                         ::testing::Values("rgba.png", "palette.png", "grey.png", "deep.png",
                                           "picture.bmp", "little.tif", "deflate.tif",
                                           "picture.gif", "lossless.webp", "lossy.webp"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // GoogleTest takes only letters, digits and underscores here, so
                             // rgba.png becomes rgba_png.
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST(StillPictureLoaderFailureTest, DamagedOrForeignFilesFailAndLeaveTheBitmap) {
    const std::string png = test::FileContent(StillPictures() / "rgba.png");
    const std::string bmp = test::FileContent(StillPictures() / "picture.bmp");
    // The damage sits at different depths: no bytes, the 8-byte PNG signature alone, half a
    // picture, part of a BMP header, and a header whose size no longer fits its pixels.
    // unknown.png is a complete PPM, 2 x 2 x 3 = 12 bytes of pixels, under a foreign extension.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.png", ""},
        {"signature.png", png.substr(0, 8)},
        {"half.png", png.substr(0, png.size() / 2)},
        {"header.bmp", bmp.substr(0, 20)},
        {"unknown.png", "P6\n2 2\n255\n" + std::string(12, '\x7F')},
        {"huge.bmp",
         [&] {
             std::string huge = bmp;
             huge[18] = huge[19] = huge[22] = huge[23] = '\x7F'; // width and height near 2^31
             return huge;
         }()},
    };
    test::ScratchFolder scratch;
    TZELStillPictureLoader loader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = scratch.Write(c.name, c.bytes);
        TBitmap32 bitmap(2, 3);
        // Index 5 is the last pixel of a 2x3 bitmap, so a load that resized or filled the bitmap
        // before failing would lose this mark.
        bitmap.Bits()[5] = 0x12345678;
        EXPECT_EQ(loader.LoadBitmapFromFile(&bitmap, file.string(), LM_FULLVIEW), LOAD_ERROR);
        EXPECT_EQ(bitmap.Width(), 2);
        EXPECT_EQ(bitmap.Bits()[5], 0x12345678u);
    }
}

// A lossless WebP of one colour whose header tells the given size: the bytes of the fuzz
// finding that declared 9381x5633 pixels.
std::string FlatWebp(int width, int height) {
    std::string webp = test::FileContent(fs::path(PELVOR_TEST_DATA_DIR) / "fuzz-findings" /
                                         "still-picture-loader" /
                                         "still-picture-loader-webp-vp8l-9381x5633-timeout.webp");
    // A lossless WebP header packs width - 1 and height - 1 into 14 bits each, lowest byte first,
    // so both sizes must lie in 1 to 16384. 1920x1080 gives 1919 | 1079 << 14 = 0x010DC77F, stored
    // as 7F C7 0D 01.
    const std::uint32_t size = std::uint32_t(width - 1) | std::uint32_t(height - 1) << 14;
    for (std::size_t i = 0; i < 4; ++i)
        webp[21 + i] = static_cast<char>(size >> (8 * i));
    return webp;
}

TEST(StillPictureLoaderSizeTest, PicturesLoadUpToThePixelLimit) {
    // The limit itself still loads: 1920x1080 is 2073600 pixels, which passes at that limit and
    // fails at 2073599.
    const struct {
        const char* name;
        int width, height;
        std::int64_t max_pixels;
        E_LOAD_RESULT result;
    } cases[] = {
        {"a Blu-ray menu background", 1920, 1080, kMaxStillPicturePixels, LOAD_SUCCESS},
        {"exactly the limit", 1920, 1080, 1920 * 1080, LOAD_SUCCESS},
        {"a pixel above the limit", 1920, 1080, 1920 * 1080 - 1, LOAD_ERROR},
        {"the finding's size above the limit", 9381, 5633, 9381 * 5633 - 1, LOAD_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string webp = FlatWebp(c.width, c.height);
        TBitmap32 bitmap(2, 3);
        ASSERT_EQ(DecodeStillPicture(
                      std::span(reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size()),
                      bitmap, c.max_pixels),
                  c.result);
        EXPECT_EQ(bitmap.Width(), c.result == LOAD_SUCCESS ? c.width : 2);
        EXPECT_EQ(bitmap.Height(), c.result == LOAD_SUCCESS ? c.height : 3);
    }
}

TEST(StillPictureLoaderFormatTest, TakesItsFormatsByExtension) {
    TZELStillPictureLoader loader;
    for (const char* name : {"a.png", "b.PNG", "c.bmp", "d.tif", "e.TIFF", "f.gif", "g.webp"})
        EXPECT_TRUE(loader.IsValidFormat(name)) << name;
    // None of these files exist, so the name alone decides: the last extension counts, in either
    // case, and a bare "png" has none.
    for (const char* name : {"a.jpg", "b.jpeg", "png", "c.png.txt", ""})
        EXPECT_FALSE(loader.IsValidFormat(name)) << name;
}

// Tests and tools register the loaders for every run in one process: each stays in the list once.
TEST(StillPictureLoaderFormatTest, RegisteringAgainKeepsOneOfEachLoader) {
    // Starting from an empty list makes the count of 2 independent of earlier tests in the
    // process. The clearing at the end leaves no loaders registered for later ones.
    ClearImageLoaders();
    RegisterPictureLoaders();
    const std::size_t once = ImageLoaders().size();
    RegisterPictureLoaders();
    EXPECT_EQ(once, 2u);
    EXPECT_EQ(ImageLoaders().size(), once);
    ClearImageLoaders();
}

} // namespace still_picture_loader_test
} // namespace pelvor
