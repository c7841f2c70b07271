// The enumerator names of the picture enumerations, as the filters' configuration texts
// carry them.
#pragma once

#include <span>
#include <string_view>

#include "picture/core/pixel_format.h"

namespace pelvor {

// The array holds names only, with no numeric values beside them, so an entry's place is all that
// can tie it to an enumerator. There are 89 entries, PFMT_NONE at index 0, PFMT_YUV420P at 1,
// PFMT_NV12 at 7 and PFMT_HW at 88. Inserting or removing a name in the middle moves every later
// one by a place, so such an edit has to go together with the enumeration. Where a format comes in
// two byte orders, the BE entry stands directly before the LE one.
inline constexpr std::string_view kPixelFormatNames[] = {"PFMT_NONE",
                                                         "PFMT_YUV420P",
                                                         "PFMT_YUV422P",
                                                         "PFMT_YUV444P",
                                                         "PFMT_YUV410P",
                                                         "PFMT_YUV411P",
                                                         "PFMT_YUV440P",
                                                         "PFMT_NV12",
                                                         "PFMT_NV21",
                                                         "PFMT_YUYV422",
                                                         "PFMT_UYVY422",
                                                         "PFMT_UYYVYY411",
                                                         "PFMT_AYUV",
                                                         "PFMT_YUV420P9BE",
                                                         "PFMT_YUV420P9LE",
                                                         "PFMT_YUV420P10BE",
                                                         "PFMT_YUV420P10LE",
                                                         "PFMT_YUV420P16BE",
                                                         "PFMT_YUV420P16LE",
                                                         "PFMT_YUV422P9BE",
                                                         "PFMT_YUV422P9LE",
                                                         "PFMT_YUV422P10BE",
                                                         "PFMT_YUV422P10LE",
                                                         "PFMT_YUV422P16BE",
                                                         "PFMT_YUV422P16LE",
                                                         "PFMT_YUV444P9BE",
                                                         "PFMT_YUV444P9LE",
                                                         "PFMT_YUV444P10BE",
                                                         "PFMT_YUV444P10LE",
                                                         "PFMT_YUV444P16BE",
                                                         "PFMT_YUV444P16LE",
                                                         "PFMT_YUVJ420P",
                                                         "PFMT_YUVJ422P",
                                                         "PFMT_YUVJ444P",
                                                         "PFMT_YUVJ411P",
                                                         "PFMT_YUVJ440P",
                                                         "PFMT_YUVJ422P16BE",
                                                         "PFMT_YUVJ422P16LE",
                                                         "PFMT_YUVJ411P16BE",
                                                         "PFMT_YUVJ411P16LE",
                                                         "PFMT_RGB4",
                                                         "PFMT_BGR4",
                                                         "PFMT_RGB4_BYTE",
                                                         "PFMT_BGR4_BYTE",
                                                         "PFMT_RGB8",
                                                         "PFMT_BGR8",
                                                         "PFMT_RGB555BE",
                                                         "PFMT_RGB555LE",
                                                         "PFMT_BGR555BE",
                                                         "PFMT_BGR555LE",
                                                         "PFMT_RGB565BE",
                                                         "PFMT_RGB565LE",
                                                         "PFMT_BGR565BE",
                                                         "PFMT_BGR565LE",
                                                         "PFMT_ARGB444BE",
                                                         "PFMT_ARGB444LE",
                                                         "PFMT_ABGR444BE",
                                                         "PFMT_ABGR444LE",
                                                         "PFMT_RGB24",
                                                         "PFMT_BGR24",
                                                         "PFMT_GBRP",
                                                         "PFMT_ARGB32",
                                                         "PFMT_ABGR32",
                                                         "PFMT_RGBA32",
                                                         "PFMT_BGRA32",
                                                         "PFMT_RGB48BE",
                                                         "PFMT_RGB48LE",
                                                         "PFMT_BGR48BE",
                                                         "PFMT_BGR48LE",
                                                         "PFMT_ARGB64BE",
                                                         "PFMT_ARGB64LE",
                                                         "PFMT_RGBA64BE",
                                                         "PFMT_RGBA64LE",
                                                         "PFMT_BGRA64BE",
                                                         "PFMT_BGRA64LE",
                                                         "PFMT_MONOWHITE",
                                                         "PFMT_MONOBLACK",
                                                         "PFMT_GRAY8",
                                                         "PFMT_GRAY8A",
                                                         "PFMT_GRAY16BE",
                                                         "PFMT_GRAY16LE",
                                                         "PFMT_PAL2",
                                                         "PFMT_PAL4",
                                                         "PFMT_PAL8",
                                                         "PFMT_YUVPAL2",
                                                         "PFMT_YUVPAL4",
                                                         "PFMT_YUVPAL8",
                                                         "PFMT_DXVA2_VLD",
                                                         "PFMT_HW"};
// The argument only selects the overload by its type; it has no name and its value is never read,
// so any value of the enumeration gives the same list. Generic code can therefore ask for the
// names of an enumeration without knowing which array holds them. An enumeration without an
// overload of its own, and with no conversion to one of these types, fails at compile time rather
// than giving an empty list.
constexpr std::span<const std::string_view> EnumNames(EPixelFormat) {
    // The span takes its length from the array, so adding a name needs no count to be changed. It
    // owns nothing, but the array and the literals it views have static storage, so a caller may
    // keep the span for the whole run of the program.
    return kPixelFormatNames;
}

// Four names at indices 0 to 3: no turn, left, half, right. The two quarter turns, at 1 and 3, are
// the ones for which the rotate filter swaps width and height; the other two keep the picture's
// size.
inline constexpr std::string_view kImageRotationNames[] = {"ROTATE_NONE", "ROTATE_LEFT",
                                                           "ROTATE_HALF", "ROTATE_RIGHT"};
// The overload is constexpr like the array it returns, so the list and its size of 4 can also be
// used in constant expressions.
constexpr std::span<const std::string_view> EnumNames(EImageRotation) {
    return kImageRotationNames;
}

// Six names, indices 0 to 5. DEINTERLACE_NONE makes the deinterlace filter skip its pictures, and
// DEINTERLACE_FFMEG at index 1 is that filter's default. The spelling is part of the text format,
// so it has to stay exactly as it is here: a corrected or prettier name would be a different
// string from the one existing texts contain.
inline constexpr std::string_view kDeinterlaceNames[] = {
    "DEINTERLACE_NONE",  "DEINTERLACE_FFMEG", "DEINTERLACE_LINEAR",
    "DEINTERLACE_CUBIC", "DEINTERLACE_L5",    "DEINTERLACE_MEDIAN"};
// The three-entry rows of the array are layout only; the span runs straight through them, so index
// 3 is DEINTERLACE_CUBIC, the first name of the second row.
constexpr std::span<const std::string_view> EnumNames(EDeinterlace) {
    return kDeinterlaceNames;
}

// Eight names, indices 0 to 7. BM_ALPHAOVER at index 2 is the default blend mode of the PNG
// watermark, and BM_ALPHAIGNORE at index 0 is the mode the watermark sets on its source bitmap
// before scaling it.
inline constexpr std::string_view kBlendingModeNames[] = {
    "BM_ALPHAIGNORE", "BM_ALPHAMASTER", "BM_ALPHAOVER", "BM_ALPHAIN",
    "BM_ALPHAOUT",    "BM_ALPHATOP",    "BM_ALPHAXOR",  "BM_ALPHAPLUS"};
// A further enumeration is added in the same way as this one: an inline constexpr array, which may
// be included in many translation units and remains one object, and an overload taking the
// enumeration by value.
constexpr std::span<const std::string_view> EnumNames(EBlendingMode) {
    return kBlendingModeNames;
}

} // namespace pelvor
