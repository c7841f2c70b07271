// The JPEG loader's EXIF reading: orientation and embedded thumbnails against exiftool and
// djpeg wherever the EXIF segment stands, and EXIF blocks whose counts and offsets lie.
#include <gtest/gtest.h>

#include "foundation/byte_order.h"
#include "picture/loaders/exif_block.h"
#include "picture/loaders/jpeg_loader.h"
#include "tests/picture/jpeg_loader_fixtures.h"

namespace pelvor::test {
namespace jpeg_loader_exif_test {

// Moves the EXIF segment behind `segments`, which are inserted right after the start marker.
void PutExifBehind(TJpegBytes& jpeg, std::initializer_list<TestSegment> segments) {
    // The file must already contain an EXIF segment, since the search result is dereferenced
    // unchecked.
    const TJpegSegment exif = *FindJpegSegment(jpeg, kJpegApp1, "Exif");
    // The bytes are copied before any splice, because the segment's offsets are valid only for the
    // unchanged file.
    const TJpegBytes exif_bytes(jpeg.begin() + long(exif.Start()), jpeg.begin() + long(exif.End()));
    TJpegBytes inserted;
    for (const TestSegment& segment : segments) {
        const TJpegBytes bytes = *EncodeJpegSegment(segment.marker, segment.payload);
        inserted.insert(inserted.end(), bytes.begin(), bytes.end());
    }
    inserted.insert(inserted.end(), exif_bytes.begin(), exif_bytes.end());
    // The old segment is removed first; inserting first would shift it and make its start and end
    // offsets stale. The new run then goes in at offset 2, right behind the two-byte start marker,
    // which also puts it ahead of the JFIF APP0.
    jpeg = SpliceJpeg(jpeg, exif.Start(), exif.End(), {});
    jpeg = SpliceJpeg(jpeg, 2, 2, inserted);
}

// The scratch folder of the base class is an ordinary member, so each test gets its own and can
// reuse names such as big.jpg.
class JpegLoaderExif : public JpegMetadataPeers {
protected:
    // A 40 x 30 picture by ImageMagick (JFIF APP0 first) with EXIF written by exiftool.
    std::filesystem::path WithExif(const std::string& name, const std::string& exif_arguments) {
        const auto file = ConvertJpeg(name);
        // With -n exiftool takes plain numbers, so Orientation=6 is stored as the value 6 and not
        // looked up as a description.
        Exiftool(file, "-n " + exif_arguments);
        return file;
    }
    std::filesystem::path WithThumbnail(const std::string& name, const std::string& order) {
        // The prefix keeps the thumbnail's source from being overwritten by the main picture,
        // which is written to `name` in the same folder.
        const auto thumbnail = scratch / ("thumb-" + name);
        Run("convert -size 24x18 gradient:green-blue -quality 80 " + Quote(thumbnail));
        // One pair of single quotes encloses the option and the path together, so the shell does
        // not take `<` as a redirection. That is why the raw path is appended here and not
        // Quote(thumbnail), whose own quoting would clash with it.
        return WithExif(name, "-ExifByteOrder=" + order +
                                  " -IFD0:Orientation=6 -ExifIFD:DateTimeOriginal='2020:01:02 "
                                  "03:04:05' '-ThumbnailImage<=" +
                                  thumbnail.string() + "'");
    }
    // The same file with its EXIF segment behind an XMP APP1, an ICC APP2 and an APP13.
    std::filesystem::path Reordered(const std::filesystem::path& from, const std::string& name) {
        TJpegBytes jpeg = ReadBytes(from);
        PutExifBehind(jpeg, {{kJpegApp1, BytesOf("http://ns.adobe.com/xap/1.0/\0<x/>")},
                             {kJpegApp2, BytesOf("ICC_PROFILE\0\1\1")},
                             {kJpegApp13, BytesOf("Photoshop 3.0\0")}});
        const auto file = scratch / name;
        WriteBytes(file, jpeg);
        // Checks the rearranged file with jpeginfo, so a splicing mistake shows up here and is not
        // blamed on the loader.
        ExpectIntactJpeg(file);
        return file;
    }

