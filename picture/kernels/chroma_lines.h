// Splitting interleaved chroma (NV12 and its like) into two planes, a block of lines at a
// time, through the bound SplitChromaPairs kernel.
#pragma once

#include <cstdint>

namespace pelvor {

// For each of Lines lines: DstU gets the even and DstV the odd bytes of Width pairs of Src;
// then each pointer advances by its own stride. Lines or Width of 0 or less write nothing.
void SplitChromaLines(const void* Src, std::int32_t SrcStride, void* DstU, std::int32_t DstUStride,
                      void* DstV, std::int32_t DstVStride, std::int32_t Width, std::int32_t Lines);

} // namespace pelvor
