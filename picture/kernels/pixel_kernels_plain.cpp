// Portable kernels: plain stores, no alignment needed.
#include <cstring>

#include "picture/kernels/pixel_kernels_plain.h"

namespace pelvor {
namespace {

void MovePlain(const void* Src, void* Dst, std::int32_t Count) {
    // The test keeps a negative Count from turning into a huge size_t. memmove is required because
    // the entry allows overlapping regions.
    if (Count > 0) std::memmove(Dst, Src, std::size_t(Count));
}

void Fill16Plain(void* Dst, std::int32_t Count, std::uint32_t Value) {
    auto* out = static_cast<std::uint8_t*>(Dst);
    // Only the low half of Value is used. Copying it with memcpy lets Dst start at an odd address.
    const auto pixel = std::uint16_t(Value);
    for (std::int32_t i = 0; i < Count; ++i, out += 2)
        std::memcpy(out, &pixel, 2);
}

void Fill24Plain(void* Dst, std::int32_t Count, std::uint32_t Value) {
    auto* out = static_cast<std::uint8_t*>(Dst);
    for (std::int32_t i = 0; i < Count; ++i, out += 3) {
        // Lowest byte first whatever the processor's byte order: 0x112233 is stored as 33 22 11,
        // and the top byte of Value is ignored.
        out[0] = std::uint8_t(Value);
        out[1] = std::uint8_t(Value >> 8);
        out[2] = std::uint8_t(Value >> 16);
    }
}

void Fill32Plain(void* Dst, std::int32_t Count, std::uint32_t Value) {
    auto* out = static_cast<std::uint8_t*>(Dst);
    for (std::int32_t i = 0; i < Count; ++i, out += 4)
        std::memcpy(out, &Value, 4);
}

void SetChannel32Plain(void* Dst, std::int32_t Count, std::int32_t Channel, std::uint32_t Value) {
    // The pointer starts on the chosen byte and moves by whole pixels, so the other three bytes
    // are neither read nor written.
    auto* out = static_cast<std::uint8_t*>(Dst) + (Channel & 3);
    for (std::int32_t i = 0; i < Count; ++i, out += 4)
        *out = std::uint8_t(Value);
}

} // namespace

// The SSE2 fills and channel setter call these entries for their last pixels, so a change here
// also changes the tails there.
const TPixelKernels kPlainPixelKernels = {
    .FastMove = MovePlain,
    .FillPixels16 = Fill16Plain,
    .FillPixels24 = Fill24Plain,
    .FillPixels32 = Fill32Plain,
    .SetPixelChannel32 = SetChannel32Plain,
};

} // namespace pelvor
