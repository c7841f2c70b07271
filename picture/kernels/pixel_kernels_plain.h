// Variants of the pixel kernels by instruction set, for the binding table only.
#pragma once

#include "picture/kernels/pixel_kernels.h"

namespace pelvor {

// Every entry, in portable code.
extern const TPixelKernels kPlainPixelKernels;
// SSE2 variants; entries without one are null.
extern const TPixelKernels kSse2PixelKernels;

} // namespace pelvor
