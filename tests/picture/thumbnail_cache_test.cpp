// The thumbnail cache: thumbnails planted in a test desktop cache (made by ImageMagick) and
// the bitmaps the program keeps itself.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "picture/loaders/desktop_thumbnails.h"
#include "picture/loaders/thumbnail_cache.h"
#include "tests/foundation/settings_environment.h"
#include "tests/picture/jpeg_loader_fixtures.h"

namespace pelvor::test {
namespace thumbnail_cache_test {

// Gives each test a desktop cache folder of its own, a picture with a known modification time and
// an empty cache object. Plant() puts thumbnails where the cache looks for them, and
// MagickPixels() supplies the expected pixels independently of the program's own PNG reader.
class ThumbnailCache : public SettingsEnvironment {
protected:
    void SetUp() override {
        SettingsEnvironment::SetUp();
        // Redirects the desktop cache into the test directory, so thumbnails of the user running
        // the tests play no part.
        Set("XDG_CACHE_HOME", dir_ / "cache");
        // Spaces and a non-ASCII letter make the name go through URI escaping.
        picture = dir_.Write("my picture é.jpg", "picture").string();
        struct stat status {};
        ASSERT_EQ(::stat(picture.c_str(), &status), 0);
        modified = status.st_mtime;
    }

    // The URI and its thumbnail name, as the desktop's thumbnailers write them.
    std::string ExpectedUri() const {
        // The é is escaped as its two UTF-8 bytes, C3 A9. The directory goes in as it is, so its
        // path must end in a slash and hold nothing that needs escaping.
        return "file://" + dir_.text() + "my%20picture%20%C3%A9.jpg";
    }
    std::string ExpectedName() const {
        // printf adds no newline, which would change the hash, and takes the URI as an argument,
        // so its percent signs are not read as formats. md5sum prints a file name after the 32 hex
        // digits, which substr cuts off.
        std::string md5 = CapturePeerOutput("printf %s " + Quote(ExpectedUri()) + " | md5sum");
        return md5.substr(0, 32) + ".png";
    }

    // A 16 x 12 thumbnail in `size` recording the modification time `mtime`.
    std::filesystem::path Plant(const std::string& size, std::time_t mtime,
                                const std::string& colours = "red-blue") {
        const auto folder = dir_ / "cache" / "thumbnails" / size;
        std::filesystem::create_directories(folder);
        const auto file = folder / ExpectedName();
        std::string uri = ExpectedUri();
        // Stepping by 2 passes both the inserted sign and the original one; a step of 1 would find
        // the original again and never end.
        for (std::size_t at = 0; (at = uri.find('%', at)) != std::string::npos; at += 2)
            uri.insert(at, "%"); // ImageMagick reads "%" as the start of an escape
        RunPeerOrFail("convert -size 16x12 gradient:" + colours + " -set Thumb::URI " + Quote(uri) +
                      " -set Thumb::MTime " + std::to_string(mtime) + " PNG32:" + Quote(file));
        return file;
    }

    // The thumbnail's pixels as ImageMagick reads them back, in the bitmap's order.
    PixelList MagickPixels(const std::filesystem::path& png) {
        const std::string bgra = CapturePeerOutput("convert " + Quote(png) + " bgra:-");
        // Four bytes a pixel: a 16 x 12 thumbnail gives 768 bytes and 192 pixels.
        PixelList pixels(bgra.size() / 4);
        std::memcpy(pixels.data(), bgra.data(), pixels.size() * 4);
        return pixels;
    }

