/*
 * Draws a menu page for preview or playback and builds the sub-picture that carries its buttons.
 * open() must succeed before Render_video: it allocates the page-sized work picture, then opens
 * blocks, buttons and audio. Each video frame is composed in that work picture and scaled into the
 * caller's picture, with two caches that avoid redrawing: the finished frame while nothing moves,
 * and the blocks below the first moving one. A cache is valid while its recorded look, a list of
 * numbers describing the drawn state, equals the current one. close() releases everything and may
 * be followed by another open().
 */
#include "dvd/menu/menu_scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/mem.h>
}

#include "foundation/log.h"
#include "media/streams/av_subtitle.h"
#include "picture/core/bitmap32.h"
#include "picture/scale/scaler.h"
#include "picture/settings/dvd_palette.h"

namespace pelvor {
namespace {

constexpr std::int32_t kSubPaletteEntries = 16;
constexpr std::int32_t kIndexTail = 16;

// One axis of a view: positions squeezed or stretched by num / den about centre (division
// truncating toward zero); a grid offset in the view maps back by den / num.
struct ViewAxis {
    std::int32_t centre = 0;
    std::int32_t num = 1, den = 1;

    std::int32_t Map(std::int32_t v) const {
        // Squeezing by 9 / 12 about 240 maps 0 to 60 and 480 to 420. The product is formed in 64
        // bits so that it cannot overflow.
        return static_cast<std::int32_t>(centre + (std::int64_t{v} - centre) * num / den);
    }
    std::int32_t GridOffset(std::int32_t offset) const {
        return static_cast<std::int32_t>(std::int64_t{offset} * den / num);
    }
};

struct View {
    ViewAxis x, y;
    // Alphas of codes 0-3, and whether the palette is the first scheme's selection colours
    // (else the buttons' normal colours).
    std::array<std::uint8_t, 4> alphas;
    bool selection_palette;

