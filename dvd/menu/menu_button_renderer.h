// A page button turned into the 2-bit pixel codes of the DVD sub-picture: its mask picture
// read at the sub-picture scale, each pixel given the code of its nearest reference colour.
#pragma once

#include <cstdint>
#include <vector>

#include "dvd/menu/menu_button.h"

namespace pelvor {

class TBitmap32;

// Pixel codes: 0 background, 1 pattern, 2 emphasis 1, 3 emphasis 2 (TDVDSubColorTable order).
class TMenu_Button_Renderer {
public:
    // The button stays the caller's and must outlive the renderer.
    explicit TMenu_Button_Renderer(TMenu_Button& button) : FButton(button) {}

    TMenu_Button& Button() const { return FButton; }
    bool Opened() const { return FButton.Opened(); }

    // Builds the grid from the button's mask picture; true at once when already open. A
    // button without a mask that loads stays closed, and so does a label ("TEXT") button,
    // which opens through OpenText.
    bool Open();
    // A label button: its area becomes the drawn text's (page coordinates), its source
    // colours the text style's, its grid read from the text picture.
    bool OpenText(const TBitmap32& text, const TMenuRect& page_box,
                  const TDVDSubColorTable& colors);
    bool IsTextButton() const;
    // Frees the grid; whether the button was open.
    bool Close();

    std::int32_t render_width() const { return Frender_width; }
    std::int32_t render_height() const { return Frender_height; }
    // 0 outside the grid.
    std::uint8_t Getpixel_code(std::int32_t X, std::int32_t Y) const;
    // Nothing outside the grid.
    void Setpixel_code(std::int32_t X, std::int32_t Y, std::uint8_t Value);

    // The grid of width x height codes read from picture: pixel for pixel when the sizes
    // agree, else grid pixel (i, r) from the picture pixel nearest to (i x picture width /
    // width, r x picture height / height). Each code is the reference colour nearest over B,
    // G, R (the lower code on a tie).
    void BuildGrid(const TBitmap32& picture, const TDVDSubColorTable& reference, std::int32_t width,
                   std::int32_t height);

private:
    TMenu_Button& FButton;
    std::vector<std::uint8_t> FPixelCodes;
    std::int32_t Frender_width = 0;
    std::int32_t Frender_height = 0;
};

// The file-name part of a button's value is this word for a button that highlights its label.
inline constexpr const char* kTextButtonValue = "TEXT";

} // namespace pelvor
