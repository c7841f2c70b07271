/*
 * Reads /proc/meminfo as text, looks through it line by line for MemAvailable and then MemFree,
 * and scales the KiB found to MiB.
 */
#include "platform/available_memory.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace pelvor::platform {

namespace {

// The number of the line "<key>:   <number> kB", or none.
std::optional<std::uint64_t> FieldKiB(std::string_view meminfo, std::string_view key) {
    std::size_t lineStart = 0;
    while (lineStart < meminfo.size()) {
        std::size_t lineEnd = meminfo.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = meminfo.size();
        std::string_view line = meminfo.substr(lineStart, lineEnd - lineStart);
        // A last line without a newline puts this past the end, which ends the loop.
        lineStart = lineEnd + 1;
        // The colon must follow the key at once, so a longer name that begins with the key does
        // not match.
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':')
            continue;
        line.remove_prefix(key.size() + 1);
        const std::size_t digits = line.find_first_not_of(' ');
        if (digits == std::string_view::npos) return std::nullopt;
        std::uint64_t value = 0;
        const char* first = line.data() + digits;
        const auto [end, error] = std::from_chars(first, line.data() + line.size(), value);
        // A missing or overflowing number counts as unreadable; parsing stops at the first
        // non-digit, so the unit is ignored.
        if (error != std::errc() || end == first) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> ParseAvailableMemoryKiB(std::string_view meminfo) {
    if (auto available = FieldKiB(meminfo, "MemAvailable")) return available;
    return FieldKiB(meminfo, "MemFree");
}

std::int64_t AvailablePhysicalMemoryMiB() {
    std::ifstream file("/proc/meminfo");
    std::stringstream text;
    text << file.rdbuf();
    const auto kib = ParseAvailableMemoryKiB(text.str());
    // Rounds down: 2047 KiB gives 1. A file that does not open yields empty text and so 0.
    return kib ? std::int64_t(*kib / 1024) : 0;
}

} // namespace pelvor::platform
