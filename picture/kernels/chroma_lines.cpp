/*
 * Looks up the bound pair-splitting kernel once, then runs it on each line of a chroma block.
 */
#include "picture/kernels/chroma_lines.h"

#include "picture/kernels/pixel_kernels.h"

namespace pelvor {

void SplitChromaLines(const void* Src, std::int32_t SrcStride, void* DstU, std::int32_t DstUStride,
                      void* DstV, std::int32_t DstVStride, std::int32_t Width, std::int32_t Lines) {
    if (Width <= 0) return;
    const auto split = PixelKernels().SplitChromaPairs;
    const auto* in = static_cast<const std::uint8_t*>(Src);
    auto* u = static_cast<std::uint8_t*>(DstU);
    auto* v = static_cast<std::uint8_t*>(DstV);
    for (std::int32_t line = 0; line < Lines; ++line) {
        // The offsets are 64-bit, so stride times line cannot overflow; a negative stride walks to
        // lower addresses.
        split(in + std::int64_t(SrcStride) * line, u + std::int64_t(DstUStride) * line,
              v + std::int64_t(DstVStride) * line, Width);
    }
}

} // namespace pelvor
