// The loader contract's defaults, the loader list with LoadImageFile and
// IsSupportedImageFile, and the thumbnail settings of the registry.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <stdexcept>

#include "picture/loaders/image_loaders.h"
#include "picture/loaders/jpeg_loader.h"
#include "picture/loaders/thumbnail_settings.h"
#include "storage/stream.h"
#include "tests/picture/jpeg_loader_fixtures.h"

namespace pelvor::test {
namespace picture_loader_test {

// A loader of ".fake" files that records what it was asked and answers as told.
class FakeLoader : public TZELImageLoader {
public:
    // What LoadFromValidFile returns; success also makes the bitmap 3 x 2, the size by which a
    // test recognises this loader's answer.
    E_LOAD_RESULT bitmap_answer = LOAD_SUCCESS;
    bool throws = false;
    int bitmap_calls = 0;
    int metadata_calls = 0;

    // The comparison is case-sensitive. Taking ".jpg" too lets the fake stand in the list beside
    // the JPEG loader for the same file.
    bool IsValidFormat(const std::string& filename) override {
        return filename.ends_with(".fake") || filename.ends_with(".jpg");
    }
    E_LOAD_RESULT LoadFromValidFile(TBitmap32& bitmap, const std::string&, E_LOAD_MODE) override {
        ++bitmap_calls;
        if (throws) throw std::runtime_error("damaged");
        if (bitmap_answer == LOAD_SUCCESS) bitmap.SetSize(3, 2);
        return bitmap_answer;
    }
    E_LOAD_RESULT LoadMetaData(TZELMetaData& MetaData, const std::string& filename,
                               TMetaDataType& MetaDataType) override {
        ++metadata_calls;
        if (throws) throw std::runtime_error("damaged");
        // The base class fills in the system data it is asked for and still answers LOAD_ERROR.
        return TZELImageLoader::LoadMetaData(MetaData, filename, MetaDataType);
    }
};

// A writer that stores a fixed text.
class WritingLoader : public TZELImageLoader {
public:
    E_LOAD_RESULT SaveToStream(const TBitmap32&, const TZELMetaData*, TStream& stream) override {
        stream.WriteBuffer("new", 3);
        return LOAD_SUCCESS;
    }
};

class PictureLoaders : public ::testing::Test {
protected:
    // The loader list outlives a single test, so what one test registers must go before the next.
    void TearDown() override { ClearImageLoaders(); }

    FakeLoader& Register() {
        auto loader = std::make_unique<FakeLoader>();
        // The reference is taken before the move; the object itself stays where it is on the heap,
        // so a test can set its answers and read its counters until TearDown.
        FakeLoader& registered = *loader;
        RegisterImageLoader(std::move(loader));
        return registered;
    }