    TZELIJL2Loader loader;
};

TEST_F(JpegLoaderExif, OrientationAsExiftoolReadsIt) {
    const auto big = WithThumbnail("big.jpg", "MM");
    const auto little = WithThumbnail("little.jpg", "II");
    // The files cover both byte orders, the EXIF segment early and late, and EXIF without a
    // thumbnail directory. The values 6, 3 and 8 are all pure rotations; the mirrored ones have
    // their own test below.
    const std::filesystem::path files[] = {
        big,
        little,
        Reordered(big, "big-late.jpg"),
        Reordered(little, "little-late.jpg"),
        WithExif("ifd0-only.jpg", "-ExifByteOrder=II -IFD0:Orientation=3"),
        WithExif("no-ifd1.jpg", "-IFD0:Orientation=8 -ExifIFD:ExposureTime=0.01"),
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        TZELMetaData meta;
        TMetaDataType kinds{mtOrientation};
        // The return value is not checked; the emptied set is the proof that the orientation was
        // delivered.
        loader.LoadMetaDataFromFile(&meta, file.string(), kinds);
        EXPECT_TRUE(kinds.Empty());
        EXPECT_EQ(std::to_string(meta.ExifData().Orientation), ExiftoolValue(file, "Orientation"));
    }
}

TEST_F(JpegLoaderExif, MirroredOrientationsAreDeliveredUnset) {
    // These four values include a flip. The kind is still removed from the set, so the caller sees
    // an answered request with orientation 0, unlike a file without EXIF, where the request stays
    // open.
    for (const int orientation : {2, 4, 5, 7}) {
        const auto file =
            WithExif("mirrored.jpg", "-IFD0:Orientation=" + std::to_string(orientation));
        TZELMetaData meta;
        TMetaDataType kinds{mtOrientation};
        loader.LoadMetaDataFromFile(&meta, file.string(), kinds);
        EXPECT_TRUE(kinds.Empty()) << orientation;
        EXPECT_EQ(meta.ExifData().Orientation, 0) << orientation;
    }
}

// The file comes from cjpeg and carries no EXIF segment. The kind left in the set tells the caller
// that nothing was found, which a delivered 0 would hide.
TEST_F(JpegLoaderExif, WithoutExifTheOrientationStaysAsked) {
    TZELMetaData meta;
    TMetaDataType kinds{mtOrientation};
    loader.LoadMetaDataFromFile(&meta, PlainJpeg("plain.jpg").string(), kinds);
    EXPECT_EQ(kinds, TMetaDataType{mtOrientation});
}

TEST_F(JpegLoaderExif, ThumbnailAsDjpegDecodesExiftoolsCopy) {
    const auto big = WithThumbnail("big.jpg", "MM");
    const auto little = WithThumbnail("little.jpg", "II");
    for (const auto& file : {big, little, Reordered(big, "big-late.jpg")}) {
        SCOPED_TRACE(file.filename().string());
        const auto extracted = scratch / "extracted.jpg";
        // With -b exiftool writes the embedded JPEG as raw bytes. djpeg decodes that copy while
        // the loader reads the thumbnail from inside the file, so both the located range and the
        // decoding are compared.
        Run("exiftool -b -ThumbnailImage " + Quote(file) + " > " + Quote(extracted));
        const DecodedPixels expected = DjpegPixels(extracted, 1);
        TBitmap32 bitmap;
        ASSERT_EQ(loader.LoadFromValidFile(bitmap, file.string(), LM_THUMBNAIL), LOAD_SUCCESS);
        EXPECT_EQ(bitmap.Width(), expected.Width);
        EXPECT_EQ(bitmap.Height(), expected.Height);
        EXPECT_EQ(PixelsOf(bitmap), expected.Pixels);
    }
}

TEST_F(JpegLoaderExif, WithoutDirectory1ThereIsNoThumbnail) {
    const auto file = WithExif("no-ifd1.jpg", "-IFD0:Orientation=8");
    TBitmap32 bitmap;
    // A missing thumbnail is an error; the loader must not fall back to decoding the main picture
    // in this mode.
    EXPECT_EQ(loader.LoadFromValidFile(bitmap, file.string(), LM_THUMBNAIL), LOAD_ERROR);
    EXPECT_TRUE(bitmap.Empty());
}

// A little-endian TIFF block: directory 0 at 8 with `ifd0` entries, directory 1 after it.
struct TiffBuilder {
    // The header is the byte-order mark, the number 42 and the offset of directory 0. It is 8
    // bytes long, so whatever is appended first lands at offset 8. Offsets count from the start of
    // this block, not from the segment or the file.
    TJpegBytes bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};

