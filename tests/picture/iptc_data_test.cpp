// The IPTC record in the Photoshop APP13 segment: reading datasets among other resources,
// writing them back without disturbing those resources.
#include <gtest/gtest.h>

#include "foundation/byte_order.h"
#include "picture/metadata/iptc_data.h"
#include "tests/picture/jpeg_metadata_fixtures.h"

namespace pelvor {
namespace iptc_data_test {

using test::BytesOf;
using test::JpegFromSegments;
using test::WriteBytes;

// An aggregate that the tables fill by position, so the order of the fields matters: a row that
// turns pad off must pass {} for the name first.
struct Resource {
    std::uint16_t id;
    TJpegBytes data;
    std::string name = {};
    bool pad = true; // pad an odd size to an even one
};

// Encodes one image resource: signature, big-endian id, length-prefixed name, 32-bit size, data.
// The expected blocks are built with it too, so the writer must match this layout byte for byte.
TJpegBytes ResourceBytes(const Resource& r) {
    TJpegBytes bytes = BytesOf("8BIM");
    bytes.push_back(static_cast<std::uint8_t>(r.id >> 8));
    bytes.push_back(static_cast<std::uint8_t>(r.id));
    // The name length takes one byte, so names here must stay within 255 characters.
    bytes.push_back(static_cast<std::uint8_t>(r.name.size()));
    bytes.insert(bytes.end(), r.name.begin(), r.name.end());
    // The length byte and the name together must fill an even number of bytes. "ab" takes 1 + 2 =
    // 3 and gets a zero; an empty name becomes two zero bytes.
    if (r.name.size() % 2 == 0) bytes.push_back(0);
    const std::size_t size_at = bytes.size();
    bytes.resize(size_at + 4);
    // The stored size leaves out the pad byte: "abc" is recorded as 3 but takes 4 bytes when
    // padded.
    StoreBE32(&bytes[size_at], static_cast<std::uint32_t>(r.data.size()));
    bytes.insert(bytes.end(), r.data.begin(), r.data.end());
    if (r.pad && r.data.size() % 2 != 0) bytes.push_back(0);
    return bytes;
}

// With no resources this gives the bare segment signature, which other cases use as a prefix for
// hand-made content.
TJpegBytes PhotoshopBlock(const std::vector<Resource>& resources) {
    // The explicit length keeps the closing NUL, which belongs to the signature. A view made from
    // the plain literal would stop at 13 bytes.
    TJpegBytes block = BytesOf(std::string_view("Photoshop 3.0\0", 14));
    for (const Resource& r : resources) {
        const TJpegBytes bytes = ResourceBytes(r);
        block.insert(block.end(), bytes.begin(), bytes.end());
    }
    return block;
}

// Encodes one dataset: a 5-byte header of marker, record, number and big-endian 16-bit length,
// then the value.
TJpegBytes Dataset(std::uint8_t record, std::uint8_t number, std::string_view value) {
    TJpegBytes bytes = {0x1C, record, number, static_cast<std::uint8_t>(value.size() >> 8),
                        static_cast<std::uint8_t>(value.size())};
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

TJpegBytes Concat(std::initializer_list<TJpegBytes> parts) {
    TJpegBytes all;
    for (const TJpegBytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Puts the block between an APP0 and a DQT segment, so a test can see whether the neighbours keep
// their order.
TJpegBytes JpegWithBlock(const TJpegBytes& block) {
    return JpegFromSegments({{kJpegApp0, BytesOf("JFIF")}, {kJpegApp13, block}, {kJpegDqt, {0}}});
}

// Copies the list into a vector, in list order, so that a whole result can be compared with ==.
std::vector<TIptcSegment> Segments(const TIptcData& iptc) {
    std::vector<TIptcSegment> all;
    for (std::size_t i = 0; i < iptc.IptcSegments().Count(); ++i)
        all.push_back(iptc.IptcSegments().Tags(i));
    return all;
}

// Sixteen bytes, an even size, so this resource never gets a pad byte.
const TJpegBytes kResolution = {0, 72, 0, 0, 0, 1, 0, 1, 0, 72, 0, 0, 0, 1, 0, 1};

TEST(IptcRead, DatasetsAmongOtherResources) {
    // Dataset 0 is in none of the expected lists, so the reader has to drop it, while both
    // datasets 25 must be kept in order.
    const TJpegBytes keywords = Concat({Dataset(2, 0, "\x00\x04"), Dataset(2, 25, "a"),
                                        Dataset(2, 25, "b"), Dataset(2, 90, "City")});
    // A block whose resources parse but hold no IPTC still reads as true with an empty list. False
    // is for a resource structure that can't be followed. A broken or foreign dataset only ends
    // the list, and those before it are kept.
    const struct {
        const char* name;
        TJpegBytes block;
        bool read;
        std::vector<TIptcSegment> segments;
    } cases[] = {
        {"resolution first",
         PhotoshopBlock({{0x03ED, kResolution}, {0x0404, keywords}}),
         true,
         {{25, "a"}, {25, "b"}, {90, "City"}}},
        {"odd resource with pad byte",
         PhotoshopBlock({{0x040B, BytesOf("abc")}, {0x0404, keywords}}),
         true,
         {{25, "a"}, {25, "b"}, {90, "City"}}},
        {"odd resource without pad byte",
         PhotoshopBlock({{0x040B, BytesOf("abc"), {}, false}, {0x0404, keywords}}),
         true,
         {{25, "a"}, {25, "b"}, {90, "City"}}},
        {"named resource",
         PhotoshopBlock({{0x03ED, kResolution, "ab"}, {0x0404, keywords}}),
         true,
         {{25, "a"}, {25, "b"}, {90, "City"}}},
        {"record 1 ends the datasets",
         PhotoshopBlock(
             {{0x0404, Concat({Dataset(2, 5, "t"), Dataset(1, 90, "x"), Dataset(2, 25, "k")})}}),
         true,
         {{5, "t"}}},
        {"dataset longer than its resource",
         PhotoshopBlock(
             {{0x0404, Concat({Dataset(2, 5, "t"), TJpegBytes{0x1C, 2, 25, 0x7F, 0xFF, 'k'}})}}),
         true,
         {{5, "t"}}},
        {"no IPTC resource", PhotoshopBlock({{0x03ED, kResolution}}), true, {}},
        {"resource size past the segment",
         [] {
             // Offset 14 skips the segment signature and 8 more skip "8BIM", the id and the empty
             // name, which lands on the top byte of the first resource's size. The size goes from
             // 16 to 0x7F000010, so the IPTC resource behind it can't be reached.
             TJpegBytes block = PhotoshopBlock({{0x03ED, kResolution}, {0x0404, {}}});
             block[14 + 8] = 0x7F;
             return block;
         }(),
         false,
         {}},
        {"not a resource", Concat({PhotoshopBlock({}), BytesOf("8BIX\x04\x04")}), false, {}},
    };
    for (const auto& c : cases) {
        TIptcData iptc;
        EXPECT_EQ(iptc.ReadIptcFromJpeg(JpegWithBlock(c.block)), c.read) << c.name;
        EXPECT_EQ(Segments(iptc), c.segments) << c.name;
    }
    // With no APP13 segment at all the read fails, unlike a Photoshop block that merely lacks
    // IPTC.
    TIptcData iptc;
    EXPECT_FALSE(iptc.ReadIptcFromJpeg(JpegFromSegments({{kJpegDqt, {0}}})));
}

TEST(IptcList, LookUpsTakeTheLastOfAType) {
    TIptcData iptc;
    // Add appends without looking for the type, which is how the list gets two entries of type 25.
    iptc.IptcSegments().Add() = {25, "one"};
    iptc.IptcSegments().Add() = {25, "two"};
    EXPECT_EQ(iptc.Value(TIptcProperty::Keywords), "two");
    // SetValue overwrites the last entry of its type and leaves "one" alone. With no entry of the
    // type, as for Headline, it appends one.
    iptc.SetValue(TIptcProperty::Keywords, "zwei");
    iptc.SetValue(TIptcProperty::Headline, "News");
    EXPECT_EQ(Segments(iptc),
              (std::vector<TIptcSegment>{{25, "one"}, {25, "zwei"}, {105, "News"}}));
    EXPECT_EQ(iptc.Value(TIptcProperty::Credit), "");
}

TEST(IptcWrite, ReplacesOnlyTheIptcResource) {
    TIptcData iptc;
    iptc.SetValue(TIptcProperty::Title, "odd!"); // 9 bytes of datasets: padded
    const TJpegBytes written_resource = ResourceBytes({0x0404, Dataset(2, 5, "odd!")});
    const TJpegBytes url = ResourceBytes({0x040B, BytesOf("abc")});
    const TJpegBytes resolution = ResourceBytes({0x03ED, kResolution});
    // The new resource takes the place of the old one, goes after the others when there was none,
    // or arrives in a new segment. The neighbours must come through byte for byte.
    const struct {
        const char* name;
        TJpegBytes jpeg;
        TJpegBytes block;
    } cases[] = {
        {"IPTC between others",
         JpegWithBlock(PhotoshopBlock(
             {{0x03ED, kResolution}, {0x0404, Dataset(2, 5, "x")}, {0x040B, BytesOf("abc")}})),
         Concat({PhotoshopBlock({}), resolution, written_resource, url})},
        {"no IPTC yet", JpegWithBlock(PhotoshopBlock({{0x040B, BytesOf("abc")}})),
         Concat({PhotoshopBlock({}), url, written_resource})},
        {"no Photoshop segment", JpegFromSegments({{kJpegApp0, BytesOf("JFIF")}, {kJpegDqt, {0}}}),
         Concat({PhotoshopBlock({}), written_resource})},
    };
    for (const auto& c : cases) {
        // The writer changes the bytes in place, so it works on a copy of the row.
        TJpegBytes jpeg = c.jpeg;
        ASSERT_TRUE(iptc.AddJpegITPC(jpeg)) << c.name;
        const auto segment = FindJpegSegment(jpeg, kJpegApp13, {});
        // This has to be an ASSERT, because the segment is dereferenced just below.
        ASSERT_TRUE(segment) << c.name;
        const auto payload = SegmentPayload(jpeg, *segment);
        EXPECT_EQ(TJpegBytes(payload.begin(), payload.end()), c.block) << c.name;
        // Exactly one APP13 may remain, between APP0 and DQT, so a second segment added beside the
        // old one would fail here.
        EXPECT_EQ(test::MarkersOf(jpeg),
                  (std::vector<std::uint8_t>{kJpegApp0, kJpegApp13, kJpegDqt}))
            << c.name;
    }
}

TEST(IptcWrite, RefusalsLeaveTheBytesAlone) {
    TIptcData empty;
    TIptcData oversized;
    // 0x8000 is one more than the 15 bits of a standard dataset length can hold (0x7FFF); the top
    // bit marks the extended form.
    oversized.SetValue(TIptcProperty::Description, std::string(0x8000, 'd'));
    TIptcData small;
    small.SetValue(TIptcProperty::City, "Paris");
    // An empty list succeeds because there is nothing to write, even in a file where a filled list
    // finds no anchor. The oversized row has a DQT, so its refusal comes from the value and not
    // from a missing anchor.
    const struct {
        const char* name;
        const TIptcData& iptc;
        TJpegBytes jpeg;
        bool result;
    } cases[] = {
        {"empty list", empty, JpegFromSegments({{kJpegApp2, {0}}}), true},
        {"no anchor", small, JpegFromSegments({{kJpegApp2, {0}}}), false},
        {"dataset needing the extended length", oversized, JpegFromSegments({{kJpegDqt, {0}}}),
         false},
        {"damaged resources", small,
         JpegWithBlock(Concat({PhotoshopBlock({{0x040B, BytesOf("ab")}}), BytesOf("junk")})),
         false},
    };
    for (const auto& c : cases) {
        TJpegBytes jpeg = c.jpeg;
        EXPECT_EQ(c.iptc.AddJpegITPC(jpeg), c.result) << c.name;
        EXPECT_EQ(jpeg, c.jpeg) << c.name;
    }
}

class IptcPeers : public test::JpegMetadataPeers {};

TEST_F(IptcPeers, ReadAndWriteBesideAResolutionResource) {
    const auto resolution = scratch / "resolution.8bim";
    WriteBytes(resolution, ResourceBytes({0x03ED, kResolution}));
    const auto file = ConvertJpeg("photo.jpg", "-profile 8BIM:" + test::Quote(resolution));
    Exiftool(file, "-IPTC:Keywords=one -IPTC:Keywords=two -IPTC:City=Paris -IPTC:By-line=Me");
    // Checked before the rewrite: if the conversion had lost the resource, the same check
    // afterwards would say nothing about the writer.
    ASSERT_EQ(ExiftoolValue(file, "Photoshop:XResolution"), "72");

    TIptcData iptc;
    ASSERT_TRUE(iptc.ReadIPTC(file.string()));
    // Joined with "|" to match the form in which the tool helpers return repeated values.
    std::string keywords;
    for (const TIptcSegment& s : Segments(iptc))
        if (s.IptcType == 25) keywords += (keywords.empty() ? "" : "|") + s.Value;
    EXPECT_EQ(keywords, ExiftoolValue(file, "IPTC:Keywords"));
    EXPECT_EQ(iptc.Value(TIptcProperty::City), ExiftoolValue(file, "IPTC:City"));
    EXPECT_EQ(iptc.Value(TIptcProperty::Creator), ExiftoolValue(file, "IPTC:By-line"));

    // Taken before the rewrite, to show at the end that the image data did not change.
    const std::string pixels = Pixels(file);
    iptc.SetValue(TIptcProperty::Keywords, "zwei");
    iptc.SetValue(TIptcProperty::Headline, "News");
    ASSERT_TRUE(test::RewriteJpeg(file, [&](TJpegBytes& jpeg) { return iptc.AddJpegITPC(jpeg); }));
    // Only the last keyword was replaced, so "one" survives the trip through the file.
    EXPECT_EQ(ExiftoolValue(file, "IPTC:Keywords"), "one|zwei");
    EXPECT_EQ(ExiftoolValue(file, "IPTC:Headline"), "News");
    EXPECT_EQ(ExiftoolValue(file, "IPTC:City"), "Paris");
    EXPECT_EQ(ExiftoolValue(file, "Photoshop:XResolution"), "72");
    EXPECT_EQ(Exiv2Value(file, "Iptc.Application2.Keywords"), "one|zwei");
    EXPECT_EQ(Exiv2Value(file, "Iptc.Application2.Headline"), "News");
    ExpectIntactJpeg(file);
    EXPECT_EQ(Pixels(file), pixels);
}

// Covers padding in a file made by another tool: a missing or extra pad byte would shift each
// resource behind the IPTC one.
TEST_F(IptcPeers, ResourcesAfterAnOddIptcResourceSurvive) {
    const auto file = PlainJpeg("photo.jpg");
    Exiftool(file, "-IPTC:Keywords=k -Photoshop:CopyrightFlag#=1 -Photoshop:URL=abc "
                   "-Photoshop:GlobalAngle=30");
    TIptcData iptc;
    ASSERT_TRUE(iptc.ReadIPTC(file.string()));
    EXPECT_EQ(iptc.Value(TIptcProperty::Keywords), "k");
    // "kw" makes a dataset of 5 + 2 = 7 bytes, an odd size that needs a pad byte.
    iptc.SetValue(TIptcProperty::Keywords, "kw");
    ASSERT_TRUE(test::RewriteJpeg(file, [&](TJpegBytes& jpeg) { return iptc.AddJpegITPC(jpeg); }));
    EXPECT_EQ(ExiftoolValue(file, "IPTC:Keywords"), "kw");
    EXPECT_EQ(ExiftoolValue(file, "Photoshop:CopyrightFlag"), "1");
    EXPECT_EQ(ExiftoolValue(file, "Photoshop:URL"), "abc");
    EXPECT_EQ(ExiftoolValue(file, "Photoshop:GlobalAngle"), "30");
    EXPECT_EQ(Exiv2Value(file, "Iptc.Application2.Keywords"), "kw");
    ExpectIntactJpeg(file);
}

} // namespace iptc_data_test
} // namespace pelvor
