// The elements of a Matroska file ffmpeg wrote, for tests that damage one of its fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelvor::test {

struct MatroskaElement {
    std::uint64_t id; // with its length marker, as the format writes ids
    std::size_t body; // where its content starts in the file
    std::size_t size; // its content's length, cut at its parent's end
};

// Every element in the file's order; the segment, its information, tracks, track entries,
// clusters and block groups are entered (an unknown size reaches its parent's end).
std::vector<MatroskaElement> MatroskaElements(const std::vector<char>& bytes);

// A number held in an element's content, big-endian.
std::uint64_t MatroskaUnsigned(const std::vector<char>& bytes, const MatroskaElement& element);

} // namespace pelvor::test
