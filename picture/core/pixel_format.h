// The pixel formats pictures come in, and the one table that says how each is laid out.
// Every picture operation reads its format's row instead of switching over formats.
#pragma once

#include <cstdint>

namespace pelvor {

enum EPixelFormat : std::int32_t {
    PFMT_NONE,
    PFMT_YUV420P,
    PFMT_YUV422P,
    PFMT_YUV444P,
    PFMT_YUV410P,
    PFMT_YUV411P,
    PFMT_YUV440P,
    PFMT_NV12,
    PFMT_NV21,
    PFMT_YUYV422,
    PFMT_UYVY422,
    PFMT_UYYVYY411,
    PFMT_AYUV,
    PFMT_YUV420P9BE,
    PFMT_YUV420P9LE,
    PFMT_YUV420P10BE,
    PFMT_YUV420P10LE,
    PFMT_YUV420P16BE,
    PFMT_YUV420P16LE,
    PFMT_YUV422P9BE,
    PFMT_YUV422P9LE,
    PFMT_YUV422P10BE,
    PFMT_YUV422P10LE,
    PFMT_YUV422P16BE,
    PFMT_YUV422P16LE,
    PFMT_YUV444P9BE,
    PFMT_YUV444P9LE,
    PFMT_YUV444P10BE,
    PFMT_YUV444P10LE,
    PFMT_YUV444P16BE,
    PFMT_YUV444P16LE,
    PFMT_YUVJ420P,
    PFMT_YUVJ422P,
    PFMT_YUVJ444P,
    PFMT_YUVJ411P,
    PFMT_YUVJ440P,
    PFMT_YUVJ422P16BE,
    PFMT_YUVJ422P16LE,
    PFMT_YUVJ411P16BE,
    PFMT_YUVJ411P16LE,
    PFMT_RGB4,
    PFMT_BGR4,
    PFMT_RGB4_BYTE,
    PFMT_BGR4_BYTE,
    PFMT_RGB8,
    PFMT_BGR8,
    PFMT_RGB555BE,
    PFMT_RGB555LE,
    PFMT_BGR555BE,
    PFMT_BGR555LE,
    PFMT_RGB565BE,
    PFMT_RGB565LE,
    PFMT_BGR565BE,
    PFMT_BGR565LE,
    PFMT_ARGB444BE,
    PFMT_ARGB444LE,
    PFMT_ABGR444BE,
    PFMT_ABGR444LE,
    PFMT_RGB24,
    PFMT_BGR24,
    PFMT_GBRP,
    PFMT_ARGB32,
    PFMT_ABGR32,
    PFMT_RGBA32,
    PFMT_BGRA32,
    PFMT_RGB48BE,
    PFMT_RGB48LE,
    PFMT_BGR48BE,
    PFMT_BGR48LE,
    PFMT_ARGB64BE,
    PFMT_ARGB64LE,
    PFMT_RGBA64BE,
    PFMT_RGBA64LE,
    PFMT_BGRA64BE,
    PFMT_BGRA64LE,
    PFMT_MONOWHITE,
    PFMT_MONOBLACK,
    PFMT_GRAY8,
    PFMT_GRAY8A,
    PFMT_GRAY16BE,
    PFMT_GRAY16LE,
    PFMT_PAL2,
    PFMT_PAL4,
    PFMT_PAL8,
    PFMT_YUVPAL2,
    PFMT_YUVPAL4,
    PFMT_YUVPAL8,
    PFMT_DXVA2_VLD,
    PFMT_HW,
};

inline constexpr int kPixelFormatCount = PFMT_HW + 1;

// CS_YUV is studio range (16..235), CS_YUVJ full range.
enum EColorSpace : std::int32_t { CS_RGB, CS_GRAY, CS_YUV, CS_YUVJ, CS_NONE };

enum EPixelType : std::int32_t { PT_PLANAR, PT_PACKED, PT_PALETTE, PT_HW };

// How a picture is laid over another; the compositing code gives the arithmetic.
enum EBlendingMode : std::int32_t {
    BM_ALPHAIGNORE,
    BM_ALPHAMASTER,
    BM_ALPHAOVER,
    BM_ALPHAIN,
    BM_ALPHAOUT,
    BM_ALPHATOP,
    BM_ALPHAXOR,
    BM_ALPHAPLUS,
};

enum EImageStructure : std::int32_t {
    IMAGESTRUCTURE_COMPLETE, // progressive, or both fields
    IMAGESTRUCTURE_TOPFIELD,
    IMAGESTRUCTURE_BOTTOMFIELD,
};

// Carried for the picture filters and the per-stream picture settings.
enum EImageRotation : std::int32_t { ROTATE_NONE, ROTATE_LEFT, ROTATE_HALF, ROTATE_RIGHT };
enum EDeinterlace : std::int32_t {
    DEINTERLACE_NONE,
    DEINTERLACE_FFMEG,
    DEINTERLACE_LINEAR,
    DEINTERLACE_CUBIC,
    DEINTERLACE_L5,
    DEINTERLACE_MEDIAN,
};

inline constexpr std::uint8_t kChannelAbsent = 255;

// One row of the format table. Rows with an FFmpeg format follow FFmpeg's layout exactly.
struct TPixelFormatInformation {
    const char* name;
    const char* desc;
    std::int32_t ff_pixfmt; // -1: FFmpeg has no such format
    // Bits per pixel over all planes as stored: samples of 9 to 16 bits take 16.
    std::uint8_t bpp;
    std::uint8_t nb_channels; // alpha included
    std::uint8_t nb_planes;   // without the separate alpha plane; palettes count as plane 1
    std::uint8_t cbits;       // significant bits of the widest channel (palettes: index bits)
    // Where channel k (R, G, B, A / Y, Cb, Cr, A / Y, A / index, palette) lives. Planar
    // formats: the plane (3 = the separate alpha plane). Packed formats: channels of 8 bits
    // or more give their bit offset in memory order (byte = cpos / 8); narrower channels give
    // the position of their lowest bit in the pixel value read in the format's byte order.
    // kChannelAbsent: no such channel.
    std::uint8_t cpos[4];
    std::uint8_t x_chroma_shift;
    std::uint8_t y_chroma_shift;
    EColorSpace color_space;
    EPixelType pixel_type;
    bool be; // multi-byte samples are big-endian
};

// The row of a format; formats outside the table read as PFMT_NONE's row.
const TPixelFormatInformation& PixelFormatInfo(EPixelFormat format);

// Bytes of one sample of a planar format (and of its alpha plane): 1 up to 8 bits, else 2.
inline int SampleBytes(const TPixelFormatInformation& info) {
    return info.cbits > 8 ? 2 : 1;
}

// Bits of channel k of a packed format whose channels are narrower than a byte (the 4-, 8-
// and 16-bit RGB formats): up to the next channel above it, or to the top of the pixel.
inline int NarrowChannelBits(const TPixelFormatInformation& info, int k) {
    const int pos = info.cpos[k];
    // The 1:2:1 formats keep their 4 bits in the low half of a byte.
    const int pixelBits = (info.bpp == 8 && info.cbits == 2) ? 4 : info.bpp;
    int top = pixelBits;
    for (int other = 0; other < 4; ++other)
        if (info.cpos[other] != kChannelAbsent && info.cpos[other] > pos)
            top = top < info.cpos[other] ? top : info.cpos[other];
    const int bits = top - pos;
    return bits < info.cbits ? bits : info.cbits;
}

// True for the packed RGB formats whose channels are narrower than a byte.
inline bool HasNarrowChannels(const TPixelFormatInformation& info) {
    return info.pixel_type == PT_PACKED && info.color_space == CS_RGB && info.cbits < 8;
}

// The format of an FFmpeg pixel-format number; PFMT_NONE for numbers no row carries and for
// the few FFmpeg formats kept out on purpose (see the definition).
EPixelFormat PixelFormatFromAV(std::int32_t av_format);

// `n` divided by 2^shift, rounded up: the extent of a subsampled plane.
constexpr std::int32_t ShiftUp(std::int32_t n, int shift) {
    return -((-n) >> shift);
}

// `n` rounded up to a multiple of 2^shift.
constexpr std::int32_t RoundUpToBlock(std::int32_t n, int shift) {
    return ((n + (1 << shift) - 1) >> shift) << shift;
}

} // namespace pelvor
