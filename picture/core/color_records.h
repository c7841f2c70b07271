// The two 4-byte colour records that carry single colours through the picture layer, with
// their small integer conversions between RGB and YUV (BT.601; BT.709 for RGB to YUV),
// distances and byte shuffles. Both are plain values of four bytes in memory order.
#pragma once

#include <cstdint>

namespace pelvor {

// Bytes R, G, B, A. The YUV view over the same bytes: V (Cr) in byte 0, U (Cb) in byte 1,
// Y in byte 2, A unchanged.
struct TRGBA {
    std::uint8_t R = 0, G = 0, B = 0, A = 0;

    std::uint8_t& V() { return R; }
    std::uint8_t& U() { return G; }
    std::uint8_t& Y() { return B; }
    // The four bytes as one little-endian value (RGBA and VUYA alike).
    std::uint32_t RGBA() const;
    static TRGBA FromValue(std::uint32_t value);

    // Y, U, V of the colour; studio chroma above 239 becomes 239.
    void GetYUV(std::uint8_t& value_y, std::uint8_t& value_u, std::uint8_t& value_v,
                bool FullScale) const;
    // R, G, B from Y, U, V; A unchanged.
    void SetYUV(std::uint8_t YY, std::uint8_t YU, std::uint8_t YV, bool FullScale);
    // R, G, B become Cr, Cb, Y (the YUV view) of BT.601, or BT.709 with HDTV.
    void Convert_YUV(bool Fullscale, bool HDTV);
    // The reverse, always BT.601.
    void Convert_RGB(bool Fullscale, bool HDTV);
    void Bswap();
    void SwapBR();
    // Squared distance over R, G, B; with A, each colour byte weighted by its alpha first.
    std::uint32_t RGB_RMS_diff(const TRGBA& other) const;
    std::uint32_t RGBA_RMS_diff(const TRGBA& other) const;

    bool operator==(const TRGBA&) const = default;
};

// Bytes B, G, R, A: the layout of a 32-bit bitmap colour and of a PFMT_BGRA32 pixel, whose
// value reads $AARRGGBB. The DVD view over the same bytes: Zero, Y, Cr, Cb.
struct TBGRA {
    std::uint8_t B = 0, G = 0, R = 0, A = 0;

    std::uint8_t& Zero() { return B; }
    std::uint8_t& Y() { return G; }
    std::uint8_t& Cr() { return R; }
    std::uint8_t& Cb() { return A; }
    std::uint32_t Color32() const;
    std::uint32_t BGRA() const { return Color32(); }
    static TBGRA FromColor32(std::uint32_t value);

    void GetYUV(std::uint8_t& Y, std::uint8_t& U, std::uint8_t& V, bool FullScale) const;
    void SetYUV(std::uint8_t Y, std::uint8_t U, std::uint8_t V, bool FullScale);
    // The colour becomes the DVD view (0, Y, Cr, Cb): the alpha is lost.
    void Convert_to_YCrCb(bool Fullscale, bool HDTV);
    // The reverse (always BT.601): the alpha takes the Zero byte.
    void Convert_to_BGR(bool Fullscale, bool HDTV);
    std::uint32_t BGR_distance(const TBGRA& Color) const;
    std::uint32_t BGRA_distance(const TBGRA& Color) const;
    bool same_BGR(const TBGRA& Color) const;
    // Copies B, G, R (not A); true when any of them changed.
    bool Set_BGR(const TBGRA& src);
    void Set_RGB(std::uint8_t Rc, std::uint8_t Gc, std::uint8_t Bc);
    void Set_RGBA(std::uint8_t Rc, std::uint8_t Gc, std::uint8_t Bc, std::uint8_t Ac);
    void Get_RGB(std::uint8_t& Rc, std::uint8_t& Gc, std::uint8_t& Bc) const;
    void Get_RGBA(std::uint8_t& Rc, std::uint8_t& Gc, std::uint8_t& Bc, std::uint8_t& Ac) const;
    void SwapRB();
    // The 32-bit value rotated left (rol) or right (ror) by 8 bits.
    void rol();
    void ror();

    bool operator==(const TBGRA&) const = default;
};

// Exchanges bytes 0 and 2 of a 32-bit colour.
TBGRA RGBAToBGRA(std::uint32_t value);
// The low 24 bits of the colour take those of value; the alpha stays.
void SetBGRKeepAlpha(TBGRA& color, std::uint32_t value);
// R, G, B from the bytes of a colour reference (R in bits 0-7); the alpha stays.
void ColorRefToBGRA(TBGRA& color, std::uint32_t value);

} // namespace pelvor
