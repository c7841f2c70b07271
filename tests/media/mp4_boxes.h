// Finding a box in an MP4 file's bytes, for tests that set one of its fields, and making
// boxes, for tests that build a movie field by field.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/byte_order.h"

namespace pelvor::test {

inline std::uint32_t Mp4TestBoxType(const char* type) {
    return LoadBE32(reinterpret_cast<const std::uint8_t*>(type));
}

// Boxes on the way to the sample tables and edit lists.
inline bool IsMp4TestContainer(std::uint32_t type) {
    for (const char* container : {"moov", "trak", "mdia", "minf", "stbl", "edts"})
        if (type == Mp4TestBoxType(container)) return true;
    return false;
}

// The position of the first box of `type` in the file, in track `track` (-1: any).
inline std::size_t FindMp4Box(const std::vector<std::uint8_t>& bytes, const char* type,
                              int track = -1) {
    const std::uint32_t wanted = Mp4TestBoxType(type);
    int tracks = -1;
    std::vector<std::size_t> ends{bytes.size()};
    for (std::size_t at = 0; at + 8 <= ends.back();) {
        const std::uint32_t size = LoadBE32(&bytes[at]);
        const std::uint32_t found = LoadBE32(&bytes[at + 4]);
        tracks += found == Mp4TestBoxType("trak");
        if (found == wanted && (track < 0 || track == tracks)) return at;
        if (IsMp4TestContainer(found)) {
            ends.push_back(at + size);
            at += 8;
        } else {
            at += size;
        }
        while (ends.size() > 1 && at + 8 > ends.back()) {
            at = ends.back();
            ends.pop_back();
        }
    }
    ADD_FAILURE() << "no " << type << " box";
    return 0;
}

inline void Mp4TestPut32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

inline std::vector<std::uint8_t> Mp4TestBox(const char* type,
                                            const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> box;
    Mp4TestPut32(box, std::uint32_t(8 + body.size()));
    box.insert(box.end(), type, type + 4);
    box.insert(box.end(), body.begin(), body.end());
    return box;
}

// A version 0 full box's body: version and flags, then 32-bit fields.
inline std::vector<std::uint8_t> Mp4TestFields(const std::vector<std::uint32_t>& fields) {
    std::vector<std::uint8_t> body(4, 0);
    for (const std::uint32_t field : fields)
        Mp4TestPut32(body, field);
    return body;
}

inline std::vector<std::uint8_t>
Mp4TestJoined(const std::vector<std::vector<std::uint8_t>>& parts) {
    std::vector<std::uint8_t> joined;
    for (const std::vector<std::uint8_t>& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

} // namespace pelvor::test
