// YUV to RGB through tables built once per converter: 8-bit YUV in every layout of the
// format table (planar, semi-planar, packed; studio or full range) to every packed or
// planar RGB format. The chroma contributions are divided by the luma scale and rounded
// into four 256-entry tables; the luma expansion, the range limit and the channel placement
// live in one colour table indexed by luma plus chroma contribution. A pixel costs table
// reads and an OR; brightness, contrast, saturation and the standard cost nothing per pixel.
#pragma once

#include <vector>

#include "picture/convert/color_converter.h"

namespace pelvor {

class TYUVToRGBTable : public TColorConverterBase {
public:
    static const TColorConverterClass Class;
    // 8-bit or deeper YUV to a non-palette RGB format (only 8-bit YUV gets a routine).
    static bool CanConvert(EPixelFormat src, EPixelFormat dst);

    TYUVToRGBTable(EPixelFormat src_pix_fmt, EPixelFormat dst_pix_fmt, float brightness,
                   float contrast, float saturation, TYUVStandard Standard);

    // Copies Count alpha bytes into byte 0 of each of Count 4-byte pixels at Dst.
    static void ScatterAlphaLine(const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Count);

    // Colour values of the table (tests read the geometry).
    std::int32_t TableLow() const { return FLow; }
    std::int32_t TableHigh() const { return FLow + std::int32_t(FValue.size()) - 1; }

private:
    void BuildTables(double cy, double oy, double crv, double cbu, double cgu, double cgv);
    void Bind();

    std::int32_t FLow = 0;               // colour index of the first table entry
    std::vector<std::uint8_t> FValue;    // 8-bit colour value of each index
    std::vector<std::uint32_t> FRed32;   // 32-bit destinations: pre-placed channels, the
    std::vector<std::uint32_t> FGreen32; // red entry carrying the opaque alpha
    std::vector<std::uint32_t> FBlue32;
    // Chroma contributions as colour-index offsets.
    std::int32_t rV[256] = {}, gU[256] = {}, gV[256] = {}, bU[256] = {};
    std::uint32_t FAlphaShift = 24; // 32-bit destinations: where alpha goes
};

} // namespace pelvor
