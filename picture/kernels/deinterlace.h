// Removing interlacing from planar 8-bit pictures: even lines are kept, odd lines are
// rebuilt by the five-tap vertical filter of the DeinterlaceLine kernel.
#pragma once

#include <cstdint>

#include "picture/core/picture_record.h"

namespace pelvor {

// Deinterlaces a plane of Width x Height samples from Src into Dst (another plane): even
// lines are copied, odd line y is DeinterlaceLine over source lines y - 2 .. y + 2, each
// index limited to 0 .. Height - 1, results limited to Lo .. Hi.
void DeinterlacePlane(const void* Src, std::int32_t SrcStride, void* Dst, std::int32_t DstStride,
                      std::int32_t Width, std::int32_t Height, std::int32_t Lo, std::int32_t Hi);

// Deinterlaces every plane of Src into Dst: planar 8-bit YUV of three planes (studio range:
// luma 16..235, chroma 16..239; full range 0..255) and GRAY8, an alpha plane (0..255) when
// both pictures have one. Chroma planes cover the rounded-up chroma extents. False, Dst
// untouched, for another format, or when Dst is not of Src's format and at least its size.
bool DeinterlacePicture(const TZelPictureBase& Src, TZelPictureBase& Dst);

} // namespace pelvor
