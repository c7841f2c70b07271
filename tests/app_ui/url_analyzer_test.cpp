// The URL fetcher against sites on the loopback interface: pages, links, file properties,
// error statuses, refused and silent servers, size limits and relocations.
#include <QPointer>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app/ui/url_analyzer.h"
#include "tests/app_ui/local_web_sites.h"
#include "tests/common/qt_test_application.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace url_analyzer_test {

using test::StubWebSite;

// Runs real fetches against a stub site that answers by path and records the requests it receives.
// Fetch builds a fetcher, starts it, runs the event loop until the finish notification arrives and
// hands back the fetcher for its status, HTTP code and lines to be checked. Answers have to be
// registered on the site before the fetch that asks for them. Tests that need other callbacks, or
// that release or reuse a fetcher, set it up themselves.
class UrlAnalyzerTest : public testing::Test {
protected:
    void SetUp() override { test::TestApplication(); }

    // Fetches and waits for the end; the fetcher is released as its owner would.
    TUrlAnalyzer& Fetch(const std::string& url, TAnalyzeType type, int max_kb = -1,
                        int timeout_seconds = 0) {
        // Replacing the pointer destroys the previous fetcher, so a reference returned by an
        // earlier Fetch must not be used after the next one.
        analyzer_ = std::make_unique<TUrlAnalyzer>(max_kb, timeout_seconds);
        finishes_ = 0;
        // Set before AnalyseUrl, so that a finish reported during that call would be counted as
        // well.
        analyzer_->OnGetFinish = [this](TUrlAnalyzer&) { ++finishes_; };
        started_ = analyzer_->AnalyseUrl(url, type);
        EXPECT_TRUE(test::RunEventsUntil([this] { return finishes_ > 0; })) << url;
        // The wait ends at the first notification or more; exactly 1 rules out a fetcher that had
        // announced its end twice by then.
        EXPECT_EQ(finishes_, 1) << url;
        return *analyzer_;
    }

    StubWebSite site_;
    std::unique_ptr<TUrlAnalyzer> analyzer_;
    int finishes_ = 0;
    // What AnalyseUrl returned. It is kept apart from the status because a refused address gives
    // false here and yet has to notify its finish, or Fetch would fail waiting.
    bool started_ = false;
};

TEST_F(UrlAnalyzerTest, ReadsAPageAsLines) {
    test::ScratchFolder folder;
    std::ofstream(folder / "page.txt", std::ios::binary) << "first\r\n\r\nsecond line\nthird\n";
    test::FolderWebSite served(folder.path());

    // The blanks around the address are deliberate: the fetch has to succeed in spite of them.
    TUrlAnalyzer& fetcher = Fetch("  " + served.Address() + "/page.txt ", AT_GET_HTML);
    EXPECT_TRUE(started_);
    EXPECT_EQ(fetcher.Status(), AZ_FINISH);
    EXPECT_TRUE(fetcher.Done());
    EXPECT_EQ(fetcher.FinalHttpCode(), 200);
    // Both \r\n and \n end a line, and the blank line between the first two is dropped. RawCode
    // below joins the same text with no breaks at all.
    EXPECT_EQ(fetcher.HtmlCode(), (std::vector<std::string>{"first", "second line", "third"}));
    EXPECT_EQ(fetcher.RawCode(), "firstsecond linethird");
}

