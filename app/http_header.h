// One HTTP exchange as a pair of header records: THttpOUT (the request) and THttpIN (the
// response), held by THttpHdr. Each parses a raw message (start line, header fields, body)
// and answers the values derived from it; the request's settings are copied into the HTTP
// client of the URL fetcher through FillHttpcli.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelvor {

enum THttpMethod {
    METHOD_UNKNOWN,
    METHOD_GET,
    METHOD_HTTP, // the message is a response
    METHOD_POST,
    METHOD_PUT,
    METHOD_HEAD,
    METHOD_DELETE,
    METHOD_TRACE,
    METHOD_CONNECT,
    METHOD_OPTIONS,
};

// The method a raw message starts with ("GET ", "HTTP/1." ...), METHOD_UNKNOWN otherwise.
THttpMethod HttpMethodOfMessage(std::string_view raw);
// The enumerator's name ("METHOD_GET").
std::string HttpMethodName(THttpMethod method);

// What an HTTP client takes over from a request header before it sends.
struct THttpClientSettings {
    std::string RequestVer;
    std::string Reference; // the Referer field
    std::string Agent;
    std::string AcceptLanguage;
    std::string Accept;
    std::string Connection;
    bool NoCache = false;
    std::string Cookie;
};

class THttpOUT {
public:
    THttpOUT() { SetDefault(); }

    // The request defaults: a browser's agent text, no caching, any type, HTTP 1.1 kept alive.
    void SetDefault();
    // Parses a raw request; false when it holds no header line.
    bool FillData(std::string_view aHttpData);
    // Copies the settings a client sends with; false without a client.
    bool FillHttpcli(THttpClientSettings* Httpcli) const;
    // Copies everything but the raw data and the header text.
    void Assign(const THttpOUT& source);

    std::string HttpMethodToString() const { return HttpMethodName(HttpMethod); }
    bool IsKeepAlive() const;
    bool NoCache() const;
    const std::string& RawData() const { return FRawData; }
    const std::string& DataHdr() const { return FDataHdr; }
    const std::string& DataBody() const { return FDataBody; }
    std::size_t DataBodyLen() const { return FDataBody.size(); }

    THttpMethod HttpMethod = METHOD_UNKNOWN;
    std::string RequestVer, RequestPath, Accept, AcceptEncoding, Authorization, Host, Range,
        Referer, KeepAlive, AcceptCharset, UserAgent, AcceptLanguage, Connection, Pragma, Cookie;
    std::int64_t ContentLength = -1; // -1 = none

private:
    std::string FRawData, FDataHdr, FDataBody;
};

class THttpIN {
public:
    // Parses a raw response; false when it holds no header line.
    bool FillData(std::string_view aHttpData);
    // Copies everything but the raw data and the header text.
    void Assign(const THttpIN& source);

    std::string HttpMethodToString() const { return HttpMethodName(HttpMethod); }
    // The content type without its parameters ("text/html; charset=..." -> "text/html").
    std::string ContentTypeCleaned() const;
    // The quoted file name of the content disposition; empty when it is not quoted.
    std::string ContentDispositionCleaned() const;
    bool HasContentLength() const { return ContentLength > 0; }
    bool IsWebPage() const;
    bool IsGziped() const { return ContentEncoding.find("gzip") != std::string::npos; }
    const std::string& RawData() const { return FRawData; }
    const std::string& DataHdr() const { return FDataHdr; }
    const std::string& DataBody() const { return FDataBody; }
    std::size_t DataBodyLen() const { return FDataBody.size(); }

    THttpMethod HttpMethod = METHOD_UNKNOWN;
    int StatusCode = -1; // -1 = none
    std::string StatusText, ContentType;
    std::int64_t ContentLength = -1; // -1 = none
    std::string ContentEncoding, TransferEncoding, ContentRange, Location, ContentDisposition,
        WebPageTitle;

private:
    std::string FRawData, FDataHdr, FDataBody;
};

class THttpHdr {
public:
    void Assign(const THttpHdr& source);

    // "http(s)://host/path"; empty without a host or a path.
    std::string UrlReassembled() const;
    int StatusCode() const { return HttpIN.StatusCode; }
    // The response's content length, else the body's length, else -1.
    std::int64_t ContentLengthIN() const;
    std::string ContentDispositionCleaned() const { return HttpIN.ContentDispositionCleaned(); }
    std::string ContentTypeCleaned() const { return HttpIN.ContentTypeCleaned(); }
    // The disposition's name when it has one, else the name in the address. Throws
    // std::runtime_error when cleaning leaves nothing (see CleanFileName).
    std::string FileName() const;
    // FileName's extension without dots, lower-cased.
    std::string FileNameExt() const;
    std::string ShortHost() const;
    bool IsValidHttpHdr() const;

    bool IsHttps = false;
    THttpOUT HttpOUT;
    THttpIN HttpIN;
};

} // namespace pelvor
