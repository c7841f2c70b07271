/*
 * Converts single colours between RGB and YUV in integer arithmetic scaled by 256, and compares
 * and reorders their bytes. Both records go through the same helpers: ToYCbCr picks its weights
 * from YCbCrRows, ToRgb does the reverse, and GetYuv601 adds a chroma limit for the GetYUV
 * methods. The helpers take their inputs by value, so a record may pass its own fields as outputs.
 * The YUV views reuse the colour bytes, so the Convert methods replace the colour in place.
 */
#include "picture/core/color_records.h"

#include <algorithm>
#include <bit>

namespace pelvor {
namespace {

std::uint8_t ClampByte(int v) {
    return std::uint8_t(std::clamp(v, 0, 255));
}

// One row of products of R, G, B.
struct TRow {
    int r, g, b;
    int Sum(int R, int G, int B) const { return r * R + g * G + b * B; }
};

// The rows of Convert_YUV and Convert_to_YCrCb by range and standard. Each chroma row sums
// to 0, so that grey stays neutral (Cb and Cr 128).
struct TYCbCrRows {
    TRow y, cb, cr;
    int yOffset;
};

// The Y weights sum to 220 for studio range and 256 for full range. White therefore gives (220 *
// 255 + 128) >> 8 = 219, plus 16 = 235 in studio range, and 255 in full range.
const TYCbCrRows& YCbCrRows(bool fullScale, bool hdtv) {
    static const TYCbCrRows rows[2][2] = {{{{66, 129, 25}, {-38, -74, 112}, {112, -94, -18}, 16},
                                           {{47, 157, 16}, {-26, -87, 113}, {112, -102, -10}, 16}},
                                          {{{77, 150, 29}, {-43, -85, 128}, {128, -107, -21}, 0},
                                           {{55, 183, 18}, {-29, -99, 128}, {128, -116, -12}, 0}}};
    return rows[fullScale ? 1 : 0][hdtv ? 1 : 0];
}

void ToYCbCr(int R, int G, int B, bool fullScale, bool hdtv, std::uint8_t& Y, std::uint8_t& Cb,
             std::uint8_t& Cr) {
    const TYCbCrRows& rows = YCbCrRows(fullScale, hdtv);
    auto chroma = [&](const TRow& row) {
        // Full-range pure blue gives (128 * 255 + 128) >> 8 = 128; without the limit of 127 the
        // final sum would be 256 and wrap to 0 instead of giving 255.
        return std::uint8_t(std::clamp((row.Sum(R, G, B) + 128) >> 8, -128, 127) + 128);
    };
    Y = ClampByte(((rows.y.Sum(R, G, B) + 128) >> 8) + rows.yOffset);
    Cb = chroma(rows.cb);
    Cr = chroma(rows.cr);
}

// YUV to RGB (BT.601): full range 256 Y with 359, 183, 88, 454; studio range 298 (Y - 16)
// with 410, 211, 101, 520. `clampLuma`: studio Y - 16 limited to 0..239 first.
void ToRgb(int Y, int U, int V, bool fullScale, bool clampLuma, std::uint8_t& R, std::uint8_t& G,
           std::uint8_t& B) {
    const int u = U - 128, v = V - 128;
    int c = 0;
    int rv = 0, gv = 0, gu = 0, bu = 0;
    if (fullScale) {
        c = 256 * Y + 128;
        rv = 359, gv = 183, gu = 88, bu = 454;
    } else {
        // Without the clamp, luma below 16 darkens the result: Y 0, U 128, V 255 gives R 185, and
        // with it R 203.
        c = 298 * (clampLuma ? std::clamp(Y - 16, 0, 239) : Y - 16) + 128;
        rv = 410, gv = 211, gu = 101, bu = 520;
    }
    R = ClampByte((c + rv * v) >> 8);
    G = ClampByte((c - gv * v - gu * u) >> 8);
    B = ClampByte((c + bu * u) >> 8);
}

int Square(int v) {
    return v * v;
}

// RGB to YUV as GetYUV gives it: BT.601, studio chroma limited to 239.
void GetYuv601(int R, int G, int B, bool fullScale, std::uint8_t& Y, std::uint8_t& U,
               std::uint8_t& V) {
    ToYCbCr(R, G, B, fullScale, false, Y, U, V);
    if (fullScale) return;
    // Studio blue reaches (112 * 255 + 128) >> 8 = 112, plus 128 = 240, so the limit does take
    // effect.
    U = std::min<std::uint8_t>(U, 239);
    V = std::min<std::uint8_t>(V, 239);
}

} // namespace

std::uint32_t TRGBA::RGBA() const {
    return std::uint32_t(R) | std::uint32_t(G) << 8 | std::uint32_t(B) << 16 |
           std::uint32_t(A) << 24;
}

TRGBA TRGBA::FromValue(std::uint32_t value) {
    return {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
            std::uint8_t(value >> 24)};
}

void TRGBA::GetYUV(std::uint8_t& value_y, std::uint8_t& value_u, std::uint8_t& value_v,
                   bool FullScale) const {
    GetYuv601(R, G, B, FullScale, value_y, value_u, value_v);
}

void TRGBA::SetYUV(std::uint8_t YY, std::uint8_t YU, std::uint8_t YV, bool FullScale) {
    ToRgb(YY, YU, YV, FullScale, false, R, G, B);
}

void TRGBA::Convert_YUV(bool Fullscale, bool HDTV) {
    std::uint8_t y, cb, cr;
    ToYCbCr(R, G, B, Fullscale, HDTV, y, cb, cr);
    V() = cr;
    U() = cb;
    Y() = y;
}

void TRGBA::Convert_RGB(bool Fullscale, bool /*HDTV*/) {
    const int cr = V(), cb = U(), y = Y();
    ToRgb(y, cb, cr, Fullscale, true, R, G, B);
}

void TRGBA::Bswap() {
    *this = {A, B, G, R};
}

void TRGBA::SwapBR() {
    std::swap(R, B);
}

std::uint32_t TRGBA::RGB_RMS_diff(const TRGBA& other) const {
    // A plain sum of squares without mean or root: black to white is 3 * 65025 = 195075.
    return std::uint32_t(Square(other.R - R) + Square(other.G - G) + Square(other.B - B));
}

std::uint32_t TRGBA::RGBA_RMS_diff(const TRGBA& other) const {
    // Two fully transparent colours are equal here whatever their R, G and B. A value of 200 at
    // alpha 255 against 200 at alpha 128 differs by 25400 / 255 = 99.
    auto weighted = [&](std::uint8_t mine, std::uint8_t theirs) {
        return (theirs * other.A - mine * A) / 255; // truncated toward zero
    };
    return std::uint32_t(Square(weighted(R, other.R)) + Square(weighted(G, other.G)) +
                         Square(weighted(B, other.B)) + Square(other.A - A));
}

std::uint32_t TBGRA::Color32() const {
    return std::uint32_t(B) | std::uint32_t(G) << 8 | std::uint32_t(R) << 16 |
           std::uint32_t(A) << 24;
}

TBGRA TBGRA::FromColor32(std::uint32_t value) {
    return {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
            std::uint8_t(value >> 24)};
}

void TBGRA::GetYUV(std::uint8_t& Y, std::uint8_t& U, std::uint8_t& V, bool FullScale) const {
    GetYuv601(R, G, B, FullScale, Y, U, V);
}

void TBGRA::SetYUV(std::uint8_t Y, std::uint8_t U, std::uint8_t V, bool FullScale) {
    ToRgb(Y, U, V, FullScale, false, R, G, B);
}

void TBGRA::Convert_to_YCrCb(bool Fullscale, bool HDTV) {
    std::uint8_t y, cb, cr;
    ToYCbCr(R, G, B, Fullscale, HDTV, y, cb, cr);
    *this = {0, y, cr, cb};
}

void TBGRA::Convert_to_BGR(bool Fullscale, bool /*HDTV*/) {
    const int y = Y(), cr = Cr(), cb = Cb();
    // The order matters: Cb shares its byte with A and Zero with B, so cb is read before this
    // line, and ToRgb overwrites B after it.
    A = Zero();
    ToRgb(y, cb, cr, Fullscale, true, R, G, B);
}

std::uint32_t TBGRA::BGR_distance(const TBGRA& Color) const {
    return std::uint32_t(Square(Color.B - B) + Square(Color.G - G) + Square(Color.R - R));
}

std::uint32_t TBGRA::BGRA_distance(const TBGRA& Color) const {
    return BGR_distance(Color) + std::uint32_t(Square(Color.A - A));
}

bool TBGRA::same_BGR(const TBGRA& Color) const {
    return (Color32() & 0xFFFFFF) == (Color.Color32() & 0xFFFFFF);
}

bool TBGRA::Set_BGR(const TBGRA& src) {
    // Compared before the copy, which would make both sides equal.
    const bool changed = !same_BGR(src);
    B = src.B;
    G = src.G;
    R = src.R;
    return changed;
}

void TBGRA::Set_RGB(std::uint8_t Rc, std::uint8_t Gc, std::uint8_t Bc) {
    R = Rc;
    G = Gc;
    B = Bc;
}

void TBGRA::Set_RGBA(std::uint8_t Rc, std::uint8_t Gc, std::uint8_t Bc, std::uint8_t Ac) {
    Set_RGB(Rc, Gc, Bc);
    A = Ac;
}

void TBGRA::Get_RGB(std::uint8_t& Rc, std::uint8_t& Gc, std::uint8_t& Bc) const {
    Rc = R;
    Gc = G;
    Bc = B;
}

void TBGRA::Get_RGBA(std::uint8_t& Rc, std::uint8_t& Gc, std::uint8_t& Bc, std::uint8_t& Ac) const {
    Get_RGB(Rc, Gc, Bc);
    Ac = A;
}

void TBGRA::SwapRB() {
    std::swap(R, B);
}

// The bytes move up one place and A wraps round to B: $AARRGGBB becomes $RRGGBBAA.
void TBGRA::rol() {
    *this = FromColor32(std::rotl(Color32(), 8));
}

// The inverse of rol: $AARRGGBB becomes $BBAARRGG.
void TBGRA::ror() {
    *this = FromColor32(std::rotr(Color32(), 8));
}

TBGRA RGBAToBGRA(std::uint32_t value) {
    // The value has R in its low byte, which FromColor32 puts in B, hence the swap.
    TBGRA color = TBGRA::FromColor32(value);
    color.SwapRB();
    return color;
}

void SetBGRKeepAlpha(TBGRA& color, std::uint32_t value) {
    color = TBGRA::FromColor32((color.Color32() & 0xFF000000u) | (value & 0xFFFFFFu));
}

// Reads the bytes in the opposite order to SetBGRKeepAlpha: $0000FF is red here and blue there.
void ColorRefToBGRA(TBGRA& color, std::uint32_t value) {
    color.R = std::uint8_t(value);
    color.G = std::uint8_t(value >> 8);
    color.B = std::uint8_t(value >> 16);
}

} // namespace pelvor
