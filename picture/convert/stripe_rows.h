// Which chroma block rows a stripe of lines converts, so that stripes on several threads
// write each chroma row exactly once.
#pragma once

#include <cstdint>

namespace pelvor {

struct TRowRange {
    std::int32_t first = 0, last = 0; // rows first .. last - 1
};

// The rows of blocks of 2^ys lines that start inside the stripe and end inside it or at the
// picture's last line (a partial block at the bottom belongs to the stripe that reaches it).
inline TRowRange StripeBlockRows(std::int32_t start, std::int32_t count, std::int32_t height,
                                 int ys) {
    const std::int32_t block = std::int32_t(1) << ys;
    const std::int32_t end = start + count;
    TRowRange rows;
    rows.first = (start + block - 1) >> ys;
    rows.last = end >= height ? (height + block - 1) >> ys : end >> ys;
    if (rows.last < rows.first) rows.last = rows.first;
    return rows;
}

} // namespace pelvor
