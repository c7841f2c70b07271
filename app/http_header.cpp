/*
 * Parses raw HTTP messages into request and response records and derives addresses, lengths and
 * file names from them. Both FillData methods hand the text to TakeMessage, which stores the raw
 * message, method, header and body; they then read the start line and pick fields out of the
 * header lines by name. A message with an unknown start leaves the parsed fields as they were yet
 * answers true, so IsValidHttpHdr is what tells whether both halves were recognised. THttpHdr
 * combines the request's host and path with the response's fields.
 */
#include "app/http_header.h"

#include <charconv>
#include <optional>

#include "app/web_utils.h"
#include "foundation/format.h"
#include "foundation/path_names.h"
#include "foundation/property_value_text.h"
#include "foundation/published_property_text.h"
#include "foundation/text_helpers.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

// The blank after each method keeps longer words from matching; "HTTP/1." has none, so that it
// covers both 1.0 and 1.1.
constexpr std::pair<std::string_view, THttpMethod> kMethodStarts[] = {
    {"GET ", METHOD_GET},     {"HTTP/1.", METHOD_HTTP},     {"POST ", METHOD_POST},
    {"PUT ", METHOD_PUT},     {"HEAD ", METHOD_HEAD},       {"DELETE ", METHOD_DELETE},
    {"TRACE ", METHOD_TRACE}, {"CONNECT ", METHOD_CONNECT}, {"OPTIONS ", METHOD_OPTIONS},
};

// Indexed by the enumerator's value, so the order must stay that of THttpMethod.
constexpr std::string_view kMethodNames[] = {
    "METHOD_UNKNOWN", "METHOD_GET",    "METHOD_HTTP",  "METHOD_POST",    "METHOD_PUT",
    "METHOD_HEAD",    "METHOD_DELETE", "METHOD_TRACE", "METHOD_CONNECT", "METHOD_OPTIONS",
};

struct TSplitMessage {
    std::string Header;
    std::string Body;
};

// The header ends at the first empty line; a message cut after "CR LF CR" still ends there.
TSplitMessage SplitMessage(std::string_view raw) {
    std::size_t separator = raw.find("\r\n\r\n");
    std::size_t length = 4;
    if (separator == std::string_view::npos) {
        separator = raw.find("\r\n\r");
        length = 3;
    }
    // With nothing after the separator the whole text is the header, so a message that stops right
    // at its empty line keeps that line in the header.
    if (separator == std::string_view::npos || separator + length >= raw.size())
        return {std::string(raw), {}};
    return {std::string(raw.substr(0, separator)), std::string(raw.substr(separator + length))};
}

// Keeps the raw message, its method, header and body; answers the header's lines.
std::vector<std::string> TakeMessage(std::string_view raw, THttpMethod& method, std::string& data,
                                     std::string& header, std::string& body) {
    data = std::string(raw);
    method = HttpMethodOfMessage(raw);
    TSplitMessage split = SplitMessage(raw);
    header = std::move(split.Header);
    body = std::move(split.Body);
    return TextToLines(header);
}

// The trimmed value of the first field of that name (compared without regard to case).
std::optional<std::string> FieldValue(const std::vector<std::string>& lines,
                                      std::string_view name) {
    for (std::string_view line : lines) {
        // Only the first colon splits the line, so a value such as "host:8080" stays whole. The
        // name is not trimmed: a blank before the colon prevents a match.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (CompareIgnoringCase(line.substr(0, colon), name) == 0)
            return std::string(TrimBlanks(line.substr(colon + 1)));
    }
    return std::nullopt;
}

// A missing field and an empty one look alike here; FieldValue tells them apart.
std::string Field(const std::vector<std::string>& lines, std::string_view name) {
    return FieldValue(lines, name).value_or(std::string());
}

template <typename Number> std::optional<Number> ParseHeaderNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "12a", an empty text and a value out of range all give
    // nothing.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// An unreadable length gives -1; an empty one leaves the length as it was.
void ReadContentLength(const std::vector<std::string>& lines, std::int64_t& length) {
    const std::string text = Field(lines, "Content-Length");
    if (text.empty()) return;
    const auto value = ParseHeaderNumber<std::int64_t>(text);
    length = value ? *value : -1;
}

} // namespace

