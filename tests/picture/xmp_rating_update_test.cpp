// Ratings written into JPEG files: the EXIF rating tags and the XMP packet, where new
// segments go, and what independent readers see afterwards.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "foundation/byte_order.h"
#include "picture/metadata/exif_ratings.h"
#include "picture/metadata/zel_meta_data.h"
#include "tests/picture/jpeg_metadata_fixtures.h"

namespace pelvor {
namespace xmp_rating_update_test {

using test::BytesOf;
using test::JpegFromSegments;
using test::MarkersOf;
using test::ReadBytes;

// One directory entry as ExifPayload() writes it, with the value held in the entry itself and
// never as an offset.
struct IfdEntry {
    std::uint16_t tag, type;
    std::uint32_t count;
    std::uint32_t value; // stored in the value field as a SHORT (type 3) or a LONG
};

// An EXIF payload with one directory, then `tail` (the directory's value area).
TJpegBytes ExifPayload(bool big_endian, std::vector<IfdEntry> entries, TJpegBytes tail = {}) {
    // The explicit length keeps the two NULs that end the identifier.
    TJpegBytes payload = BytesOf(std::string_view("Exif\0\0", 6));
    // An 8-byte TIFF header and a 2-byte entry count, 12 bytes for each entry, then the offset of
    // the next directory, which stays 0 for "none". Three entries take 10 + 36 + 4 = 50 bytes.
    TJpegBytes tiff(10 + 12 * entries.size() + 4);
    const auto u16 = [&](std::size_t at, std::uint16_t v) {
        big_endian ? StoreBE16(&tiff[at], v) : StoreLE16(&tiff[at], v);
    };
    const auto u32 = [&](std::size_t at, std::uint32_t v) {
        big_endian ? StoreBE32(&tiff[at], v) : StoreLE32(&tiff[at], v);
    };
    // Both bytes of the mark are alike, so it reads the same in either byte order.
    tiff[0] = tiff[1] = big_endian ? 'M' : 'I';
    u16(2, 42);
    // Offsets count from the TIFF header, not from the payload, so the directory behind the 8-byte
    // header starts at 8.
    u32(4, 8);
    u16(8, static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = 10 + 12 * i;
        u16(at, entries[i].tag);
        u16(at + 2, entries[i].type);
        u32(at + 4, entries[i].count);
        // A SHORT fills the first two bytes of the four-byte field. Written as a big-endian LONG
        // it would land in the last two, where a reader does not look for it.
        if (entries[i].type == 3)
            u16(at + 8, static_cast<std::uint16_t>(entries[i].value));
        else
            u32(at + 8, entries[i].value);
    }
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    payload.insert(payload.end(), tail.begin(), tail.end());
    return payload;
}

// Returns the raw four-byte value field of an entry, counted from 0. The JPEG must contain an EXIF
// segment, as the search result is used unchecked.
TJpegBytes ValueField(const TJpegBytes& jpeg, std::size_t entry) {
    const auto exif = FindExifSegment(jpeg);
    // Past the 6-byte identifier, the 10 bytes before the first entry, the entries in front, and
    // the 8 bytes of tag, type and count. For entry 1 that is 6 + 10 + 12 + 8 = 36.
    const std::size_t at = exif->PayloadStart() + 6 + 10 + 12 * entry + 8;
    return TJpegBytes(jpeg.begin() + static_cast<long>(at),
                      jpeg.begin() + static_cast<long>(at) + 4);
}

TEST(ExifRatings, RewrittenInTheBlocksByteOrder) {
    const struct {
        bool big_endian;
        TJpegBytes rating, percent;
    } cases[] = {
        {false, {0x02, 0, 0, 0}, {0x19, 0, 0, 0}},
        {true, {0, 0x02, 0, 0}, {0, 0x19, 0, 0}},
    };
    for (const auto& c : cases) {
        TJpegBytes jpeg = JpegFromSegments(
            {{kJpegApp1, ExifPayload(c.big_endian, {{0x112, 3, 1, 1},
                                                    {kExifTagRating, 3, 1, 5},
                                                    {kExifTagRatingPercent, 3, 1, 99}})},
             {kJpegDqt, {0}}});
        // 25 is 0x19, so it must become 19 00 in a little-endian block and 00 19 in a big-endian
        // one.
        ASSERT_TRUE(RewriteExifRatings(jpeg, *FindExifSegment(jpeg), 2, 25));
        EXPECT_EQ(ValueField(jpeg, 1), c.rating) << c.big_endian;
        EXPECT_EQ(ValueField(jpeg, 2), c.percent) << c.big_endian;
        // The entry that is no rating keeps its value.
        EXPECT_EQ(ValueField(jpeg, 0),
                  (c.big_endian ? TJpegBytes{0, 1, 0, 0} : TJpegBytes{1, 0, 0, 0}));
    }
}

TEST(ExifRatings, RefusedBlocksStayUnchanged) {
    const struct {
        const char* name;
        TJpegBytes payload;
        // True also covers blocks that hold no rating to rewrite: there is nothing to do, which is
        // not a failure. False means the block or a rating entry is not laid out as the rewrite
        // needs it.
        bool accepted;
    } cases[] = {
        {"rating as LONG", ExifPayload(true, {{kExifTagRating, 4, 1, 3}}), false},
        {"two percent values", ExifPayload(false, {{kExifTagRatingPercent, 3, 2, 3}}), false},
        {"no rating tags", ExifPayload(false, {{0x112, 3, 1, 1}}), true},
        {"byte order mark",
         [] {
             TJpegBytes p = ExifPayload(false, {{kExifTagRating, 3, 1, 1}});
             // Byte 6 of the payload is the first byte of the byte order mark, right behind the
             // identifier.
             p[6] = 'X';
             return p;
         }(),
         false},
        {"directory not at 8",
         [] {
             TJpegBytes p = ExifPayload(false, {{kExifTagRating, 3, 1, 1}});
             // Byte 6 + 4 is the low byte of the directory offset, which turns from 8 into 9.
             p[10] = 9;
             return p;
         }(),
         false},
        {"count beyond the segment",
         [] {
             TJpegBytes p = ExifPayload(false, {{0x112, 3, 1, 1}});
             // Byte 6 + 8 is the low byte of the entry count, now 255 instead of 1. The walk has
             // to stop at the end of the segment.
             p[14] = 0xFF;
             return p;
         }(),
         true},
        // Bytes in the value area that look like a rating entry are not an entry.
        {"rating look-alike after the counted entries",
         ExifPayload(true, {{0x112, 3, 1, 1}}, {0,    0,    0,    0,    0,    0,
                                                0,    0, // so the look-alike sits on a 12-byte step
                                                0x47, 0x46, 0x00, 0x03, 0x00, 0x00,
                                                0x00, 0x01, 0x00, 0x05, 0x00, 0x00}),
         true},
    };
    // In the last case the look-alike starts 34 bytes into the TIFF data, 10 + 2 * 12, exactly
    // where a third entry would be. A walk that ignored the count of 1 would rewrite it.
    for (const auto& c : cases) {
        TJpegBytes jpeg = JpegFromSegments({{kJpegApp1, c.payload}, {kJpegDqt, {0}}});
        const TJpegBytes before = jpeg;
        EXPECT_EQ(RewriteExifRatings(jpeg, *FindExifSegment(jpeg), 4, 75), c.accepted) << c.name;
        // Holds for the accepted blocks as well, as none of them has a rating entry to change.
        EXPECT_EQ(jpeg, before) << c.name;
    }
}

// New segments go behind APP0, or before DQT when there is no APP0, with EXIF ahead of XMP. A new
// XMP segment goes directly behind EXIF that is already there, and existing segments are rewritten
// where they stand. With neither APP0 nor DQT the write is refused.
TEST(RatingSegments, PlacementOfNewSegments) {
    const TJpegBytes exif = ExifPayload(true, {{kExifTagRating, 3, 1, 1}});
    // A packet without any rating, so the 3 read back later shows that its content was replaced.
    const TJpegBytes xmp = BytesOf(std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<a/>");
    const TJpegBytes app0 = BytesOf("JFIF");
    const struct {
        const char* name;
        TJpegBytes jpeg;
        bool written;
        std::vector<std::uint8_t> markers;
    } cases[] = {
        {"JFIF file",
         JpegFromSegments({{kJpegApp0, app0}, {kJpegDqt, {0}}, {0xC0, {0}}, {0xC4, {0}}}),
         true,
         {kJpegApp0, kJpegApp1, kJpegApp1, kJpegDqt, 0xC0, 0xC4}},
        {"no APP0",
         JpegFromSegments({{kJpegApp2, {0}}, {kJpegDqt, {0}}}),
         true,
         {kJpegApp2, kJpegApp1, kJpegApp1, kJpegDqt}},
        {"EXIF present",
         JpegFromSegments({{kJpegApp1, exif}, {kJpegApp2, {0}}, {kJpegDqt, {0}}}),
         true,
         {kJpegApp1, kJpegApp1, kJpegApp2, kJpegDqt}},
        {"XMP present",
         JpegFromSegments({{kJpegApp1, exif}, {kJpegApp2, {0}}, {kJpegApp1, xmp}, {kJpegDqt, {0}}}),
         true,
         {kJpegApp1, kJpegApp2, kJpegApp1, kJpegDqt}},
        {"no anchor", JpegFromSegments({{kJpegApp2, {0}}}), false, {kJpegApp2}},
    };
    for (const auto& c : cases) {
        TZELMetaData meta;
        meta.SetRating(3);
        TJpegBytes jpeg = c.jpeg;
        // EXIF goes first, because the XMP segment takes its place from it. If the EXIF write is
        // refused, the XMP write is not tried, so no file ends up with only one of the two.
        const bool written = meta.XmpData.WriteJpgExifRatings(jpeg) && meta.XmpData.AddJpgXmp(jpeg);
        EXPECT_EQ(written, c.written) << c.name;
        EXPECT_EQ(MarkersOf(jpeg), c.markers) << c.name;
        if (!c.written) {
            EXPECT_EQ(jpeg, c.jpeg) << c.name;
        }
        TXmpData again;
        // A refused picture must not yield any XMP either, so the result of loading equals that of
        // writing.
        EXPECT_EQ(again.LoadXmpFromJpgStream(jpeg), c.written) << c.name;
        if (c.written) {
            EXPECT_EQ(again.XmpRating(), 3) << c.name;
        }
    }
}

TEST(RatingSegments, XmpWithoutExifOrApp0GoesBeforeDqt) {
    TXmpData xmp;
    xmp.SetXmpRating(2);
    TJpegBytes jpeg = JpegFromSegments({{kJpegApp2, {0}}, {kJpegDqt, {0}}});
    ASSERT_TRUE(xmp.AddJpgXmp(jpeg));
    EXPECT_EQ(MarkersOf(jpeg), (std::vector<std::uint8_t>{kJpegApp2, kJpegApp1, kJpegDqt}));
    // Without DQT there is nothing left to place the segment before.
    TJpegBytes bare = JpegFromSegments({{kJpegApp2, {0}}});
    EXPECT_FALSE(xmp.AddJpgXmp(bare));
    EXPECT_FALSE(xmp.WriteJpgExifRatings(bare)) << "a packet without a record has no EXIF values";
}

// Writes ratings through the program and reads them back with exiftool and exiv2, so a mistake
// shared by the program's own reader and writer cannot go unnoticed.
class RatingUpdatePeers : public test::JpegMetadataPeers {
protected:
    // Reads the file's XMP into a record, sets the rating and writes it back.
    bool UpdateRating(const std::filesystem::path& file, int stars) {
        TZELMetaData meta;
        // Loading first keeps the file's other XMP properties in the packet that is written back.
        // The result is ignored, because a file without XMP is a normal start.
        meta.XmpData.LoadXmpForFile(file.string());
        meta.SetRating(stars);
        return meta.XmpData.UpdateRatings(file.string());
    }

    void ExpectRatingsRead(const std::filesystem::path& file, int stars) {
        // Stars and percentage are stored apart, each in XMP and in EXIF. The XMP percentage goes
        // by two names: RatingPercent in exiftool, MicrosoftPhoto.Rating in exiv2.
        const std::string percent = std::to_string(StarsToPercentForTest(stars));
        EXPECT_EQ(ExiftoolValue(file, "XMP-xmp:Rating"), std::to_string(stars));
        EXPECT_EQ(ExiftoolValue(file, "XMP-microsoft:RatingPercent"), percent);
        EXPECT_EQ(ExiftoolValue(file, "IFD0:Rating"), std::to_string(stars));
        EXPECT_EQ(ExiftoolValue(file, "IFD0:RatingPercent"), percent);
        EXPECT_EQ(Exiv2Value(file, "Exif.Image.Rating"), std::to_string(stars));
        EXPECT_EQ(Exiv2Value(file, "Exif.Image.RatingPercent"), percent);
        EXPECT_EQ(Exiv2Value(file, "Xmp.xmp.Rating"), std::to_string(stars));
        EXPECT_EQ(Exiv2Value(file, "Xmp.MicrosoftPhoto.Rating"), percent);
        ExpectIntactJpeg(file);
    }

    static int StarsToPercentForTest(int stars) {
        // Spelled out here instead of using the program's own conversion, and not a multiple of
        // the stars: 4 gives 75 and 5 gives 99. The index is not checked, so stars must lie
        // between 0 and 5.
        const int percent[] = {0, 1, 25, 50, 75, 99};
        return percent[stars];
    }
};

TEST_F(RatingUpdatePeers, ReadingMatchesExiftool) {
    const struct {
        const char* name;
        bool by_exiv2;
    } cases[] = {{"exiftool.jpg", false}, {"exiv2.jpg", true}};
    for (const auto& c : cases) {
        const auto file = PlainJpeg(c.name);
        // The two tools write different ratings, 2 with 25 and 4 with 75. The "#" after a tag name
        // makes exiftool take the orientation as a raw number instead of a description.
        if (c.by_exiv2)
            Exiv2(file, "-M'set Xmp.xmp.Rating 2' -M'set Xmp.MicrosoftPhoto.Rating 25' "
                        "-M'set Xmp.tiff.Orientation 1'");
        else
            Exiftool(file, "-XMP-xmp:Rating=4 -XMP-microsoft:RatingPercent=75 "
                           "-XMP-tiff:Orientation#=1");
        TXmpData xmp;
        ASSERT_TRUE(xmp.LoadXmpForFile(file.string())) << c.name;
        // The packet came from the JPEG itself, not from a side-car file.
        EXPECT_FALSE(xmp.External());
        EXPECT_EQ(std::to_string(xmp.XmpRating()), ExiftoolValue(file, "XMP-xmp:Rating")) << c.name;
        EXPECT_EQ(std::to_string(xmp.MSPhotoRating()),
                  ExiftoolValue(file, "XMP-microsoft:RatingPercent"))
            << c.name;
        EXPECT_EQ(xmp.GetProperty(kXmpTiffNamespace, "Orientation"),
                  ExiftoolValue(file, "XMP-tiff:Orientation"))
            << c.name;
    }
}

TEST_F(RatingUpdatePeers, PlainJpegGetsBothBlocks) {
    const auto file = PlainJpeg("plain.jpg");
    // Taken before the update, since adding metadata must not alter the decoded picture.
    const std::string pixels = Pixels(file);
    ASSERT_TRUE(UpdateRating(file, 4));
    ExpectRatingsRead(file, 4);
    EXPECT_EQ(Pixels(file), pixels);
    // Written twice, the blocks are updated in place.
    const std::size_t size = std::filesystem::file_size(file);
    ASSERT_TRUE(UpdateRating(file, 2));
    ExpectRatingsRead(file, 2);
    // Going from 4 and 75 to 2 and 25 changes no digit count, so blocks updated in place leave the
    // size equal, while a block added a second time would enlarge the file.
    EXPECT_EQ(std::filesystem::file_size(file), size);
}

TEST_F(RatingUpdatePeers, ExistingBlocksOfEitherByteOrderKeepTheirOtherTags) {
    const struct {
        const char* name;
        bool by_exiv2;
        const char* byte_order;
    } cases[] = {{"exiftool.jpg", false, "MM"}, {"exiv2.jpg", true, "II"}};
    for (const auto& c : cases) {
        const auto file = ConvertJpeg(c.name);
        if (c.by_exiv2)
            Exiv2(file, "-M'set Exif.Image.Rating 1' -M'set Exif.Image.RatingPercent 1' "
                        "-M'set Exif.Image.Artist Someone' -M'set Xmp.xmp.Rating 1' "
                        "-M'set Xmp.dc.title lang=x-default Title' "
                        "-M'set Iptc.Application2.City Paris'");
        else
            Exiftool(file, "-EXIF:Rating=1 -EXIF:RatingPercent=1 -EXIF:Artist=Someone "
                           "-XMP-xmp:Rating=1 -XMP-dc:Title=Title -IPTC:City=Paris");
        // Makes sure the two cases really cover both byte orders; if a tool chose another one, the
        // same order might be tested twice.
        ASSERT_EQ(ExiftoolValue(file, "File:ExifByteOrder"), c.byte_order) << c.name;
        const std::string pixels = Pixels(file);
        ASSERT_TRUE(UpdateRating(file, 5)) << c.name;
        ExpectRatingsRead(file, 5);
        // Tags from EXIF, XMP and IPTC in turn, none of them touched by a rating.
        EXPECT_EQ(ExiftoolValue(file, "IFD0:Artist"), "Someone") << c.name;
        EXPECT_EQ(ExiftoolValue(file, "XMP-dc:Title"), "Title") << c.name;
        EXPECT_EQ(ExiftoolValue(file, "IPTC:City"), "Paris") << c.name;
        EXPECT_EQ(Pixels(file), pixels) << c.name;
    }
}

TEST_F(RatingUpdatePeers, SideCarIsWrittenInsteadOfThePicture) {
    // The content is no picture at all, which shows that neither loading nor updating needs to
    // read it once a side-car exists.
    const auto picture = scratch.Write("photo.png", "not a picture");
    const auto side_car = scratch / "photo.xmp";
    // With -o exiftool creates the side-car as a new file; its base name matches the picture's.
    Run("exiftool -q -o " + test::Quote(side_car) + " -XMP-xmp:Rating=2");
    TZELMetaData meta;
    ASSERT_TRUE(meta.XmpData.LoadXmpForFile(picture.string()));
    EXPECT_TRUE(meta.XmpData.External());
    EXPECT_EQ(meta.XmpData.XmpRating(), 2);
    // The same record has to be used for the update, as the load above is what established that
    // the XMP is external.
    meta.SetRating(3);
    ASSERT_TRUE(meta.XmpData.UpdateRatings(picture.string()));
    EXPECT_EQ(ExiftoolValue(side_car, "XMP-xmp:Rating"), "3");
    EXPECT_EQ(test::ReadBytes(picture), BytesOf("not a picture"));
}

TEST_F(RatingUpdatePeers, OnlyJpegNamesAreUpdated) {
    const auto file = PlainJpeg("plain.jpg");
    // Still a valid JPEG inside; only the extension differs, and that alone makes the update
    // refuse.
    const auto renamed = scratch / "plain.jfif";
    std::filesystem::rename(file, renamed);
    const TJpegBytes before = ReadBytes(renamed);
    EXPECT_FALSE(UpdateRating(renamed, 3));
    EXPECT_EQ(ReadBytes(renamed), before);
}

TEST_F(RatingUpdatePeers, UnreadableFileRaises) {
    TXmpData xmp;
    // A file that cannot be read raises, unlike one that simply has no XMP, where loading returns
    // false.
    EXPECT_THROW(xmp.LoadXmpFromJpgFile((scratch / "missing.jpg").string()), std::exception);
    EXPECT_THROW(xmp.UpdateRatings((scratch / "missing.jpg").string()), std::exception);
}

// Holds the process's file size limit low, so that writing a file fails part-way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error
        // instead, so this must come before the limit is lowered.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        // A copy, so the hard limit stays as it is; lowering that too would keep an unprivileged
        // process from raising the soft limit again.
        rlimit low = saved_;
        low.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &low);
    }
    // Lifts the limit before the old handler returns, so no write can meet the low limit with the
    // default signal action in force.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    // The limit applies to the whole process, so the former values have to be put back for the
    // tests that follow.
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(RatingUpdatePeers, FailedWriteLeavesTheFileAsItWas) {
    const auto file = PlainJpeg("plain.jpg");
    // Sets a known mode to compare with after the successful write at the end.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const TJpegBytes before = ReadBytes(file);
    {
        // Half the original size is too little for the rewritten picture, so writing breaks off
        // part-way. The object needs a name: a temporary would lift the limit again before
        // UpdateRating() runs.
        const FileSizeLimit limit(before.size() / 2);
        EXPECT_FALSE(UpdateRating(file, 4));
    }
    EXPECT_EQ(ReadBytes(file), before);
    // Counts what is left in the directory; a temporary file forgotten by the failed write would
    // make it three.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path()))
        ++files;
    EXPECT_EQ(files, 2u) << "the picture and its source picture, no temporary file";

    // The same update succeeds once the limit is gone, so the limit was what made it fail before.
    ASSERT_TRUE(UpdateRating(file, 4));
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640))
        << "the replaced file keeps its mode";
}

} // namespace xmp_rating_update_test
} // namespace pelvor
