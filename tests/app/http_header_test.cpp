// Request and response headers parsed from raw messages, and the values derived from them.
#include <gtest/gtest.h>

#include "app/http_header.h"

namespace pelvor {
namespace http_header_test {

TEST(HttpHeaderTest, MethodOfARawMessage) {
    // The whole first word decides, not how it begins: GETX is unknown although it starts with
    // GET. Case does not count for "get", and a message that opens with a status line answers
    // METHOD_HTTP instead of a request method.
    const std::pair<const char*, THttpMethod> cases[] = {
        {"GET / HTTP/1.1", METHOD_GET},
        {"get /a HTTP/1.0", METHOD_GET},
        {"HTTP/1.1 200 OK", METHOD_HTTP},
        {"POST /x HTTP/1.1", METHOD_POST},
        {"OPTIONS * HTTP/1.1", METHOD_OPTIONS},
        {"GETX / HTTP/1.1", METHOD_UNKNOWN},
        {"", METHOD_UNKNOWN},
    };
    for (const auto& [raw, method] : cases)
        EXPECT_EQ(HttpMethodOfMessage(raw), method) << raw;
    EXPECT_EQ(HttpMethodName(METHOD_DELETE), "METHOD_DELETE");
}

TEST(HttpHeaderTest, RequestDefaults) {
    const THttpOUT request;
    EXPECT_EQ(request.UserAgent, "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1;)");
    EXPECT_EQ(request.Accept, "*/*");
    EXPECT_EQ(request.RequestVer, "1.1");
    EXPECT_TRUE(request.NoCache());
    EXPECT_TRUE(request.IsKeepAlive());
    // -1 stands for "no length known", which keeps it apart from a stated length of 0.
    EXPECT_EQ(request.ContentLength, -1);
}

TEST(HttpHeaderTest, RequestStartLineAndFields) {
    THttpOUT request;
    // The text is uneven on purpose: two spaces after GET, a lower-case http, a lower-case field
    // name and a value padded on both sides. The stated length of 12 does not fit the four bytes
    // of the body, so the check on ContentLength shows that the field is read and not the body
    // measured.
    ASSERT_TRUE(request.FillData("GET  /dir/file.iso?x=1 http/1.1\r\nHost: www.example.org\r\n"
                                 "user-agent:  Tester  \r\nContent-Length: 12\r\n"
                                 "Connection: close\r\n\r\nbody"));
    EXPECT_EQ(request.HttpMethod, METHOD_GET);
    EXPECT_EQ(request.RequestPath, "/dir/file.iso?x=1");
    EXPECT_EQ(request.RequestVer, "1.1");
    EXPECT_EQ(request.Host, "www.example.org");
    EXPECT_EQ(request.UserAgent, "Tester");
    EXPECT_EQ(request.ContentLength, 12);
    EXPECT_FALSE(request.IsKeepAlive());
    EXPECT_EQ(request.DataBody(), "body");
    // No Pragma field: the default stays.
    EXPECT_TRUE(request.NoCache());

    // A version without a minor part falls back to "1.0", so HTTP/2 is treated like HTTP/1.0. The
    // protocol name itself may be written in mixed case.
    const std::pair<const char*, const char*> versions[] = {
        {"GET / HTTP/1.0\r\n\r\n", "1.0"},
        {"GET / HTTP/2\r\n\r\n", "1.0"},
        {"GET / Http/1.1\r\n\r\n", "1.1"},
    };
    for (const auto& [raw, version] : versions) {
        THttpOUT parsed;
        parsed.FillData(raw);
        EXPECT_EQ(parsed.RequestVer, version) << raw;
    }
}

TEST(HttpHeaderTest, ContentLengthValues) {
    // The first length does not fit 32 bits, so a narrower type anywhere on the way would show
    // here. Text that is not a number throughout gives -1: "12abc" is not cut down to 12.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"Content-Length: 5000000000", 5000000000},
        {"Content-Length: lots", -1},
        {"Content-Length: 12abc", -1},
        {"Content-Length:", 7}, // empty: unchanged
    };
    for (const auto& [field, length] : cases) {
        THttpIN response;
        // 7 is neither the default nor a result of bad text, so finding it again proves that an
        // empty field left the value alone.
        response.ContentLength = 7;
        response.FillData(std::string("HTTP/1.1 200 OK\r\n") + field + "\r\n\r\n");
        EXPECT_EQ(response.ContentLength, length) << field;
    }
}

TEST(HttpHeaderTest, ResponseStatusLines) {
    struct Case {
        const char* Line;
        int Status;
        const char* Text;
    };
    // Code and text are judged apart: "abc Weird" loses its code to -1 but keeps "Weird". A code
    // without text gives an empty text, while a line with neither gives "UNKNOWN".
    const Case cases[] = {
        {"HTTP/1.1 404 Not Found", 404, "Not Found"},
        {"HTTP/1.1 200 OK", 200, "OK"},
        {"HTTP/1.1 200", 200, ""},
        {"HTTP/1.1 abc Weird", -1, "Weird"},
        {"HTTP/1.1", -1, "UNKNOWN"},
    };
    for (const Case& c : cases) {
        THttpIN response;
        ASSERT_TRUE(response.FillData(std::string(c.Line) + "\r\nContent-Type: text/html\r\n\r\n"));
        EXPECT_EQ(response.StatusCode, c.Status) << c.Line;
        EXPECT_EQ(response.StatusText, c.Text) << c.Line;
    }
}

TEST(HttpHeaderTest, SplittingHeaderAndBody) {
    struct Case {
        const char* Raw;
        const char* Header;
        const char* Body;
    };
    // The separator is cut off only when something follows it: with an empty body the header keeps
    // its closing "\r\n\r\n". The second row shows that "\r\n\r" is enough to end the header, so
    // the body starts right after it.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nA: b\r\n\r\n<html>", "HTTP/1.1 200 OK\r\nA: b", "<html>"},
        {"HTTP/1.1 200 OK\r\n\rrest", "HTTP/1.1 200 OK", "rest"},
        {"HTTP/1.1 200 OK\r\n\r\n", "HTTP/1.1 200 OK\r\n\r\n", ""},
        {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK", ""},
    };
    for (const Case& c : cases) {
        THttpIN response;
        response.FillData(c.Raw);
        EXPECT_EQ(response.DataHdr(), c.Header) << c.Raw;
        EXPECT_EQ(response.DataBody(), c.Body) << c.Raw;
    }
}

TEST(HttpHeaderTest, ResponseDerivedValues) {
    THttpIN response;
    response.FillData("HTTP/1.1 200 OK\r\nContent-Type: TEXT/HTML; charset=utf-8\r\n"
                      "Content-Encoding: x-gzip\r\n"
                      "Content-Disposition: attachment; filename=\"My Disc.iso\"\r\n\r\n");
    // Cutting at the semicolon keeps the case as sent, so IsWebPage has to match "TEXT/HTML"
    // without regard to case.
    EXPECT_EQ(response.ContentTypeCleaned(), "TEXT/HTML");
    EXPECT_TRUE(response.IsWebPage());
    EXPECT_TRUE(response.IsGziped());
    EXPECT_EQ(response.ContentDispositionCleaned(), "My Disc.iso");

    // A name counts only between two quotes. Without quotes, without the closing one, or without a
    // file name at all, the answer is empty, which callers can take as "no name given".
    const std::pair<const char*, const char*> dispositions[] = {
        {"attachment; filename=disc.iso", ""},
        {"attachment; filename=\"open.iso", ""},
        {"inline", ""},
    };
    for (const auto& [field, cleaned] : dispositions) {
        THttpIN other;
        // Setting the field without parsing is enough, because the cleaned name is worked out from
        // the field when asked for.
        other.ContentDisposition = field;
        EXPECT_EQ(other.ContentDispositionCleaned(), cleaned) << field;
    }
}

TEST(HttpHeaderTest, FileNameFromDispositionOrAddress) {
    THttpHdr pair;
    pair.HttpOUT.FillData(
        "GET /files/Image.ISO?session=1 HTTP/1.1\r\nHost: dl.mirror.example.org\r\n\r\n");
    // A raw request does not tell its scheme, so the flag has to be set from outside before the
    // address is put together from scheme, Host and path.
    pair.IsHttps = true;
    EXPECT_EQ(pair.UrlReassembled(), "https://dl.mirror.example.org/files/Image.ISO?session=1");
    EXPECT_EQ(pair.ShortHost(), "example.org");

    // A disposition without quotes gives no name: the address's name is taken.
    pair.HttpIN.FillData(
        "HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=x.bin\r\n\r\n");
    // The name is the last part of the path with the query cut off, in its own case; the extension
    // is given in lower case.
    EXPECT_EQ(pair.FileName(), "Image.ISO");
    EXPECT_EQ(pair.FileNameExt(), "iso");

    // Colon and question mark each become a space, so "a:b?.tar.gz" turns into "a b .tar.gz". The
    // extension is what follows the last dot, "gz" and not "tar.gz".
    pair.HttpIN.ContentDisposition = "attachment; filename=\"a:b?.tar.gz\"";
    EXPECT_EQ(pair.FileName(), "a b .tar.gz");
    EXPECT_EQ(pair.FileNameExt(), "gz");
    EXPECT_TRUE(pair.IsValidHttpHdr());

    THttpHdr empty;
    EXPECT_EQ(empty.UrlReassembled(), "");
    EXPECT_FALSE(empty.IsValidHttpHdr());
}

TEST(HttpHeaderTest, ContentLengthOfTheResponse) {
    THttpHdr pair;
    // A stated length above 0 wins over the three bytes at hand. A stated 0 gives way to the
    // body's size, and with neither a length nor a body the answer stays -1.
    pair.HttpIN.FillData("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\nabc");
    EXPECT_EQ(pair.ContentLengthIN(), 40);
    pair.HttpIN.FillData("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nabc");
    EXPECT_EQ(pair.ContentLengthIN(), 3);
    pair.HttpIN.FillData("HTTP/1.1 204 No Content\r\n\r\n");
    // This message names no length, so the field is set by hand; the result then does not hang on
    // what the two messages before it left there.
    pair.HttpIN.ContentLength = -1;
    EXPECT_EQ(pair.ContentLengthIN(), -1);
}

TEST(HttpHeaderTest, ClientSettingsAndCopies) {
    THttpOUT request;
    request.Referer = "http://www.example.org/";
    request.Cookie = "a=1";
    request.Pragma = "none";
    EXPECT_FALSE(request.FillHttpcli(nullptr));
    THttpClientSettings client;
    ASSERT_TRUE(request.FillHttpcli(&client));
    EXPECT_EQ(client.Reference, "http://www.example.org/");
    EXPECT_EQ(client.Agent, request.UserAgent);
    EXPECT_EQ(client.Cookie, "a=1");
    EXPECT_FALSE(client.NoCache);

    // Raw data and header text stay with their object.
    THttpIN parsed, copy;
    parsed.FillData("HTTP/1.1 301 Moved\r\nLocation: /new\r\n\r\nbody");
    copy.Assign(parsed);
    EXPECT_EQ(copy.StatusCode, 301);
    EXPECT_EQ(copy.Location, "/new");
    EXPECT_EQ(copy.DataBody(), "body");
    EXPECT_EQ(copy.RawData(), "");
    EXPECT_EQ(copy.DataHdr(), "");
}

} // namespace http_header_test
} // namespace pelvor
