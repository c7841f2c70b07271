/*
 * Keeps three constant tables in static storage and answers lookups in two of them. Each table
 * leaves the file only as a read-only span, and the four public finders pass such a span to one of
 * two templates that scan from the front. What a finder returns is therefore a pointer into the
 * table itself: it stays valid for the whole run, the caller must not free it, and null means no
 * row matched. Nothing here changes after compilation, so calls need no set order and no locking.
 */
#include "media/format_dictionaries.h"

#include <algorithm>
#include <iterator>

namespace pelvor {
namespace {

// Rows run upward without a gap from -1, so a row's index is its number plus one: "yuv420p",
// number 0, sits at index 1. The lookups compare the stored number and don't rely on that. Since
// stored data carries these numbers, a row's number must not change, even where another numbering
// has since moved on.
constexpr TPixelFormatDict kPixelFormats[] = {
    // clang-format off
    {TPixelFormat{-1}, "none"},
    {TPixelFormat{0}, "yuv420p"},
    {TPixelFormat{1}, "yuyv422"},
    {TPixelFormat{2}, "rgb24"},
    {TPixelFormat{3}, "bgr24"},
    {TPixelFormat{4}, "yuv422p"},
    {TPixelFormat{5}, "yuv444p"},
    {TPixelFormat{6}, "yuv410p"},
    {TPixelFormat{7}, "yuv411p"},
    {TPixelFormat{8}, "gray8"},
    {TPixelFormat{9}, "monowhite"},
    {TPixelFormat{10}, "monoblack"},
    {TPixelFormat{11}, "pal8"},
    {TPixelFormat{12}, "yuvj420p"},
    {TPixelFormat{13}, "yuvj422p"},
    {TPixelFormat{14}, "yuvj444p"},
    {TPixelFormat{15}, "xvmc_mpeg2_mc"},
    {TPixelFormat{16}, "xvmc_mpeg2_idct"},
    {TPixelFormat{17}, "uyvy422"},
    {TPixelFormat{18}, "uyyvyy411"},
    {TPixelFormat{19}, "bgr8"},
    {TPixelFormat{20}, "bgr4"},
    {TPixelFormat{21}, "bgr4_byte"},
    {TPixelFormat{22}, "rgb8"},
    {TPixelFormat{23}, "rgb4"},
    {TPixelFormat{24}, "rgb4_byte"},
    {TPixelFormat{25}, "nv12"},
    {TPixelFormat{26}, "nv21"},
    {TPixelFormat{27}, "argb"},
    {TPixelFormat{28}, "rgba"},
    {TPixelFormat{29}, "abgr"},
    {TPixelFormat{30}, "bgra"},
    {TPixelFormat{31}, "gray16be"},
    {TPixelFormat{32}, "gray16le"},
    {TPixelFormat{33}, "yuv440p"},
    {TPixelFormat{34}, "yuvj440p"},
    {TPixelFormat{35}, "yuva420p"},
    {TPixelFormat{36}, "vdpau_h264"},
    {TPixelFormat{37}, "vdpau_mpeg1"},
    {TPixelFormat{38}, "vdpau_mpeg2"},
    {TPixelFormat{39}, "vdpau_wmv3"},
    {TPixelFormat{40}, "vdpau_vc1"},
    {TPixelFormat{41}, "rgb48be"},
    {TPixelFormat{42}, "rgb48le"},
    {TPixelFormat{43}, "rgb565be"},
    {TPixelFormat{44}, "rgb565le"},
    {TPixelFormat{45}, "rgb555be"},
    {TPixelFormat{46}, "rgb555le"},
    {TPixelFormat{47}, "bgr565be"},
    {TPixelFormat{48}, "bgr565le"},
    {TPixelFormat{49}, "bgr555be"},
    {TPixelFormat{50}, "bgr555le"},
    {TPixelFormat{51}, "vaapi_moco"},
    {TPixelFormat{52}, "vaapi_idct"},
    {TPixelFormat{53}, "vaapi_vld"},
    {TPixelFormat{54}, "yuv420p16le"},
    {TPixelFormat{55}, "yuv420p16be"},
    {TPixelFormat{56}, "yuv422p16le"},
    {TPixelFormat{57}, "yuv422p16be"},
    {TPixelFormat{58}, "yuv444p16le"},
    {TPixelFormat{59}, "yuv444p16be"},
    {TPixelFormat{60}, "vdpau_mpeg4"},
    {TPixelFormat{61}, "dxva2_vld"},
    {TPixelFormat{62}, "rgb444le"},
    {TPixelFormat{63}, "rgb444be"},
    {TPixelFormat{64}, "bgr444le"},
    {TPixelFormat{65}, "bgr444be"},
    {TPixelFormat{66}, "gray8a"},
    {TPixelFormat{67}, "bgr48be"},
    {TPixelFormat{68}, "bgr48le"},
    {TPixelFormat{69}, "yuv420p9be"},
    {TPixelFormat{70}, "yuv420p9le"},
    {TPixelFormat{71}, "yuv420p10be"},
    {TPixelFormat{72}, "yuv420p10le"},
    {TPixelFormat{73}, "yuv422p10be"},
    {TPixelFormat{74}, "yuv422p10le"},
    {TPixelFormat{75}, "yuv444p9be"},
    {TPixelFormat{76}, "yuv444p9le"},
    {TPixelFormat{77}, "yuv444p10be"},
    {TPixelFormat{78}, "yuv444p10le"},
    {TPixelFormat{79}, "yuv422p9be"},
    {TPixelFormat{80}, "yuv422p9le"},
    {TPixelFormat{81}, "vda_vld"},
    {TPixelFormat{82}, "gbrp"},
    {TPixelFormat{83}, "gbrp9be"},
    {TPixelFormat{84}, "gbrp9le"},
    {TPixelFormat{85}, "gbrp10be"},
    {TPixelFormat{86}, "gbrp10le"},
    {TPixelFormat{87}, "gbrp16be"},
    {TPixelFormat{88}, "gbrp16le"},
    {TPixelFormat{89}, "rgba64be"},
    {TPixelFormat{90}, "rgba64le"},
    {TPixelFormat{91}, "bgra64be"},
    {TPixelFormat{92}, "bgra64le"},
    {TPixelFormat{93}, "0rgb"},
    {TPixelFormat{94}, "rgb0"},
    {TPixelFormat{95}, "0bgr"},
    {TPixelFormat{96}, "bgr0"},
    {TPixelFormat{97}, "yuva444p"},
    {TPixelFormat{98}, "nb"},
    // clang-format on
};

// The names ending in "p" from 5 to 9 are the planar forms of 0 to 4, in the same order: "s16" is
// 1 and "s16p" is 1 + 5 = 6.
constexpr TAVSampleFormatDict kSampleFormats[] = {
    {TAVSampleFormat{-1}, "none"}, {TAVSampleFormat{0}, "u8"},   {TAVSampleFormat{1}, "s16"},
    {TAVSampleFormat{2}, "s32"},   {TAVSampleFormat{3}, "flt"},  {TAVSampleFormat{4}, "dbl"},
    {TAVSampleFormat{5}, "u8p"},   {TAVSampleFormat{6}, "s16p"}, {TAVSampleFormat{7}, "s32p"},
    {TAVSampleFormat{8}, "fltp"},  {TAVSampleFormat{9}, "dblp"},
};

// Neither column is a key. Number 0 stands in the AAC, MPEG-2 and VC-1 groups, and "Main" is 0, 4,
// 77 or 1 depending on the group, so a plain search for either would stop at the first group that
// has it. The group comments are the sole record of the codec, which makes row order matter to a
// reader of the table. In the H.264 group some numbers are sums with the 512 and 2048 rows: 66 +
// 512 = 578 and 110 + 2048 = 2158.
constexpr TProfileConverter kProfiles[] = {
    // AAC
    {-99, ""},
    {-100, "Reserved"},
    {0, "Main"},
    {1, "Low"},
    {2, "Ssr"},
    {3, "Ltp"},
    // DTS
    {20, ""},
    {30, "ES"},
    {40, "96/24"},
    {50, "HD High Resolution Audio"},
    {60, "HD Master Audio"},
    // MPEG-2
    {0, "422"},
    {1, "HIGH"},
    {2, "SS"},
    {3, "Snr scalable"},
    {4, "Main"},
    {5, "Simple"},
    // H.264
    {512, "Constrained"},
    {2048, "Intra"},
    {66, "Baseline"},
    {578, "Constrained baseline"},
    {77, "Main"},
    {88, "Extended"},
    {100, "High"},
    {110, "High 10"},
    {2158, "High 10 Intra"},
    {122, "High 422"},
    {2170, "High 422 Intra"},
    {144, "High 444"},
    {244, "High 444 Predictive"},
    {2292, "High 444 Intra"},
    {44, "CAVLC 444"},
    // VC-1
    {0, "Simple"},
    {1, "Main"},
    {2, "Complex"},
    {3, "Advanced"},
};

// Stops the build when a row is dropped or added by accident in these two tables; a deliberate
// change must change the count with it. It checks counts alone, so a mistyped number or name still
// compiles.
static_assert(std::size(kPixelFormats) == 100 && std::size(kProfiles) == 36);

// Works for row types whose number is called `v`; TProfileConverter calls its own `profile`, so
// the profile table can't be searched through here. Row is deduced from a span argument, which is
// why the callers pass the dictionary functions' results and not the bare arrays.
template <typename Row, typename Number>
const Row* FindByNumber(std::span<const Row> rows, Number number) {
    // A linear scan that stops at the first match, at most 100 comparisons for the pixel formats.
    const auto row =
        std::find_if(rows.begin(), rows.end(), [number](const Row& r) { return r.v == number; });
    // The iterator belongs to a span passed by value, but the element it points at is in the
    // static table, so the address outlives this call.
    return row == rows.end() ? nullptr : &*row;
}

// The same scan over the `s` column. string_view compares contents, so case and length must agree:
// "nv12" finds row 25, "NV12" finds nothing.
template <typename Row> const Row* FindByName(std::span<const Row> rows, std::string_view name) {
    const auto row =
        std::find_if(rows.begin(), rows.end(), [name](const Row& r) { return r.s == name; });
    return row == rows.end() ? nullptr : &*row;
}

} // namespace

// The array converts to a span that carries its own length, so callers never repeat the row count.
std::span<const TPixelFormatDict> PixelFormatDictionary() {
    return kPixelFormats;
}
std::span<const TAVSampleFormatDict> SampleFormatDictionary() {
    return kSampleFormats;
}
// There is no finder beside this one: a caller has to walk the rows and settle the codec itself.
std::span<const TProfileConverter> ProfileNames() {
    return kProfiles;
}

// The -1 and 98 rows are found like the others, so a non-null answer doesn't prove that the number
// is a usable format.
const TPixelFormatDict* FindPixelFormat(TPixelFormat format) {
    return FindByNumber(PixelFormatDictionary(), format);
}

const TPixelFormatDict* FindPixelFormat(std::string_view name) {
    return FindByName(PixelFormatDictionary(), name);
}

// Numbers outside -1 to 9 give null, so test the answer before reading the name.
const TAVSampleFormatDict* FindSampleFormat(TAVSampleFormat format) {
    return FindByNumber(SampleFormatDictionary(), format);
}

const TAVSampleFormatDict* FindSampleFormat(std::string_view name) {
    return FindByName(SampleFormatDictionary(), name);
}

} // namespace pelvor
