// Writes a stream's start (dwStart of its "strh") into an AVI file, as ffmpeg's muxer never
// writes one: a stream the file begins late, as other writers and editors make them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/byte_order.h"

namespace pelvor::test {

// The start of stream `stream` set to `seconds`, in ticks of its scale and rate.
inline void SetAviStreamStart(const std::filesystem::path& file, int stream, double seconds) {
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string strh = "strh";
    const std::string movi_tag = "movi";
    const auto movi = std::search(bytes.begin(), bytes.end(), movi_tag.begin(), movi_tag.end());
    auto at = bytes.begin();
    for (int n = 0;; ++n, at += 4) {
        at = std::search(at, movi, strh.begin(), strh.end());
        if (movi - at < 8 + 36)
            throw std::runtime_error("no header of stream " + std::to_string(stream));
        if (n == stream) break;
    }
    std::uint8_t* header = &*at + 8;
    const double scale = LoadLE32(header + 20);
    const double rate = LoadLE32(header + 24);
    StoreLE32(header + 28, std::uint32_t(std::lround(seconds * rate / scale)));
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace pelvor::test
