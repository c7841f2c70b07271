// Variants of the pixel kernels by instruction set and role, for the binding table only.
// Each table sets the entries it has and leaves the others null.
#pragma once

#include "picture/kernels/pixel_kernels.h"

namespace pelvor {

// Portable code: fills and copies, blending, chroma and deinterlacing lines.
extern const TPixelKernels kPlainPixelKernels;
extern const TPixelKernels kPlainBlendKernels;
extern const TPixelKernels kPlainLineKernels;
// SSE2.
extern const TPixelKernels kSse2PixelKernels;
extern const TPixelKernels kSse2BlendKernels;
extern const TPixelKernels kSse2LineKernels;

} // namespace pelvor
