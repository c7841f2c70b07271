/*
 * Checks what a template shows as its thumbnail: the picture file at its own size when it loads,
 * otherwise a 320 x 240 picture with a drawn text. The text is not read but measured, through the
 * box around its dark pixels. The fixture registers the picture loaders for each test, and ffmpeg
 * makes the real pictures.
 */
#include <gtest/gtest.h>

#include "media/still_picture_loader.h"
#include "picture/core/bitmap32.h"
#include "picture/loaders/image_loaders.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/menu_template_example.h"

namespace pelvor {
namespace menu_template_thumbnail_test {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;

bool IsDark(std::uint32_t pixel) {
    // Dark means that the three channels average below 128; alpha is ignored. Pure red counts as
    // dark, since 255 is less than 384, while a grey of 128 in each channel does not.
    const std::uint32_t b = pixel & 0xFF, g = (pixel >> 8) & 0xFF, r = (pixel >> 16) & 0xFF;
    return r + g + b < 3 * 128;
}

// The columns and rows that hold dark pixels: [first, last], or {-1, -1} when none do.
struct DarkBox {
    int left = -1, right = -1, top = -1, bottom = -1;
};

DarkBox DarkPixels(const TBitmap32& picture) {
    DarkBox box;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            if (!IsDark(picture.Bits()[y * picture.Width() + x])) continue;
            // Rows are visited from top to bottom, so the first hit gives the top and the latest
            // one the bottom. Columns start over in each row and need a minimum and a maximum.
            if (box.left < 0 || x < box.left) box.left = x;
            box.right = std::max(box.right, x);
            if (box.top < 0) box.top = y;
            box.bottom = y;
        }
    return box;
}

class TemplateThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterPictureLoaders(); }
    // Clears the loaders after each test, so that the next one starts from its own registration.
    void TearDown() override { ClearImageLoaders(); }

    test::ScratchFolder scratch;
    std::unique_ptr<Tmenu_Template> example = test::BuildExampleTemplate(scratch.text());

    void MakePicture(const std::string& name, const std::string& size) {
        const test::Result made =
            test::RunPeer("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" + size +
                          " -frames:v 1 " + test::Quote(scratch / name));
        ASSERT_EQ(made.Status, 0) << made.Output;
    }
    // The thumbnail's drawn text, checked for the form every drawn text has.
    DarkBox DrawnText() {
        const TBitmap32& picture = example->thumbnail_image();
        EXPECT_FALSE(example->thumbnail_loaded());
        EXPECT_EQ(picture.Width(), 320);
        EXPECT_EQ(picture.Height(), 240);
        for (const auto& [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {319, 239}})
            EXPECT_EQ(picture.Bits()[y * 320 + x], kWhite) << x << "," << y;
        const DarkBox box = DarkPixels(picture);
        // Also fails when nothing is drawn, because the box then still holds -1.
        EXPECT_GE(box.top, 80) << "the text stands in the middle band";
        EXPECT_LE(box.bottom, 160);
        EXPECT_GT(box.left, 0);
        EXPECT_LT(box.right, 319);
        // Columns run from 0 to 319, so centred text has left + right = 319, for example 100 and
        // 219. A tolerance of 40 in the sum allows the text to stand 20 pixels off centre.
        EXPECT_NEAR(box.left + box.right, 319, 40) << "centred";
        return box;
    }
};

TEST_F(TemplateThumbnailTest, PicturesLoadAtTheirOwnSize) {
    for (const auto& [name, size, width, height] :
         {std::tuple{"thumb.png", "64x48", 64, 48}, {"thumb.jpg", "50x30", 50, 30}}) {
        MakePicture(name, size);
        // A new template for each picture, so that the second cannot be answered with the first
        // one's image.
        auto t = test::BuildExampleTemplate(scratch.text());
        t->localized_names.Items(0)->Thumbnail = scratch.file(name);
        EXPECT_EQ(t->thumbnail(), scratch.file(name));
        const TBitmap32& picture = t->thumbnail_image();
        EXPECT_TRUE(t->thumbnail_loaded()) << name;
        EXPECT_EQ(picture.Width(), width);
        EXPECT_EQ(picture.Height(), height);
    }
}

TEST_F(TemplateThumbnailTest, MissingAndDamagedPicturesDrawTheirText) {
    const DarkBox missing = DrawnText();
    ASSERT_GE(missing.left, 0) << "NO THUMB is drawn";

    // The text begins with the PNG signature, so the file looks like a PNG but has no valid
    // content after it.
    scratch.Write("thumb.png", "\x89PNG\r\n\x1A\n damaged");
    // The example has already drawn its text for the missing file, so a new one is needed to try
    // the damaged file.
    example = test::BuildExampleTemplate(scratch.text());
    const DarkBox damaged = DrawnText();
    EXPECT_GT(damaged.right - damaged.left, missing.right - missing.left)
        << "INVALID THUMB is the longer text";
}

TEST_F(TemplateThumbnailTest, TheBestNameForTheLocaleGivesTheThumbnail) {
    TLocalized_name& french = example->localized_names.Add();
    french.locale = 1036;
    // No such file exists; thumbnail() only answers the name, so none is needed.
    french.Thumbnail = "fr.png";
    example->locale = 1036;
    EXPECT_EQ(example->thumbnail(), "fr.png");
    // The added name is for 1036, so another locale goes back to the thumbnail of the example's
    // own name.
    example->locale = 1031;
    EXPECT_EQ(example->thumbnail(), scratch.file("thumb.png"));
}

} // namespace menu_template_thumbnail_test
} // namespace pelvor
