// Fetches one web address asynchronously on the user-interface thread's event loop and
// reports the end through OnGetFinish: only the headers (AT_SIMPLE_GET), the address and
// size of a file (AT_GET_FILE_PROPERTIES, a HEAD request), a page as lines of text
// (AT_GET_HTML), or the links of a page (AT_GRAB_URLS).
//
// Everything received is untrusted: a reply above the size limit is dropped as soon as its
// length is known or its body grows beyond it; a failed transfer or a 4xx/5xx status
// finishes with AZ_ERROR and keeps the status in FinalHttpCode. A 302 reply sends the
// request again to its location (a few times at most). The owner releases a finished
// fetcher with deleteLater, never by deleting it inside OnGetFinish.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/http_header.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace pelvor {

enum TAnalyzeType {
    AT_SIMPLE_GET = 0,
    AT_GET_FILE_PROPERTIES = 1,
    AT_GET_HTML = 2,
    AT_GRAB_URLS = 3,
};

enum TAnalyzeStatus {
    AZ_UNKNOWN = 0,
    AZ_ERROR = 1,
    AZ_FINISH = 2,
    AZ_TIMEOUT = 3,
};

class TUrlAnalyzer : public QObject {
public:
    // `aMaxFileSizeKB` -1: no size limit; `aTimeoutSeconds` 0 or less: no time-out.
    explicit TUrlAnalyzer(int aMaxFileSizeKB = -1, int aTimeoutSeconds = 0,
                          QObject* parent = nullptr);
    ~TUrlAnalyzer() override;

    // True when the request was sent; an address that is not http(s), rtmp or rtsp finishes
    // at once with AZ_ERROR.
    bool AnalyseUrl(const std::string& aUrl, TAnalyzeType aAnalyzeType);
    // Aborts the transfer under way (which then finishes with AZ_ERROR); false when none runs.
    bool Abort();

    // The address asked for, replaced by the location of each 302 reply.
    const std::string& Url() const { return FUrl; }
    TAnalyzeStatus Status() const { return FStatus; }
    // True from the first finish on.
    bool Done() const { return FDone; }
    int FinalHttpCode() const { return FFinalHttpCode; }
    // The page's non-empty lines, and the same run together without line breaks.
    const std::vector<std::string>& HtmlCode() const { return FHtmlCode; }
    const std::string& RawCode() const { return FRawCode; }
    // The page's links (sorted, no duplicates regardless of case).
    const std::string& DetectedLink(int Index) const;
    int DetectedLinksCount() const { return static_cast<int>(FDetectedLinks.size()); }

    int MaxFileSizeKB() const { return FMaxFileSizeKB; }
    void SetMaxFileSizeKB(int value) { FMaxFileSizeKB = value; }
    int TimeoutSeconds() const { return FTimeoutSeconds; }
    void SetTimeoutSeconds(int value);
    // The request part supplies the headers that are sent.
    THttpHdr& HttpHdr() { return FHttpHdr; }
    void SetHttpHdr(const THttpHdr& value) { FHttpHdr.Assign(value); }
    QNetworkAccessManager* HttpCli() const { return FHttpCli; }

    // (fetcher, reply's address, content length or -1) for AT_GET_FILE_PROPERTIES.
    std::function<void(TUrlAnalyzer& Sender, const std::string& Url, std::int64_t ContentLength)>
        OnGetFileProperties;
    std::function<void(TUrlAnalyzer& Sender)> OnGetFinish;

private:
    struct TCaseInsensitiveLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    void Send();
    void DropReply();
    void DoHeaderEnd();
    void DoReadyRead();
    void DoRequestDone();
    void DoTimeout();
    void Finish(TAnalyzeStatus aStatus);
    bool ExceedsSizeLimit(std::int64_t length) const;
    void ReadPage();
    void GrabUrls();

    std::string FUrl;
    QNetworkAccessManager* FHttpCli;
    QPointer<QNetworkReply> FReply;
    std::vector<std::string> FHtmlCode;
    std::set<std::string, TCaseInsensitiveLess> FDetectedLinks;
    std::string FData;
    TAnalyzeStatus FStatus = AZ_UNKNOWN;
    TAnalyzeType FAnalyzeType = AT_SIMPLE_GET;
    THttpHdr FHttpHdr;
    bool FDone = false;
    int FMaxFileSizeKB;
    QTimer* FTimerTimeout;
    int FTimeoutSeconds = 0;
    std::string FRawCode;
    int FFinalHttpCode = 0;
    std::int64_t FContentLength = -1;
    // The request under way: ended already; its reply's header was taken; only its header is
    // wanted (the body is cut off on purpose); it was answered by a relocation; relocations
    // followed so far.
    bool FFinished = true;
    bool FHeaderSeen = false;
    bool FHeaderOnly = false;
    bool FRelocated = false;
    int FRelocations = 0;
};

} // namespace pelvor