    std::string picture;
    std::time_t modified = 0;
    TZELthumbDBMenCache cache;
};

TEST_F(ThumbnailCache, NamesFollowTheDesktopCache) {
    EXPECT_EQ(FileUri(picture), ExpectedUri());
    EXPECT_EQ(ThumbnailFileName(ExpectedUri()), ExpectedName());
    EXPECT_EQ(DesktopThumbnailFolder(), dir_ / "cache" / "thumbnails");
}

TEST_F(ThumbnailCache, CurrentThumbnailIsFetched) {
    const auto planted = Plant("normal", modified);
    TBitmap32 bitmap;
    ASSERT_TRUE(cache.push(bitmap, picture));
    EXPECT_EQ(bitmap.Width(), 16);
    EXPECT_EQ(bitmap.Height(), 12);
    EXPECT_EQ(PixelsOf(bitmap), MagickPixels(planted));
}

TEST_F(ThumbnailCache, LargeFolderServesWhenNormalHasNone) {
    // One second off is enough to reject the normal thumbnail. The other colours of the large one
    // let the pixel comparison tell which file was used.
    Plant("normal", modified - 1);
    const auto large = Plant("large", modified, "green-yellow");
    TBitmap32 bitmap;
    ASSERT_TRUE(cache.LoadThumbDBFile(bitmap, picture));
    EXPECT_EQ(PixelsOf(bitmap), MagickPixels(large));
}

TEST_F(ThumbnailCache, StaleOrMissingThumbnailsAreNotUsed) {
    TBitmap32 bitmap(2, 2);
    EXPECT_FALSE(cache.push(bitmap, picture));
    // The recorded time is later than the picture's, so the times must be equal; a thumbnail that
    // is merely not older does not count.
    Plant("normal", modified + 100);
    EXPECT_FALSE(cache.push(bitmap, picture));
    EXPECT_FALSE(cache.push(bitmap, dir_.file("missing.jpg")));
    // The misses left the bitmap at its original size.
    EXPECT_EQ(bitmap.Width(), 2);
}

TEST_F(ThumbnailCache, DamagedThumbnailIsAMiss) {
    const auto planted = Plant("normal", modified);
    TJpegBytes bytes = ReadBytes(planted);
    // Name and folder still match, so the damage can only come to light while the file is read,
    // and even then the caller's bitmap must stay as it was.
    bytes.resize(bytes.size() / 2);
    WriteBytes(planted, bytes);
    TBitmap32 bitmap(2, 2);
    EXPECT_FALSE(cache.push(bitmap, picture));
    EXPECT_EQ(bitmap.Width(), 2);
}

TEST_F(ThumbnailCache, KeptBitmapsAreReadBack) {
    TBitmap32 stored(5, 4);
    // One pixel that differs from the rest shows that the content is kept, not just the size.
    stored.Bits()[3] = 0xFF102030;
    TBitmap32 bitmap(1, 1);
    EXPECT_FALSE(cache.read(bitmap, picture));
    EXPECT_EQ(bitmap.Width(), 1);

    EXPECT_TRUE(cache.pushr(stored, picture));
    ASSERT_TRUE(cache.read(bitmap, picture));
    EXPECT_EQ(PixelsOf(bitmap), PixelsOf(stored));

    cache.clear();
    EXPECT_FALSE(cache.read(bitmap, picture));
}

TEST_F(ThumbnailCache, OldestKeptBitmapIsDroppedFirst) {
    // With room for two, storing a, b, a, c drops b: storing a again moves it behind b in age.
    cache.SetMaxThumbs(2);
    const TBitmap32 bitmap(1, 1);
    cache.pushr(bitmap, "a");
    cache.pushr(bitmap, "b");
    cache.pushr(bitmap, "a"); // a again: now the newest
    cache.pushr(bitmap, "c");
    TBitmap32 out;
    EXPECT_TRUE(cache.read(out, "a"));
    EXPECT_FALSE(cache.read(out, "b"));
    EXPECT_TRUE(cache.read(out, "c"));

    // A lower limit takes effect at once, not at the next store. Of a and c, the newer c stays.
    cache.SetMaxThumbs(1);
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_TRUE(cache.read(out, "c"));
    // A limit of 0 empties the cache and makes pushr() refuse.
    cache.SetMaxThumbs(0);
    EXPECT_FALSE(cache.pushr(bitmap, "d"));
    EXPECT_EQ(cache.Count(), 0u);
}

} // namespace thumbnail_cache_test
} // namespace pelvor::test
