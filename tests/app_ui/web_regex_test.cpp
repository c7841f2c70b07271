// Grabbing and replacing with the web patterns, and the title of a page.
#include <gtest/gtest.h>

#include "app/ui/web_regex.h"
#include "tests/app/gzipped.h"

namespace pelvor {
namespace web_regex_test {

// Runs the pattern helpers on short HTML snippets and the title reader on whole raw HTTP replies.
// The helpers match without regard to case, and a pattern that does not compile makes them return
// false and leave the caller's data unchanged.
TEST(WebRegexTest, GrabCollectsNonEmptyGroupsInOrder) {
    std::vector<std::string> found{"kept"};
    ASSERT_TRUE(RegExGrab("<A HREF='one'>First</a>\n<a href='two'></a>",
                          "<a href='(.*?)'>(.*?)</a>", found));
    EXPECT_EQ(found, (std::vector<std::string>{"kept", "one", "First", "two"}));
    EXPECT_FALSE(RegExGrab("text", "(unclosed", found));
    EXPECT_EQ(found.size(), 4u);
}

TEST(WebRegexTest, ReplaceIgnoresCaseAndSpansLines) {
    std::string text = "a <B>bold\nline</b> z";
    // The match has to cross the line break inside the bold text, so the dot must accept \n too.
    ASSERT_TRUE(RegExReplace("<b>.*</B>", "X", text));
    EXPECT_EQ(text, "a X z");
    EXPECT_FALSE(RegExReplace("[", "", text));
    EXPECT_EQ(text, "a X z");
}

TEST(WebRegexTest, PageTitles) {
    const std::string page =
        "<html><head><TITLE lang=en>\n  Pelvor downloads </title></head></html>";
    THttpIN plain;
    plain.FillData("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + page);
    // The attribute in the tag is tolerated and the white space around the title is trimmed.
    EXPECT_EQ(ExtractWebPageTitle(plain), "Pelvor downloads");

    THttpIN packed;
    packed.FillData("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + test::Gzipped(page));
    EXPECT_EQ(ExtractWebPageTitle(packed), "Pelvor downloads");

    THttpIN broken;
    // The header promises gzip but the body is plain, so the title stays empty although it is
    // readable in the raw text.
    broken.FillData("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + page);
    EXPECT_EQ(ExtractWebPageTitle(broken), "");
    THttpIN untitled;
    untitled.FillData("HTTP/1.1 200 OK\r\n\r\n<html><body>none</body></html>");
    EXPECT_EQ(ExtractWebPageTitle(untitled), "");
}

} // namespace web_regex_test
} // namespace pelvor
