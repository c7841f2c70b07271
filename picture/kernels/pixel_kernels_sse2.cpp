// SSE2 kernels: 16-byte stores per step, the last Count mod block pixels by the portable
// rule, so that every byte equals the portable variant's.
#include <cstring>
#include <emmintrin.h>

#include "picture/kernels/pixel_kernels_plain.h"

namespace pelvor {
namespace {

// Large aligned copies stream past the cache so that they do not evict the working set.
void MoveSse2(const void* Src, void* Dst, std::int32_t Count) {
    // Must come first: the overlap test and the size_t conversions below rely on a positive Count.
    if (Count <= 0) return;
    const auto* in = static_cast<const std::uint8_t*>(Src);
    auto* out = static_cast<std::uint8_t*>(Dst);
    // Two half-open ranges intersect when each starts before the other ends; regions that merely
    // touch do not count as overlapping. The streaming loops copy forward and could overwrite
    // source bytes not yet read, so overlap goes to memmove.
    const bool overlapping = in < out + Count && out < in + Count;
    // Or-ing the addresses tests both at once: any low four bits left mean that one of them is off
    // a 16-byte boundary, where the aligned loads and streaming stores below would fault.
    if (overlapping ||
        ((reinterpret_cast<std::uintptr_t>(in) | reinterpret_cast<std::uintptr_t>(out)) & 15) !=
            0) {
        std::memmove(out, in, std::size_t(Count));
        return;
    }
    std::int32_t left = Count;
    // Count 100 takes one step of 64, two of 16 in the next loop, and leaves 4 bytes for memcpy.
    for (; left >= 64; left -= 64, in += 64, out += 64) {
        // A prefetch is only a hint and does not fault, so it may point beyond the end of the
        // source.
        _mm_prefetch(reinterpret_cast<const char*>(in) + 512, _MM_HINT_NTA);
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(in + 32));
        const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(in + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(out), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + 48), d);
    }
    for (; left >= 16; left -= 16, in += 16, out += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(out),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(in)));
    // Streaming stores are weakly ordered. The fence puts them before any later store, so another
    // thread that is told the copy is finished does not see old bytes.
    _mm_sfence();
    std::memcpy(out, in, std::size_t(left));
}

void Fill16Sse2(void* Dst, std::int32_t Count, std::uint32_t Value) {
    auto* out = static_cast<std::uint8_t*>(Dst);
    const __m128i pattern = _mm_set1_epi16(std::int16_t(Value));
    std::int32_t i = 0;
    for (; i + 8 <= Count; i += 8, out += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pattern);
    // `out` has moved along with i, so the portable fill continues where the vectors stopped, with
    // 0..7 pixels. A Count of 0 or less passes through both loops without a write.
    kPlainPixelKernels.FillPixels16(out, Count - i, Value);
}

void Fill24Sse2(void* Dst, std::int32_t Count, std::uint32_t Value) {
    // 16 pixels are 48 bytes: three stores of one prepared pattern.
    alignas(16) std::uint8_t pattern[48];
    // Building the pattern with the portable fill gives the same byte order. 48 is the smallest
    // multiple of both 3 and 16, so each step begins on a pixel boundary, although the second and
    // third stores begin inside a pixel.
    kPlainPixelKernels.FillPixels24(pattern, 16, Value);
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 16));
    const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 32));
    auto* out = static_cast<std::uint8_t*>(Dst);
    std::int32_t i = 0;
    for (; i + 16 <= Count; i += 16, out += 48) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), c);
    }
    kPlainPixelKernels.FillPixels24(out, Count - i, Value);
}

void Fill32Sse2(void* Dst, std::int32_t Count, std::uint32_t Value) {
    auto* out = static_cast<std::uint8_t*>(Dst);
    const __m128i pattern = _mm_set1_epi32(std::int32_t(Value));
    std::int32_t i = 0;
    for (; i + 4 <= Count; i += 4, out += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pattern);
    kPlainPixelKernels.FillPixels32(out, Count - i, Value);
}

// Read, blend by a byte mask and write back: plain stores, no masked non-temporal ones, so
// the line stays in the cache for whoever reads it next.
void SetChannel32Sse2(void* Dst, std::int32_t Count, std::int32_t Channel, std::uint32_t Value) {
    // x86 is little-endian, so byte n of a pixel in memory is bits 8n and up of its lane: Channel
    // 2 gives shift 16 and mask 0x00FF0000.
    const int shift = 8 * (Channel & 3);
    const __m128i mask = _mm_set1_epi32(std::int32_t(0xFFu << shift));
    // Value is cut to one byte before the shift; higher bits would otherwise be or-ed into the
    // neighbouring channels.
    const __m128i value = _mm_set1_epi32(std::int32_t((Value & 0xFFu) << shift));
    auto* out = static_cast<std::uint8_t*>(Dst);
    std::int32_t i = 0;
    for (; i + 4 <= Count; i += 4, out += 16) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
        // andnot clears the channel in all four pixels and keeps the rest, and the or then fills
        // the gap.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_or_si128(_mm_andnot_si128(mask, pixels), value));
    }
    // Channel is passed on unshifted, since the portable entry applies the same & 3 itself.
    kPlainPixelKernels.SetPixelChannel32(out, Count - i, Channel, Value);
}

} // namespace

// Holds the same five entries as kPlainPixelKernels, so with SSE2 present each of them replaces
// the portable one.
const TPixelKernels kSse2PixelKernels = {
    .FastMove = MoveSse2,
    .FillPixels16 = Fill16Sse2,
    .FillPixels24 = Fill24Sse2,
    .FillPixels32 = Fill32Sse2,
    .SetPixelChannel32 = SetChannel32Sse2,
};

} // namespace pelvor
