/*
 * Runs one HTTP request at a time and turns Qt's reply signals into a single outcome. AnalyseUrl
 * resets the state and Send issues the request; DoHeaderEnd and DoReadyRead then judge the header
 * and gather the body, and DoRequestDone either follows a relocation through Send or evaluates the
 * result. Every ending goes through Finish, which lets only the first one count and drops the
 * reply before calling OnGetFinish. The handlers share FReply and the flags that Send clears for
 * each request.
 */
#include "app/ui/url_analyzer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "app/ui/web_regex.h"
#include "app/web_utils.h"
#include "foundation/property_value_text.h"
#include "foundation/published_property_text.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

// A chain of relocations longer than this is a loop.
constexpr int kMaxRelocations = 5;
constexpr int kFoundStatus = 302;
constexpr int kFirstErrorStatus = 400;

// What the links of a page are collected from, in this order; the second pattern of each
// row also collects the link's text.
constexpr const char* kLinkPatterns[] = {
    R"(<a.*?href=[\"|\'](.*?)[\"|\'].*?>(.*?)</a>)",
    R"(data\=[\"|\'](.*?)[\"|\'])",
    R"(src\=[\"|\'](.*?)[\"|\'])",
};

QNetworkRequest RequestFor(const std::string& url, const THttpOUT& headers) {
    THttpClientSettings client;
    headers.FillHttpcli(&client);
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    // Qt must not follow redirects itself: DoHeaderEnd has to see the 302 so that the new address
    // is checked and counted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    const std::pair<const char*, const std::string*> fields[] = {
        {"User-Agent", &client.Agent},      {"Accept", &client.Accept},
        {"Referer", &client.Reference},     {"Accept-Language", &client.AcceptLanguage},
        {"Connection", &client.Connection}, {"Cookie", &client.Cookie},
    };
    // Empty settings are left out, so no blank header is sent in their place.
    for (const auto& [name, value] : fields)
        if (!value->empty()) request.setRawHeader(name, QByteArray::fromStdString(*value));
    if (client.NoCache) {
        request.setRawHeader("Pragma", "no-cache");
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
    }
    return request;
}

} // namespace

bool TUrlAnalyzer::TCaseInsensitiveLess::operator()(const std::string& a,
                                                    const std::string& b) const {
    // Defines both the order and the equality of the detected links: two that differ only in case
    // count as one, and the first inserted stays.
    return CompareIgnoringCase(a, b) < 0;
}

TUrlAnalyzer::TUrlAnalyzer(int aMaxFileSizeKB, int aTimeoutSeconds, QObject* parent)
    : QObject(parent), FHttpCli(new QNetworkAccessManager(this)), FMaxFileSizeKB(aMaxFileSizeKB),
      FTimerTimeout(new QTimer(this)) {
    FTimerTimeout->setSingleShot(true);
    connect(FTimerTimeout, &QTimer::timeout, this, [this] { DoTimeout(); });
    SetTimeoutSeconds(aTimeoutSeconds);
}

TUrlAnalyzer::~TUrlAnalyzer() {
    DropReply();
}

void TUrlAnalyzer::SetTimeoutSeconds(int value) {
    FTimeoutSeconds = value;
    // For zero or less the old interval stays in the timer, which does no harm because AnalyseUrl
    // then does not start it.
    if (value > 0) FTimerTimeout->setInterval(value * 1000);
}

const std::string& TUrlAnalyzer::DetectedLink(int Index) const {
    // Index must lie in 0 to DetectedLinksCount() - 1; it is not checked, and the set is walked
    // from its start on each call.
    return *std::next(FDetectedLinks.begin(), Index);
}