TEST_F(UrlAnalyzerTest, FailuresFinishAsErrors) {
    // 2000 bytes lie between the two limits used below: over 1 KB (1024) and under 2 KB (2048).
    // With -1 the same body passes unlimited.
    const std::string body2000(2000, 'x');
    site_.Answer("/missing", StubWebSite::Reply("404 Not Found", "<html>gone</html>"));
    site_.Answer("/broken", StubWebSite::Reply("500 Internal Server Error", "oops"));
    site_.Answer("/empty", StubWebSite::Reply("200 OK", ""));
    site_.Answer("/big", StubWebSite::Reply("200 OK", body2000));
    // No length announced: the body itself is measured while it arrives.
    site_.Answer("/unsized", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body2000);
    struct Case {
        std::string Url;
        int MaxKB;
        TAnalyzeStatus Status;
        int FinalHttpCode;
    };
    // Status and HTTP code are checked separately because they can disagree: an empty or oversized
    // page is an error although the server said 200. The code stays 0 when no reply came, as with
    // the refused connection.
    const Case cases[] = {
        {site_.Address() + "/missing", -1, AZ_ERROR, 404},
        {site_.Address() + "/broken", -1, AZ_ERROR, 500},
        {site_.Address() + "/empty", -1, AZ_ERROR, 200},
        {site_.Address() + "/big", 1, AZ_ERROR, 200},
        {site_.Address() + "/big", -1, AZ_FINISH, 200},
        {site_.Address() + "/big", 2, AZ_FINISH, 200},
        {site_.Address() + "/unsized", 1, AZ_ERROR, 200},
        {site_.Address() + "/unsized", -1, AZ_FINISH, 200},
        {test::RefusingAddress() + "/page", -1, AZ_ERROR, 0},
    };
    for (const Case& c : cases) {
        TUrlAnalyzer& fetcher = Fetch(c.Url, AT_GET_HTML, c.MaxKB);
        EXPECT_EQ(fetcher.Status(), c.Status) << c.Url << " limit " << c.MaxKB;
        EXPECT_EQ(fetcher.FinalHttpCode(), c.FinalHttpCode) << c.Url;
    }
}

TEST_F(UrlAnalyzerTest, OtherSchemesAreRefusedAtOnce) {
    for (const std::string url : {"ftp://127.0.0.1/file", "file:///etc/hostname", ""}) {
        TUrlAnalyzer& fetcher = Fetch(url, AT_GET_HTML);
        EXPECT_FALSE(started_) << url;
        EXPECT_EQ(fetcher.Status(), AZ_ERROR) << url;
    }
    EXPECT_TRUE(site_.Requests().empty());
}

TEST_F(UrlAnalyzerTest, SilentServerTimesOut) {
    site_.Answer("/silent", StubWebSite::kSilence);
    // The limit of 1 second keeps the test short. The single recorded request shows that the
    // connection was made and the wait was for the reply, with no second try.
    TUrlAnalyzer& fetcher = Fetch(site_.Address() + "/silent", AT_GET_HTML, -1, 1);
    EXPECT_EQ(fetcher.Status(), AZ_TIMEOUT);
    EXPECT_EQ(site_.Requests().size(), 1u);
}

TEST_F(UrlAnalyzerTest, RelocationsAreFollowed) {
    site_.Answer("/old", StubWebSite::Reply("302 Found", "", "Location: /new\r\n"));
    site_.Answer("/new", StubWebSite::Reply("200 OK", "moved here\n"));
    TUrlAnalyzer& fetcher = Fetch(site_.Address() + "/old", AT_GET_HTML);
    EXPECT_EQ(fetcher.Status(), AZ_FINISH);
    // Url() gives the address finally reached, not the one asked for, with the relative Location
    // completed by the site's address.
    EXPECT_EQ(fetcher.Url(), site_.Address() + "/new");
    EXPECT_EQ(fetcher.HtmlCode(), std::vector<std::string>{"moved here"});

    // A relocation that leads back to itself ends.
    site_.Answer("/loop", StubWebSite::Reply("302 Found", "", "Location: /loop\r\n"));
    // This Fetch releases the fetcher behind the reference above, which is not used again. The
    // relocated address in the next case meets the same refusal of ftp as one given directly.
    EXPECT_EQ(Fetch(site_.Address() + "/loop", AT_GET_HTML).Status(), AZ_ERROR);
    site_.Answer("/away", StubWebSite::Reply("302 Found", "", "Location: ftp://127.0.0.1/x\r\n"));
    EXPECT_EQ(Fetch(site_.Address() + "/away", AT_GET_HTML).Status(), AZ_ERROR);
}

