/*
 * Walks a Matroska file's bytes into a flat list saying where each element's body lies, and reads
 * a body as a big-endian number. The walk goes down only into the listed container ids, and puts a
 * parent before its children, so elements of one id come in file order. Both work on the same
 * bytes: positions are offsets into that vector.
 */
#include "tests/media_conversion/matroska_elements.h"

#include <algorithm>
#include <functional>

namespace pelvor::test {
namespace {

constexpr std::uint64_t kEnteredElements[] = {
    0x18538067, // segment
    0x1549A966, // segment information
    0x1654AE6B, // tracks
    0xAE,       // track entry
    0x1F43B675, // cluster
    0xA0,       // block group
};

// An EBML number at `at`: its value (the length marker kept for ids) and its length; 0 when
// it does not fit.
std::size_t EbmlNumber(const std::vector<char>& bytes, std::size_t at, bool id,
                       std::uint64_t& value) {
    if (at >= bytes.size()) return 0;
    const auto byte = [&](std::size_t i) { return std::uint8_t(bytes[i]); };
    std::size_t length = 1;
    while (length <= 8 && !(byte(at) & (0x80 >> (length - 1))))
        ++length;
    if (length > 8 || at + length > bytes.size()) return 0;
    // The leading one bit marks the length: size byte 0x95 gives 0x15, 21, while an id keeps all
    // its bits.
    value = id ? byte(at) : byte(at) & ((0x80 >> (length - 1)) - 1);
    for (std::size_t i = 1; i < length; ++i)
        value = value << 8 | byte(at + i);
    return length;
}

} // namespace

std::vector<MatroskaElement> MatroskaElements(const std::vector<char>& bytes) {
    std::vector<MatroskaElement> elements;
    const std::function<void(std::size_t, std::size_t)> walk = [&](std::size_t at,
                                                                   std::size_t end) {
        while (at < end) {
            std::uint64_t id = 0, size = 0;
            const std::size_t id_length = EbmlNumber(bytes, at, true, id);
            const std::size_t size_length =
                id_length ? EbmlNumber(bytes, at + id_length, false, size) : 0;
            // An unreadable header ends this level only; the parent's walk goes on after its own
            // element.
            if (!size_length) return;
            const std::size_t body = at + id_length + size_length;
            // All value bits set, such as a lone 0xFF, mean an unknown size: the body runs to the
            // parent's end.
            const bool unknown = size == (std::uint64_t(1) << (7 * size_length)) - 1;
            const std::size_t body_end = unknown ? end : std::min<std::size_t>(end, body + size);
            // A header may itself cross `end`; the inner minimum then makes the size 0 instead of
            // wrapping.
            elements.push_back({id, body, body_end - std::min(body, body_end)});
            if (std::find(std::begin(kEnteredElements), std::end(kEnteredElements), id) !=
                std::end(kEnteredElements))
                walk(body, body_end);
            at = body_end;
        }
    };
    walk(0, bytes.size());
    return elements;
}

std::uint64_t MatroskaUnsigned(const std::vector<char>& bytes, const MatroskaElement& element) {
    std::uint64_t value = 0;
    // An empty element reads as 0; beyond eight bytes only the last eight count.
    for (std::size_t i = 0; i < element.size && element.body + i < bytes.size(); ++i)
        value = value << 8 | std::uint8_t(bytes[element.body + i]);
    return value;
}

} // namespace pelvor::test
