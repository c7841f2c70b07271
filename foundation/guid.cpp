/*
 * Fills identifiers from a per-thread random generator and converts them to and from the braced
 * text form. The writer and the parser both walk the 16 bytes in order and share `DashBefore` for
 * the layout, so what `GuidToString` gives, `TryStringToGuid` reads back to the same bytes.
 */
#include "foundation/guid.h"

#include <random>

#include "foundation/text_helpers.h"

namespace pelvor {
namespace {

// Byte positions of the text form where a dash stands before the byte.
constexpr bool DashBefore(std::size_t byte) {
    return byte == 4 || byte == 6 || byte == 8 || byte == 10;
}

} // namespace

TGuid NewGuid() {
    // One generator per thread, seeded once from the system's entropy source.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    TGuid guid;
    for (std::size_t i = 0; i < guid.bytes.size(); i += 8) {
        const std::uint64_t word = generator();
        for (std::size_t k = 0; k < 8; ++k)
            guid.bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    // The top half of byte 6 becomes 4 and the top two bits of byte 8 become 10, so 0xC7 turns
    // into 0x47 in byte 6 and 0xFF into 0xBF in byte 8.
    guid.bytes[6] = static_cast<std::uint8_t>((guid.bytes[6] & 0x0F) | 0x40);
    guid.bytes[8] = static_cast<std::uint8_t>((guid.bytes[8] & 0x3F) | 0x80);
    return guid;
}

std::string GuidToString(const TGuid& guid) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "{";
    for (std::size_t i = 0; i < guid.bytes.size(); ++i) {
        if (DashBefore(i)) text += '-';
        text += kDigits[guid.bytes[i] >> 4];
        text += kDigits[guid.bytes[i] & 0x0F];
    }
    return text + '}';
}

std::optional<TGuid> TryStringToGuid(std::string_view text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
    TGuid guid;
    std::size_t pos = 1;
    for (std::size_t i = 0; i < guid.bytes.size(); ++i) {
        // `pos` moves past a dash only where one is due; 32 digits and 4 dashes from index 1 end
        // it at 37, the closing brace.
        if (DashBefore(i) && text[pos++] != '-') return std::nullopt;
        const int high = HexCharValue(text[pos]);
        const int low = HexCharValue(text[pos + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        guid.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
        pos += 2;
    }
    return guid;
}

} // namespace pelvor
