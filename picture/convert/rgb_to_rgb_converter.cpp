/*
 * Converts between RGB formats with one stripe routine that the constructor chooses by testing the
 * format pair; a pair that matches no test is left without one. The copying and repacking routines
 * hold no state between calls. True colour to palette is different: PaletteStripe first asks
 * PaletteFor, where under FJobLock the first stripe quantizes the whole picture, writes the
 * destination palette and fills a colour lookup, and later stripes of the same picture get that
 * lookup from FJob. To share it, the stripes of one picture must go through the same converter.
 */
#include "picture/convert/rgb_to_rgb_converter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "picture/convert/line_copies.h"
#include "picture/convert/neuronal_quantizer.h"
#include "picture/convert/octree_quantizer.h"
#include "picture/core/ordered_dither.h"
#include "picture/core/pixel_packing.h"

namespace pelvor {
namespace {

bool IsRgb(const TPixelFormatInformation& info) {
    return info.color_space == CS_RGB;
}

// 24- and 32-bit RGB with byte channels: the true-colour sources.
bool IsTrueColour(const TPixelFormatInformation& info) {
    return IsRgb(info) && info.pixel_type == PT_PACKED && info.cbits == 8 &&
           (info.bpp == 24 || info.bpp == 32);
}

// The narrow layouts true colour is repacked into.
constexpr EPixelFormat kNarrowTargets[] = {
    PFMT_RGB4, PFMT_BGR4,     PFMT_RGB4_BYTE, PFMT_BGR4_BYTE, PFMT_RGB8,
    PFMT_BGR8, PFMT_RGB555LE, PFMT_BGR555LE,  PFMT_RGB565LE,  PFMT_BGR565LE};

bool IsRepackTarget(EPixelFormat format) {
    // True-colour targets pass too, but the constructor has already given pairs of true-colour
    // formats to TrueColourLines, so only the narrow layouts reach NarrowLines by this test.
    return IsTrueColour(PixelFormatInfo(format)) ||
           std::ranges::find(kNarrowTargets, format) != std::end(kNarrowTargets);
}

// Where each byte of a true-colour destination pixel comes from: a source byte, or -1 for
// an alpha of 255.
struct TByteMap {
    int from[4] = {-1, -1, -1, -1};
    int bytes = 0;
};

// cpos counts bits, so dividing by 8 gives a byte: with red at bit 0 in the source and bit 16 in
// the destination, from[2] is 0. A byte that no destination channel claims, such as the filler of
// a 32-bit format without alpha, keeps -1 and is written as 255.
TByteMap ByteMap(const TPixelFormatInformation& src, const TPixelFormatInformation& dst) {
    TByteMap map;
    map.bytes = dst.bpp / 8;
    for (int k = 0; k < 4; ++k) {
        if (dst.cpos[k] == kChannelAbsent) continue;
        map.from[dst.cpos[k] / 8] = src.cpos[k] == kChannelAbsent ? -1 : src.cpos[k] / 8;
    }
    return map;
}

void TrueColourLines(const TZelPictureBase& src, TZelPictureBase& dst, std::int32_t start,
                     std::int32_t count, const TByteMap& map) {
    const int srcStep = src.infos().bpp / 8;
    for (std::int32_t y = start; y < start + count; ++y) {
        const std::uint8_t* in = src.PixelAddress(0, 0, y);
        std::uint8_t* out = dst.PixelAddress(0, 0, y);
        for (std::int32_t x = 0; x < dst.width; ++x, in += srcStep, out += map.bytes)
            for (int b = 0; b < map.bytes; ++b)
                out[b] = map.from[b] < 0 ? 255 : in[map.from[b]];
    }
}

// Any readable source into a narrow layout, through 8-bit R, G, B, A; `dither` adds the
// ordered offsets to the channels cut to 2 or 3 bits.
void NarrowLines(const TZelPictureBase& src, TZelPictureBase& dst, std::int32_t start,
                 std::int32_t count, bool dither) {
    const TPixelFormatInformation& si = src.infos();
    const TPixelFormatInformation& di = dst.infos();
    for (std::int32_t y = start; y < start + count; ++y) {
        const std::uint8_t* in = src.PixelAddress(0, 0, y);
        std::uint8_t* out = dst.PixelAddress(0, 0, y);
        // Two pixels share a byte here, so the size rounds up: a width of 5 clears 3 bytes.
        if (di.bpp == 4) std::memset(out, 0, std::size_t(dst.width + 1) / 2); // an odd last half
        for (std::int32_t x = 0; x < dst.width; ++x) {
            std::uint8_t rgba[4];
            ReadPackedRGB(si, in, x, rgba);
            // The sum is capped before it returns to a byte: 250 plus an offset of 20 would
            // otherwise wrap to 14. Alpha is left out of the loop.
            if (dither)
                for (int k = 0; k < 3; ++k)
                    rgba[k] = std::uint8_t(
                        std::min(rgba[k] + DitherOffset(NarrowChannelBits(di, k), x, y), 255));
            WritePackedRGB(di, rgba, out, x);
        }
    }
}

// Palette pictures: the palette (B, G, R, A entries) packed once per call into the
// destination layout, then each index's entry copied.
void PaletteLines(const TZelPictureBase& src, TZelPictureBase& dst, std::int32_t start,
                  std::int32_t count) {
    const TPixelFormatInformation& di = dst.infos();
    // cbits may be at most 8, as packed holds 256 entries of up to 4 bytes. WritePackedRGB places
    // entry k as pixel k, at k * bytes, which is where the copy below reads it.
    const int colours = 1 << src.infos().cbits;
    const int bytes = di.bpp / 8;
    std::array<std::uint8_t, 256 * 4> packed{};
    for (int k = 0; k < colours; ++k) {
        const std::uint8_t* e = src.data[1] + 4 * k;
        const std::uint8_t rgba[4] = {e[2], e[1], e[0], e[3]};
        WritePackedRGB(di, rgba, packed.data(), k);
    }
    const std::uint8_t mask = std::uint8_t(colours - 1);
    for (std::int32_t y = start; y < start + count; ++y) {
        const std::uint8_t* in = src.PixelAddress(0, 0, y);
        std::uint8_t* out = dst.PixelAddress(0, 0, y);
        for (std::int32_t x = 0; x < dst.width; ++x)
            std::memcpy(out + std::int64_t(x) * bytes, &packed[std::size_t(in[x] & mask) * bytes],
                        std::size_t(bytes));
    }
}

// The same format: every plane's lines; the palette goes with the stripe that starts at
// the top, so that concurrent stripes do not write it twice.
void CopyStripe(const TZelPictureBase& src, TZelPictureBase& dst, std::int32_t start,
                std::int32_t count) {
    CopyLines(src, dst, start, count);
    const TPixelFormatInformation& info = src.infos();
    if (info.pixel_type == PT_PALETTE && start == 0)
        std::memcpy(dst.data[1], src.data[1], std::size_t(4) << info.cbits);
}

bool IsPaletteTarget(const TPixelFormatInformation& info) {
    return IsRgb(info) && info.pixel_type == PT_PALETTE;
}

std::unique_ptr<TQuantizer> QuantizerFor(std::int32_t colours) {
    if (colours <= 16) return std::make_unique<TNeuronalQuantizer>(colours);
    return std::make_unique<TOctreeQuantizer>(colours);
}

} // namespace

// Returns the lookup for the stripe's picture and counts the stripe's lines as handed out. The
// lock is held through the quantizing, so stripes arriving together wait until the palette and
// lookup are complete. start + count must not exceed the source height, which is the length of
// linesDone.
std::shared_ptr<const TFastColorLookup> TRGBtoRGBConverter::PaletteFor(const TZelPictureBase& src,
                                                                       TZelPictureBase& dst,
                                                                       std::int32_t start,
                                                                       std::int32_t count) const {
    std::lock_guard guard(FJobLock);
    TPaletteJob& job = FJob;
    const bool samePicture =
        job.lookup && job.source == src.data[0] && job.linesize == src.linesize[0] &&
        job.width == src.width && job.height == src.height &&
        std::none_of(job.linesDone.begin() + start, job.linesDone.begin() + start + count,
                     [](bool done) { return done; });
    if (!samePicture) {
        const std::int32_t colours = std::int32_t(1) << dst.infos().cbits;
        const std::unique_ptr<TQuantizer> quantizer = QuantizerFor(colours);
        quantizer->ProcessPicture(src);
        std::vector<TBGRA> palette(static_cast<std::size_t>(colours));
        quantizer->GetColors(palette.data());
        std::memcpy(dst.data[1], palette.data(), palette.size() * 4);
        // The lookup keeps the first colour's choice for each 5:6:5 cell: it meets every
        // pixel once here, in picture order, so that stripes in any order choose alike.
        auto lookup = std::make_shared<TFastColorLookup>(*quantizer);
        const TPixelChannels c = PixelChannels(src.infos());
        for (std::int32_t y = 0; y < src.height; ++y) {
            const std::uint8_t* in = src.PixelAddress(0, 0, y);
            for (std::int32_t x = 0; x < src.width; ++x, in += c.step)
                lookup->Lookup(in[c.r], in[c.g], in[c.b]);
        }
        // The values follow the field order of TPaletteJob. All lines start as not done, and the
        // stored address is only compared, never read through.
        job = {src.data[0],
               src.linesize[0],
               src.width,
               src.height,
               std::vector<bool>(std::size_t(src.height)),
               src.height,
               std::move(lookup)};
    }
    std::fill(job.linesDone.begin() + start, job.linesDone.begin() + start + count, true);
    job.linesLeft -= count;
    // Taken before the job is cleared, since clearing drops the job's own reference. With 100
    // lines in stripes of 60 and 40, linesLeft goes to 40 and then 0, and the second stripe resets
    // the job yet still returns the lookup.
    std::shared_ptr<const TFastColorLookup> lookup = job.lookup;
    if (job.linesLeft <= 0) job = {};
    return lookup;
}

// The shared lookup is const once PaletteFor returns it, so the copy is made outside the lock.
void TRGBtoRGBConverter::PaletteStripe(const TZelPictureBase& src, TZelPictureBase& dst,
                                       std::int32_t start, std::int32_t count) const {
    // The lookup fills its cache as it goes: each stripe works on its own copy.
    TFastColorLookup lookup = *PaletteFor(src, dst, start, count);
    const TPixelChannels c = PixelChannels(src.infos());
    for (std::int32_t y = start; y < start + count; ++y) {
        const std::uint8_t* in = src.PixelAddress(0, 0, y);
        std::uint8_t* out = dst.PixelAddress(0, 0, y);
        for (std::int32_t x = 0; x < dst.width; ++x, in += c.step)
            out[x] = lookup.Lookup(in[c.r], in[c.g], in[c.b]);
    }
}

const TColorConverterClass TRGBtoRGBConverter::Class = {"TRGBtoRGBConverter",
                                                        &TRGBtoRGBConverter::CanConvert,
                                                        &CreateColorConverter<TRGBtoRGBConverter>};

bool TRGBtoRGBConverter::CanConvert(EPixelFormat src, EPixelFormat dst) {
    return IsRgb(PixelFormatInfo(src)) && IsRgb(PixelFormatInfo(dst));
}

TRGBtoRGBConverter::TRGBtoRGBConverter(EPixelFormat src_pix_fmt, EPixelFormat dst_pix_fmt,
                                       float /*brightness*/, float /*contrast*/,
                                       float /*saturation*/, TYUVStandard /*Standard*/)
    : TColorConverterBase(src_pix_fmt, dst_pix_fmt) {
    if (!CanConvert(src_pix_fmt, dst_pix_fmt)) return;
    const TPixelFormatInformation& si = PixelFormatInfo(src_pix_fmt);
    const TPixelFormatInformation& di = PixelFormatInfo(dst_pix_fmt);
    // Tested before the true-colour branch, so that equal formats are copied plane by plane.
    // Hardware pictures get no routine.
    if (src_pix_fmt == dst_pix_fmt) {
        if (si.pixel_type != PT_HW) FRoutine = CopyStripe;
        return;
    }
    if (IsTrueColour(si) && IsTrueColour(di)) {
        FRoutine = [map = ByteMap(si, di)](const TZelPictureBase& src, TZelPictureBase& dst,
                                           std::int32_t start, std::int32_t count) {
            TrueColourLines(src, dst, start, count, map);
        };
        return;
    }
    if (IsTrueColour(si) && IsRepackTarget(dst_pix_fmt)) {
        const bool dither = src_pix_fmt == PFMT_ARGB32 && di.bpp == 8 && di.cbits == 3;
        FRoutine = [dither](const TZelPictureBase& src, TZelPictureBase& dst, std::int32_t start,
                            std::int32_t count) { NarrowLines(src, dst, start, count, dither); };
        return;
    }
    // NarrowLines serves for widening too, because it reads and writes through 8-bit R, G, B and
    // A.
    if (src_pix_fmt == PFMT_RGB555LE && IsTrueColour(di) && di.bpp == 32) {
        FRoutine = [](const TZelPictureBase& src, TZelPictureBase& dst, std::int32_t start,
                      std::int32_t count) { NarrowLines(src, dst, start, count, false); };
        return;
    }
    if (si.pixel_type == PT_PALETTE && IsTrueColour(di)) FRoutine = PaletteLines;
    // This test and the one above exclude each other, as the source is either a palette or packed.
    // The routine holds this because the job and its lock live in the converter.
    if (IsTrueColour(si) && IsPaletteTarget(di))
        FRoutine = [this](const TZelPictureBase& src, TZelPictureBase& dst, std::int32_t start,
                          std::int32_t count) { PaletteStripe(src, dst, start, count); };
}

} // namespace pelvor
