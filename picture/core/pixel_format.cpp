// The format table: one row per EPixelFormat, in enumeration order. Rows with an FFmpeg
// format give FFmpeg's own layout (the test compares them with FFmpeg's descriptors).
#include <array>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "picture/core/pixel_format.h"

namespace pelvor {
namespace {

// clang-format off
constexpr std::array<TPixelFormatInformation, kPixelFormatCount> kPixelFormats = {{
//   name, desc, ff_pixfmt, bpp, nb_channels, nb_planes, cbits, cpos, x_chroma_shift, y_chroma_shift, color_space, pixel_type, be
    {"NONE", "undefined pixel format", AV_PIX_FMT_NONE, 0, 0, 0, 0, {0, 0, 0, 0}, 0, 0, CS_RGB, PT_PLANAR, false}, // PFMT_NONE
    {"YUV420P", "planar YUV[A] 4:2:0, 12bpp, 1 Cr & Cb sample per 2x2 Y samples", AV_PIX_FMT_YUV420P, 12, 3, 3, 8, {0, 1, 2, 3}, 1, 1, CS_YUV, PT_PLANAR, false}, // PFMT_YUV420P
    {"YUV422P", "planar YUV[A] 4:2:2, 16bpp, 1 Cr & Cb sample per 2x1 Y samples", AV_PIX_FMT_YUV422P, 16, 3, 3, 8, {0, 1, 2, 3}, 1, 0, CS_YUV, PT_PLANAR, false}, // PFMT_YUV422P
    {"YUV444P", "planar YUV[A] 4:4:4, 24bpp, 1 Cr & Cb sample per 1x1 Y sample", AV_PIX_FMT_YUV444P, 24, 3, 3, 8, {0, 1, 2, 3}, 0, 0, CS_YUV, PT_PLANAR, false}, // PFMT_YUV444P
    {"YUV410P", "planar YUV[A] 4:1:0, 9bpp, 1 Cr & Cb sample per 4x4 Y samples", AV_PIX_FMT_YUV410P, 9, 3, 3, 8, {0, 1, 2, 3}, 2, 2, CS_YUV, PT_PLANAR, false}, // PFMT_YUV410P
    {"YUV411P", "planar YUV[A] 4:1:1, 12bpp, 1 Cr & Cb sample per 4x1 Y samples", AV_PIX_FMT_YUV411P, 12, 3, 3, 8, {0, 1, 2, 3}, 2, 0, CS_YUV, PT_PLANAR, false}, // PFMT_YUV411P
    {"YUV440P", "planar YUV[A] 4:4:0, 16bpp, 1 Cr & Cb sample per 1x2 Y samples", AV_PIX_FMT_YUV440P, 16, 3, 3, 8, {0, 1, 2, 3}, 0, 1, CS_YUV, PT_PLANAR, false}, // PFMT_YUV440P
    {"NV12P", "planar YUV[A] 4:2:0, 12bpp, 1 plane for Y and 1 for UV", AV_PIX_FMT_NV12, 12, 3, 2, 8, {0, 1, 1, 3}, 1, 1, CS_YUV, PT_PLANAR, false}, // PFMT_NV12
    {"NV21P", "planar YUV[A] 4:2:0, 12bpp, 1 plane for Y and 1 for VU", AV_PIX_FMT_NV21, 12, 3, 2, 8, {0, 1, 1, 3}, 1, 1, CS_YUV, PT_PLANAR, false}, // PFMT_NV21
    {"YUYV422", "packed YUV 4:2:2, 16bpp, Y0 Cb Y1 Cr", AV_PIX_FMT_YUYV422, 16, 3, 1, 8, {0, 8, 24, 255}, 1, 0, CS_YUV, PT_PACKED, false}, // PFMT_YUYV422
    {"UYVY422", "packed YUV 4:2:2, 16bpp, Cb Y0 Cr Y1", AV_PIX_FMT_UYVY422, 16, 3, 1, 8, {8, 0, 16, 255}, 1, 0, CS_YUV, PT_PACKED, false}, // PFMT_UYVY422
    {"UYYVYY411", "packed YUV 4:1:1, 12bpp, Cb Y0 Y1 Cr Y2 Y3,", AV_PIX_FMT_UYYVYY411, 12, 3, 1, 8, {8, 0, 24, 255}, 2, 0, CS_YUV, PT_PACKED, false}, // PFMT_UYYVYY411
    {"AYUV", "packed AYUV 4:4:4,   32bpp, AA Y0 Cb Cr", AV_PIX_FMT_NONE, 32, 4, 1, 8, {8, 16, 24, 0}, 0, 0, CS_YUV, PT_PACKED, false}, // PFMT_AYUV
    {"YUV420P9BE", "planar YUV[A] 4:2:0, 13.5bpp, (1 Cr & Cb sample per 2x2 Y samples), Big-endian", AV_PIX_FMT_YUV420P9BE, 24, 3, 3, 9, {0, 1, 2, 3}, 1, 1, CS_YUV, PT_PLANAR, true}, // PFMT_YUV420P9BE
    {"YUV420P9LE", "planar YUV[A] 4:2:0, 13.5bpp, (1 Cr & Cb sample per 2x2 Y samples), little-endian", AV_PIX_FMT_YUV420P9LE, 24, 3, 3, 9, {0, 1, 2, 3}, 1, 1, CS_YUV, PT_PLANAR, false}, // PFMT_YUV420P9LE
    {"YUV420P10BE", "planar YUV[A] 4:2:0, 15bpp, (1 Cr & Cb sample per 2x2 Y samples), Big-endian", AV_PIX_FMT_YUV420P10BE, 24, 3, 3, 10, {0, 1, 2, 3}, 1, 1, CS_YUV, PT_PLANAR, true}, // PFMT_YUV420P10BE
    {"YUV420P10LE", "planar YUV[A] 4:2:0, 15bpp, (1 Cr & Cb sample per 2x2 Y samples), little-endian", AV_PIX_FMT_YUV420P10LE, 24, 3, 3, 10, {0, 1, 2, 3}, 1, 1, CS_YUV, PT_PLANAR, false}, // PFMT_YUV420P10LE
    {"YUV420P16BE", "planar YUV[A] 4:2:0, 24bpp, (1 Cr & Cb sample per 2x2 Y samples), Big-endian", AV_PIX_FMT_YUV420P16BE, 24, 3, 3, 16, {0, 1, 2, 3}, 1, 1, CS_YUV, PT_PLANAR, true}, // PFMT_YUV420P16BE
    {"YUV420P16LE", "planar YUV[A] 4:2:0, 24bpp, (1 Cr & Cb sample per 2x2 Y samples), little-endian", AV_PIX_FMT_YUV420P16LE, 24, 3, 3, 16, {0, 1, 2, 3}, 1, 1, CS_YUV, PT_PLANAR, false}, // PFMT_YUV420P16LE
    {"YUV422P9BE", "planar YUV[A] 4:2:2, 18bpp, (1 Cr & Cb sample per 2x1 Y samples), Big-endian", AV_PIX_FMT_YUV422P9BE, 32, 3, 3, 9, {0, 1, 2, 3}, 1, 0, CS_YUV, PT_PLANAR, true}, // PFMT_YUV422P9BE
    {"YUV422P9LE", "planar YUV[A] 4:2:2, 18bpp, (1 Cr & Cb sample per 2x1 Y samples), little-endian", AV_PIX_FMT_YUV422P9LE, 32, 3, 3, 9, {0, 1, 2, 3}, 1, 0, CS_YUV, PT_PLANAR, false}, // PFMT_YUV422P9LE
    {"YUV422P10BE", "planar YUV[A] 4:2:2, 20bpp, (1 Cr & Cb sample per 2x1 Y samples), Big-endian", AV_PIX_FMT_YUV422P10BE, 32, 3, 3, 10, {0, 1, 2, 3}, 1, 0, CS_YUV, PT_PLANAR, true}, // PFMT_YUV422P10BE
    {"YUV422P10LE", "planar YUV[A] 4:2:2, 20bpp, (1 Cr & Cb sample per 2x1 Y samples), little-endian", AV_PIX_FMT_YUV422P10LE, 32, 3, 3, 10, {0, 1, 2, 3}, 1, 0, CS_YUV, PT_PLANAR, false}, // PFMT_YUV422P10LE
    {"YUV422P16BE", "planar YUV[A] 4:2:2, 32bpp, (1 Cr & Cb sample per 2x1 Y samples), Big-endian", AV_PIX_FMT_YUV422P16BE, 32, 3, 3, 16, {0, 1, 2, 3}, 1, 0, CS_YUV, PT_PLANAR, true}, // PFMT_YUV422P16BE
    {"YUV422P16LE", "planar YUV[A] 4:2:2, 32bpp, (1 Cr & Cb sample per 2x1 Y samples), little-endian", AV_PIX_FMT_YUV422P16LE, 32, 3, 3, 16, {0, 1, 2, 3}, 1, 0, CS_YUV, PT_PLANAR, false}, // PFMT_YUV422P16LE
    {"YUV444P9BE", "planar YUV[A] 4:4:4, 27bpp, (1 Cr & Cb sample per 1x1 Y sample), Big-endian", AV_PIX_FMT_YUV444P9BE, 48, 3, 3, 9, {0, 1, 2, 3}, 0, 0, CS_YUV, PT_PLANAR, true}, // PFMT_YUV444P9BE
    {"YUV444P9LE", "planar YUV[A] 4:4:4, 27bpp, (1 Cr & Cb sample per 1x1 Y sample), little-endian", AV_PIX_FMT_YUV444P9LE, 48, 3, 3, 9, {0, 1, 2, 3}, 0, 0, CS_YUV, PT_PLANAR, false}, // PFMT_YUV444P9LE
    {"YUV444P10BE", "planar YUV[A] 4:4:4, 30bpp, (1 Cr & Cb sample per 1x1 Y sample), Big-endian", AV_PIX_FMT_YUV444P10BE, 48, 3, 3, 10, {0, 1, 2, 3}, 0, 0, CS_YUV, PT_PLANAR, true}, // PFMT_YUV444P10BE
    {"YUV444P10LE", "planar YUV[A] 4:4:4, 30bpp, (1 Cr & Cb sample per 1x1 Y sample), little-endian", AV_PIX_FMT_YUV444P10LE, 48, 3, 3, 10, {0, 1, 2, 3}, 0, 0, CS_YUV, PT_PLANAR, false}, // PFMT_YUV444P10LE
    {"YUV444P16BE", "planar YUV[A] 4:4:4, 48bpp, (1 Cr & Cb sample per 1x1 Y samples), Big-endian", AV_PIX_FMT_YUV444P16BE, 48, 3, 3, 16, {0, 1, 2, 3}, 0, 0, CS_YUV, PT_PLANAR, true}, // PFMT_YUV444P16BE
    {"YUV444P16LE", "planar YUV[A] 4:4:4, 48bpp, (1 Cr & Cb sample per 1x1 Y samples), little-endian", AV_PIX_FMT_YUV444P16LE, 48, 3, 3, 16, {0, 1, 2, 3}, 0, 0, CS_YUV, PT_PLANAR, false}, // PFMT_YUV444P16LE
    {"YUVJ420P", "planar YUV[A] 4:2:0, 12bpp, full scale (JPEG), 1 U & V sample per 2x2 Y samples", AV_PIX_FMT_YUVJ420P, 12, 3, 3, 8, {0, 1, 2, 3}, 1, 1, CS_YUVJ, PT_PLANAR, false}, // PFMT_YUVJ420P
    {"YUVJ422P", "planar YUV[A] 4:2:2, 16bpp, full scale (JPEG), 1 Cr & Cb sample per 2x1 Y samples", AV_PIX_FMT_YUVJ422P, 16, 3, 3, 8, {0, 1, 2, 3}, 1, 0, CS_YUVJ, PT_PLANAR, false}, // PFMT_YUVJ422P
    {"YUVJ444P", "planar YUV[A] 4:4:4, 24bpp, full scale (JPEG), 1 Cr & Cb sample per 1x1 Y sample", AV_PIX_FMT_YUVJ444P, 24, 3, 3, 8, {0, 1, 2, 3}, 0, 0, CS_YUVJ, PT_PLANAR, false}, // PFMT_YUVJ444P
    {"YUVJ411P", "planar YUV[A] 4:1:1, 12bpp, full scale (JPEG), 1 Cr & Cb sample per 4x1 Y samples", AV_PIX_FMT_YUVJ411P, 12, 3, 3, 8, {0, 1, 2, 3}, 2, 0, CS_YUVJ, PT_PLANAR, false}, // PFMT_YUVJ411P
    {"YUVJ440P", "planar YUV[A] 4:4:0, 16bpp, full scale (JPEG), 1 Cr & Cb sample per 1x2 Y samples", AV_PIX_FMT_YUVJ440P, 16, 3, 3, 8, {0, 1, 2, 3}, 0, 1, CS_YUVJ, PT_PLANAR, false}, // PFMT_YUVJ440P
    {"YUVJ422P16BE", "planar YUV[A] 4:2:2, 24bpp, full scale (JPEG), 1 Cr & Cb sample per 2x1 Y samples, Big-endian", AV_PIX_FMT_NONE, 32, 3, 3, 16, {0, 1, 2, 3}, 1, 0, CS_YUVJ, PT_PLANAR, true}, // PFMT_YUVJ422P16BE
    {"YUVJ422P16LE", "planar YUV[A] 4:2:2, 24bpp, full scale (JPEG), 1 Cr & Cb sample per 2x1 Y samples, Little-endian", AV_PIX_FMT_NONE, 32, 3, 3, 16, {0, 1, 2, 3}, 1, 0, CS_YUVJ, PT_PLANAR, false}, // PFMT_YUVJ422P16LE
    {"YUVJ411P16BE", "planar YUV[A] 4:1:1, 20bpp, full scale (JPEG), 1 Cr & Cb sample per 4x1 Y samples, Big-endian", AV_PIX_FMT_NONE, 24, 3, 3, 16, {0, 1, 2, 3}, 2, 0, CS_YUVJ, PT_PLANAR, true}, // PFMT_YUVJ411P16BE
    {"YUVJ411P16LE", "planar YUV[A] 4:1:1, 20bpp, full scale (JPEG), 1 Cr & Cb sample per 4x1 Y samples, Little-endian", AV_PIX_FMT_NONE, 24, 3, 3, 16, {0, 1, 2, 3}, 2, 0, CS_YUVJ, PT_PLANAR, false}, // PFMT_YUVJ411P16LE
    {"RGB4", "packed RGB 1:2:1,  4bpp, (msb)1R 2G 1B(lsb)", AV_PIX_FMT_RGB4, 4, 3, 1, 2, {3, 1, 0, 255}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_RGB4
    {"BGR4", "packed RGB 1:2:1,  4bpp, (msb)1B 2G 1R(lsb)", AV_PIX_FMT_BGR4, 4, 3, 1, 2, {0, 1, 3, 255}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_BGR4
    {"RGB4 BYTE", "packed RGB 1:2:1,  8bpp, (msb)1R 2G 1B(lsb)", AV_PIX_FMT_RGB4_BYTE, 8, 3, 1, 2, {3, 1, 0, 255}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_RGB4_BYTE
    {"BGR4 BYTE", "packed RGB 1:2:1,  8bpp, (msb)1B 2G 1R(lsb)", AV_PIX_FMT_BGR4_BYTE, 8, 3, 1, 2, {0, 1, 3, 255}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_BGR4_BYTE
    {"RGB8", "packed RGB 3:3:2,  8bpp, (msb)2R 3G 3B(lsb)", AV_PIX_FMT_RGB8, 8, 3, 1, 3, {6, 3, 0, 255}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_RGB8
    {"BGR8", "packed RGB 3:3:2,  8bpp, (msb)2B 3G 3R(lsb)", AV_PIX_FMT_BGR8, 8, 3, 1, 3, {0, 3, 6, 255}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_BGR8
    {"RGB555BE", "packed RGB 5:5:5, 16bpp, (msb)1A 5R 5G 5B(lsb), big-endian, most significant bit to 0", AV_PIX_FMT_RGB555BE, 16, 3, 1, 5, {10, 5, 0, 255}, 0, 0, CS_RGB, PT_PACKED, true}, // PFMT_RGB555BE
    {"RGB555LE", "packed RGB 5:5:5, 16bpp, (msb)1A 5R 5G 5B(lsb), little-endian, most significant bit to 0", AV_PIX_FMT_RGB555LE, 16, 3, 1, 5, {10, 5, 0, 255}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_RGB555LE
    {"BGR555BE", "packed BGR 5:5:5, 16bpp, (msb)1A 5B 5G 5R(lsb), big-endian, most significant bit to 1", AV_PIX_FMT_BGR555BE, 16, 3, 1, 5, {0, 5, 10, 255}, 0, 0, CS_RGB, PT_PACKED, true}, // PFMT_BGR555BE
    {"BGR555LE", "packed BGR 5:5:5, 16bpp, (msb)1A 5B 5G 5R(lsb), little-endian, most significant bit to 1", AV_PIX_FMT_BGR555LE, 16, 3, 1, 5, {0, 5, 10, 255}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_BGR555LE
    {"RGB565BE", "packed RGB 5:6:5, 16bpp, (msb)   5R 6G 5B(lsb), big-endian", AV_PIX_FMT_RGB565BE, 16, 3, 1, 6, {11, 5, 0, 255}, 0, 0, CS_RGB, PT_PACKED, true}, // PFMT_RGB565BE
    {"RGB565LE", "packed RGB 5:6:5, 16bpp, (msb)   5R 6G 5B(lsb), little-endian", AV_PIX_FMT_RGB565LE, 16, 3, 1, 6, {11, 5, 0, 255}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_RGB565LE
    {"BGR565BE", "packed BGR 5:6:5, 16bpp, (msb)   5B 6G 5R(lsb), big-endian", AV_PIX_FMT_BGR565BE, 16, 3, 1, 6, {0, 5, 11, 255}, 0, 0, CS_RGB, PT_PACKED, true}, // PFMT_BGR565BE
    {"BGR565LE", "packed BGR 5:6:5, 16bpp, (msb)   5B 6G 5R(lsb), little-endian", AV_PIX_FMT_BGR565LE, 16, 3, 1, 6, {0, 5, 11, 255}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_BGR565LE
    {"RGB444BE", "packed RGB 4:4:4, 16bpp, (msb)4A 4R 4G 4B(lsb), big-endian, most significant bits to 0", AV_PIX_FMT_RGB444BE, 16, 3, 1, 4, {8, 4, 0, 255}, 0, 0, CS_RGB, PT_PACKED, true}, // PFMT_ARGB444BE
    {"RGB444LE", "packed RGB 4:4:4, 16bpp, (msb)4A 4R 4G 4B(lsb), little-endian, most significant bits to 0", AV_PIX_FMT_RGB444LE, 16, 3, 1, 4, {8, 4, 0, 255}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_ARGB444LE
    {"BGR444BE", "packed BGR 4:4:4, 16bpp, (msb)4A 4B 4G 4R(lsb), big-endian, most significant bits to 1", AV_PIX_FMT_BGR444BE, 16, 3, 1, 4, {0, 4, 8, 255}, 0, 0, CS_RGB, PT_PACKED, true}, // PFMT_ABGR444BE
    {"BGR444LE", "packed BGR 4:4:4, 16bpp, (msb)4A 4B 4G 4R(lsb), little-endian, most significant bits to 1", AV_PIX_FMT_BGR444LE, 16, 3, 1, 4, {0, 4, 8, 255}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_ABGR444LE
    {"RGB24", "packed RGB 8:8:8, 24bpp, R G B  R G B ...", AV_PIX_FMT_RGB24, 24, 3, 1, 8, {0, 8, 16, 255}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_RGB24
    {"BGR24", "packed RGB 8:8:8, 24bpp, B G R  B G R ...", AV_PIX_FMT_BGR24, 24, 3, 1, 8, {16, 8, 0, 255}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_BGR24
    {"GBRP", "planar GBR[A] 8:8:8[:8], 24bpp, 8G 8B 8R [8A]", AV_PIX_FMT_GBRP, 24, 3, 3, 8, {2, 0, 1, 3}, 0, 0, CS_RGB, PT_PLANAR, false}, // PFMT_GBRP
    {"ARGB32", "packed ARGB 8:8:8:8, 32bpp, A R G B  ...", AV_PIX_FMT_ARGB, 32, 4, 1, 8, {8, 16, 24, 0}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_ARGB32
    {"ABGR32", "packed ABGR 8:8:8:8, 32bpp, A B G R  ...", AV_PIX_FMT_ABGR, 32, 4, 1, 8, {24, 16, 8, 0}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_ABGR32
    {"RGBA32", "packed RGBA 8:8:8:8, 32bpp, R G B A  ...", AV_PIX_FMT_RGBA, 32, 4, 1, 8, {0, 8, 16, 24}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_RGBA32
    {"BGRA32", "packed BGRA 8:8:8:8, 32bpp, B G R A  ...", AV_PIX_FMT_BGRA, 32, 4, 1, 8, {16, 8, 0, 24}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_BGRA32
    {"RGB48BE", "packed RGB 16:16:16, 48bpp, 16R, 16G, 16B big-endian", AV_PIX_FMT_RGB48BE, 48, 3, 1, 16, {0, 16, 32, 255}, 0, 0, CS_RGB, PT_PACKED, true}, // PFMT_RGB48BE
    {"RGB48LE", "packed RGB 16:16:16, 48bpp, 16R, 16G, 16B little-endian", AV_PIX_FMT_RGB48LE, 48, 3, 1, 16, {0, 16, 32, 255}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_RGB48LE
    {"BGR48BE", "packed RGB 16:16:16, 48bpp, 16B, 16G, 16R, the 2-byte value for each R/G/B component is stored as big-endian", AV_PIX_FMT_BGR48BE, 48, 3, 1, 16, {32, 16, 0, 255}, 0, 0, CS_RGB, PT_PACKED, true}, // PFMT_BGR48BE
    {"BGR48LE", "packed RGB 16:16:16, 48bpp, 16B, 16G, 16R, the 2-byte value for each R/G/B component is stored as little-endian", AV_PIX_FMT_BGR48LE, 48, 3, 1, 16, {32, 16, 0, 255}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_BGR48LE
    {"ARGB64BE", "packed RGBA 16:16:16:16, 64bpp, 16A, 16R, 16G, 16B big-endian", AV_PIX_FMT_NONE, 64, 4, 1, 16, {16, 32, 48, 0}, 0, 0, CS_RGB, PT_PACKED, true}, // PFMT_ARGB64BE
    {"ARGB64LE", "packed RGBA 16:16:16:16, 64bpp, 16A, 16R, 16G, 16B little-endian", AV_PIX_FMT_NONE, 64, 4, 1, 16, {16, 32, 48, 0}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_ARGB64LE
    {"RGBA64BE", "packed RGBA 16:16:16:16, 64bpp, 16R, 16G, 16B, 16A big-endian", AV_PIX_FMT_RGBA64BE, 64, 4, 1, 16, {0, 16, 32, 48}, 0, 0, CS_RGB, PT_PACKED, true}, // PFMT_RGBA64BE
    {"RGBA64LE", "packed RGBA 16:16:16:16, 64bpp, 16R, 16G, 16B, 16A little-endian", AV_PIX_FMT_RGBA64LE, 64, 4, 1, 16, {0, 16, 32, 48}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_RGBA64LE
    {"BGRA64BE", "packed BGRA 16:16:16:16, 64bpp, 16B, 16G, 16R, 16A big-endian", AV_PIX_FMT_BGRA64BE, 64, 4, 1, 16, {32, 16, 0, 48}, 0, 0, CS_RGB, PT_PACKED, true}, // PFMT_BGRA64BE
    {"BGRA64LE", "packed BGRA 16:16:16:16, 64bpp, 16B, 16G, 16R, 16A little-endian", AV_PIX_FMT_BGRA64LE, 64, 4, 1, 16, {32, 16, 0, 48}, 0, 0, CS_RGB, PT_PACKED, false}, // PFMT_BGRA64LE
    {"MONOWHITE", "Y,  1bpp, 0 is white, 1 is black", AV_PIX_FMT_MONOWHITE, 1, 1, 1, 1, {0, 255, 255, 255}, 0, 0, CS_GRAY, PT_PACKED, false}, // PFMT_MONOWHITE
    {"MONOBLACK", "Y,  1bpp, 0 is black, 1 is white", AV_PIX_FMT_MONOBLACK, 1, 1, 1, 1, {0, 255, 255, 255}, 0, 0, CS_GRAY, PT_PACKED, false}, // PFMT_MONOBLACK
    {"GRAY8", "Y, 8bpp", AV_PIX_FMT_GRAY8, 8, 1, 1, 8, {0, 255, 255, 255}, 0, 0, CS_GRAY, PT_PACKED, false}, // PFMT_GRAY8
    {"GRAY8A", "Y, 8 bit gray, 8 bit Alpha", AV_PIX_FMT_YA8, 16, 2, 1, 8, {0, 255, 255, 8}, 0, 0, CS_GRAY, PT_PACKED, false}, // PFMT_GRAY8A
    {"GRAY16BE", "Y, 16bpp, big-endian", AV_PIX_FMT_GRAY16BE, 16, 1, 1, 16, {0, 255, 255, 255}, 0, 0, CS_GRAY, PT_PACKED, true}, // PFMT_GRAY16BE
    {"GRAY16LE", "Y, 16bpp, little-endian", AV_PIX_FMT_GRAY16LE, 16, 1, 1, 16, {0, 255, 255, 255}, 0, 0, CS_GRAY, PT_PACKED, false}, // PFMT_GRAY16LE
    {"RGBPAL2", "byte packed 2 bits pixels, with 4 * ARGB (4 bytes) palette", AV_PIX_FMT_NONE, 8, 4, 2, 2, {0, 1, 255, 255}, 0, 0, CS_RGB, PT_PALETTE, false}, // PFMT_PAL2
    {"RGBPAL4", "byte packed 4 bits pixels, with 16 * ARGB (4 bytes) palette", AV_PIX_FMT_NONE, 8, 4, 2, 4, {0, 1, 255, 255}, 0, 0, CS_RGB, PT_PALETTE, false}, // PFMT_PAL4
    {"RGBPAL8", "byte pixels with 256 * ARGB (4 bytes) palette", AV_PIX_FMT_PAL8, 8, 4, 2, 8, {0, 1, 255, 255}, 0, 0, CS_RGB, PT_PALETTE, false}, // PFMT_PAL8
    {"YUVPAL2", "byte packed 2 bits pixels with 4 * AVUY (4 bytes) palette", AV_PIX_FMT_NONE, 8, 4, 2, 2, {0, 1, 255, 255}, 0, 0, CS_YUV, PT_PALETTE, false}, // PFMT_YUVPAL2
    {"YUVPAL4", "byte packed 4 bits pixels with 16 * AVUY (4 bytes) palette", AV_PIX_FMT_NONE, 8, 4, 2, 4, {0, 1, 255, 255}, 0, 0, CS_YUV, PT_PALETTE, false}, // PFMT_YUVPAL4
    {"YUVPAL8", "byte pixels with 256 * AVUY (4 bytes) palette", AV_PIX_FMT_NONE, 8, 4, 2, 8, {0, 1, 255, 255}, 0, 0, CS_YUV, PT_PALETTE, false}, // PFMT_YUVPAL8
    {"DXVA2 Surface", "HW decoding through DXVA2, contain Direct3D Surface 9", AV_PIX_FMT_DXVA2_VLD, 0, 0, 1, 0, {255, 255, 255, 0}, 0, 0, CS_NONE, PT_HW, false}, // PFMT_DXVA2_VLD
    {"Hardware Surface", "HW decoding", AV_PIX_FMT_NONE, 0, 0, 1, 0, {255, 255, 255, 0}, 0, 0, CS_NONE, PT_HW, false}, // PFMT_HW
}};
// clang-format on

} // namespace

// Looks up the layout row of a format by using the enumeration value directly as the index into
// kPixelFormats. The result refers to a constant table with static lifetime, so callers may keep
// the reference and need not check for failure. TZelPictureBase::infos() and ff_pixfmt() read
// through it on each call, so a change to pixel_format takes effect at once, with nothing cached
// in the record.
const TPixelFormatInformation& PixelFormatInfo(EPixelFormat format) {
    // Both ends are checked because the value may have come from a cast or from stored data. A
    // negative value would turn into a huge array index, and kPixelFormatCount itself is one past
    // the last row. Out-of-range values share the PFMT_NONE row, which has 0 bpp, 0 planes and
    // AV_PIX_FMT_NONE, so size arithmetic based on it gives 0. Test nb_planes rather than bpp to
    // tell "no format" from a hardware surface: the surface rows also have 0 bpp but count 1
    // plane.
    if (format < 0 || format >= kPixelFormatCount) return kPixelFormats[PFMT_NONE];
    // This holds only while the rows stand in enumeration order. A row inserted or moved on one
    // side alone shifts the formats after it, and too few rows still compile, since the array
    // fills up with default elements. In a row, bpp counts storage and not significant bits:
    // YUV420P10LE keeps 10-bit samples in 16-bit words, so 16 bits of luma plus two chroma samples
    // shared by 4 pixels (2 * 16 / 4 = 8) give 24, although its description says 15bpp.
    return kPixelFormats[format];
}

// Reverse of the ff_pixfmt column: finds the record format for an FFmpeg format number. The switch
// settles the exceptions first and the rest goes to a scan of the table. The mapping is not a full
// inverse of PixelFormatInfo: some table formats have no FFmpeg number and can't come out of here,
// and some FFmpeg numbers are folded together or refused. set_ff_pixfmt() stores the result in the
// record as it is, PFMT_NONE included, and leaves the planes and size alone.
EPixelFormat PixelFormatFromAV(std::int32_t av_format) {
    // 4:2:0 with an alpha plane is taken as plain 4:2:0 (the alpha plane comes along as
    // plane 3); the 4:4:4 16-bit RGB formats are kept out of what decoders may hand over.
    switch (av_format) {
    // No table row carries this number, so without the case the scan would end in PFMT_NONE. It is
    // the one alpha variant treated this way: other planar YUV formats with alpha, such as
    // AV_PIX_FMT_YUVA422P, have neither a case nor a row and give PFMT_NONE.
    case AV_PIX_FMT_YUVA420P:
        // The alpha plane leaves no trace in the format: nb_channels stays 3, and only a non-null
        // data[3], as tested by has_alpha(), shows that it exists. The way back is lossy too. A
        // record set from AV_PIX_FMT_YUVA420P reports AV_PIX_FMT_YUV420P from ff_pixfmt(), so code
        // that must hand the alpha on to FFmpeg has to look at has_alpha() as well.
        return PFMT_YUV420P;
    // These four numbers do have rows in the table, so the cases must be tested before the scan,
    // which would otherwise return PFMT_ARGB444BE and its three relatives. The refusal works in
    // this direction only: a record given PFMT_ARGB444LE by name still finds its row and reports
    // AV_PIX_FMT_RGB444LE, but passing that number back in gives PFMT_NONE. Both byte orders are
    // listed because FFmpeg's name without a suffix stands for one or the other depending on the
    // platform.
    case AV_PIX_FMT_RGB444BE:
    case AV_PIX_FMT_RGB444LE:
    case AV_PIX_FMT_BGR444BE:
    case AV_PIX_FMT_BGR444LE:
    // Many rows hold AV_PIX_FMT_NONE to say that FFmpeg has no counterpart, for example AYUV,
    // ARGB64 and the YUV palettes. The scan would stop at the first of them, which is the
    // PFMT_NONE row, and so give the same answer. Settling it here keeps "no format" from
    // depending on which of those rows comes first.
    case AV_PIX_FMT_NONE:
        // A caller can't tell a refused format from an unknown or absent one, as all of them come
        // back as PFMT_NONE. Check for it before passing the result to alloc(), where PFMT_NONE is
        // not an error but means the record's own format.
        return PFMT_NONE;
    // Everything without a special rule is decided by the table, so a new format that maps one to
    // one needs just its enumeration value and its row, with no case here. Add a case only where
    // the table's answer is not wanted or where several FFmpeg formats share one record format.
    default:
        break;
    }
    // The first matching row wins. Apart from AV_PIX_FMT_NONE, which never gets this far, each
    // FFmpeg number stands in one row, so the order of the rows does not affect the result; a
    // second row with the same number would never be found. The row index is the enumeration
    // value, which is why the cast is enough: AV_PIX_FMT_NV12 matches at f = 7, counting the
    // PFMT_NONE row as 0, and EPixelFormat(7) is PFMT_NV12. The scan is linear, which suits a
    // lookup made once per picture rather than once per pixel.
    for (int f = 0; f < kPixelFormatCount; ++f)
        if (kPixelFormats[f].ff_pixfmt == av_format) return EPixelFormat(f);
    // Reached for a number that no row carries, such as an FFmpeg format the table does not cover
    // or a value that is no format at all. It is reported by the return value alone, without an
    // exception or a message, and PixelFormatInfo then describes the result as a format with no
    // planes.
    return PFMT_NONE;
}

} // namespace pelvor