    void U16(std::uint16_t v) {
        bytes.insert(bytes.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    }
    void U32(std::uint32_t v) {
        U16(std::uint16_t(v));
        U16(std::uint16_t(v >> 16));
    }
    // An entry takes 12 bytes. A value of up to four bytes sits in the last field itself; in
    // little-endian order a SHORT 6 written as 32 bits begins with 06 00, so the same call serves
    // SHORT and LONG.
    void Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        U16(tag);
        U16(type);
        U32(count);
        U32(value);
    }
    TJpegBytes Jpeg() const {
        // The explicit length keeps the two zero bytes, at which a plain C string would end.
        TJpegBytes payload = BytesOf(std::string_view("Exif\0\0", 6));
        payload.insert(payload.end(), bytes.begin(), bytes.end());
        return JpegFromSegments({{kJpegApp0, BytesOf("JFIF")}, {kJpegApp1, payload}});
    }
};

// Directory 0 with the orientation, directory 1 with a thumbnail at `offset` of `length`
// bytes; the block ends with 8 bytes of thumbnail data at offset 56.
TiffBuilder BlockWithThumbnail(std::uint32_t offset, std::uint32_t length,
                               std::uint32_t ifd1 = 26) {
    // The offsets add up as follows: 8 bytes of header, 2 of count, 12 of entry and 4 of link put
    // directory 1 at 26; its 2 + 24 + 4 bytes end at 56, where the thumbnail data starts, and the
    // block ends at 64. Adding an entry moves these positions, so the default of `ifd1` and the
    // offsets in the cases must follow.
    TiffBuilder tiff;
    tiff.U16(1);
    tiff.Entry(0x112, 3, 1, 6);
    tiff.U32(ifd1);
    tiff.U16(2);
    tiff.Entry(0x201, 4, 1, offset);
    tiff.Entry(0x202, 4, 1, length);
    tiff.U32(0);
    tiff.bytes.insert(tiff.bytes.end(), {0xFF, 0xD8, 1, 2, 3, 4, 5, 6});
    return tiff;
}

TEST(ExifBlockWalk, OffsetsAndCountsAreBoundedByTheSegment) {
    struct Case {
        const char* what;
        TiffBuilder tiff;
        // nullopt means that directory 0 could not be read at all; 0 means that it was read but
        // held no usable orientation.
        std::optional<std::uint32_t> orientation;
        std::size_t thumbnail_size;
    };
    TiffBuilder far_directory;
    far_directory.bytes[4] = 0xF0; // directory 0 at 240, past the block
    TiffBuilder huge_count;
    // 65,535 entries of 12 bytes would need 786,420 bytes, far more than the segment holds. The
    // directory is refused as a whole, although its first entry is present and readable.
    huge_count.U16(0xFFFF);
    huge_count.Entry(0x112, 3, 1, 6);
    TiffBuilder long_orientation;
    long_orientation.U16(1);
    // Type 4 is LONG where the orientation is normally a SHORT, type 3; a single value of either
    // type is accepted.
    long_orientation.Entry(0x112, 4, 1, 8);
    TiffBuilder two_shorts;
    two_shorts.U16(1);
    // Two SHORTs still fit into the entry's four bytes, so it is the count and not the bounds that
    // makes this orientation unusable.
    two_shorts.Entry(0x112, 3, 2, 6);
    TiffBuilder no_orientation;
    no_orientation.U16(1);
    no_orientation.Entry(0x11A, 5, 1, 0);

    // The block is 64 bytes long, so a thumbnail at 56 may have 8 bytes but not 9. In the wrapping
    // case 0xFFFFFFF8 + 0x10 is 8 in 32 bits, which would pass a check made on the sum. A bad
    // directory 1 or thumbnail range costs only the thumbnail: the orientation from directory 0 is
    // still 6.
    const Case cases[] = {
        {"whole thumbnail", BlockWithThumbnail(56, 8), 6, 8},
        {"directory 0 past the segment", far_directory, std::nullopt, 0},
        {"entry count past the segment", huge_count, std::nullopt, 0},
        {"directory 1 past the segment", BlockWithThumbnail(56, 8, 0x7FFFFFF0), 6, 0},
        {"thumbnail offset past the segment", BlockWithThumbnail(0x10000, 8), 6, 0},
        {"thumbnail length past the segment", BlockWithThumbnail(56, 9), 6, 0},
        {"offset and length wrapping around", BlockWithThumbnail(0xFFFFFFF8, 0x10), 6, 0},
        {"orientation as LONG", long_orientation, 8, 0},
        {"orientation of two values", two_shorts, 0, 0},
        {"no orientation entry", no_orientation, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TJpegBytes jpeg = c.tiff.Jpeg();
        EXPECT_EQ(ExifOrientation(jpeg), c.orientation);
        EXPECT_EQ(ExifThumbnail(jpeg).size(), c.thumbnail_size);
    }
}

TEST(ExifBlockWalk, NeedsTheTiffHeader) {
    // The headers break one rule each: the two byte-order letters must agree, the number after
    // them must be 42, and the full 8 bytes must be there.
    for (const TJpegBytes& header :
         {TJpegBytes{'I', 'M', 42, 0, 8, 0, 0, 0}, TJpegBytes{'M', 'M', 0, 43, 0, 0, 0, 8},
          TJpegBytes{'I', 'I', 42}}) {
        TiffBuilder tiff;
        tiff.bytes = header;
        EXPECT_FALSE(ExifOrientation(tiff.Jpeg()));
    }
}

} // namespace jpeg_loader_exif_test
} // namespace pelvor::test
