/*
 * Converts between UTF-8 texts and counted UTF-16 records in a binary stream. Both directions go
 * through byte buffers, so the byte order does not depend on the host. "A" is written as 01 00 00
 * 00 41 00.
 */
#include "foundation/stream_string.h"

#include <algorithm>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

// The most code units read at a time, 64 KB of bytes.
constexpr std::size_t kUnitsPerChunk = 32768;

bool WriteBytes(std::ostream& stream, const std::uint8_t* data, std::size_t size) {
    stream.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(stream);
}

bool ReadBytes(std::istream& stream, std::uint8_t* data, std::size_t size) {
    stream.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(stream.gcount()) == size;
}

} // namespace

bool WriteStreamString(std::ostream& stream, std::string_view text) {
    const std::u16string units = Utf8ToUtf16(text);
    // The count is read back as a signed number, so a larger one would look negative. It counts
    // code units: a character beyond U+FFFF takes two.
    if (units.size() > INT32_MAX) return false;
    std::uint8_t count[4];
    StoreLE32(count, static_cast<std::uint32_t>(units.size()));
    std::vector<std::uint8_t> bytes(units.size() * 2);
    for (std::size_t i = 0; i < units.size(); ++i)
        StoreLE16(&bytes[2 * i], units[i]);
    return WriteBytes(stream, count, sizeof count) &&
           WriteBytes(stream, bytes.data(), bytes.size());
}

bool ReadStreamString(std::istream& stream, std::string& text) {
    std::uint8_t count_bytes[4];
    if (!ReadBytes(stream, count_bytes, sizeof count_bytes)) return false;
    const auto count = static_cast<std::int32_t>(LoadLE32(count_bytes));
    if (count < 0) return false;
    std::u16string units;
    std::vector<std::uint8_t> chunk;
    for (std::size_t remaining = static_cast<std::size_t>(count); remaining > 0;) {
        const std::size_t take = std::min(remaining, kUnitsPerChunk);
        chunk.resize(take * 2);
        if (!ReadBytes(stream, chunk.data(), chunk.size())) return false;
        for (std::size_t i = 0; i < take; ++i)
            units += static_cast<char16_t>(LoadLE16(&chunk[2 * i]));
        remaining -= take;
    }
    // The caller's text is replaced only here, after the last chunk has arrived, which keeps it
    // unchanged on failure.
    text = Utf16ToUtf8(units);
    return true;
}

} // namespace pelvor