    ScratchFolder scratch;
    // Needs scratch to be constructed first, hence the order of the members. The text is 13 bytes
    // long, the Size the metadata tests expect.
    const std::string picture = scratch.Write("picture.fake", "picture bytes").string();
    const std::string missing = scratch.file("missing.fake");
};

TEST(LoadModeText, NamesEveryModeAndUnknownBeyond) {
    const std::pair<int, const char*> cases[] = {
        {0, "LM_FULLVIEW"},
        {1, "LM_PREVIEW"},
        {2, "LM_THUMBNAIL"},
        {3, "LM_EXCLUSIVE_PREVIEW"},
        {4, "LM_EXCLUSIVE_THUMBNAIL"},
        {5, "unknown"},
        {255, "unknown"},
    };
    for (const auto& [mode, text] : cases)
        EXPECT_EQ(LoadModeToText(E_LOAD_MODE(mode)), text);
}

TEST_F(PictureLoaders, WithoutLoadersNothingLoads) {
    EXPECT_FALSE(IsSupportedImageFile(picture));

    // Starts with a size, so that Empty() afterwards proves LoadImageFile cleared it.
    TBitmap32 bitmap(4, 4);
    EXPECT_EQ(LoadImageFile(&bitmap, nullptr, picture, LM_PREVIEW, {}), LOAD_ERROR);
    EXPECT_TRUE(bitmap.Empty());

    TZELMetaData meta;
    meta.Comment = "old";
    meta.SetMetaDataType({mtXMP});
    // With a null bitmap the result depends on the metadata alone: the old kinds and comment are
    // cleared, and mtSystem, which no loader could deliver, leaves the load incomplete. With no
    // kinds requested nothing can be missing, hence the success below.
    EXPECT_EQ(LoadImageFile(nullptr, &meta, picture, LM_FULLVIEW, {mtSystem}), LOAD_INCOMPLETE);
    EXPECT_TRUE(meta.MetaDataType().Empty());
    EXPECT_EQ(meta.Comment, "");
    EXPECT_EQ(LoadImageFile(nullptr, &meta, picture, LM_FULLVIEW, {}), LOAD_SUCCESS);
}

TEST_F(PictureLoaders, MissingFileTouchesNothing) {
    Register();
    TBitmap32 bitmap(4, 4);
    TZELMetaData meta;
    meta.Comment = "kept";
    meta.SetMetaDataType({mtXMP});
    // The file is checked before the targets are cleared, so unlike the case without loaders the
    // bitmap and the metadata keep their contents.
    EXPECT_EQ(LoadImageFile(&bitmap, &meta, missing, LM_FULLVIEW, {mtSystem}),
              LOAD_INVALID_FILENAME);
    EXPECT_EQ(bitmap.Width(), 4);
    EXPECT_EQ(meta.Comment, "kept");
    EXPECT_EQ(meta.MetaDataType(), TMetaDataType{mtXMP});
    EXPECT_FALSE(IsSupportedImageFile(missing));
}

TEST_F(PictureLoaders, SupportedWhenARegisteredLoaderTakesTheFormat) {
    RegisterImageLoader(std::make_unique<TZELIJL2Loader>());
    // The content is no JPEG, so the answer comes from the name, and the upper-case extension
    // shows that the loader ignores case.
    const std::string jpeg = scratch.Write("a.JPG", "x").string();
    const std::string png = scratch.Write("a.png", "x").string();
    std::filesystem::create_directory(scratch / "folder.jpg");
    EXPECT_TRUE(IsSupportedImageFile(jpeg));
    EXPECT_FALSE(IsSupportedImageFile(png));
    EXPECT_FALSE(IsSupportedImageFile(scratch.file("folder.jpg")));
}

TEST_F(PictureLoaders, FailingLoadersAreSkippedAndTheNextOneAnswers) {
    // Registration order is the order of asking: a loader that throws, one that refuses, one that
    // answers and one behind it.
    FakeLoader& failing = Register();
    failing.throws = true;
    FakeLoader& refusing = Register();
    refusing.bitmap_answer = LOAD_ERROR;
    FakeLoader& working = Register();
    FakeLoader& unused = Register();

    TBitmap32 bitmap;
    TZELMetaData meta;
    EXPECT_EQ(LoadImageFile(&bitmap, &meta, picture, LM_FULLVIEW, {mtSystem}), LOAD_SUCCESS);
    EXPECT_EQ(bitmap.Width(), 3);
    // No loader reported success for the metadata, but the system data was filled in on the way,
    // and that is what counts.
    EXPECT_EQ(meta.MetaDataType(), TMetaDataType{mtSystem});
    EXPECT_EQ(meta.SystemData().Size, 13);
    EXPECT_EQ(working.bitmap_calls, 1);
    // The default metadata answer is LOAD_ERROR, so every loader is asked in turn.
    EXPECT_EQ(unused.bitmap_calls, 0);
    EXPECT_EQ(unused.metadata_calls, 1);
}

TEST_F(PictureLoaders, ExceptionsBecomeInvalidFileFormat) {
    FakeLoader loader;
    loader.throws = true;
    TBitmap32 bitmap;
    TZELMetaData meta;
    TMetaDataType kinds{mtSystem};
    // These calls bypass the list, so turning exceptions into a result is the loader base's own
    // work. Null targets and a name that IsValidFormat refuses give the same result.
    EXPECT_EQ(loader.LoadBitmapFromFile(&bitmap, picture, LM_FULLVIEW), LOAD_INVALID_FILE_FORMAT);
    EXPECT_EQ(loader.LoadMetaDataFromFile(&meta, picture, kinds), LOAD_INVALID_FILE_FORMAT);
    EXPECT_EQ(loader.LoadBitmapFromFile(nullptr, picture, LM_FULLVIEW), LOAD_INVALID_FILE_FORMAT);
    EXPECT_EQ(loader.LoadMetaDataFromFile(nullptr, picture, kinds), LOAD_INVALID_FILE_FORMAT);
    EXPECT_EQ(loader.LoadBitmapFromFile(&bitmap, scratch.file("a.png"), LM_FULLVIEW),
              LOAD_INVALID_FILE_FORMAT);
}

TEST_F(PictureLoaders, ExclusiveThumbnailAsksTheThumbnailCacheEntryOnly) {
    FakeLoader loader;
    TBitmap32 bitmap;
    // LoadFromValidFile would have succeeded, so the error and the zero count show that this mode
    // does not fall back to decoding the file.
    EXPECT_EQ(loader.LoadBitmapFromFile(&bitmap, picture, LM_EXCLUSIVE_THUMBNAIL), LOAD_ERROR);
    EXPECT_EQ(loader.bitmap_calls, 0);
}

TEST_F(PictureLoaders, TheJpegLoaderGivesBitmapsButIsNotAskedForMetadata) {
    RegisterImageLoader(std::make_unique<TZELIJL2Loader>());
    FakeLoader& fake = Register();
    // The fake takes ".jpg" but refuses bitmaps, so the width of 20 can only come from the JPEG
    // loader.
    fake.bitmap_answer = LOAD_ERROR;
    const auto jpeg = scratch / "picture.jpg";
    RunPeerOrFail("convert -size 20x10 gradient:red-blue " + Quote(jpeg));

    TBitmap32 bitmap;
    TZELMetaData meta;
    // Once the bitmap has loaded, the missing mtImage does not lower the result. The same request
    // without a bitmap gives LOAD_INCOMPLETE below.
    EXPECT_EQ(LoadImageFile(&bitmap, &meta, jpeg.string(), LM_FULLVIEW, {mtSystem, mtImage}),
              LOAD_SUCCESS);
    EXPECT_EQ(bitmap.Width(), 20);
    // Only the fake loader was asked: the system data came, the pixel size did not.
    EXPECT_EQ(fake.metadata_calls, 1);
    EXPECT_EQ(meta.MetaDataType(), TMetaDataType{mtSystem});
    EXPECT_EQ(LoadImageFile(nullptr, &meta, jpeg.string(), LM_FULLVIEW, {mtSystem, mtImage}),
              LOAD_INCOMPLETE);
}

TEST_F(PictureLoaders, SystemDataInLocalTime) {
    const std::time_t modified = 1700000000;
    // utimensat takes the access time first and the modification time second; the minute between
    // them serves the comparison at the end.
    const timespec times[2] = {{modified - 60, 0}, {modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, picture.c_str(), times, 0), 0);
    FakeLoader loader;
    TZELMetaData meta;
    TMetaDataType kinds{mtSystem, mtImage};
    EXPECT_EQ(loader.LoadMetaData(meta, picture, kinds), LOAD_ERROR);
    // The set is both request and remainder: mtSystem was delivered and removed, mtImage is still
    // wanted.
    EXPECT_EQ(kinds, TMetaDataType{mtImage});
    EXPECT_EQ(meta.SystemData().Size, 13);
    std::tm local{};
    // The expected parts go through the same local time zone, so the test does not depend on the
    // machine's zone; tm_year counts from 1900.
    localtime_r(&modified, &local);
    const TDateParts parts = DecodeDateTime(meta.SystemData().DateModified);
    EXPECT_EQ(parts.Year, local.tm_year + 1900);
    EXPECT_EQ(parts.Day, local.tm_mday);
    EXPECT_EQ(parts.Hour, local.tm_hour);
    EXPECT_EQ(parts.Minute, local.tm_min);
    EXPECT_LT(meta.SystemData().DateAccessed, meta.SystemData().DateModified);
}

TEST_F(PictureLoaders, SaveToFileReplacesTheFileOnlyWhenTheWriterSucceeds) {
    const auto read_back = [&] {
        const TJpegBytes bytes = ReadBytes(picture);
        return std::string(bytes.begin(), bytes.end());
    };
    ASSERT_EQ(::chmod(picture.c_str(), 0640), 0);
    TBitmap32 bitmap(2, 2);
    // FakeLoader has no SaveToStream of its own, so the base class refuses and the old bytes must
    // survive.
    FakeLoader no_writer;
    EXPECT_EQ(no_writer.SaveToFile(bitmap, nullptr, picture), LOAD_ERROR);
    EXPECT_EQ(read_back(), "picture bytes");

    WritingLoader writer;
    EXPECT_EQ(writer.SaveToFile(bitmap, nullptr, picture), LOAD_SUCCESS);
    EXPECT_EQ(read_back(), "new");
    EXPECT_EQ(std::filesystem::status(picture).permissions(), std::filesystem::perms(0640));
    // The picture is the folder's only entry: saving leaves no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 1);
}

class ThumbnailSettingsTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
    // Backed by a file in the scratch folder, which must therefore be declared first.
    platform::TRegistry registry{scratch / "user.hive"};
};

TEST_F(ThumbnailSettingsTest, DefaultsWithoutTheKey) {
    const TThumbnailSettings settings = ReadThumbnailSettings(registry);
    EXPECT_EQ(settings.ThumbExt, ".JPG");
    EXPECT_EQ(settings.ThumbQuality, 92);
    EXPECT_EQ(settings.ThumbMaxWidth, 512);
    EXPECT_EQ(settings.ThumbMaxHeight, 512);
    EXPECT_TRUE(settings.ThumbPath.ends_with("/ZEL/ThumbsCache/")) << settings.ThumbPath;
}

TEST_F(ThumbnailSettingsTest, StoredValuesWinAndTheFolderGetsItsSeparator) {
    ASSERT_TRUE(registry.OpenKey("\\Software\\Zel", true));
    registry.WriteString("ThumbExt", ".PNG");
    registry.WriteString("ThumbPath", "/var/thumbs");
    registry.WriteInteger("ThumbQuality", 75);
    ASSERT_TRUE(registry.CloseKey());
    const TThumbnailSettings settings = ReadThumbnailSettings(registry);
    EXPECT_EQ(settings.ThumbExt, ".PNG");
    EXPECT_EQ(settings.ThumbPath, "/var/thumbs/");
    EXPECT_EQ(settings.ThumbQuality, 75);
}

TEST_F(ThumbnailSettingsTest, ValuesOfAnotherKindGiveTheDefaults) {
    ASSERT_TRUE(registry.OpenKey("\\Software\\zel", true));
    // The kinds are swapped, a number where text is expected and text where a number is. Each
    // value falls back to its own default, with no conversion or exception.
    registry.WriteInteger("ThumbExt", 1);
    registry.WriteString("ThumbQuality", "high");
    ASSERT_TRUE(registry.CloseKey());
    const TThumbnailSettings settings = ReadThumbnailSettings(registry);
    EXPECT_EQ(settings.ThumbExt, ".JPG");
    EXPECT_EQ(settings.ThumbQuality, 92);
}

} // namespace picture_loader_test
} // namespace pelvor::test
