// Inflating gzip-encoded HTTP bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelvor {

// The inflated body; nothing when it is not a whole gzip stream or would inflate beyond
// `max_size` bytes (a body is untrusted: a small one may claim gigabytes).
std::optional<std::string> InflateGzip(std::string_view body, std::size_t max_size = 16u << 20);

} // namespace pelvor
