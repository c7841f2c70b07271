/*
 * Runs regular expressions over standard strings by way of QString, and uses them to take the
 * title out of a web page. Replacing and grabbing build their expression through one helper and
 * test it before they touch their output.
 */
#include "app/ui/web_regex.h"

#include <QRegularExpression>

#include "app/gzip_body.h"
#include "foundation/property_value_text.h"

namespace pelvor {
namespace {

QRegularExpression WebPattern(const std::string& pattern) {
    return QRegularExpression(QString::fromStdString(pattern),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

bool RegExReplace(const std::string& pattern, const std::string& replacement, std::string& text) {
    const QRegularExpression expression = WebPattern(pattern);
    if (!expression.isValid()) return false;
    // In the replacement, a backslash with a number, such as \1, inserts that capture group.
    text = QString::fromStdString(text)
               .replace(expression, QString::fromStdString(replacement))
               .toStdString();
    return true;
}

bool RegExGrab(const std::string& text, const std::string& pattern,
               std::vector<std::string>& list) {
    const QRegularExpression expression = WebPattern(pattern);
    if (!expression.isValid()) return false;
    auto matches = expression.globalMatch(QString::fromStdString(text));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        for (int group = 1; group <= match.lastCapturedIndex(); ++group)
            if (!match.captured(group).isEmpty())
                list.push_back(match.captured(group).toStdString());
    }
    return true;
}

std::string ExtractWebPageTitle(const THttpIN& response) {
    std::string page = response.DataBody();
    if (response.IsGziped()) {
        auto inflated = InflateGzip(page);
        if (!inflated) return {};
        page = std::move(*inflated);
    }
    std::vector<std::string> parts;
    // As "." also crosses tags, the match may begin at an earlier one: "<head><title>Home</title>"
    // still captures "Home".
    RegExGrab(page, "<.*?title.*?>(.*?)<.*?/title.*?>", parts);
    std::string title;
    // Several titles are joined by line breaks, so "A" and "B" become "A\r\nB".
    for (const std::string& part : parts)
        title += (title.empty() ? "" : "\r\n") + part;
    return std::string(TrimBlanks(title));
}

} // namespace pelvor
