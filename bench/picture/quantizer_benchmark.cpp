// A 720 x 576 BGRA frame to 16 and 256 colours: ours (the RGB-to-palette converter: the
// neural quantizer for 16, the octree for 256, no dithering) against libimagequant (no
// dithering) and ffmpeg's palettegen/paletteuse filters (no dithering; the time of the
// whole ffmpeg run, start-up included). Prints each one's time and the mean squared error
// of the palette picture against the frame.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <libimagequant.h>

#include "picture/convert/color_converter.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace {

// The same size is written as 720x576 in the ffmpeg commands below, so the two have to be changed
// together.
constexpr int kWidth = 720, kHeight = 576;

// A frame of ffmpeg's testsrc2 pattern: gradients, text and moving shapes.
std::vector<std::uint8_t> Frame(const test::ScratchFolder& folder) {
    // The file stays in the scratch folder after it is read, because Palettegen feeds it to ffmpeg
    // again. When ffmpeg fails its output is printed, and the caller notices the failure by the
    // size of the returned data.
    const std::string file = folder.file("frame.bgra");
    const auto result = test::RunPeer("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576 "
                                      "-frames:v 1 -pix_fmt bgra -f rawvideo '" +
                                      file + "'");
    if (result.Status != 0) std::fprintf(stderr, "%s\n", result.Output.c_str());
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

// Mean squared error over R, G, B of colours given per pixel (B, G, R order) against the
// BGRA frame.
double MeanSquaredError(const std::vector<std::uint8_t>& frame,
                        const std::function<const std::uint8_t*(int)>& colourOf) {
    // Alpha is left out, so colourOf has to give just three readable bytes. It is called with the
    // pixel number counted row by row, where pixel 725 is x = 5, y = 1.
    double sum = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const std::uint8_t* c = colourOf(i);
        for (int k = 0; k < 3; ++k) {
            const double d = double(c[k]) - frame[std::size_t(i) * 4 + k];
            sum += d * d;
        }
    }
    return sum / (3.0 * kWidth * kHeight);
}

// Gives the mean wall-clock time of one run, on a clock that does not jump when the system time is
// set.
template <typename Run> double Milliseconds(int repeats, Run run) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count() /
           repeats;
}

void Ours(const std::vector<std::uint8_t>& frame, int colours) {
    TZelPictureBase src, dst;
    src.alloc(kWidth, kHeight, PFMT_BGRA32, false, false);
    // Copied row by row because the lines of the picture may be longer than the 2880 bytes of
    // pixels in the packed frame.
    for (int y = 0; y < kHeight; ++y)
        std::copy_n(&frame[std::size_t(y) * kWidth * 4], kWidth * 4, src.PixelAddress(0, 0, y));
    // Any count other than 16 selects the 256-colour format, and with it the other quantizer.
    const EPixelFormat format = colours == 16 ? PFMT_PAL4 : PFMT_PAL8;
    dst.alloc(kWidth, kHeight, format, false, false);
    const TColorConverterPtr converter = TColorConverters::Converter(PFMT_BGRA32, format);
    const double ms = Milliseconds(5, [&] { converter->Convert(src, dst, 0, kHeight); });
    // Plane 1 holds the palette at four bytes per entry, and the pixel's byte in plane 0 is the
    // index: index 3 reads its colour at byte 12.
    const double mse = MeanSquaredError(frame, [&](int i) {
        return dst.data[1] + 4 * dst.PixelAddress(0, i % kWidth, i / kWidth)[0];
    });
    std::printf("%-14s %4d colours %10.2f ms %10.2f MSE\n", "ours", colours, ms, mse);
}

