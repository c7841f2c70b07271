// The web routines that use regular expressions: every pattern matches without regard to
// case, and "." also matches line breaks.
#pragma once

#include <string>
#include <vector>

#include "app/http_header.h"

namespace pelvor {

// Replaces every match of `pattern` in `text`; false (text unchanged) when the pattern is
// not valid.
bool RegExReplace(const std::string& pattern, const std::string& replacement, std::string& text);

// Appends, for every match, each non-empty capture group after the whole match, in group
// order; false when the pattern is not valid.
bool RegExGrab(const std::string& text, const std::string& pattern, std::vector<std::string>& list);

// The page title of a response body (inflated first when gzip-encoded); empty when it has
// none or the body does not inflate.
std::string ExtractWebPageTitle(const THttpIN& response);

} // namespace pelvor
