/*
 * Turns a button's mask picture, or the drawn text of its label, into a grid of pixel codes at the
 * button's scaled size. Open loads the mask itself, while OpenText takes a finished picture and
 * first moves the button onto it; both end in BuildGrid and then mark the button open. That flag
 * lives in the button, not here. A later change of size, scale or source colours reaches the grid
 * only after Close and another opening.
 */
#include "dvd/menu/menu_button_renderer.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "foundation/log.h"
#include "picture/core/bitmap32.h"
#include "picture/loaders/image_loaders.h"

namespace pelvor {
namespace {

// The text after the last "\", "/" or ":".
std::string_view FilePart(std::string_view value) {
    const std::size_t cut = value.find_last_of("\\/:");
    return cut == std::string_view::npos ? value : value.substr(cut + 1);
}

// The source position of grid position i: the nearest (halves to even), kept in the picture.
std::int32_t SourceIndex(std::int32_t i, std::int32_t source_extent, std::int32_t grid_extent) {
    // Multiplying as double avoids integer overflow. When enlarging, rounding can pass the last
    // pixel: 2 source pixels on a grid of 4 put i = 3 at 1.5, rounded to 2 and clamped to 1.
    const double position = std::nearbyint(double(i) * source_extent / grid_extent);
    return std::clamp(static_cast<std::int32_t>(position), 0, source_extent - 1);
}

std::uint8_t NearestCode(const TBGRA& pixel, const TDVDSubColorTable& reference) {
    std::uint8_t best = 0;
    std::uint32_t best_distance = pixel.BGR_distance(reference[0]);
    // An exact match ends the search, since no later colour can be nearer.
    for (std::uint8_t code = 1; code < reference.size() && best_distance != 0; ++code) {
        const std::uint32_t distance = pixel.BGR_distance(reference[code]);
        if (distance < best_distance) {
            best = code;
            best_distance = distance;
        }
    }
    return best;
}

} // namespace

bool TMenu_Button_Renderer::Open() {
    if (Opened()) return true;
    if (IsTextButton()) return false;
    const std::string file = FButton.Getlocalized_file_name();
    if (file.empty()) return false;
    TBitmap32 mask;
    // A picture that loads but is empty counts as a failure too, and the button stays closed.
    if (LoadImageFile(&mask, nullptr, file, LM_PREVIEW, {}) != LOAD_SUCCESS || mask.Empty()) {
        AddLogFmt(LK_ERROR, "The mask %s of button %s does not load", file, FButton.name());
        return false;
    }
    BuildGrid(mask, FButton.Src_Colors(), FButton.scaled_width(), FButton.scaled_height());
    FButton.SetOpened(true);
    return true;
}

bool TMenu_Button_Renderer::IsTextButton() const {
    // The comparison is case-sensitive: a value ending in "text" is taken as a mask file.
    return FilePart(FButton.value()) == kTextButtonValue;
}

bool TMenu_Button_Renderer::OpenText(const TBitmap32& text, const TMenuRect& page_box,
                                     const TDVDSubColorTable& colors) {
    if (Opened()) return true;
    if (text.Empty()) return false;
    // Colours and bounds must be set before BuildGrid, which gets them back from the button: a box
    // 200 wide at X_Scale 0.5 gives a grid 100 wide. Both stay changed after Close.
    for (int code = 0; code < 4; ++code)
        FButton.SetSrc_Color(code, colors[std::size_t(code)]);
    FButton.SetBounds(page_box.Left, page_box.Top, page_box.Width(), page_box.Height());
    BuildGrid(text, FButton.Src_Colors(), FButton.scaled_width(), FButton.scaled_height());
    FButton.SetOpened(true);
    return true;
}

bool TMenu_Button_Renderer::Close() {
    const bool was_open = Opened();
    FButton.SetOpened(false);
    FPixelCodes = {};
    // With a size of 0 x 0 every coordinate is outside, so reading a closed grid gives 0.
    Frender_width = Frender_height = 0;
    return was_open;
}

std::uint8_t TMenu_Button_Renderer::Getpixel_code(std::int32_t X, std::int32_t Y) const {
    if (X < 0 || Y < 0 || X >= Frender_width || Y >= Frender_height) return 0;
    return FPixelCodes[std::size_t(Y) * std::size_t(Frender_width) + std::size_t(X)] & 3;
}

void TMenu_Button_Renderer::Setpixel_code(std::int32_t X, std::int32_t Y, std::uint8_t Value) {
    if (X < 0 || Y < 0 || X >= Frender_width || Y >= Frender_height) return;
    FPixelCodes[std::size_t(Y) * std::size_t(Frender_width) + std::size_t(X)] = Value & 3;
}

void TMenu_Button_Renderer::BuildGrid(const TBitmap32& picture, const TDVDSubColorTable& reference,
                                      std::int32_t width, std::int32_t height) {
    Frender_width = std::max(width, 0);
    Frender_height = std::max(height, 0);
    // An empty picture has no rows to read, so the grid becomes empty and the loops below do not
    // run.
    if (picture.Empty()) Frender_width = Frender_height = 0;
    FPixelCodes.assign(std::size_t(Frender_width) * std::size_t(Frender_height), 0);
    const bool same_size = picture.Width() == Frender_width && picture.Height() == Frender_height;
    for (std::int32_t r = 0; r < Frender_height; ++r) {
        const std::int32_t source_row =
            same_size ? r : SourceIndex(r, picture.Height(), Frender_height);
        const std::uint32_t* row = picture.ScanLine(source_row);
        for (std::int32_t i = 0; i < Frender_width; ++i) {
            const std::int32_t source_column =
                same_size ? i : SourceIndex(i, picture.Width(), Frender_width);
            Setpixel_code(i, r, NearestCode(TBGRA::FromColor32(row[source_column]), reference));
        }
    }
}

} // namespace pelvor