TEST_F(UrlAnalyzerTest, HeadersOnlyAndFileProperties) {
    site_.Answer("/file.iso", StubWebSite::Reply("200 OK", std::string(2000, 'd')));
    TUrlAnalyzer& simple = Fetch(site_.Address() + "/file.iso", AT_SIMPLE_GET);
    EXPECT_EQ(simple.Status(), AZ_FINISH);
    EXPECT_EQ(simple.FinalHttpCode(), 200);
    // The site does offer 2000 bytes, but this type of fetch leaves no lines behind.
    EXPECT_TRUE(simple.HtmlCode().empty());

    std::string reported_url;
    std::int64_t reported_length = 0;
    // Built by hand because Fetch creates and starts the fetcher in one go, leaving no moment to
    // set OnGetFileProperties.
    analyzer_ = std::make_unique<TUrlAnalyzer>();
    analyzer_->OnGetFileProperties = [&](TUrlAnalyzer&, const std::string& url,
                                         std::int64_t length) {
        reported_url = url;
        reported_length = length;
    };
    bool finished = false;
    analyzer_->OnGetFinish = [&](TUrlAnalyzer&) { finished = true; };
    ASSERT_TRUE(analyzer_->AnalyseUrl(site_.Address() + "/file.iso", AT_GET_FILE_PROPERTIES));
    ASSERT_TRUE(test::RunEventsUntil([&] { return finished; }));
    EXPECT_EQ(analyzer_->Status(), AZ_FINISH);
    EXPECT_EQ(reported_url, site_.Address() + "/file.iso");
    EXPECT_EQ(reported_length, 2000);
    // A reply to HEAD carries no body, so the 2000 reported above comes from the headers.
    EXPECT_TRUE(site_.Requests().back().starts_with("HEAD /file.iso "));

    EXPECT_EQ(Fetch(site_.Address() + "/nothing", AT_SIMPLE_GET).Status(), AZ_ERROR);
}

TEST_F(UrlAnalyzerTest, GrabsTheLinksOfAPage) {
    site_.Answer("/links.html",
                 StubWebSite::Reply(
                     "200 OK", "<html><body>\n"
                               "<a class=\"x\" href=\"http://a.example/x\">Text <b>bold</b></a>\n"
                               "<A HREF='http://B.example/'>http://b.example/</A>\n"
                               "<a href=\"/relative\">http://<i>c.example</i>/tag</a>\n"
                               "<img src=\"rtsp://cam.example/1\"><object data='ftp://no'>\n"
                               "</body></html>\n"));
    TUrlAnalyzer& fetcher = Fetch(site_.Address() + "/links.html", AT_GRAB_URLS);
    EXPECT_EQ(fetcher.Status(), AZ_FINISH);
    std::vector<std::string> links;
    for (int i = 0; i < fetcher.DetectedLinksCount(); ++i)
        links.push_back(fetcher.DetectedLink(i));
    // The second link appears once, spelled as in its href, though its text repeats it in lower
    // case. The third has a relative href, so its text counts instead, with the tags inside it
    // removed. The ftp address is left out.
    EXPECT_EQ(links, (std::vector<std::string>{"http://a.example/x", "http://B.example/",
                                               "http://c.example/tag", "rtsp://cam.example/1"}));
}

TEST_F(UrlAnalyzerTest, AFinishedFetcherIsReleasedAfterItsNotification) {
    site_.Answer("/page", StubWebSite::Reply("200 OK", "line\n"));
    // QPointer turns null when the object is destroyed, which is how the wait below sees the
    // release.
    QPointer<TUrlAnalyzer> fetcher = new TUrlAnalyzer;
    bool notified = false;
    fetcher->OnGetFinish = [&](TUrlAnalyzer& sender) {
        notified = true;
        // The fetcher is still inside its own notification here, so it must not be deleted
        // directly; deleteLater postpones that to the event loop.
        sender.deleteLater();
    };
    fetcher->AnalyseUrl(site_.Address() + "/page", AT_GET_HTML);
    EXPECT_TRUE(test::RunEventsUntil([&] { return notified && fetcher.isNull(); }));

    // Reused for a second address, a fetcher finishes once for each.
    analyzer_ = std::make_unique<TUrlAnalyzer>();
    int finishes = 0;
    analyzer_->OnGetFinish = [&](TUrlAnalyzer&) { ++finishes; };
    analyzer_->AnalyseUrl(site_.Address() + "/page", AT_GET_HTML);
    ASSERT_TRUE(test::RunEventsUntil([&] { return finishes == 1; }));
    analyzer_->AnalyseUrl(site_.Address() + "/page", AT_GET_HTML);
    ASSERT_TRUE(test::RunEventsUntil([&] { return finishes == 2; }));
    // One line, not two: the second fetch replaces the lines of the first.
    EXPECT_EQ(analyzer_->HtmlCode(), std::vector<std::string>{"line"});
}

} // namespace url_analyzer_test
} // namespace pelvor
