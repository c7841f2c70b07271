// The segment walker over untrusted JPEG bytes, and splicing segments in and out.
#include <gtest/gtest.h>

#include "picture/metadata/jpeg_segments.h"
#include "tests/picture/jpeg_metadata_fixtures.h"

namespace pelvor {
namespace jpeg_metadata_segments_test {

using test::BytesOf;
using test::JpegFromSegments;
using test::MarkersOf;

// Hand-built byte strings go through the segment walker, and the outcome is checked as markers,
// offsets or sizes. Lookup by signature and replacement work on the same segments, and a spliced
// file is walked again to see what survived. Offsets follow from the layout: two bytes of SOI,
// then for each segment two marker bytes, a two-byte length that counts itself, and the payload.
TEST(JpegSegments, WalkEndsWhereTheBytesStopMakingSense) {
    const TJpegBytes good = JpegFromSegments({{kJpegApp0, BytesOf("JFIF")}, {kJpegDqt, {1, 2}}});
    // Segments read before the damage still count. In `good` the second segment starts at 10, so
    // 14 bytes leave its header without a payload, and 5 bytes end halfway through the first
    // length. A length of 2 is a legal empty payload.
    const struct {
        const char* name;
        TJpegBytes bytes;
        std::vector<std::uint8_t> markers;
    } cases[] = {
        {"whole file", good, {kJpegApp0, kJpegDqt}},
        {"no SOI", TJpegBytes(good.begin() + 2, good.end()), {}},
        {"empty", {}, {}},
        {"cut inside the second segment", TJpegBytes(good.begin(), good.begin() + 14), {kJpegApp0}},
        {"cut inside a length", TJpegBytes(good.begin(), good.begin() + 5), {}},
        {"length below 2", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01, 0xFF, 0xDB, 0x00, 0x02}, {}},
        {"length past the end", {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 0x00}, {}},
        {"fill bytes and standalone markers",
         {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xD0, 0xFF, 0x01, 0xFF, 0xE2, 0x00, 0x02, 0xFF, 0xD9},
         {kJpegApp2}},
        {"garbage between segments",
         {0xFF, 0xD8, 0xFF, 0xE2, 0x00, 0x02, 0x00, 0xFF, 0xE3, 0x00, 0x02},
         {kJpegApp2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarkersOf(c.bytes), c.markers) << c.name;
}

TEST(JpegSegments, FindBySignatureAndPayloadBounds) {
    // The explicit length of 7 keeps the two zero bytes, at which a plain C string would end.
    const TJpegBytes jpeg =
        JpegFromSegments({{kJpegApp1, BytesOf(std::string_view("Exif\0\0x", 7))},
                          {kJpegApp1, BytesOf("http://ns")},
                          {kJpegDqt, {}}});
    const auto xmp = FindJpegSegment(jpeg, kJpegApp1, "http");
    ASSERT_TRUE(xmp);
    EXPECT_EQ(xmp->Start(), 2u + 4 + 7);
    EXPECT_EQ(SegmentPayload(jpeg, *xmp).size(), 9u);
    // `position` lies past the two marker bytes, at the length field, whereas Start() is the
    // offset of the marker itself.
    EXPECT_EQ(FindJpegSegment(jpeg, kJpegApp1, {})->position, 4u);
    EXPECT_FALSE(FindJpegSegment(jpeg, kJpegApp1, "http://ns.longer"));
    EXPECT_EQ(FindJpegSegment(jpeg, kJpegDqt, {})->PayloadSize(), 0u);
}

TEST(JpegSegments, EncodeRefusesPayloadsBeyondOneSegment) {
    EXPECT_TRUE(EncodeJpegSegment(kJpegApp2, TJpegBytes(kMaxJpegPayload)));
    EXPECT_FALSE(EncodeJpegSegment(kJpegApp2, TJpegBytes(kMaxJpegPayload + 1)));
}

TEST(JpegSegments, ReplaceSeveralSegmentsKeepsWhatLiesBetween) {
    const TJpegBytes jpeg =
        JpegFromSegments({{kJpegApp2, {1}}, {kJpegApp0, {2}}, {kJpegApp2, {3}}, {kJpegDqt, {4}}});
    const auto segments = ListJpegSegments(jpeg);
    const TJpegSegment chunks[] = {segments[0], segments[2]};
    const TJpegBytes replaced =
        ReplaceJpegSegments(jpeg, chunks, *EncodeJpegSegment(kJpegApp13, TJpegBytes{9}));
    EXPECT_EQ(MarkersOf(replaced), (std::vector<std::uint8_t>{kJpegApp13, kJpegApp0, kJpegDqt}));
    // Two segments of 4 + 1 bytes go and one of the same size comes in, at the place of the first.
    EXPECT_EQ(replaced.size(), jpeg.size() - 5);
}

} // namespace jpeg_metadata_segments_test
} // namespace pelvor
