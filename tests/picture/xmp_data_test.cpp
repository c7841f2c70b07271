// The XMP packet: parsing packet texts, property look-up by namespace, rating writes and the
// packet text written back.
#include <gtest/gtest.h>

#include <sstream>

#include "picture/metadata/xmp_data.h"
#include "picture/metadata/zel_meta_data.h"
#include "tests/picture/jpeg_metadata_fixtures.h"

namespace pelvor {
namespace xmp_data_test {

using test::BytesOf;
using test::JpegFromSegments;

// The explicit length keeps the closing NUL, which belongs to the identifier: 28 characters plus
// 1. Built from the bare literal, the string would stop before it.
const std::string kIdentifier("http://ns.adobe.com/xap/1.0/\0", 29);

// A JPEG whose XMP APP1 holds `packet`.
TJpegBytes JpegWithPacket(const std::string& packet) {
    // The packet directly follows the identifier in the payload. A single zero byte will do for
    // the DQT segment, as the picture is never decoded here.
    return JpegFromSegments({{kJpegApp1, BytesOf(kIdentifier + packet)}, {kJpegDqt, {0}}});
}

// Raw formatting adds no indentation or line breaks, so two results can be compared as text.
std::string Xml(const pugi::xml_node& node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

// Each rating is an element in a Description of its own. The Microsoft namespace lacks its final
// slash here but has it in the attribute form, and both must be found. The line break and space
// before the 3 must not disturb the number.
constexpr const char* kElementForm =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:MicrosoftPhoto='http://ns.microsoft.com/photo/1.0'>"
    "<MicrosoftPhoto:Rating>50</MicrosoftPhoto:Rating></rdf:Description>"
    "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
    "<xmp:Rating>\n 3</xmp:Rating></rdf:Description></rdf:RDF></x:xmpmeta>";

// Both ratings are attributes of one shared Description. The values 2 and 25 differ from the 3 and
// 50 above, so a result tells which form was read.
constexpr const char* kAttributeForm =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
    "xmlns:MicrosoftPhoto=\"http://ns.microsoft.com/photo/1.0/\" xmp:Rating=\"2\" "
    "MicrosoftPhoto:Rating=\"25\"/></rdf:RDF></x:xmpmeta>";

// The packet wrapper is optional and may use either kind of quote, and an instruction that is
// never closed must not cost the XMP before it. What stands in "begin" and any instruction ahead
// of the XMP element are kept for writing the packet back.
TEST(XmpPacket, HeadersAndBeginValues) {
    // The UTF-8 bytes of U+FEFF, the usual begin value of a packet.
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::string packet;
        std::string begin_value;
        std::string optional_header;
        int rating;
    } cases[] = {
        {"double quotes",
         "<?xpacket begin=\"" + bom + "\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n" + kElementForm +
             "\n<?xpacket end=\"w\"?>",
         bom, "", 3},
        {"single quotes",
         "<?xpacket begin='" + bom + "' id='W5M0MpCehiHzreSzNTczkc9d'?>" + kAttributeForm +
             "<?xpacket end='r'?>",
         bom, "", 2},
        {"empty begin value", "<?xpacket begin=\"\" id=\"x\"?>" + std::string(kElementForm), "", "",
         3},
        {"no packet wrapper", "  \r\n" + std::string(kElementForm) + "   ", "", "", 3},
        {"header instruction",
         "<?xpacket begin=''?><?adobe-xap-filters esc=\"CR\"?>" + std::string(kElementForm), "",
         "<?adobe-xap-filters esc=\"CR\"?>", 3},
        {"instruction left open", std::string(kElementForm) + "<?xpacket end='w'", "", "", 3},
    };
    for (const auto& c : cases) {
        TXmpData xmp;
        ASSERT_TRUE(xmp.LoadXmpFromJpgStream(JpegWithPacket(c.packet))) << c.name;
        EXPECT_EQ(xmp.BeginValue(), c.begin_value) << c.name;
        EXPECT_EQ(xmp.OptionalHeader(), c.optional_header) << c.name;
        EXPECT_EQ(xmp.XmpRating(), c.rating) << c.name;
    }
}

TEST(XmpPacket, UnreadablePacketsAreRefused) {
    // No text at all, an element left unclosed, and bytes that are not XML.
    const std::string packets[] = {"", "<x:xmpmeta><rdf:RDF></x:xmpmeta>", "\x01\x02"};
    for (const std::string& packet : packets) {
        TXmpData xmp;
        EXPECT_FALSE(xmp.LoadXmpFromJpgStream(JpegWithPacket(packet))) << packet;
        EXPECT_FALSE(xmp.HasXmp());
    }
    TXmpData xmp;
    // A JPEG without any XMP segment is refused in the same way as one with a broken packet.
    EXPECT_FALSE(xmp.LoadXmpFromJpgStream(JpegFromSegments({{kJpegDqt, {0}}})));
}

TEST(XmpProperties, BothRatingsInElementAndAttributeForm) {
    for (const char* form : {kElementForm, kAttributeForm}) {
        TXmpData xmp;
        ASSERT_TRUE(xmp.LoadXmpFromJpgStream(JpegWithPacket(form)));
        // Also serves as the mark of the form under test: 3 stars for elements, 2 for attributes.
        const int stars = xmp.XmpRating();
        EXPECT_EQ(xmp.MSPhotoRating(), stars == 3 ? 50 : 25) << form;

        xmp.SetXmpRating(5);
        xmp.SetMSPhotoRating(99);
        EXPECT_EQ(xmp.GetProperty(kXmpBasicNamespace, "Rating"), "5");
        EXPECT_EQ(xmp.GetProperty(kMicrosoftPhotoNamespace, "Rating"), "99");
        // Still two Descriptions for the element form and one for the attribute form, so no rating
        // was moved or added a second time.
        EXPECT_EQ(xmp.XmlDoc().select_nodes("//rdf:Description").size(), stars == 3 ? 2u : 1u)
            << "ratings are changed where they stand";
        xmp.SetXmpRating(-1);
        EXPECT_EQ(xmp.GetProperty(kXmpBasicNamespace, "Rating"), "");
        // GetProperty() would also return an empty text for a rating left in place without a
        // value, so the document text is searched to show that the element or attribute itself is
        // gone.
        EXPECT_EQ(Xml(xmp.XmlDoc()).find("xmp:Rating"), std::string::npos);
    }
}

TEST(XmpProperties, NamespaceUriIgnoresCaseButPrefixMustBeXmlns) {
    TXmpData xmp;
    ASSERT_TRUE(xmp.LoadXmpFromJpgStream(JpegWithPacket(
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description XMLNS:xmp='http://ns.adobe.com/xap/1.0/'><xmp:Rating>1</xmp:Rating>"
        "</rdf:Description>"
        "<rdf:Description xmlns:xap='HTTP://NS.ADOBE.COM/XAP/1.0/'><xap:Rating>4</xap:Rating>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>")));
    // The first Description declares its prefix with "XMLNS", which is no namespace declaration,
    // so its rating of 1 is passed over. The second uses another prefix and an upper-case URI and
    // still matches: namespaces decide, not prefixes.
    EXPECT_EQ(xmp.XmpRating(), 4);
}

TEST(XmpRatingWrites, EmptyPacketGetsTheMinimalDocument) {
    TXmpData xmp;
    xmp.SetXmpRating(3);
    EXPECT_TRUE(xmp.HasXmp());
    // The document made from nothing has "xmp:xmpmeta" as its root, unlike the "x:xmpmeta" of the
    // packets above, so this path holds for created documents only.
    const auto descriptions = xmp.XmlDoc().select_nodes("/xmp:xmpmeta/rdf:RDF/rdf:Description");
    ASSERT_EQ(descriptions.size(), 1u);
    const pugi::xml_node description = descriptions.first().node();
    EXPECT_STREQ(description.attribute("xmlns:xmp").value(), kXmpBasicNamespace.data());
    EXPECT_STREQ(description.child_value("xmp:Rating"), "3");
    // `description` is a handle into the document, so it sees the removal, provided the write
    // edits the tree instead of rebuilding it.
    xmp.SetXmpRating(-1);
    EXPECT_FALSE(description.child("xmp:Rating"));
}

TEST(XmpRatingWrites, SchemaWithoutRatingGetsASecondDescription) {
    TXmpData xmp;
    ASSERT_TRUE(xmp.LoadXmpFromJpgStream(JpegWithPacket(
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
        "<xmp:CreatorTool>t</xmp:CreatorTool></rdf:Description></rdf:RDF></x:xmpmeta>")));
    // -1 stands for "no rating" when reading, just as it removes the rating when set.
    EXPECT_EQ(xmp.XmpRating(), -1);
    xmp.SetXmpRating(2);
    // The rating goes into a new Description, and the one that already had the namespace keeps its
    // CreatorTool.
    EXPECT_EQ(xmp.XmlDoc().select_nodes("//rdf:Description").size(), 2u);
    EXPECT_EQ(xmp.GetProperty(kXmpBasicNamespace, "Rating"), "2");
    EXPECT_EQ(xmp.GetProperty(kXmpBasicNamespace, "CreatorTool"), "t");
    // Removes the namespace's properties altogether, including ones the program did not write.
    EXPECT_TRUE(xmp.DeleteSchema(kXmpBasicNamespace));
    EXPECT_EQ(xmp.GetProperty(kXmpBasicNamespace, "CreatorTool"), "");
}

TEST(XmpRatingWrites, MisplacedRdfIsLeftAlone) {
    TXmpData xmp;
    // rdf:RDF comes second, behind another element, where the writer does not accept it. A rating
    // set now must change nothing, not even add a second rdf:RDF.
    const std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><other/><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/></x:xmpmeta>";
    ASSERT_TRUE(xmp.LoadXmpFromJpgStream(JpegWithPacket(packet)));
    const std::string before = Xml(xmp.XmlDoc());
    xmp.SetXmpRating(3);
    EXPECT_EQ(Xml(xmp.XmlDoc()), before);
}

TEST(XmpPacketText, WrittenPacketLayout) {
    const struct {
        const char* name;
        std::string packet;
        std::string after_begin_line;
    } cases[] = {
        {"no header", std::string(kElementForm), "<x:xmpmeta"},
        {"header", "<?adobe-xap-filters esc=\"CRLF\"?>" + std::string(kElementForm),
         "<?adobe-xap-filters esc=\"CRLF\"?>\r\n<x:xmpmeta"},
    };
    // The written packet always opens with this line, even when, as here, the packet that was read
    // had no wrapper.
    const std::string begin_line =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\r\n";
    for (const auto& c : cases) {
        TXmpData xmp;
        ASSERT_TRUE(xmp.LoadXmpFromJpgStream(JpegWithPacket(c.packet)));
        const std::string packet = xmp.BuildXmpPacket(kXmpPacketLimit);
        EXPECT_TRUE(packet.starts_with(begin_line + c.after_begin_line)) << c.name << packet;
        // The padding is made of rows of 100 spaces and a newline: 20 rows give 20 * 101 = 2020
        // bytes, and 28 more spaces make 2048.
        EXPECT_TRUE(packet.ends_with(std::string(100, ' ') + "\n" + std::string(28, ' ') +
                                     "\r\n<?xpacket end=\"w\"?>"))
            << c.name << ": 2048 bytes of padding, then the end instruction";
        // An XML declaration may only stand at the very start of a document, and here the begin
        // instruction comes first.
        EXPECT_EQ(packet.find("<?xml"), std::string::npos) << c.name;
        TXmpData again;
        ASSERT_TRUE(again.LoadXmpFromJpgStream(JpegWithPacket(packet))) << c.name;
        EXPECT_EQ(again.XmpRating(), 3) << c.name;
    }
}

TEST(XmpPacketText, PaddingShrinksNearTheLimit) {
    TXmpData xmp;
    xmp.SetXmpRating(1);
    // The full 2048 bytes of padding would overshoot 600 by themselves. The limit steers the
    // padding and is no exact cap: from 590 to 700 bytes is accepted.
    const std::string packet = xmp.BuildXmpPacket(600);
    EXPECT_GE(packet.size(), 600u - 10);
    EXPECT_LE(packet.size(), 600u + 100);
}

TEST(XmpPacketText, ImagePropertiesFollowTheRecordButAreNotAdded) {
    TZELMetaData meta;
    ASSERT_TRUE(meta.XmpData.LoadXmpFromJpgStream(JpegWithPacket(
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description xmlns:tiff='http://ns.adobe.com/tiff/1.0/'>"
        "<tiff:Orientation>1</tiff:Orientation></rdf:Description></rdf:RDF></x:xmpmeta>")));
    meta.ExifData().Orientation = 6;
    meta.ImageData().Width = 640;
    // Called for its effect on the document; the returned text is not needed. Orientation is
    // already in the packet and takes the record's 6, while the width of 640 has no property to
    // update and none is created.
    meta.XmpData.BuildXmpPacket(kXmpPacketLimit);
    EXPECT_EQ(meta.XmpData.GetProperty(kXmpTiffNamespace, "Orientation"), "6");
    EXPECT_EQ(meta.XmpData.GetProperty(kXmpExifNamespace, "PixelXDimension"), "");
}

TEST(XmpPacketText, TooLargeAPacketIsNotWritten) {
    TXmpData xmp;
    xmp.SetXmpRating(1);
    // A JPEG segment holds at most 65533 bytes after its two-byte length, so 70000 characters
    // cannot fit whatever the padding.
    xmp.SetProperty("urn:test", "t", true, std::string(70000, 'a'), "Big");
    TJpegBytes jpeg = JpegFromSegments({{kJpegDqt, {0}}});
    const TJpegBytes before = jpeg;
    // The DQT segment offers a place to insert, so the refusal is due to the size alone, and it
    // must come before the picture's bytes are touched.
    EXPECT_FALSE(xmp.AddJpgXmp(jpeg));
    EXPECT_EQ(jpeg, before);
}

} // namespace xmp_data_test
} // namespace pelvor
