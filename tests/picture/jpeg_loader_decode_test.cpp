// The JPEG loader's pictures against djpeg, the preview reduction, hostile files and the
// run-time binding of the decoder.
#include <gtest/gtest.h>

#include "picture/loaders/jpeg_loader.h"
#include "tests/picture/jpeg_loader_fixtures.h"

namespace pelvor::test {
namespace jpeg_loader_decode_test {

// The source picture holds 203 x 117 = 23,751 pixels. BoxFor derives the preview boxes from this
// product, and MetadataBringsThePixelSize expects both numbers back from the loader.
constexpr std::int32_t kWidth = 203;
constexpr std::int32_t kHeight = 117;

struct CodedFile {
    const char* name;
    const char* make; // %s: the source PPM, %o: the JPEG
};

// Odd sizes, so every reduction rounds; the sampling kinds the decoder upsamples differently.
const CodedFile kCodedFiles[] = {
    {"baseline.jpg", "cjpeg -quality 85 -outfile %o %s"},
    {"progressive.jpg", "cjpeg -progressive -quality 85 -outfile %o %s"},
    {"grey.jpg", "cjpeg -grayscale -outfile %o %s"},
    {"magick420.jpg", "convert %s -sampling-factor 2x2 -quality 90 %o"},
    {"magick422.jpg", "convert %s -sampling-factor 2x1 -quality 90 %o"},
    {"magick444.jpg", "convert %s -sampling-factor 1x1 -quality 90 %o"},
};

// A template must contain both placeholders: find answers npos for a missing one, and replace then
// throws std::out_of_range. One occurrence of each is filled in.
std::string Substitute(std::string text, const std::string& source, const std::string& output) {
    text.replace(text.find("%o"), 2, output);
    text.replace(text.find("%s"), 2, source);
    return text;
}

class JpegLoaderDecode : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the peers encode the six files a single time and the tests
    // share them. A test that needs different bytes must write them under a new name.
    static void SetUpTestSuite() {
        folder = new ScratchFolder;
        const std::string source = Quote(*folder / "source.ppm");
        // No test depends on what the picture shows, because the expected pixels come from djpeg
        // decoding the same JPEG that the loader gets.
        RunPeerOrFail("convert -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                      " plasma:fractal -seed 5 " + source);
        for (const CodedFile& file : kCodedFiles)
            RunPeerOrFail(Substitute(file.make, source, Quote(*folder / file.name)));
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

    static std::string File(const std::string& name) { return folder->file(name); }

    // A copy of a coded file with its bytes changed by `change`.
    static std::string Altered(const std::string& from, const std::string& to,
                               const std::function<void(TJpegBytes&)>& change) {
        // The bytes are edited in memory and stored under `to`, which leaves the shared `from`
        // file as it was for the other tests. The returned path goes straight to the loader.
        TJpegBytes bytes = ReadBytes(*folder / from);
        change(bytes);
        WriteBytes(*folder / to, bytes);
        return File(to);
    }

    // Static because the suite-level set-up and tear-down are static, while the loader below is
    // built anew for each test.
    static ScratchFolder* folder;
    TZELIJL2Loader loader;
};

ScratchFolder* JpegLoaderDecode::folder = nullptr;

// A preview box whose area puts a kWidth x kHeight picture between the thresholds of
// `denominator`.
PreviewBoxScope BoxFor(std::int32_t denominator) {
    // The box is one pixel high, so its width carries the whole area. The picture then has about
    // 1.5 x denominator² times the box's pixels: for 2 the box is 47,502 / 12 = 3,958 pixels and
    // the ratio 6, between the thresholds 4 and 16; for 4 it is 24, and for 8 it is 96, above 64.
    // The scope cannot be copied or moved, so it has to be returned directly as a temporary; a
    // named local would not compile.
    return PreviewBoxScope(kWidth * kHeight * 2 / (3 * denominator * denominator), 1);
}

TEST_F(JpegLoaderDecode, DecodesAsDjpegAtFullSizeAndEveryReduction) {
    // Stops here with a clear message when the decoder is absent, instead of 24 separate load
    // failures.
    ASSERT_TRUE(TurboJpegLibrary().Bound()) << "libturbojpeg.so.0 is missing";
    for (const CodedFile& file : kCodedFiles) {
        for (const std::int32_t denominator : {1, 2, 4, 8}) {
            SCOPED_TRACE(std::string(file.name) + " 1/" + std::to_string(denominator));
            // Must stay alive through the load, since its destructor puts the previous preview
            // limits back at the end of each pass.
            const PreviewBoxScope box = BoxFor(denominator);
            TBitmap32 bitmap;
            const E_LOAD_MODE mode = denominator == 1 ? LM_FULLVIEW : LM_PREVIEW;
            ASSERT_EQ(loader.LoadFromValidFile(bitmap, File(file.name), mode), LOAD_SUCCESS);
            const DecodedPixels expected = DjpegPixels(*folder / file.name, denominator);
            EXPECT_EQ(bitmap.Width(), expected.Width);
            EXPECT_EQ(bitmap.Height(), expected.Height);
            // The comparison has no tolerance: the loader's upsampling and inverse transform must
            // give the same values as djpeg run with its defaults.
            EXPECT_EQ(PixelsOf(bitmap), expected.Pixels);
        }
    }
}

// No PreviewBoxScope is set, so the limits in force at start-up apply. They must be large enough
// that 23,751 pixels are at most four times the box.
TEST_F(JpegLoaderDecode, PreviewWithinTheBoxIsTheFullPicture) {
    TBitmap32 full, preview;
    ASSERT_EQ(loader.LoadFromValidFile(full, File("baseline.jpg"), LM_FULLVIEW), LOAD_SUCCESS);
    ASSERT_EQ(loader.LoadFromValidFile(preview, File("baseline.jpg"), LM_EXCLUSIVE_PREVIEW),
              LOAD_SUCCESS);
    EXPECT_EQ(PixelsOf(preview), PixelsOf(full));
}

TEST(JpegPreviewRule, ReducesByPixelsAgainstTheBox) {
    struct Case {
        std::int32_t width, height, box_width, box_height, denominator;
    };
    // The reduction starts strictly above 4, 16 and 64 times the box area. 3840 x 2400 is exactly
    // 4 x 2,304,000 = 9,216,000 and stays at 1, while one more column gives 9,218,400 and halves
    // it. 20000 x 20000 is 400,000,000, above 64 x 2,304,000 = 147,456,000, hence 8. The last
    // product, 4,290,250,000, does not fit a signed 32-bit integer.
    const Case cases[] = {
        {6000, 4000, 1920, 1200, 2},  // 24,000,000 > 4 x 2,304,000
        {12000, 9000, 1920, 1200, 4}, // 108,000,000 > 16 x 2,304,000
        {20000, 20000, 1920, 1200, 8}, {1920, 1200, 1920, 1200, 1},
        {3840, 2400, 1920, 1200, 1},                                  // exactly 4 times the box
        {3841, 2400, 1920, 1200, 2},   {65500, 65500, 1920, 1200, 8}, // beyond 32 bits of pixels
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewDenominator(c.width, c.height, c.box_width, c.box_height), c.denominator)
            << c.width << "x" << c.height;
}

// The small case fixes the unit costs: 256 pixels at 4 bytes in the bitmap and 2 bytes per
// coefficient. For the forged header, three components of 65500 x 65500 two-byte coefficients come
// to 25,741,500,000 bytes, just below the bound of 25,769,803,776; the 8188 x 8188 preview bitmap
// adds another 268 million and carries the sum over it.
TEST(JpegDecodeMemory, CountsTheFileTheBitmapAndTheCoefficients) {
    // 16 x 16 grey at full size: 100 file bytes, 1,024 bitmap bytes, 512 coefficient bytes.
    EXPECT_EQ(JpegDecodeBytes({16, 16, 1}, 1, 100), 100u + 1024u + 512u);
    // A forged 65500 x 65500 header needs gigabytes even for an eighth-size preview.
    EXPECT_GT(JpegDecodeBytes({65500, 65500, 3}, 8, 1000), std::uint64_t(24) << 30);
}

// The frame header of a coded file, rewritten to claim another size.
void ClaimSize(TJpegBytes& jpeg, std::uint16_t width, std::uint16_t height) {
    // 0xC0 is the baseline and 0xC2 the progressive frame header. Its payload starts with one byte
    // of sample precision, then the height and then the width, both big-endian, which gives the
    // offsets 1 and 3. The scan data is left alone and still codes the small picture.
    for (const TJpegSegment& segment : ListJpegSegments(jpeg)) {
        if (segment.marker != 0xC0 && segment.marker != 0xC2) continue;
        StoreBE16(&jpeg[segment.PayloadStart() + 1], height);
        StoreBE16(&jpeg[segment.PayloadStart() + 3], width);
        return;
    }
    ADD_FAILURE() << "no frame header";
}

TEST_F(JpegLoaderDecode, HostileFilesFailWithoutTouchingTheBitmap) {
    struct Case {
        const char* what;
        std::string file;
        E_LOAD_MODE mode;
    };
    // libjpeg itself merely warns when scan data ends early and fills in the rest. The loader is
    // expected to answer LOAD_ERROR instead of handing over a half-filled picture.
    const auto truncate = [](TJpegBytes& jpeg) { jpeg.resize(jpeg.size() / 2); };
    // The entries are evaluated in order, and the first one writes huge.jpg for the second to
    // reuse. Swapped, the preview case would fail because of a missing file and prove nothing
    // about the header. 65535 lies above libjpeg's limit of 65500 per side, while the forged
    // progressive file sits exactly on it.
    const Case cases[] = {
        {"65535 x 65535 header",
         Altered("baseline.jpg", "huge.jpg", [](TJpegBytes& j) { ClaimSize(j, 65535, 65535); }),
         LM_FULLVIEW},
        {"65535 x 65535 header, preview", File("huge.jpg"), LM_PREVIEW},
        // Fits the bitmap at an eighth, but the decoder would hold 25 GB of coefficients.
        {"65500 x 65500 progressive header, preview",
         Altered("progressive.jpg", "forged.jpg",
                 [](TJpegBytes& j) { ClaimSize(j, 65500, 65500); }),
         LM_PREVIEW},
        {"truncated baseline", Altered("baseline.jpg", "cut.jpg", truncate), LM_FULLVIEW},
        {"truncated progressive, preview",
         Altered("progressive.jpg", "cut-progressive.jpg", truncate), LM_PREVIEW},
        {"only the start marker",
         Altered("baseline.jpg", "soi.jpg", [](TJpegBytes& j) { j.resize(2); }), LM_FULLVIEW},
        {"empty file", Altered("baseline.jpg", "empty.jpg", [](TJpegBytes& j) { j.clear(); }),
         LM_FULLVIEW},
        {"mode outside the enumeration", File("baseline.jpg"), E_LOAD_MODE(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A small bitmap with a marked first pixel shows whether a failing load resized or
        // overwrote the caller's picture before it gave up.
        TBitmap32 bitmap(2, 2);
        bitmap.Bits()[0] = 0x12345678;
        EXPECT_EQ(loader.LoadFromValidFile(bitmap, c.file, c.mode), LOAD_ERROR);
        EXPECT_EQ(bitmap.Width(), 2);
        EXPECT_EQ(bitmap.Bits()[0], 0x12345678u);
    }
}

TEST_F(JpegLoaderDecode, WithoutAUsableLibraryDecodesFailAndSystemDataStillComes) {
    // This library can be opened but lacks the decode function, while the next one does not exist.
    // Both must end up unbound, because a partly resolved set of functions is not used.
    const TTurboJpegLibrary stand_in(PELVOR_TURBOJPEG_STAND_IN);
    const TTurboJpegLibrary missing(File("no-such-library.so.0"));
    for (const TTurboJpegLibrary* library : {&stand_in, &missing}) {
        EXPECT_FALSE(library->Bound());
        TZELIJL2Loader unbound(*library);
        TBitmap32 bitmap;
        EXPECT_EQ(unbound.LoadFromValidFile(bitmap, File("baseline.jpg"), LM_FULLVIEW), LOAD_ERROR);
        EXPECT_EQ(unbound.LoadBitmapFromFile(&bitmap, File("baseline.jpg"), LM_PREVIEW),
                  LOAD_ERROR);
        EXPECT_TRUE(bitmap.Empty());

        TZELMetaData meta;
        // The set is both request and answer: kinds that were delivered are removed from it. The
        // file size needs no decoder, so mtSystem goes, while mtImage stays because the pixel size
        // could not be read.
        TMetaDataType kinds{mtSystem, mtImage};
        EXPECT_EQ(unbound.LoadMetaDataFromFile(&meta, File("baseline.jpg"), kinds), LOAD_ERROR);
        EXPECT_EQ(kinds, TMetaDataType{mtImage});
        EXPECT_EQ(meta.SystemData().Size,
                  std::int64_t(std::filesystem::file_size(*folder / "baseline.jpg")));
    }
}

TEST_F(JpegLoaderDecode, MetadataBringsThePixelSize) {
    TZELMetaData meta;
    TMetaDataType kinds{mtImage, mtSystem};
    // LOAD_INCOMPLETE is expected here even though both requested kinds arrive, so the emptied set
    // shows what was delivered, not the return value.
    EXPECT_EQ(loader.LoadMetaDataFromFile(&meta, File("progressive.jpg"), kinds), LOAD_INCOMPLETE);
    EXPECT_TRUE(kinds.Empty());
    EXPECT_EQ(meta.ImageData().Width, kWidth);
    EXPECT_EQ(meta.ImageData().Height, kHeight);
}

TEST_F(JpegLoaderDecode, PixelSizeNeedsMoreThan64Bytes) {
    // Exactly 64 bytes is the largest size that must still be refused. Neither kind is delivered,
    // so the requested set comes back unchanged.
    const std::string tiny =
        Altered("baseline.jpg", "tiny.jpg", [](TJpegBytes& j) { j.resize(64); });
    TZELMetaData meta;
    TMetaDataType kinds{mtImage, mtOrientation};
    EXPECT_EQ(loader.LoadMetaDataFromFile(&meta, tiny, kinds), LOAD_ERROR);
    EXPECT_EQ(kinds, (TMetaDataType{mtImage, mtOrientation}));
}

TEST(JpegLoaderFormat, TakesJpgAndJpegNamesInAnyCase) {
    TZELIJL2Loader loader;
    // Only the last extension of the file name counts, compared whole and without regard to case.
    // The `.jpg` in `/p/x.jpg/a` belongs to a folder and does not make the name valid.
    const std::pair<const char*, bool> cases[] = {
        {"/p/a.jpg", true},      {"/p/a.JPG", true},    {"/p/a.jpeg", true},
        {"/p/a.JpEg", true},     {"/p/a.jpe", false},   {"/p/a", false},
        {"/p/a.jpg.png", false}, {"/p/x.jpg/a", false}, {"/p/a.jpgx", false},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(loader.IsValidFormat(name), valid) << name;
}

} // namespace jpeg_loader_decode_test
} // namespace pelvor::test
