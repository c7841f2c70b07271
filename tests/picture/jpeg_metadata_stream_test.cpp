// The program's own rating and comment kept beside the picture in an extended attribute.
#include <gtest/gtest.h>

#include "foundation/log.h"
#include "picture/metadata/zel_meta_data.h"
#include "picture/metadata/zel_meta_stream.h"
#include "tests/picture/jpeg_metadata_fixtures.h"

namespace pelvor {
namespace jpeg_metadata_stream_test {

// Rating and comment are written as one XML element and read back, first as plain text and then
// through an extended attribute on a real file. The attribute tests let getfattr, setfattr,
// xmllint and exiftool judge the result, so that writer and reader cannot merely agree with each
// other. Failures are observed through a temporary log target, and a failed load must leave the
// object's values alone.
TEST(MetaStreamText, RatingAndCommentAsXml) {
    TZELMetaData meta;
    meta.SetInterest(3);
    meta.Comment = "a&b <\"c\">";
    const std::string text = meta.WriteToStream();
    EXPECT_TRUE(text.starts_with("<?xml")) << text;
    // The expected text stops before the final > of the comment, so either form of that character
    // passes.
    EXPECT_NE(text.find("<ZELMetaData Interest=\"3\" Comment=\"a&amp;b &lt;&quot;c&quot;"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << "no indentation: " << text;

    TZELMetaData back;
    back.ReadFromStream(text);
    EXPECT_EQ(back.Interest(), 3);
    EXPECT_EQ(back.Comment, meta.Comment);
}

// The seeds 1 and "old" show which values were touched. A wrong root, broken XML or a bad number
// changes nothing, not even the readable comment beside it, while a missing attribute resets its
// value to 0 or to empty.
TEST(MetaStreamText, UnreadableTextsKeepTheValues) {
    const struct {
        const char* name;
        const char* text;
        int interest;
        const char* comment;
    } cases[] = {
        {"other root", "<Other Interest='5' Comment='x'/>", 1, "old"},
        {"not XML", "ZELMetaData", 1, "old"},
        {"interest not a number", "<ZELMetaData Interest='many' Comment='x'/>", 1, "old"},
        {"interest missing", "<ZELMetaData Comment='x'/>", 0, "x"},
        {"comment missing", "<ZELMetaData Interest='4'/>", 4, ""},
    };
    for (const auto& c : cases) {
        TZELMetaData meta;
        meta.SetInterest(1);
        meta.Comment = "old";
        meta.ReadFromStream(c.text);
        EXPECT_EQ(meta.Interest(), c.interest) << c.name;
        EXPECT_EQ(meta.Comment, c.comment) << c.name;
    }
}

TEST(MetaStreamText, AttributeNameFromTheStreamName) {
    TZELMetaData meta;
    EXPECT_EQ(MetaStreamAttributeName(meta.NTFSStreamName()), "user.ZelSummaryInformation");
}

// Collects the patterns of the log lines written while it is registered.
class LogLines : public ILogTarget {
public:
    // The global target points at this object, so registration ends with its scope; no earlier
    // target is restored.
    LogLines() { SetGlobalLogTarget(this); }
    ~LogLines() override { SetGlobalLogTarget(nullptr); }
    void AddText(const void*, TLog_Kind, std::string_view text) override {
        lines.emplace_back(text);
    }
    void AddFormatted(const void*, TLog_Kind, std::string_view pattern,
                      std::span<const FormatArg>) override {
        // The arguments are dropped, so tests can match only the fixed wording of a message.
        lines.emplace_back(pattern);
    }
    void AddException(const std::exception& e) override { lines.emplace_back(e.what()); }

    std::vector<std::string> lines;
};

// The empty subclass gives these tests a suite name of their own while they share the base
// fixture's helpers.
class MetaStreamPeers : public test::JpegMetadataPeers {};

TEST_F(MetaStreamPeers, AttributeHoldsWellFormedXml) {
    const auto file = PlainJpeg("photo.jpg");
    TZELMetaData meta;
    meta.SetInterest(3);
    meta.Comment = "a&b";
    ASSERT_TRUE(TZELMetaStream(file.string()).update(meta));

    const std::string xml =
        Capture("getfattr --only-values -n user.ZelSummaryInformation " + test::Quote(file));
    EXPECT_NE(xml.find("Comment=\"a&amp;b\""), std::string::npos) << xml;
    // --only-values yields the bare attribute value, which can therefore be saved as a document
    // and parsed by xmllint.
    const auto copy = scratch.Write("stream.xml", xml);
    Run("xmllint --noout " + test::Quote(copy));

    TZELMetaData back;
    ASSERT_TRUE(TZELMetaStream(file.string()).load(back));
    EXPECT_EQ(back.Interest(), 3);
    EXPECT_EQ(back.Comment, "a&b");
}

TEST_F(MetaStreamPeers, AttributeSurvivesARatingRewrite) {
    const auto file = PlainJpeg("photo.jpg");
    // A foreign attribute shows whether the rewrite keeps what it does not know: a new file put in
    // place of the old one starts without the old attributes.
    Run("setfattr -n user.other -v kept " + test::Quote(file));
    TZELMetaData meta;
    meta.SetRating(4);
    meta.Comment = "keep me";
    ASSERT_TRUE(TZELMetaStream(file.string()).update(meta));
    ASSERT_TRUE(meta.XmpData.UpdateRatings(file.string()));
    EXPECT_EQ(ExiftoolValue(file, "XMP-xmp:Rating"), "4");

    TZELMetaData back;
    ASSERT_TRUE(TZELMetaStream(file.string()).load(back));
    // The value given to SetRating comes back as the interest.
    EXPECT_EQ(back.Interest(), 4);
    EXPECT_EQ(back.Comment, "keep me");
    EXPECT_EQ(Capture("getfattr --only-values -n user.other " + test::Quote(file)), "kept");
}

TEST_F(MetaStreamPeers, RefusedOrMissingAttribute) {
    TZELMetaData meta;
    meta.SetInterest(2);
    const auto missing = scratch / "missing.jpg";
    // procfs keeps no user attributes.
    for (const std::string& file : {missing.string(), std::string("/proc/self/comm")}) {
        // A fresh collector for each file keeps the count at one message per refusal.
        LogLines log;
        EXPECT_FALSE(TZELMetaStream(file).update(meta)) << file;
        ASSERT_EQ(log.lines.size(), 1u) << file;
        EXPECT_NE(log.lines[0].find("cannot be kept"), std::string::npos);
    }
    // The refused update must not have created the file.
    EXPECT_FALSE(std::filesystem::exists(missing));

    const auto file = PlainJpeg("photo.jpg");
    // A new picture has no attribute yet: load reports false and the interest of 2 set above
    // stays.
    EXPECT_FALSE(TZELMetaStream(file.string()).load(meta));
    EXPECT_EQ(meta.Interest(), 2);
}

} // namespace jpeg_metadata_stream_test
} // namespace pelvor