bool TUrlAnalyzer::AnalyseUrl(const std::string& aUrl, TAnalyzeType aAnalyzeType) {
    FUrl = std::string(TrimBlanks(aUrl));
    FAnalyzeType = aAnalyzeType;
    // Must be cleared before the address check, or Finish would return without reporting the
    // error. FStatus and FDone are not reset and keep the previous outcome until the next finish.
    FFinished = false;
    FRelocations = 0;
    FFinalHttpCode = 0;
    if (!IsNetworkUrl(FUrl)) {
        // OnGetFinish runs inside this call, before false is returned.
        Finish(AZ_ERROR);
        return false;
    }
    DropReply();
    FHtmlCode.clear();
    FRawCode.clear();
    // Started once per analysis and not in Send, so the time-out covers the whole chain of
    // relocations.
    if (FTimeoutSeconds > 0) FTimerTimeout->start();
    Send();
    return true;
}

bool TUrlAnalyzer::Abort() {
    if (!FReply || FFinished) return false;
    // Aborting makes the reply emit finished, and DoRequestDone takes the ending from there.
    FReply->abort();
    return true;
}

void TUrlAnalyzer::Send() {
    FData.clear();
    FContentLength = -1;
    FHeaderSeen = false;
    FHeaderOnly = false;
    FRelocated = false;
    const QNetworkRequest request = RequestFor(FUrl, FHttpHdr.HttpOUT);
    FReply =
        FAnalyzeType == AT_GET_FILE_PROPERTIES ? FHttpCli->head(request) : FHttpCli->get(request);
    connect(FReply, &QNetworkReply::metaDataChanged, this, [this] { DoHeaderEnd(); });
    connect(FReply, &QNetworkReply::readyRead, this, [this] { DoReadyRead(); });
    connect(FReply, &QNetworkReply::finished, this, [this] { DoRequestDone(); });
}

// The reply is abandoned silently: nothing it does afterwards reaches this fetcher.
void TUrlAnalyzer::DropReply() {
    if (!FReply) return;
    QNetworkReply* reply = FReply;
    FReply = nullptr;
    // Disconnecting comes before abort, which would otherwise emit finished into DoRequestDone.
    // Deletion is deferred because this can run inside one of the reply's own signals.
    reply->disconnect(this);
    if (reply->isRunning()) reply->abort();
    reply->deleteLater();
}

void TUrlAnalyzer::DoHeaderEnd() {
    const QVariant status = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt may announce metadata more than once, and DoRequestDone calls this again; the flag makes
    // the header count once. Without a status there is no HTTP header to judge yet.
    if (FHeaderSeen || !status.isValid()) return;
    FHeaderSeen = true;
    if (status.toInt() == kFoundStatus) {
        // Taken raw: the parsed header drops relative locations.
        const QUrl location =
            FReply->url().resolved(QUrl::fromEncoded(FReply->rawHeader("Location")));
        // A relative location is resolved against the address that answered: "c.html" in reply to
        // "/a/b.html" becomes "/a/c.html". DoRequestDone sends the new request once this reply has
        // ended.
        FUrl = location.toString().toStdString();
        FRelocated = true;
        return;
    }
    FFinalHttpCode = status.toInt();
    const QVariant length = FReply->header(QNetworkRequest::ContentLengthHeader);
    // A missing length becomes -1, which passes the size check; the growing body is then measured
    // in DoReadyRead.
    FContentLength = length.isValid() && length.toLongLong() >= 0 ? length.toLongLong() : -1;
    if (ExceedsSizeLimit(FContentLength)) {
        Finish(AZ_ERROR);
        return;
    }
    if (FAnalyzeType == AT_SIMPLE_GET || FAnalyzeType == AT_GET_FILE_PROPERTIES) {
        // Only the header is wanted; the transfer is cut off once this handler has returned.
        FHeaderOnly = true;
        // The reply is the timer's context object, so the call is dropped if the reply is deleted
        // first.
        QTimer::singleShot(0, FReply, [reply = FReply.data()] {
            if (reply->isRunning()) reply->abort();
        });
    }
}

void TUrlAnalyzer::DoReadyRead() {
    // An aborted reply is closed and can no longer be read.
    if (!FReply->isOpen()) return;
    const QByteArray bytes = FReply->readAll();
    // The bytes are read but thrown away: the body of a relocation or of a header-only request is
    // not part of the result.
    if (FRelocated || FHeaderOnly) return;
    FData.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (ExceedsSizeLimit(static_cast<std::int64_t>(FData.size()))) Finish(AZ_ERROR);
}

