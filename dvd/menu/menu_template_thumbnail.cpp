// The picture shown for a template in template lists: its thumbnail file, or a drawn text
// standing in for a missing, empty or unreadable one.

#include <filesystem>

#include "dvd/menu/menu_template.h"
#include "picture/core/bitmap32.h"
#include "picture/loaders/image_loaders.h"
#include "picture/text/ass_library.h"
#include "picture/text/ass_track.h"

namespace pelvor {
namespace {

constexpr std::int32_t kThumbTextWidth = 320;
constexpr std::int32_t kThumbTextHeight = 240;
// The text keeps this much room at each side.
constexpr std::int32_t kThumbTextMargin = 10;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

void SetupThumbTextStyle(TTypeSettingEntry& style) {
    style.SetRenderResX(kThumbTextWidth);
    style.SetRenderResY(kThumbTextHeight);
    style.SetAlign(MIDDLE_CENTER);
    style.SetLeftMargin(0);
    style.SetRightMargin(0);
    style.SetVertMargin(0);
    style.SetOutlineSize(0);
    style.SetShadowOffset(0);
    style.SetTextColor(TBGRA{0, 0, 0, 255});
}

// The width the text takes in the style; 0 when nothing is drawn.
std::int32_t TextWidth(Tass_track& track, const std::string& text, const TTypeSettingEntry& style) {
    TBitmap32 box;
    return track.render_text(text, style, box) ? box.Width() : 0;
}

// Characters cut from the middle, one at a time, until the text fits the picture.
std::string FittedText(Tass_track& track, std::string text, const TTypeSettingEntry& style) {
    const std::int32_t room = kThumbTextWidth - 2 * kThumbTextMargin;
    std::string head = text.substr(0, text.size() / 2);
    std::string tail = text.substr(text.size() / 2);
    while (TextWidth(track, text, style) > room && (!head.empty() || !tail.empty())) {
        if (head.size() >= tail.size())
            head.pop_back();
        else
            tail.erase(0, 1);
        text = head + std::string(kEllipsis) + tail;
    }
    return text;
}

// A white picture with the text centred on it in black.
void DrawThumbText(TBitmap32& picture, const std::string& text) {
    picture.SetSize(kThumbTextWidth, kThumbTextHeight);
    std::fill_n(picture.Bits(), std::size_t(kThumbTextWidth) * kThumbTextHeight, kWhite);
    TTypeSettingEntry style;
    SetupThumbTextStyle(style);
    Tass_track track(GlobalAssLib());
    track.render_text(FittedText(track, text, style), style, picture);
}

} // namespace

std::string Tmenu_Template::thumbnail() {
    return localized_names.Getbest_name(locale).Thumbnail;
}

const TBitmap32& Tmenu_Template::thumbnail_image() {
    if (!FThumb_bmp) load_thumb();
    return *FThumb_bmp;
}

bool Tmenu_Template::load_thumb() {
    FThumb_bmp = std::make_unique<TBitmap32>();
    FThumb_loaded = false;
    const std::string file = thumbnail();
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
        DrawThumbText(*FThumb_bmp, "NO THUMB");
        return false;
    }
    if (LoadImageFile(FThumb_bmp.get(), nullptr, file, LM_FULLVIEW, {}) != LOAD_SUCCESS) {
        DrawThumbText(*FThumb_bmp, "INVALID THUMB");
        return false;
    }
    if (FThumb_bmp->Empty()) {
        DrawThumbText(*FThumb_bmp, "EMPTY");
        return false;
    }
    FThumb_loaded = true;
    return true;
}

} // namespace pelvor