THttpMethod HttpMethodOfMessage(std::string_view raw) {
    // The longest start has 8 characters, so 16 bytes are enough and a long body is not
    // upper-cased. Lower-case "get " counts as GET.
    const std::string upper = Utf8UpperCase(raw.substr(0, 16));
    for (const auto& [start, method] : kMethodStarts)
        if (upper.starts_with(start)) return method;
    return METHOD_UNKNOWN;
}

std::string HttpMethodName(THttpMethod method) {
    return std::string(kMethodNames[method]);
}

// ---- request ----

void THttpOUT::SetDefault() {
    UserAgent = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1;)";
    Pragma = "No-Cache";
    Accept = "*/*";
    RequestVer = "1.1";
    Connection = "Keep-Alive";
    ContentLength = -1;
}

bool THttpOUT::FillData(std::string_view aHttpData) {
    const std::vector<std::string> lines =
        TakeMessage(aHttpData, HttpMethod, FRawData, FDataHdr, FDataBody);
    if (HttpMethod == METHOD_UNKNOWN) return true;
    if (lines.empty()) return false;
    const std::string_view start = lines.front();
    const std::size_t first = start.find(' ');
    const std::size_t last = start.rfind(' ');
    // The path lies between the first and the last blank, so it may hold blanks itself: "GET /a b
    // HTTP/1.1" has them at 3 and 8, which gives "/a b". With a single blank the two coincide and
    // the path keeps its former value.
    if (first != std::string_view::npos && last > first)
        RequestPath = std::string(TrimBlanks(start.substr(first + 1, last - first - 1)));
    const std::string version = last == std::string_view::npos
                                    ? std::string()
                                    : Utf8UpperCase(TrimBlanks(start.substr(last + 1)));
    // Whatever is not exactly HTTP/1.1, a missing version included, counts as 1.0.
    RequestVer = version == "HTTP/1.1" ? "1.1" : "1.0";

    Accept = Field(lines, "Accept");
    ReadContentLength(lines, ContentLength);
    Referer = Field(lines, "Referer");
    KeepAlive = Field(lines, "Keep-Alive");
    AcceptCharset = Field(lines, "Accept-Charset");
    AcceptLanguage = Field(lines, "Accept-Language");
    AcceptEncoding = Field(lines, "Accept-Encoding");
    UserAgent = Field(lines, "User-Agent");
    Authorization = Field(lines, "Authorization");
    Host = Field(lines, "Host");
    Connection = Field(lines, "Connection");
    Range = Field(lines, "Range");
    if (auto pragma = FieldValue(lines, "Pragma")) Pragma = std::move(*pragma);
    Cookie = Field(lines, "Cookie");
    return true;
}

bool THttpOUT::FillHttpcli(THttpClientSettings* Httpcli) const {
    if (!Httpcli) return false;
    Httpcli->RequestVer = RequestVer;
    Httpcli->Reference = Referer;
    Httpcli->Agent = UserAgent;
    Httpcli->AcceptLanguage = AcceptLanguage;
    Httpcli->Accept = Accept;
    Httpcli->Connection = Connection;
    Httpcli->NoCache = NoCache();
    Httpcli->Cookie = Cookie;
    return true;
}

void THttpOUT::Assign(const THttpOUT& source) {
    // The whole record is copied and these two are put back afterwards; the body is not saved, so
    // it does come from the source.
    const std::string raw = FRawData, header = FDataHdr;
    *this = source;
    FRawData = raw;
    FDataHdr = header;
}

bool THttpOUT::IsKeepAlive() const {
    // Version 1.0 is never kept alive, whatever its Connection field says; 1.1 is only when the
    // field says so, and an empty one does not.
    if (RequestVer == "1.0") return false;
    return CompareIgnoringCase(Connection, "Keep-Alive") == 0;
}

bool THttpOUT::NoCache() const {
    return CompareIgnoringCase(Pragma, "no-cache") == 0;
}

// ---- response ----

