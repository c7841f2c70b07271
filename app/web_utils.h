// Text routines for web addresses and names taken from them. The routines that need regular
// expressions live on the Qt side (app/ui/web_regex.h).
#pragma once

#include <string>
#include <string_view>

namespace pelvor {

// The last two dot-separated parts of a host of exactly three parts ("www.example.org" ->
// "example.org"), or, with `loose`, of any host of more than two; otherwise the host as it is.
std::string GetMainDomain(std::string_view host, bool loose);

// True when the text starts with "http", "rtmp" or "rtsp" (case-sensitive).
bool IsNetworkUrl(std::string_view text);

// The file name an address ends with, without its query; "unknown_file_name.ext" when the
// address names no file (an empty path, or one ending in "/"). With `clean` the name goes
// through CleanFileName.
std::string GetFileNameFromUrl(std::string_view url, bool clean);

// A name fit for a file: HTML character references decoded (the name is kept as it is when
// one cannot be decoded), then each run of blanks, line breaks, tabs and the characters
// `"*/:?\|` turned into one blank, and the result trimmed. Throws std::runtime_error
// ("Resulting FileName is empty: <name>") when nothing is left.
std::string CleanFileName(std::string_view name);

// The text without any ".".
std::string RemoveDots(std::string_view text);

} // namespace pelvor