void TUrlAnalyzer::DoRequestDone() {
    QNetworkReply* reply = FReply;
    // Cutting off a header-only transfer ends it with a cancel error, which is the expected end
    // and not a failure.
    const bool failed = reply->error() != QNetworkReply::NoError && !FHeaderOnly;
    // A reply may end without having told its header apart.
    DoHeaderEnd();
    // DoHeaderEnd may have finished on the size limit, which clears FReply, so it must not be read
    // then. Otherwise this collects the bytes still waiting.
    if (!FFinished) DoReadyRead();
    if (FFinished) return;
    // Cleared before Send stores the next reply. The local pointer stays usable below, since
    // deleteLater acts only when control is back in the event loop.
    FReply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    if (FRelocated && !failed) {
        // Five relocations are followed and the sixth ends in an error. The new address must pass
        // the same check as the first, so a 302 cannot lead to another scheme.
        if (++FRelocations > kMaxRelocations || !IsNetworkUrl(FUrl)) {
            Finish(AZ_ERROR);
            return;
        }
        Send();
        return;
    }
    // A declared length of 0 is an error, while an unknown length (-1) is accepted.
    if (failed || FFinalHttpCode >= kFirstErrorStatus || FContentLength == 0) {
        Finish(AZ_ERROR);
        return;
    }
    FDone = true;
    FTimerTimeout->stop();
    switch (FAnalyzeType) {
    case AT_GET_FILE_PROPERTIES:
        if (OnGetFileProperties)
            OnGetFileProperties(*this, reply->url().toString().toStdString(), FContentLength);
        Finish(AZ_FINISH);
        break;
    case AT_GET_HTML:
        ReadPage();
        Finish(AZ_FINISH);
        break;
    case AT_GRAB_URLS:
        GrabUrls();
        break;
    case AT_SIMPLE_GET:
        Finish(AZ_FINISH);
        break;
    }
}

void TUrlAnalyzer::DoTimeout() {
    FTimerTimeout->stop();
    DropReply();
    Finish(AZ_TIMEOUT);
}

void TUrlAnalyzer::Finish(TAnalyzeStatus aStatus) {
    // Later endings are ignored, so a time-out or abort after the first one neither changes the
    // status nor reports twice.
    if (FFinished) return;
    FFinished = true;
    FTimerTimeout->stop();
    FDone = true;
    FStatus = aStatus;
    DropReply();
    if (OnGetFinish) OnGetFinish(*this);
}

bool TUrlAnalyzer::ExceedsSizeLimit(std::int64_t length) const {
    // The limit itself is allowed: with 1 KB, 1024 bytes pass and 1025 do not. The 64-bit product
    // keeps large limits from overflowing.
    return FMaxFileSizeKB != -1 && length > std::int64_t{FMaxFileSizeKB} * 1024;
}

void TUrlAnalyzer::ReadPage() {
    FHtmlCode.clear();
    FRawCode.clear();
    for (std::string& line : TextToLines(FData)) {
        if (line.empty()) continue;
        // Appended before the line is moved away in the next step.
        FRawCode += line;
        FHtmlCode.push_back(std::move(line));
    }
}

void TUrlAnalyzer::GrabUrls() {
    ReadPage();
    std::string page;
    for (const std::string& line : FHtmlCode)
        page += line + "\r\n";
    std::vector<std::string> found;
    for (const char* pattern : kLinkPatterns) {
        // One failing pattern fails the whole analysis, and the links of an earlier page stay in
        // place.
        if (!RegExGrab(page, pattern, found)) {
            Finish(AZ_ERROR);
            return;
        }
    }
    FDetectedLinks.clear();
    for (std::string& link : found) {
        // The first pattern also delivers the link's text, which may contain tags. With them
        // removed, a text that is itself an address is kept as a link, and ordinary wording fails
        // the check below.
        RegExReplace("<.*?>", "", link);
        if (IsNetworkUrl(link)) FDetectedLinks.insert(std::move(link));
    }
    Finish(AZ_FINISH);
}

} // namespace pelvor
