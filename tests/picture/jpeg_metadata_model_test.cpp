// The metadata record: rating scales and rules, EXIF tag mapping, reset and copy.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/date_time.h"
#include "picture/metadata/rating_scales.h"
#include "picture/metadata/zel_meta_data.h"

namespace pelvor {
namespace jpeg_metadata_model_test {

// The cases stand on both sides of each step: 1 to 24 percent is one star, 25 to 49 two, 50 to 74
// three, 75 to 89 four and 90 to 100 five. -1 passes through unchanged, and other values outside 0
// to 100 give 0.
TEST(RatingScales, PercentToStars) {
    const struct {
        int percent, stars;
    } cases[] = {{-2, 0}, {-1, -1}, {0, 0},  {1, 1},  {24, 1}, {25, 2}, {49, 2},  {50, 3}, {74, 3},
                 {75, 4}, {89, 4},  {90, 5}, {95, 5}, {98, 5}, {99, 5}, {100, 5}, {101, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PercentToStars(c.percent), c.stars) << c.percent << "%";
}

TEST(RatingScales, StarsToPercentAndBack) {
    // Indexed by stars + 1, because the scale starts at -1.
    const int percent[] = {-1, 0, 1, 25, 50, 75, 99};
    for (int stars = -1; stars <= 5; ++stars) {
        EXPECT_EQ(StarsToPercent(stars), percent[stars + 1]) << stars;
        // Each percentage has to fall into the band of its own star count, or a rating would
        // change when written and read back: 4 stars become 75, and 75 reads as 4.
        EXPECT_EQ(PercentToStars(StarsToPercent(stars)), stars) << stars;
    }
    EXPECT_EQ(StarsToPercent(6), 0);
    EXPECT_EQ(StarsToPercent(-2), 0);
}

TEST(MetaDataRating, SetRatingReachesEveryBlock) {
    TZELMetaData meta;
    // The blocks keep the rating on two scales: 4 as stars and 75 as percent. The XMP property is
    // also checked as text, since it has to exist as a property and not just as a number in the
    // record.
    meta.SetRating(4);
    EXPECT_EQ(meta.Interest(), 4);
    EXPECT_EQ(meta.ExifData().Rating, 4);
    EXPECT_EQ(meta.ExifData().MsRating, 75);
    EXPECT_EQ(meta.XmpData.XmpRating(), 4);
    EXPECT_EQ(meta.XmpData.MSPhotoRating(), 75);
    EXPECT_TRUE(meta.XmpData.HasXmp());
    EXPECT_EQ(meta.XmpData.GetProperty(kMicrosoftPhotoNamespace, "Rating"), "75");
    EXPECT_EQ(meta.GetRating(), 4);
}

TEST(MetaDataRating, SetRatingToTheCurrentInterestChangesNothing) {
    TZELMetaData meta;
    // A new record already has interest 0, so the call returns without creating an XMP block, and
    // the EXIF rating keeps its initial -1.
    meta.SetRating(0);
    EXPECT_FALSE(meta.XmpData.HasXmp());
    EXPECT_EQ(meta.ExifData().Rating, -1);
}

TEST(MetaDataRating, GetRatingTakesTheBestBlock) {
    TZELMetaData meta;
    // 99 percent is worth five stars, but it is ignored until the record is marked as having EXIF.
    meta.ExifData().MsRating = 99;
    EXPECT_EQ(meta.GetRating(), 0) << "EXIF counts only when the file has EXIF";
    meta.SetHasEXIF(true);
    EXPECT_EQ(meta.GetRating(), 5);
    // The EXIF rating has to be withdrawn first, because the highest block wins and its five stars
    // would hide the three from XMP's 50 percent. The interest of 4 then beats those three.
    meta.ExifData().MsRating = -1;
    meta.XmpData.SetMSPhotoRating(50);
    EXPECT_EQ(meta.GetRating(), 3);
    meta.SetInterest(4);
    EXPECT_EQ(meta.GetRating(), 4);
}

// The type of `value` is taken from the field itself. Callers therefore spell out std::int64_t,
// std::string or TRational, so that the intended kind of value is stored.
TExifTag Tag(int id, TExifTagType type, int length, decltype(TExifTag::Value) value) {
    TExifTag tag;
    tag.TagId = id;
    tag.TagType = type;
    tag.Length = length;
    tag.Value = std::move(value);
    return tag;
}

// Type and length are passed separately from the value, so a test can make them disagree. The tag
// is a local that exists only during the call.
void Fill(TZELMetaData& meta, int id, TExifTagType type, int length,
          decltype(TExifTag::Value) value) {
    const TExifTag tag = Tag(id, type, length, std::move(value));
    meta.FillExifData(&tag);
}

TEST(FillExifData, DatesDecodeToLocalDateTimes) {
    using namespace std::string_literals;
    // The `s` suffix keeps the trailing zero byte of the second text, so its length is 20 instead
    // of 19; both forms must decode alike. The last three cases, all zeros, 30 February and a
    // month that is not a number, leave the date at 0.
    const struct {
        std::string text;
        TDateParts parts;
        bool valid;
    } cases[] = {
        {"2023:05:06 07:08:09"s, {2023, 5, 6, 7, 8, 9, 0}, true},
        {"2023:05:06 07:08:09\0"s, {2023, 5, 6, 7, 8, 9, 0}, true},
        {"0000:00:00 00:00:00"s, {}, false},
        {"2023:02:30 10:00:00"s, {}, false},
        {"2023:xx:06 07:08:09"s, {}, false},
    };
    for (const auto& c : cases) {
        TZELMetaData meta;
        Fill(meta, 0x9003, ettASCII, static_cast<int>(c.text.size()), c.text);
        EXPECT_EQ(meta.ExifData().DateOriginal, c.valid ? EncodeDateTime(c.parts) : 0) << c.text;
    }
}

TEST(FillExifData, GpsCoordinatesFromRationals) {
    TZELMetaData meta;
    // The six numbers are three pairs of numerator and denominator, 8 bytes each, hence the length
    // 24: 48/1, 51/1 and 2950/100 = 29.5. Filling from a file is not an edit, so the modified flag
    // stays off.
    Fill(meta, 2, ettRational, 24, TRational{48, 1, 51, 1, 2950, 100});
    EXPECT_EQ(meta.ExifData().GpsLatitude, (TGpsCoordinate{48, 51, 29.5}));
    EXPECT_EQ(meta.ExifData().GpsLatitudeStr(), "48|51|29.5");
    EXPECT_FALSE(meta.GpsModified());

    // A length that promises more pairs than the value holds reads only the pairs there.
    Fill(meta, 4, ettRational, 24, TRational{12, 1, 30, 1});
    // The third part, for which the value has no pair, comes out as 0.
    EXPECT_EQ(meta.ExifData().GpsLongitude, (TGpsCoordinate{12, 30, 0}));
    // Only rationals are taken.
    Fill(meta, 4, ettLong, 24, std::int64_t{7});
    EXPECT_EQ(meta.ExifData().GpsLongitude, (TGpsCoordinate{12, 30, 0}));
}

TEST(FillExifData, ZeroDenominatorsLeaveTheFieldAlone) {
    TZELMetaData meta;
    Fill(meta, 0x829D, ettRational, 8, TRational{28, 10});
    EXPECT_DOUBLE_EQ(meta.ExifData().FNumber, 2.8);
    Fill(meta, 0x829D, ettRational, 8, TRational{5, 0});
    // The earlier 2.8 survives the pair 5/0; it is neither cleared nor turned into infinity.
    EXPECT_DOUBLE_EQ(meta.ExifData().FNumber, 2.8);
    Fill(meta, 0x11A, ettRational, 8, TRational{72, 0});
    EXPECT_EQ(meta.ExifData().DpiX, 0.0f);
    Fill(meta, 2, ettRational, 24, TRational{48, 1, 51, 0, 2950, 100});
    // In a coordinate the zero denominator affects its own part alone: the minutes are 0, while
    // the degrees and seconds around them are still read.
    EXPECT_EQ(meta.ExifData().GpsLatitude, (TGpsCoordinate{48, 0, 29.5}));
}

TEST(FillExifData, NumbersTextsAndChoices) {
    TZELMetaData meta;
    Fill(meta, 0x112, ettShort, 2, std::int64_t{6});
    // 0x19 is 11001 in binary. The lowest bit says that the flash fired, so Flash is true whatever
    // the higher bits hold.
    Fill(meta, 0x9209, ettShort, 2, std::int64_t{0x19});
    Fill(meta, 0x110, ettASCII, 6, std::string("Model"));
    Fill(meta, 0xA406, ettShort, 2, std::int64_t{3});
    // 7 is not among the defined sharpness choices, and the text falls back to "Normal".
    Fill(meta, 0xA40A, ettShort, 2, std::int64_t{7});
    Fill(meta, 0xA40C, ettShort, 2, std::int64_t{2});
    Fill(meta, 0x4749, ettShort, 2, std::int64_t{75});
    Fill(meta, 1, ettASCII, 2, std::string("N"));
    const TExifData& exif = meta.ExifData();
    EXPECT_EQ(exif.Orientation, 6);
    EXPECT_EQ(exif.OrgOrientation, 6);
    EXPECT_TRUE(exif.Flash);
    EXPECT_EQ(exif.CameraModel, "Model");
    EXPECT_EQ(exif.SceneCapture, "Night Scene");
    EXPECT_EQ(exif.Sharpness, "Normal");
    EXPECT_EQ(exif.SubjectDistanceRange, "Close");
    EXPECT_EQ(exif.MsRating, 75);
    EXPECT_EQ(exif.GpsLatitudeRef(), "N");
    EXPECT_FALSE(meta.GpsModified()) << "filling ends with the position unmodified";
    // A null tag must be accepted without effect.
    meta.FillExifData(nullptr);
}

TEST(ExifData, GpsTextNeedsExactlyThreeParts) {
    TExifData exif;
    // A bar and a blank both separate parts, so this text has three.
    exif.SetGpsLatitudeStr("1.5|2 3");
    EXPECT_EQ(exif.GpsLatitude, (TGpsCoordinate{1.5, 2, 3}));
    // Cleared so that the next check can show that a text with the wrong number of parts, which
    // leaves the coordinate alone, still sets the flag.
    exif.SetGpsModified(false);
    exif.SetGpsLatitudeStr("4|5");
    EXPECT_EQ(exif.GpsLatitude, (TGpsCoordinate{1.5, 2, 3}));
    EXPECT_TRUE(exif.GpsModified());
    // Three parts are present, so the text is taken, and the part that is not a number becomes 0.
    exif.SetGpsLatitudeStr("x|5|6");
    EXPECT_EQ(exif.GpsLatitude, (TGpsCoordinate{0, 5, 6}));
}

TEST(MetaData, ResetKeepsPixelSizeAndOrientation) {
    TZELMetaData meta;
    meta.ImageData().Width = 640;
    meta.SetOrientation(3);
    meta.SetRating(2);
    meta.Comment = "c";
    meta.IptcData.SetValue(TIptcProperty::City, "Paris");
    meta.IccProfile.SetIccData({1, 2});
    // Turned off beforehand, so that the check after the reset proves that ResetValues turns it
    // on.
    meta.ExifData().SetGpsModified(false);
    meta.ResetValues();
    EXPECT_EQ(meta.Interest(), 0);
    EXPECT_EQ(meta.ExifData().Rating, -1);
    EXPECT_FALSE(meta.XmpData.HasXmp());
    EXPECT_FALSE(meta.IptcData.HasIptc());
    EXPECT_FALSE(meta.IccProfile.HasIcc());
    EXPECT_TRUE(meta.Comment.empty());
    EXPECT_TRUE(meta.GpsModified());
    // Width and orientation keep the values set at the top, while the rating and the metadata
    // blocks are gone.
    EXPECT_EQ(meta.ImageData().Width, 640);
    EXPECT_EQ(meta.Orientation(), 3u);
}

TEST(MetaData, AssignCopiesAllButOrientation) {
    TZELMetaData source;
    source.SetRating(3);
    source.Comment = "note";
    source.SetOrientation(8);
    source.SystemData().Size = 1234;
    source.ImageData().Height = 480;
    source.ExifData().GpsLatitude = {1, 2, 3};
    source.IptcData.SetValue(TIptcProperty::Keywords, "k");
    source.IccProfile.SetIccData({9});
    source.ExifList.Add().TagId = 0x112;
    source.SetMetaDataType({mtExif, mtXMP});

    TZELMetaData copy;
    copy.Assign(source);
    EXPECT_EQ(copy.Interest(), 3);
    EXPECT_EQ(copy.Comment, "note");
    // The source has 8, but the copy keeps its own initial 0, so a caller that needs the
    // orientation must set it separately.
    EXPECT_EQ(copy.Orientation(), 0u);
    EXPECT_EQ(copy.SystemData().Size, 1234);
    EXPECT_EQ(copy.ImageData().Height, 480);
    EXPECT_EQ(copy.ExifData().GpsLatitude, (TGpsCoordinate{1, 2, 3}));
    EXPECT_TRUE(copy.GpsModified());
    EXPECT_EQ(copy.XmpData.XmpRating(), 3);
    EXPECT_EQ(copy.IptcData.Value(TIptcProperty::Keywords), "k");
    EXPECT_EQ(copy.IccProfile.IccData(), TJpegBytes{9});
    // Asserts that the tag list was copied along with the decoded fields.
    ASSERT_NE(copy.ExifList.GetTagById(0x112), nullptr);
    EXPECT_EQ(copy.MetaDataType(), (TMetaDataType{mtExif, mtXMP}));
}

// The copied XMP block answers to its new record: the record it came from may be gone when
// the copy is written back.
TEST(MetaData, AssignedXmpUsesItsOwnRecord) {
    auto source = std::make_unique<TZELMetaData>();
    source->XmpData.SetXmpRating(1);
    // Plants an outdated width of 1, which building the packet has to replace with the width in
    // the record.
    ASSERT_TRUE(
        source->XmpData.SetProperty(kXmpExifNamespace, "exif", true, "1", "PixelXDimension"));
    TZELMetaData copy;
    copy.Assign(*source);
    // The source is destroyed before the packet is built. Building reads the width from the owning
    // record, so an XMP block still tied to the source would read freed memory instead of the 640
    // set on the copy.
    source.reset();
    copy.ImageData().Width = 640;
    copy.XmpData.BuildXmpPacket(kXmpPacketLimit);
    EXPECT_EQ(copy.XmpData.GetProperty(kXmpExifNamespace, "PixelXDimension"), "640");
}

} // namespace jpeg_metadata_model_test
} // namespace pelvor