    TMenuRect Map(const TMenuRect& r) const {
        return {x.Map(r.Left), y.Map(r.Top), x.Map(r.Right), y.Map(r.Bottom)};
    }
};

// Inside b even when empty, so that an empty rectangle still lies in the frame.
TMenuRect Intersect(const TMenuRect& a, const TMenuRect& b) {
    // b must be well formed, left not beyond right and top not beyond bottom, as std::clamp
    // requires.
    TMenuRect r{std::clamp(a.Left, b.Left, b.Right), std::clamp(a.Top, b.Top, b.Bottom),
                std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    // For a at -50 to -10 and b at 0 to 720, the left becomes 0 and the right -10; raising the
    // right to 0 leaves an empty span at the edge of b.
    if (r.Right < r.Left) r.Right = r.Left;
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    return r;
}

TMenuRect Union(const TMenuRect& a, const TMenuRect& b) {
    // Empty rectangles are not skipped: their corners widen the result like any others.
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

bool IsEmpty(const TMenuRect& r) {
    return r.Width() <= 0 || r.Height() <= 0;
}

// The eight colours of the button's scheme (color_scheme - 1, the first for 0 or a missing
// one); the default colours when the page has no scheme at all.
const TColor_Scheme::TColors& SchemeColors(const TMenu_Buttons& buttons, int scheme) {
    const TColor_Scheme* s = buttons.color_schemes.Scheme(scheme > 0 ? scheme - 1 : 0);
    if (!s) s = buttons.color_schemes.Scheme(0);
    return s ? s->Colors() : TColor_Scheme::DefaultColors();
}

TDVDSubColorTable ViewPalette(const TMenu_Buttons& buttons, const View& view) {
    TDVDSubColorTable colors = buttons.Colors;
    if (view.selection_palette) {
        const TColor_Scheme::TColors& scheme = SchemeColors(buttons, 0);
        std::copy_n(scheme.begin(), 4, colors.begin());
    }
    // Runs after the colours are copied, so the view's alphas replace those of the buttons' table
    // and of the scheme alike.
    for (std::size_t i = 0; i < colors.size(); ++i)
        colors[i].A = view.alphas[i];
    return colors;
}

// A zeroed bitmap rectangle of the area with the palette; false when memory ran out.
bool ShapeRect(AVSubtitleRect& rect, const TMenuRect& area, const TDVDSubColorTable& colors) {
    rect.type = SUBTITLE_BITMAP;
    rect.x = area.Left;
    rect.y = area.Top;
    rect.w = area.Width();
    rect.h = area.Height();
    rect.nb_colors = static_cast<int>(colors.size());
    // The tail keeps the request above zero bytes even for an empty area.
    const std::size_t bytes = std::size_t(rect.w) * std::size_t(rect.h) + kIndexTail;
    // Both planes come from FFmpeg's allocator, as FFmpeg frees subtitle planes with its own
    // functions. Zeroing makes code 0 the background where no button is drawn.
    rect.data[0] = static_cast<std::uint8_t*>(av_mallocz(bytes));
    rect.linesize[0] = rect.w;
    rect.data[1] = static_cast<std::uint8_t*>(av_mallocz(kSubPaletteEntries * 4));
    rect.linesize[1] = kSubPaletteEntries * 4;
    // A plane that was allocated stays attached to rect, so the caller has to release it through
    // the subtitle.
    if (!rect.data[0] || !rect.data[1]) return false;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // Palette entries are packed 32-bit values in native byte order. Slots after the colours
        // stay zero.
        const std::uint32_t entry = colors[i].Color32();
        std::memcpy(rect.data[1] + i * 4, &entry, 4);
    }
    return true;
}

// Copies the open buttons' grids into the rectangle as the view places them, each clipped
// to the rectangle on every side with its grid offset by what was clipped.
void DrawButtons(AVSubtitleRect& rect, const TMenuRect& area, const View& view,
                 const std::vector<std::unique_ptr<TMenu_Button_Renderer>>& buttons) {
    for (const auto& renderer : buttons) {
        const TMenu_Button& button = renderer->Button();
        if (!renderer->Opened()) {
            AddLogFmt(LK_WARNING, "Button %s has no sub-picture: it did not open", button.name());
            continue;
        }
        const TMenuRect placed = view.Map(button.scaled_rect());
        // The clip lies inside area, which keeps the writes below within the index plane. Where
        // buttons overlap, the later one overwrites the earlier, its code 0 included.
        const TMenuRect clip = Intersect(placed, area);
        for (std::int32_t y = clip.Top; y < clip.Bottom; ++y) {
            std::uint8_t* row = rect.data[0] + std::size_t(y - area.Top) * std::size_t(rect.w);
            // Offsets count from the unclipped position. A button placed at -10 and clipped at 0
            // starts reading 10 view pixels into its grid instead of at the beginning.
            const std::int32_t grid_row = view.y.GridOffset(y - placed.Top);
            for (std::int32_t x = clip.Left; x < clip.Right; ++x)
                row[x - area.Left] =
                    renderer->Getpixel_code(view.x.GridOffset(x - placed.Left), grid_row);
        }
    }
}

void FillRect(TBitmap32& dest, const TMenuRect& r, std::uint32_t color) {
    const TMenuRect clip = Intersect(r, {0, 0, dest.Width(), dest.Height()});
    for (std::int32_t y = clip.Top; y < clip.Bottom; ++y)
        std::fill(dest.ScanLine(y) + clip.Left, dest.ScanLine(y) + clip.Right, color);
}

// Copies the pixels of a kept picture of the same layout into `picture`, whose time stamp
// and settings stay.
bool CopyPixels(const TZelPictureBase& kept, TZelPictureBase& picture) {
    if (kept.is_empty() || picture.is_different(kept)) return false;
    // Saved because copy() also brings over the kept picture's settings, which copy_extras then
    // puts back.
    const TZelPictureBase settings = picture;
    if (!picture.copy(kept)) return false;
    picture.copy_extras(settings);
    return true;
}

// Frames of the menu player fall on this side of a part boundary but for rounding.
constexpr double kBoundaryTolerance = 1e-6;

} // namespace

bool ButtonsShownAt(const TMenu_Scene& page, double ts) {
    // part() assigns the exact end of the intro to the intro, so with an intro of 2 the frame at
    // 2.0 would show no buttons. The second test adds that frame, and those just short of it
    // through rounding, provided there is a main part.
    return page.part(ts) == MNUP_MAIN ||
           (page.main_duration() > 0 && std::abs(ts - page.main_start()) < kBoundaryTolerance);
}

// Creates one renderer for each block, button and audio source the page has now; items added to
// the page later get none. FBlocks keeps the page order, which is also the painting order.
TMenu_Scene_Renderer::TMenu_Scene_Renderer(TMenu_Scene& page) : FPage(page) {
    for (int i = 0; i < static_cast<int>(page.blocks.Count()); ++i)
        FBlocks.push_back(std::make_unique<TMenu_Block_Renderer>(*page.blocks.Items(i)));
    for (int i = 0; i < static_cast<int>(page.buttons.Count()); ++i)
        FButtons.push_back(std::make_unique<TMenu_Button_Renderer>(*page.buttons.Button(i)));
    for (int i = 0; i < static_cast<int>(page.audios.Count()); ++i)
        FAudioSources.push_back(std::make_unique<TAudio_Source_Renderer>(*page.audios.Items(i)));
}

TMenu_Scene_Renderer::~TMenu_Scene_Renderer() {
    close();
}

// Returns false when the work picture or a block cannot be opened, with fail_count back at 0.
// Buttons and audio sources that fail are merely counted and the page still opens. Blocks opened
// before a failure stay open until close().
bool TMenu_Scene_Renderer::open(std::int32_t& fail_count, bool open_audio) {
    fail_count = 0;
    if (!FWorkSpace.alloc(FPage.Width(), FPage.Height(), PFMT_YUV420P, false, false) ||
        FWorkSpace.is_empty())
        return false;
    Fpalette = CreateDVDPalette();
    for (const auto& block : FBlocks)
        if (!block->Open(fail_count)) {
            fail_count = 0;
            return false;
        }
    // Buttons come after the blocks because a text button takes its shape from a text graphic that
    // is already open.
    for (const auto& button : FButtons)
        if (!(button->IsTextButton() ? OpenTextButton(*button) : button->Open())) ++fail_count;
    if (open_audio)
        for (const auto& source : FAudioSources)
            if (!source->Open()) ++fail_count;
    return true;
}

bool TMenu_Scene_Renderer::OpenTextButton(TMenu_Button_Renderer& button) {
    const TMenu_Button& model = button.Button();
    TMenu_Graphic* graphic = nullptr;
    if (!FPage.findgraphic(model.location(), model.param(), GT_TEXT, graphic)) return false;
    for (const auto& block : FBlocks)
        for (const auto& text : block->Graphics()) {
            // Compares addresses to find the renderer of exactly the graphic the page search
            // returned. If that text did not open, the button fails too.
            if (&text->Graphic() != graphic || !text->Opened()) continue;
            const TMenu_Block* owner = graphic->Owner_Block();
            const TPictureRect& box = text->TextBox();
            // The text box is relative to its block, while the button needs page coordinates: a
            // box from 10 to 60 in a block at 100 becomes 110 to 160.
            const std::int32_t dx = owner ? owner->Left() : 0, dy = owner ? owner->Top() : 0;
            return button.OpenText(text->Text(),
                                   {box.Left + dx, box.Top + dy, box.Right + dx, box.Bottom + dy},
                                   text->TextColors());
        }
    return false;
}

bool TMenu_Scene_Renderer::close() {
    bool all_open = true;
    for (const auto& block : FBlocks)
        all_open = block->Close() && all_open;
    for (const auto& button : FButtons)
        all_open = button->Close() && all_open;
    for (const auto& source : FAudioSources)
        all_open = source->Close() && all_open;
    // The scaler was built for the current work picture and output, so the next open() must start
    // with a new one.
    FScaler.reset();
    FWorkSpace.free(true);
    // Each look is dropped together with its picture, so that a look never describes pixels that
    // are gone.
    FStillLook.clear();
    FStillFrame.free(true);
    FUnderlayLook.clear();
    FUnderlay.free(true);
    return all_open;
}

bool TMenu_Scene_Renderer::Seek(double position) {
    bool sought = true;
    for (const auto& block : FBlocks)
        sought = block->Seek(position) && sought;
    for (const auto& source : FAudioSources)
        sought = source->Seek(position) && sought;
    return sought;
}

bool TMenu_Scene_Renderer::has_audio() const {
    return std::any_of(FAudioSources.begin(), FAudioSources.end(),
                       [](const auto& source) { return source->Opened(); });
}

void TMenu_Scene_Renderer::SetAudioOutput(std::int32_t sample_rate, std::int32_t channels,
                                          std::int32_t sample_format) {
    for (const auto& source : FAudioSources)
        source->SetOutput(sample_rate, channels, sample_format);
}

bool TMenu_Scene_Renderer::Render_audio(double duration, TAudioSampleBase& samples) {
    // There is no mixing: the page must have exactly one audio source.
    if (FAudioSources.size() != 1) return false;
    double relative = 0;
    // The time stamp of samples is page time. The source receives the part and the time within it,
    // clamped to the page.
    const EMenuPart part = FPage.part(samples.timestamp, relative);
    return FAudioSources.front()->Render(part, relative, duration, samples);
}

bool TMenu_Scene_Renderer::Render_video(TZelPictureBase& picture) {
    if (FWorkSpace.is_empty()) return false;
    // Created on the first frame, when the output layout is known, and reused until close().
    if (!FScaler)
        FScaler = std::make_unique<TZelScaler>(FWorkSpace, picture, SCALER_ZEL_FASTLINEAR);
    double relative = 0;
    const EMenuPart part = FPage.part(picture.timestamp, relative);
    std::vector<std::int64_t> look;
    // Counts the leading blocks that are still at this time and collects their look. The page is
    // still as a whole when that covers all blocks.
    const std::size_t still_blocks = AppendStillLook(part, relative, look);
    const bool still = still_blocks == FBlocks.size();
    // The preview state matters for the finished frame alone; the underlay is taken before any
    // preview is drawn.
    if (still) AppendPreviewLook(picture.timestamp, look);
    if (still && look == FStillLook && CopyPixels(FStillFrame, picture)) return true;

    // The blocks before the first that plays a video are drawn once while their look holds.
    const std::size_t underlay_size = still ? 0 : look.size();
    if (!still && still_blocks > 0 && look == FUnderlayLook && CopyPixels(FUnderlay, FWorkSpace)) {
        FWorkSpace.timestamp = picture.timestamp;
    } else {
        FWorkSpace.FillRGB(0, 0, 0, 255);
        FWorkSpace.timestamp = picture.timestamp;
        for (std::size_t b = 0; b < still_blocks; ++b)
            FBlocks[b]->Render(part, relative, FWorkSpace);
        // Cleared before the copy, so a failed copy cannot leave an old look paired with unknown
        // pixels. The copy is made before the remaining blocks are drawn and thus holds just the
        // still ones beneath them.
        FUnderlayLook.clear();
        if (!still && still_blocks > 0 && FUnderlay.copy(FWorkSpace))
            FUnderlayLook.assign(look.begin(), look.begin() + std::ptrdiff_t(underlay_size));
    }
    // Still blocks above the first moving one are redrawn on each frame too, because they are
    // painted over it.
    for (std::size_t b = still_blocks; b < FBlocks.size(); ++b)
        FBlocks[b]->Render(part, relative, FWorkSpace);
    if (stt_preview && ButtonsShownAt(FPage, picture.timestamp))
        BlendHighlights(picture.timestamp - FPage.intro_duration());
    if (nav_preview) {
        TBitmap32 arrows(FPage.Width(), FPage.Height());
        Render_nav(arrows);
        BlendOverPage(arrows);
    }
    FWorkSpace.blend_mode = BM_ALPHAIGNORE;
    FScaler->scale(&FWorkSpace, &picture);
    // The look is stored again only if the copy succeeds. Moving frames leave it empty, so the
    // next still frame is drawn in full.
    FStillLook.clear();
    if (still && FStillFrame.copy(picture)) FStillLook = std::move(look);
    return true;
}

std::size_t TMenu_Scene_Renderer::AppendStillLook(EMenuPart part, double relative,
                                                  std::vector<std::int64_t>& look) {
    for (std::size_t b = 0; b < FBlocks.size(); ++b) {
        const std::size_t before = look.size();
        if (!FBlocks[b]->AppendLook(part, relative, look)) {
            // Removes whatever the refusing block has already appended, so that look describes
            // exactly the blocks before b.
            look.resize(before);
            return b;
        }
    }
    return FBlocks.size();
}

void TMenu_Scene_Renderer::AppendPreviewLook(double ts, std::vector<std::int64_t>& look) const {
    // The highlight preview changes with the whole second of the main part.
    const bool highlighted = stt_preview && ButtonsShownAt(FPage, ts);
    look.push_back(
        highlighted ? static_cast<std::int64_t>(std::nearbyint(ts - FPage.intro_duration())) : -1);
    look.push_back(nav_preview);
}

void TMenu_Scene_Renderer::BlendHighlights(double main_time) {
    TBitmap32 preview(FPage.stt_render_width(), FPage.stt_render_height());
    // Without a sub-picture frame size there is nothing to draw on, and the page stays as it is.
    if (preview.Empty()) return;
    Render_buttons(preview, main_time);
    BlendOverPage(preview);
}

void TMenu_Scene_Renderer::BlendOverPage(TBitmap32& bitmap) {
    if (bitmap.Empty()) return;
    TZelPictureBase over = TZelPictureBase::FromBitmap32(&bitmap);
    over.blend_mode = BM_ALPHAOVER;
    over.main_alpha = 255;
    // Built for each blend because the bitmap sizes differ: highlights use the sub-picture frame,
    // the arrows the page size.
    TZelScaler(over, FWorkSpace, SCALER_ZEL_FASTLINEAR).scale(nullptr, nullptr);
}

// Adds the colours of all schemes to the given palette, which may already hold others, and keeps
// it in place of the one from open(). The result is the palette's total number of used colours; a
// null palette gives 0.
int TMenu_Scene_Renderer::build_palette(std::shared_ptr<IDVDPalette> palette) {
    Fpalette = std::move(palette);
    if (!Fpalette) return 0;
    const TColor_Schemes& schemes = FPage.buttons.color_schemes;
    for (int i = 0; i < static_cast<int>(schemes.Count()); ++i)
        for (const TBGRA& color : schemes.Scheme(i)->Colors())
            Fpalette->push(color);
    return Fpalette->color_used();
}

bool TMenu_Scene_Renderer::Render_subtitle(TAVSubtitle& Sub, SUBTITLE_DISPLAY_SET targets) const {
    if (FButtons.empty()) return false;
    const std::int32_t width = std::max(FPage.stt_render_width(), 0);
    const std::int32_t height = std::max(FPage.stt_render_height(), 0);
    const TMenuRect frame{0, 0, width, height};
    // Starts from a real button, since an empty rectangle at the origin would stretch the union to
    // the corner. Buttons that did not open count as well.
    TMenuRect all = FButtons.front()->Button().scaled_rect();
    for (const auto& button : FButtons)
        all = Union(all, button->Button().scaled_rect());
    all = Intersect(all, frame);

    const ViewAxis same;
    // For a frame 480 high, rows 0 to 480 land on 60 to 420.
    const ViewAxis squeezed{height / 2, 9, 12};
    // For a frame 720 wide, column 100 lands on 14 and column 0 on -120, outside the frame.
    const ViewAxis stretched{width / 2, 12, 9};
    const std::array<std::uint8_t, 4> normal_alphas{0, 128, 128, 128};
    const std::array<std::uint8_t, 4> alternate_alphas{16, 128, 128, 128};
    std::vector<View> views;
    // Narrow and wide share one rectangle. The rectangles always follow the order normal,
    // letterbox, pan and scan, so the index of a view depends on which targets were asked for.
    if (targets & (SDS_NARROW | SDS_WIDE)) views.push_back({same, same, normal_alphas, true});
    if (targets & SDS_LETTERBOX) views.push_back({same, squeezed, alternate_alphas, false});
    if (targets & SDS_PANSCAN) views.push_back({stretched, same, alternate_alphas, false});

    Sub.free_rect();
    Sub.init();
    // The sub-picture covers the main part: with intro 2 and main 10 it lasts from 2 to 12.
    Sub.timestamp = FPage.intro_duration();
    Sub.SetEndTime(FPage.intro_duration() + FPage.main_duration());
    Sub.render_width = width;
    Sub.render_height = height;
    if (!Sub.Alloc_rect(static_cast<std::int32_t>(views.size()))) {
        Sub.free_rect();
        return false;
    }
    for (std::size_t i = 0; i < views.size(); ++i) {
        // Clipped again after mapping, because stretching can push the area out of the frame.
        const TMenuRect area = Intersect(views[i].Map(all), frame);
        AVSubtitleRect& rect = *Sub.rects[i];
        if (!ShapeRect(rect, area, ViewPalette(FPage.buttons, views[i]))) {
            // Also drops the rectangles already finished for earlier views, so a failure leaves no
            // partial result.
            Sub.free_rect();
            return false;
        }
        DrawButtons(rect, area, views[i], FButtons);
    }
    return true;
}

void TMenu_Scene_Renderer::Render_buttons(TBitmap32& Dest, double TimeStamp) const {
    const TMenu_Buttons& buttons = FPage.buttons;
    FillRect(Dest, {0, 0, Dest.Width(), Dest.Height()}, buttons.Colors[0].Color32());
    const std::int64_t count = static_cast<std::int64_t>(FButtons.size());
    const std::int64_t second = static_cast<std::int64_t>(std::nearbyint(TimeStamp));
    for (std::int64_t i = 0; i < count; ++i) {
        const TMenu_Button_Renderer& renderer = *FButtons[std::size_t(i)];
        const TMenu_Button& button = renderer.Button();
        if (!renderer.Opened()) continue;
        // Each button has a two-second slot in a cycle of 2 * count seconds. With three buttons,
        // second 0 gives phases 0, 2 and 4, so the first is highlighted; at second 2 the phases
        // are 2, 4 and 0, and the third is. Adding 2 * count and reducing again keeps the phase
        // from going negative. Buttons that did not open still occupy their slot.
        const std::int64_t phase = ((second + 2 * i) % (2 * count) + 2 * count) % (2 * count);
        TDVDSubColorTable colors = buttons.Colors;
        if (phase < 2) {
            const TColor_Scheme::TColors& scheme = SchemeColors(buttons, button.color_scheme());
            // Phase 0 takes the scheme's colours 0-3 and phase 1 takes colours 4-7. In other
            // phases the buttons' normal colours remain.
            std::copy_n(scheme.begin() + phase * 4, 4, colors.begin());
        }
        const std::int32_t left = button.scaled_left(), top = button.scaled_top();
        const std::int32_t columns =
            std::min(renderer.render_width(), FPage.Width() - std::min(left, FPage.Width()));
        const TMenuRect clip =
            Intersect(TMenuRect::FromBounds(left, top, columns, renderer.render_height()),
                      {0, 0, Dest.Width(), Dest.Height()});
        for (std::int32_t y = clip.Top; y < clip.Bottom; ++y) {
            std::uint32_t* row = Dest.ScanLine(y);
            // The grid is drawn one to one, and indices count from the unclipped corner so that
            // clipping at the left or top does not shift the image.
            for (std::int32_t x = clip.Left; x < clip.Right; ++x)
                row[x] = colors[renderer.Getpixel_code(x - left, y - top)].Color32();
        }
    }
    constexpr std::uint32_t kOverlapRed = 0xFFFF0000;
    // Drawn after all buttons so that none covers the marking. Starting j at i + 1 visits each
    // pair once and never compares a button with itself.
    for (std::size_t i = 0; i < FButtons.size(); ++i)
        for (std::size_t j = i + 1; j < FButtons.size(); ++j) {
            const TMenuRect overlap =
                Intersect(FButtons[i]->Button().BoundRect(), FButtons[j]->Button().BoundRect());
            if (!IsEmpty(overlap)) FillRect(Dest, overlap, kOverlapRed);
        }
}

} // namespace pelvor