bool THttpIN::FillData(std::string_view aHttpData) {
    const std::vector<std::string> lines =
        TakeMessage(aHttpData, HttpMethod, FRawData, FDataHdr, FDataBody);
    if (HttpMethod == METHOD_UNKNOWN) return true;
    if (lines.empty()) return false;
    const std::string_view status = lines.front();
    const std::size_t blank = status.find(' ');
    if (blank == std::string_view::npos) {
        StatusCode = -1;
        StatusText = "UNKNOWN";
    } else {
        // In "HTTP/1.1 404 Not Found" the blank is at 8, so the code is read from 9 to 11 and the
        // text starts at 13. A code that is no number gives -1, and a line ending after the code
        // gives an empty text.
        StatusCode = ParseHeaderNumber<int>(TrimBlanks(status.substr(blank + 1, 3))).value_or(-1);
        StatusText = blank + 5 < status.size() ? std::string(TrimBlanks(status.substr(blank + 5)))
                                               : std::string();
    }
    ContentType = Field(lines, "Content-Type");
    ReadContentLength(lines, ContentLength);
    ContentEncoding = Field(lines, "Content-Encoding");
    TransferEncoding = Field(lines, "Transfer-Encoding");
    Location = Field(lines, "Location");
    ContentRange = Field(lines, "Content-Range");
    ContentDisposition = Field(lines, "Content-Disposition");
    return true;
}

void THttpIN::Assign(const THttpIN& source) {
    const std::string raw = FRawData, header = FDataHdr;
    *this = source;
    FRawData = raw;
    FDataHdr = header;
}

std::string THttpIN::ContentTypeCleaned() const {
    // Without a semicolon, find answers npos and substr keeps the whole type. Blanks before a
    // semicolon stay, and would make IsWebPage's comparison fail.
    return ContentType.substr(0, ContentType.find(';'));
}

std::string THttpIN::ContentDispositionCleaned() const {
    constexpr std::string_view kStart = "filename=\"";
    // The search minds case and needs both quotes: attachment; filename="a.txt" gives a.txt, while
    // an unclosed quote gives an empty name.
    const std::size_t start = ContentDisposition.find(kStart);
    if (start == std::string::npos) return {};
    const std::size_t from = start + kStart.size();
    const std::size_t end = ContentDisposition.find('"', from);
    if (end == std::string::npos) return {};
    return ContentDisposition.substr(from, end - from);
}

bool THttpIN::IsWebPage() const {
    return StatusCode == 200 && CompareIgnoringCase(ContentTypeCleaned(), "text/html") == 0;
}

// ---- the pair ----

void THttpHdr::Assign(const THttpHdr& source) {
    IsHttps = source.IsHttps;
    HttpOUT.Assign(source.HttpOUT);
    HttpIN.Assign(source.HttpIN);
}

std::string THttpHdr::UrlReassembled() const {
    if (HttpOUT.Host.empty() || HttpOUT.RequestPath.empty()) return {};
    return Format("%s://%s%s", IsHttps ? "https" : "http", HttpOUT.Host, HttpOUT.RequestPath);
}

std::int64_t THttpHdr::ContentLengthIN() const {
    // HasContentLength holds only above 0, so a stated length of 0 falls through to the body's
    // size, and with an empty body the answer is -1.
    if (HttpIN.HasContentLength()) return HttpIN.ContentLength;
    if (HttpIN.DataBodyLen() >= 1) return static_cast<std::int64_t>(HttpIN.DataBodyLen());
    return -1;
}

std::string THttpHdr::FileName() const {
    const std::string disposition = HttpIN.ContentDispositionCleaned();
    if (!disposition.empty()) return CleanFileName(disposition);
    return GetFileNameFromUrl(UrlReassembled(), false);
}

std::string THttpHdr::FileNameExt() const {
    std::string extension;
    // Drops every dot, not just a leading one, and lower-cases ASCII letters only.
    for (const char c : FileExtPart(FileName()))
        if (c != '.') extension += static_cast<char>(AsciiLowerCase(static_cast<std::uint8_t>(c)));
    return extension;
}

std::string THttpHdr::ShortHost() const {
    return GetMainDomain(HttpOUT.Host, true);
}

bool THttpHdr::IsValidHttpHdr() const {
    return HttpOUT.HttpMethod != METHOD_UNKNOWN && HttpIN.HttpMethod != METHOD_UNKNOWN;
}

} // namespace pelvor
