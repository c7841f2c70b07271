// The ICC profile in APP2 chunks: complete chunk sets read in order, large profiles written
// as several chunks in place of the old ones.
#include <gtest/gtest.h>

#include "foundation/byte_order.h"
#include "picture/metadata/icc_profile.h"
#include "tests/picture/jpeg_metadata_fixtures.h"

namespace pelvor {
namespace icc_profile_test {

using test::BytesOf;
using test::JpegFromSegments;
using test::MarkersOf;
using test::WriteBytes;

// A profile of `size` bytes: a header that names its size and signature, then a pattern.
TJpegBytes Profile(std::size_t size) {
    // The second term shifts the pattern, which would otherwise repeat every 256 bytes: byte 1000
    // is 91, byte 1256 is 93. Chunks joined in the wrong order therefore change the data.
    TJpegBytes profile(size);
    for (std::size_t i = 0; i < size; ++i)
        profile[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    // Clears the 128-byte ICC header and the 4-byte tag count after it, which makes a profile
    // without tags. The size must be at least 132.
    std::fill(profile.begin(), profile.begin() + 132, 0);
    StoreBE32(&profile[0], static_cast<std::uint32_t>(size));
    const std::string_view fields[] = {"mntr", "RGB ", "XYZ "};
    // Device class, colour space and connection space stand at offsets 12, 16 and 20 of an ICC
    // header.
    for (std::size_t i = 0; i < 3; ++i)
        std::copy(fields[i].begin(), fields[i].end(), profile.begin() + 12 + 4 * i);
    profile[8] = 2;
    std::copy_n("acsp", 4, profile.begin() + 36);
    return profile;
}

// The signature is given with its length of 12 because its closing zero byte is part of it. With
// the chunk number, counted from 1, and the total, 14 bytes precede the data.
TJpegBytes Chunk(std::uint8_t number, std::uint8_t count, std::string_view data) {
    TJpegBytes payload = BytesOf(std::string_view("ICC_PROFILE\0", 12));
    payload.push_back(number);
    payload.push_back(count);
    payload.insert(payload.end(), data.begin(), data.end());
    return payload;
}

TEST(IccRead, ChunkSets) {
    const struct {
        const char* name;
        TJpegBytes jpeg;
        bool read;
        std::string profile;
    } cases[] = {
        {"one chunk", JpegFromSegments({{kJpegApp2, Chunk(1, 1, "abc")}}), true, "abc"},
        {"two chunks in order",
         JpegFromSegments({{kJpegApp2, Chunk(1, 2, "ab")}, {kJpegApp2, Chunk(2, 2, "cd")}}), true,
         "abcd"},
        {"two chunks reversed",
         JpegFromSegments(
             {{kJpegApp2, Chunk(2, 2, "cd")}, {kJpegApp0, {0}}, {kJpegApp2, Chunk(1, 2, "ab")}}),
         true, "abcd"},
        {"chunk missing", JpegFromSegments({{kJpegApp2, Chunk(1, 2, "ab")}}), false, "old"},
        {"chunk twice",
         JpegFromSegments({{kJpegApp2, Chunk(1, 2, "ab")}, {kJpegApp2, Chunk(1, 2, "cd")}}), false,
         "old"},
        {"counts differ",
         JpegFromSegments({{kJpegApp2, Chunk(1, 2, "ab")}, {kJpegApp2, Chunk(2, 3, "cd")}}), false,
         "old"},
        {"chunk number 0", JpegFromSegments({{kJpegApp2, Chunk(0, 1, "ab")}}), false, "old"},
        {"header cut short",
         JpegFromSegments({{kJpegApp2, BytesOf(std::string_view("ICC_PROFILE\0\1", 13))}}), false,
         "old"},
        {"no profile", JpegFromSegments({{kJpegDqt, {0}}}), false, "old"},
    };
    for (const auto& c : cases) {
        TIccProfile icc;
        // Loads a known profile first: a refused chunk set must leave "old" in place rather than
        // an empty or half-joined profile.
        icc.SetIccData(BytesOf("old"));
        EXPECT_EQ(icc.ReadIccFromJpeg(c.jpeg), c.read) << c.name;
        EXPECT_EQ(icc.IccData(), BytesOf(c.profile)) << c.name;
    }
}

// A segment holds at most 65535 bytes, of which 2 are its length and 14 the chunk header, leaving
// 65519 for data. The 140000 bytes thus need three chunks: 65519, 65519 and 8962.
TEST(IccWrite, ChunksReplaceTheOldOnes) {
    TIccProfile icc;
    icc.SetIccData(Profile(140000));
    TJpegBytes jpeg = JpegFromSegments({{kJpegApp0, {0}},
                                        {kJpegApp2, Chunk(1, 2, "ab")},
                                        {kJpegApp1, {0}},
                                        {kJpegApp2, Chunk(2, 2, "cd")},
                                        {kJpegDqt, {0}}});
    ASSERT_TRUE(icc.AddJpegICC(jpeg));
    // The three new chunks stand together where the first old one was, ahead of APP1, and the
    // second old one is gone.
    EXPECT_EQ(MarkersOf(jpeg), (std::vector<std::uint8_t>{kJpegApp0, kJpegApp2, kJpegApp2,
                                                          kJpegApp2, kJpegApp1, kJpegDqt}));
    TIccProfile again;
    ASSERT_TRUE(again.ReadIccFromJpeg(jpeg));
    EXPECT_EQ(again.IccData(), icc.IccData());

    // Without old chunks the new ones go after APP0 and before the quantization table.
    TJpegBytes plain = JpegFromSegments({{kJpegApp0, {0}}, {kJpegDqt, {0}}});
    ASSERT_TRUE(icc.AddJpegICC(plain));
    EXPECT_EQ(MarkersOf(plain),
              (std::vector<std::uint8_t>{kJpegApp0, kJpegApp2, kJpegApp2, kJpegApp2, kJpegDqt}));
}

TEST(IccWrite, RefusalsLeaveTheBytesAlone) {
    TIccProfile empty;
    TIccProfile huge;
    // The chunk total is a single byte, so 255 chunks are the limit; this size needs exactly 256.
    huge.SetIccData(TJpegBytes(256 * 65519));
    TIccProfile small;
    small.SetIccData(BytesOf("abc"));
    const struct {
        const char* name;
        const TIccProfile& icc;
        TJpegBytes jpeg;
        bool result;
    } cases[] = {
        {"no profile", empty, JpegFromSegments({{kJpegDqt, {0}}}), true},
        {"no anchor", small, JpegFromSegments({{kJpegApp0, {0}}}), false},
        {"more than 255 chunks", huge, JpegFromSegments({{kJpegDqt, {0}}}), false},
    };
    for (const auto& c : cases) {
        TJpegBytes jpeg = c.jpeg;
        EXPECT_EQ(c.icc.AddJpegICC(jpeg), c.result) << c.name;
        // Compared for the successful case as well: having no profile to add is a success that
        // changes nothing.
        EXPECT_EQ(jpeg, c.jpeg) << c.name;
    }
}

class IccPeers : public test::JpegMetadataPeers {};

TEST_F(IccPeers, ProfileOverOneSegmentMatchesExiftool) {
    const auto profile_file = scratch / "big.icc";
    WriteBytes(profile_file, Profile(70000));
    const auto file = PlainJpeg("photo.jpg");
    // The inner quotes keep the shell from taking "<" as a redirection. The 70000 bytes need two
    // chunks, of 65519 and 4481.
    Exiftool(file, "'-ICC_Profile<=" + profile_file.string() + "'");
    TIccProfile icc;
    ASSERT_TRUE(icc.ReadIcc(file.string()));
    EXPECT_EQ(icc.IccData(), BytesOf(ExiftoolIccProfile(file)));
    EXPECT_EQ(icc.IccData(), Profile(70000));
}

TEST_F(IccPeers, WrittenChunksAreReadByExiftool) {
    const auto file = ConvertJpeg("photo.jpg");
    // Metadata of other kinds, set beforehand, must outlast each rewrite.
    Exiftool(file, "-IPTC:City=Paris -XMP-xmp:Rating=2");
    const std::string pixels = Pixels(file);
    // Both passes use the same file, and the order matters: the 3000-byte profile must replace the
    // three chunks of the first pass with one. A leftover chunk would break the set or lengthen
    // the profile that the two peers read.
    for (const std::size_t size : {140000u, 3000u}) {
        TIccProfile icc;
        icc.SetIccData(Profile(size));
        ASSERT_TRUE(test::RewriteJpeg(file, [&](TJpegBytes& jpeg) { return icc.AddJpegICC(jpeg); }))
            << size;
        EXPECT_EQ(BytesOf(ExiftoolIccProfile(file)), icc.IccData()) << size;
        EXPECT_EQ(BytesOf(Capture("exiv2 -pC " + test::Quote(file))), icc.IccData()) << size;
        EXPECT_EQ(ExiftoolValue(file, "IPTC:City"), "Paris") << size;
        EXPECT_EQ(ExiftoolValue(file, "XMP-xmp:Rating"), "2") << size;
        ExpectIntactJpeg(file);
        EXPECT_EQ(Pixels(file), pixels) << size;
    }
}

} // namespace icc_profile_test
} // namespace pelvor
