// Domains, file names taken from addresses, and cleaned file names.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/gzip_body.h"
#include "app/web_utils.h"
#include "tests/app/gzipped.h"

namespace pelvor {
namespace web_utils_test {

// Feeds fixed inputs to helpers that pick apart addresses, clean file names and inflate gzip data,
// and compares the results with literals. The tests share no state, so they can run in any order.
// The table loops stream the input into the failure message, which tells a failing row apart.
// Refusal takes three forms that callers have to tell apart: a placeholder name for an address
// without a file, a std::runtime_error for a name that cleans to nothing, and a result that tests
// false for gzip data.
TEST(WebUtilsTest, MainDomain) {
    struct Case {
        const char* Host;
        bool Loose;
        const char* Domain;
    };
    const Case cases[] = {
        {"a.b.example.org", false, "a.b.example.org"}, {"a.b.example.org", true, "example.org"},
        {"www.example.org", false, "example.org"},     {"www.example.org", true, "example.org"},
        {"example.org", true, "example.org"},          {"localhost", true, "localhost"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetMainDomain(c.Host, c.Loose), c.Domain) << c.Host << " " << c.Loose;
}

TEST(WebUtilsTest, NetworkAddresses) {
    for (const char* url : {"http://x", "https://x", "rtmp://x", "rtsp://x"})
        EXPECT_TRUE(IsNetworkUrl(url)) << url;
    // The scheme must match in lower case from the very first character, so upper case or a
    // leading space is enough to fail.
    for (const char* url : {"ftp://x", "HTTP://x", " http://x", "file:///tmp", ""})
        EXPECT_FALSE(IsNetworkUrl(url)) << url;
}

TEST(WebUtilsTest, FileNameFromAddress) {
    // The query goes before the last slash is sought: "disc.iso?a=1/b" yields disc.iso, not b. A
    // bare host yields the placeholder, never the host itself.
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.org/dir/disc.iso", "disc.iso"},
        {"http://example.org/dir/disc.iso?a=1/b", "disc.iso"},
        {"http://example.org/dir/", "unknown_file_name.ext"},
        {"http://example.org", "unknown_file_name.ext"},
        {"http://example.org?x=/y", "unknown_file_name.ext"},
        {"", "unknown_file_name.ext"},
        {"disc.iso", "disc.iso"},
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(GetFileNameFromUrl(url, false), name) << url;

    const std::string long_name(300, 'n');
    EXPECT_EQ(GetFileNameFromUrl("http://example.org/" + long_name, false).size(), 255u);
    EXPECT_EQ(GetFileNameFromUrl("http://example.org/My%20Disc&amp;1.iso", true),
              "My%20Disc&1.iso");
}

TEST(WebUtilsTest, CleanFileName) {
    // A run of replaced characters and spaces collapses into one space, and the ends are trimmed.
    // References are decoded first, so &#x2F; turns into a slash and then into a space.
    const std::pair<const char*, const char*> cases[] = {
        {"plain.iso", "plain.iso"},
        {"a::b", "a b"},
        {"a * / b", "a b"},
        {"  \"quoted\"  ", "quoted"},
        {"tab\there\r\nline", "tab here line"},
        {"Tom &amp; Jerry.mp3", "Tom & Jerry.mp3"},
        {"caf&#233;&#x2F;x", "caf\xC3\xA9 x"},
        // A reference that cannot be decoded keeps the name as it is.
        {"Tom & Jerry &bogus;.mp3", "Tom & Jerry &bogus;.mp3"},
        {"&#0;x", "&#0;x"},
    };
    for (const auto& [name, cleaned] : cases)
        EXPECT_EQ(CleanFileName(name), cleaned) << name;

    // "&quot;" is not empty until it is decoded and its quote dropped. The error carries the name
    // as given.
    for (const char* name : {"", " :?* ", "&quot;"}) {
        try {
            CleanFileName(name);
            ADD_FAILURE() << "no error for \"" << name << "\"";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("Resulting FileName is empty: ") + name);
        }
    }
    EXPECT_EQ(RemoveDots("5.0.1.2"), "5012");
}

TEST(WebUtilsTest, GzipBodies) {
    const std::string page = "<html><title>Hello</title></html>";
    const std::string packed = test::Gzipped(page);
    EXPECT_EQ(InflateGzip(packed), page);
    // A stream cut in half must give no result at all, not the part of the page already inflated.
    EXPECT_FALSE(InflateGzip(packed.substr(0, packed.size() / 2)));
    EXPECT_FALSE(InflateGzip("not gzip at all"));
    // A small body that would inflate beyond the limit is refused.
    EXPECT_FALSE(InflateGzip(test::Gzipped(std::string(100000, 'a')), 1000));
}

} // namespace web_utils_test
} // namespace pelvor