void Libimagequant(const std::vector<std::uint8_t>& frame, int colours) {
    std::vector<std::uint8_t> rgba(frame.size()), indices(std::size_t(kWidth) * kHeight);
    // libimagequant takes R, G, B, A, so red and blue change places. This is done before the clock
    // starts.
    for (std::size_t i = 0; i < frame.size(); i += 4) {
        rgba[i] = frame[i + 2];
        rgba[i + 1] = frame[i + 1];
        rgba[i + 2] = frame[i];
        rgba[i + 3] = frame[i + 3];
    }
    // Has room for the largest palette whatever the count asked for. Entries are stored as B, G,
    // R, the order MeanSquaredError compares in.
    std::vector<std::uint8_t> palette(256 * 3);
    // The whole cycle is timed, from making the attributes to freeing them, so that each of the
    // five runs starts from nothing.
    const double ms = Milliseconds(5, [&] {
        liq_attr* attr = liq_attr_create();
        liq_set_max_colors(attr, colours);
        liq_image* image = liq_image_create_rgba(attr, rgba.data(), kWidth, kHeight, 0);
        liq_result* result = nullptr;
        if (liq_image_quantize(image, attr, &result) == LIQ_OK) {
            // The dithering level must be set before the remapping, which is the step that applies
            // it.
            liq_set_dithering_level(result, 0);
            liq_write_remapped_image(result, image, indices.data(), indices.size());
            // Read after the remapping, since libimagequant may still refine the palette there.
            // The entries belong to the result, so they are copied out before it is destroyed.
            const liq_palette* entries = liq_get_palette(result);
            for (unsigned k = 0; k < entries->count; ++k) {
                palette[k * 3] = entries->entries[k].b;
                palette[k * 3 + 1] = entries->entries[k].g;
                palette[k * 3 + 2] = entries->entries[k].r;
            }
            liq_result_destroy(result);
        }
        liq_image_destroy(image);
        liq_attr_destroy(attr);
    });
    const double mse = MeanSquaredError(
        frame, [&](int i) { return &palette[std::size_t(indices[std::size_t(i)]) * 3]; });
    std::printf("%-14s %4d colours %10.2f ms %10.2f MSE\n", "libimagequant", colours, ms, mse);
}

void Palettegen(const test::ScratchFolder& folder, const std::vector<std::uint8_t>& frame,
                int colours) {
    const std::string in = folder.file("frame.bgra"), out = folder.file("quantized.bgra");
    // The frame is split because palettegen uses up one copy to find the colours while paletteuse
    // needs the other to draw with. With reserve_transparent=0 no palette entry is set aside for
    // transparency.
    const std::string command =
        "ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s 720x576 -i '" + in +
        "' -filter_complex \"split[a][b];[a]palettegen=max_colors=" + std::to_string(colours) +
        ":reserve_transparent=0[p];[b][p]paletteuse=dither=none\" -pix_fmt bgra -f rawvideo '" +
        out + "'";
    // Run once, and the time includes starting the process and reading and writing the raw files.
    const double ms = Milliseconds(1, [&] { test::RunPeer(command); });
    std::ifstream stream(out, std::ios::binary);
    const std::vector<std::uint8_t> quantized{std::istreambuf_iterator<char>(stream), {}};
    // A failed run shows here as a missing or short file. The check also keeps the lookup below
    // within the data, as it reads four bytes apart for every pixel of the frame.
    if (quantized.size() != frame.size()) {
        std::printf("%-14s %4d colours: ffmpeg gave no frame\n", "palettegen", colours);
        return;
    }
    const double mse =
        MeanSquaredError(frame, [&](int i) { return &quantized[std::size_t(i) * 4]; });
    std::printf("%-14s %4d colours %10.2f ms %10.2f MSE\n", "palettegen", colours, ms, mse);
}

} // namespace
} // namespace pelvor

int main() {
    using namespace pelvor;
    const test::ScratchFolder folder;
    const std::vector<std::uint8_t> frame = Frame(folder);
    // A complete frame is 720 * 576 * 4 = 1658880 bytes. The three contenders index it without
    // further checks, so anything else ends the program here.
    if (frame.size() != std::size_t(kWidth) * kHeight * 4) return 1;
    for (const int colours : {16, 256}) {
        Ours(frame, colours);
        Libimagequant(frame, colours);
        Palettegen(folder, frame, colours);
    }
    return 0;
}
