/*
 * Draws blocks onto a page picture. The block renderer copies the page beneath a block into a
 * workspace of the block's own size, lets its graphics draw over that copy in turn, blends the
 * result back at the animated place, size and alpha, and adds the reflection. Pictures and text
 * are prepared once in Open and merely scaled when drawn, while a video decodes forward to the
 * frame due at the page's timestamp. Open has to come before Render, which otherwise draws
 * nothing.
 */
#include "dvd/menu/menu_block_renderer.h"

#include <algorithm>
#include <cmath>

#include "dvd/menu/menu_text_placeholders.h"
#include "foundation/log.h"
#include "picture/core/bitmap32.h"
#include "picture/kernels/pixel_kernels.h"
#include "picture/loaders/image_loaders.h"
#include "picture/scale/scaler.h"
#include "picture/text/ass_track.h"

namespace pelvor {
namespace {

TPictureRect BoundsOf(std::int32_t left, std::int32_t top, std::int32_t width,
                      std::int32_t height) {
    return {left, top, left + width, top + height};
}

// Scales a rectangle of src into one of dst, blending by src's blend mode.
void ScaleInto(const TZelPictureBase& src, const TPictureRect& from, TZelPictureBase& dst,
               const TPictureRect& to) {
    TZelScaler scaler(src, from, dst, to, SCALER_ZEL_FASTLINEAR);
    scaler.scale(nullptr, nullptr);
}
void ScaleInto(const TZelPictureBase& src, TZelPictureBase& dst, const TPictureRect& to) {
    ScaleInto(src, src.BoundsRect(), dst, to);
}

// The part of the block picture that lands on the page's part `clip` of `rect`.
TPictureRect WorkspacePart(const TPictureRect& rect, const TPictureRect& clip,
                           const TZelPictureBase& workspace) {
    // Scales an offset on the page to one in the workspace. A block drawn 200 wide at -50 from a
    // workspace 400 wide shows from offset 50, which is 50 * 400 / 200 = 100. The product is taken
    // in 64 bits so it cannot overflow, and Render turns away widths and heights below 2, so span
    // is not zero.
    const auto at = [](std::int32_t offset, std::int32_t extent, std::int32_t span) {
        return static_cast<std::int32_t>(std::int64_t{offset} * extent / span);
    };
    return {at(clip.Left - rect.Left, workspace.width, rect.Width()),
            at(clip.Top - rect.Top, workspace.height, rect.Height()),
            at(clip.Right - rect.Left, workspace.width, rect.Width()),
            at(clip.Bottom - rect.Top, workspace.height, rect.Height())};
}

// Logs nothing itself: a missing picture is an error to its caller, a missing mask just means no
// mask.
bool LoadPicture(const std::string& file, TBitmap32& picture) {
    return !file.empty() &&
           LoadImageFile(&picture, nullptr, file, LM_PREVIEW, {}) == LOAD_SUCCESS &&
           !picture.Empty();
}

// The luminance of the mask drawn at width x height, one byte per pixel.
std::vector<std::uint8_t> LuminanceMap(TBitmap32& mask, std::int32_t width, std::int32_t height) {
    TBitmap32 sized(width, height);
    std::vector<std::uint8_t> map;
    // The callers read an empty map as having no mask.
    if (sized.Empty()) return map;
    TZelPictureBase from = TZelPictureBase::FromBitmap32(&mask);
    TZelPictureBase to = TZelPictureBase::FromBitmap32(&sized);
    TZelScaler(from, to, SCALER_ZEL_FASTLINEAR).scale(nullptr, nullptr);
    map.reserve(std::size_t(width) * std::size_t(height));
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint32_t* m = sized.ScanLine(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t r = (m[x] >> 16) & 0xFF, g = (m[x] >> 8) & 0xFF, b = m[x] & 0xFF;
            // The weights add up to 256, so white gives exactly 255 and the result fits a byte;
            // pure green gives 255 * 174 / 256 = 173.
            map.push_back(static_cast<std::uint8_t>((r * 61 + g * 174 + b * 21) / 256));
        }
    }
    return map;
}

// Each pixel's alpha becomes the luminance of the mask drawn at the picture's size.
void ApplyLuminanceMask(TBitmap32& picture, TBitmap32& mask) {
    const std::vector<std::uint8_t> map = LuminanceMap(mask, picture.Width(), picture.Height());
    // Without a map the picture keeps its own alpha.
    if (map.empty()) return;
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        std::uint32_t* row = picture.ScanLine(y);
        const std::uint8_t* luma = map.data() + std::size_t(y) * std::size_t(picture.Width());
        for (std::int32_t x = 0; x < picture.Width(); ++x)
            row[x] = (row[x] & 0xFFFFFF) | (std::uint32_t(luma[x]) << 24);
    }
}

// Frame times are read from the file and page times summed frame by frame: they are the same
// instant when this close.
constexpr double kSameInstant = 1e-3;

} // namespace

bool TMenu_Graphic_renderer::Open() {
    if (Opened()) return true;
    const EGraphicType type = FGraphic.fix_gfx_type();
    // A type other than these three leaves the graphic closed.
    const bool opened = type == GT_TEXT     ? OpenText()
                        : type == GT_BITMAP ? OpenPicture()
                                            : type == GT_VIDEO && OpenVideo();
    FGraphic.SetOpened(opened);
    return opened;
}

// The workspace holds the picture in 4:2:0 with its own alpha.
bool TMenu_Graphic_renderer::Prepare(TBitmap32& picture) {
    // An empty picture, such as a text that drew nothing, still counts as opened; the workspace
    // stays empty and Render passes over it.
    if (picture.Empty()) return true;
    if (!FWorkSpace.alloc(picture.Width(), picture.Height(), PFMT_YUV420P, true, false))
        return false;
    TZelPictureBase source = TZelPictureBase::FromBitmap32(&picture);
    // The colours are copied unblended, since the new workspace has nothing worth blending with;
    // the alpha follows separately below.
    source.blend_mode = BM_ALPHAIGNORE;
    ScaleInto(source, FWorkSpace, FWorkSpace.BoundsRect());
    // Alpha is the fourth byte of each 32-bit pixel, hence the start at 3 and the step of 4.
    FWorkSpace.copy_alphamap(reinterpret_cast<const std::uint8_t*>(picture.Bits()) + 3, 4);
    return true;
}

bool TMenu_Graphic_renderer::OpenPicture() {
    TBitmap32 picture;
    if (!LoadPicture(FGraphic.Getlocalized_file_name(), picture)) {
        AddLogFmt(LK_ERROR, "The picture of graphic %s does not load", FGraphic.name());
        return false;
    }
    TBitmap32 mask;
    // For pictures and videos the type setting is read as the name of a mask file. The mask is
    // optional, and a failure to load it goes unreported.
    if (LoadPicture(FGraphic.Get_TypeSetting_As_FileName(), mask))
        ApplyLuminanceMask(picture, mask);
    // The box may differ in size from the picture: Render stretches the whole picture into it.
    FPlaced = BoundsOf(FGraphic.Left(), FGraphic.Top(), FGraphic.Width(), FGraphic.Height());
    return Prepare(picture);
}

bool TMenu_Graphic_renderer::OpenVideo() {
    // At least one pixel each way, so that a graphic without a size still gets a workspace.
    const std::int32_t width = std::max(FGraphic.Width(), 1);
    const std::int32_t height = std::max(FGraphic.Height(), 1);
    if (!FVideo.Open(FGraphic.Getlocalized_file_name(), AVMEDIA_TYPE_VIDEO,
                     FGraphic.src_stream_index(), FGraphic.src_start_time())) {
        AddLogFmt(LK_ERROR, "The video of graphic %s does not open", FGraphic.name());
        return false;
    }
    // The workspace has the graphic's size, not the video's, so frames are scaled once when taken
    // and the mask matches it pixel for pixel.
    if (!FWorkSpace.alloc(width, height, PFMT_YUV420P, false, false)) {
        // Render chooses the video path by whether the decoder is open, so it must not stay open
        // after a failure.
        FVideo.Close();
        return false;
    }
    FPlaced = BoundsOf(FGraphic.Left(), FGraphic.Top(), width, height);
    Fsrc_timestamp_offset = FGraphic.src_start_time();
    TBitmap32 mask;
    // Cleared first, since an old map would otherwise go on masking when no new one loads.
    FAlphaMap.clear();
    if (LoadPicture(FGraphic.Get_TypeSetting_As_FileName(), mask))
        FAlphaMap = LuminanceMap(mask, width, height);
    FHaveFrame = FSeeked = FEnded = false;
    return true;
}

// The text is drawn once: it stands still for the whole page. It is laid out from the top of
// its box, wrapped between the side margins, and only then placed in the box by the style's
// alignment: a text taller than its box keeps its first lines, where a bottom-aligned layout
// (or a vertical margin as tall as the box) would push every line out of it. Side margins
// that leave no room between them are not used.
bool TMenu_Graphic_renderer::OpenText() {
    // An empty text is not logged, though the block still counts it among its failures.
    if (FGraphic.value().empty()) return false;
    TTypeSettingEntry* used = FGraphic.used_typesetting();
    if (!used) {
        AddLogFmt(LK_ERROR, "The text style %s of graphic %s does not exist", FGraphic.Style(),
                  FGraphic.name());
        return false;
    }
    // A separate entry takes the changes below, so the graphic's own style keeps its alignment and
    // margins.
    TTypeSettingEntry style;
    used->AssignTo(style);
    style.SetRenderResX(FGraphic.Width());
    style.SetRenderResY(FGraphic.Height());
    // The alignments form three rows of three: a % 3 is the column and a / 3 the row. So 7 means
    // column 1, row 2: centred at the bottom. A value out of range falls back to the top left.
    const int a = style.Align() >= TOP_LEFT && style.Align() <= BOTTOM_RIGHT ? style.Align() : 0;
    // Only the column is kept for the layout, which thus runs from the top; the row is applied
    // when the text is placed.
    style.SetAlign(EAlignment(a % 3));
    style.SetVertMargin(0);
    if (style.LeftMargin() + style.RightMargin() >= FGraphic.Width()) {
        style.SetLeftMargin(0);
        style.SetRightMargin(0);
    }
    Tass_track track(GlobalAssLib());
    track.prepare_menu();
    FText = TBitmap32();
    TPictureRect laid_out;
    if (!track.render_text(ExpandMenuTextPlaceholders(FGraphic, FGraphic.value()), style, FText,
                           &laid_out))
        FText = TBitmap32();
    // With room for 300 and a size of 100 the three choices give 0, 100 and 200.
    const auto place = [](int where, std::int32_t room, std::int32_t size) {
        return where == 1 ? (room - size) / 2 : where == 2 ? room - size : 0;
    };
    // A text reaching the box's bottom did not fit: its first lines go to the top.
    const std::int32_t top =
        laid_out.Bottom >= FGraphic.Height() ? 0 : place(a / 3, FGraphic.Height(), FText.Height());
    // The box has the size of the drawn text, not of the graphic, so drawing does not stretch the
    // letters.
    FTextBox = BoundsOf(FGraphic.Left() + place(a % 3, FGraphic.Width(), FText.Width()),
                        FGraphic.Top() + top, FText.Width(), FText.Height());
    FTextColors = {style.BackGroundColor(), style.TextColor(), style.OutlineColor(),
                   style.ShadowColor()};
    FPlaced = FTextBox;
    return Prepare(FText);
}

void TMenu_Graphic_renderer::Render(TZelPictureBase& Dest) {
    if (!Opened() || FWorkSpace.is_empty()) return;
    if (FVideo.opened()) return RenderVideo(Dest);
    // The graphic's own alpha fades pictures only; text is drawn with its full alpha here.
    FWorkSpace.main_alpha = FGraphic.gfx_type() == GT_TEXT ? 255 : FGraphic.Alpha();
    FWorkSpace.blend_mode = BM_ALPHAOVER;
    const TPictureRect box = FPlaced;
    ScaleInto(FWorkSpace, Dest, box);
    // The picture is blended into what lies beneath: the result is opaque.
    Dest.FillAlpha(box, 255);
}

// The frame is copied over what lies beneath; the mask, clipped to the block, becomes the
// block's alpha there.
void TMenu_Graphic_renderer::RenderVideo(TZelPictureBase& Dest) {
    // Until a first frame is found, what lies beneath stays visible.
    if (!FrameFor(Dest.timestamp)) return;
    FWorkSpace.main_alpha = 255;
    FWorkSpace.blend_mode = BM_ALPHAIGNORE;
    ScaleInto(FWorkSpace, Dest, FPlaced);
    // The mask rows are written straight into the alpha plane, so a graphic reaching outside the
    // block must be cut to it first.
    const TPictureRect clip{std::max(FPlaced.Left, 0), std::max(FPlaced.Top, 0),
                            std::min(FPlaced.Right, Dest.width),
                            std::min(FPlaced.Bottom, Dest.height)};
    if (clip.IsEmpty() || !Dest.has_alpha()) return;
    if (FAlphaMap.empty()) return Dest.FillAlpha(clip, 255);
    // Rows of the map are as wide as the placed box. With the box at -10, the clip starts at 0 and
    // each copied row begins at column 10 of the map.
    for (std::int32_t y = clip.Top; y < clip.Bottom; ++y)
        std::copy_n(FAlphaMap.data() + std::size_t(y - FPlaced.Top) * std::size_t(FPlaced.Width()) +
                        std::size_t(clip.Left - FPlaced.Left),
                    clip.Width(), Dest.PixelAddress(3, clip.Left, y));
}

// Decodes forward to the first frame at or after page time t. True whenever there is a frame to
// show, including an older one kept after the end.
bool TMenu_Graphic_renderer::FrameFor(double t) {
    double wanted = t + Fsrc_timestamp_offset;
    // A frame still ahead of the wanted time is kept. With frames at 0 and 0.1 and calls at 0,
    // 0.04 and 0.08, the second call takes the frame at 0.1 and the third decodes nothing. After a
    // seek the held frame may belong to a later position, so it does not count.
    if (FEnded || (FHaveFrame && !FSeeked && FFrameTime > wanted + kSameInstant)) return FHaveFrame;
    // A loop that finds no frame before the end again would loop for ever.
    bool looped = false;
    for (;;) {
        bool own = false;
        const EDecoderStatus status = FVideo.Decode(own);
        if (InputEnded(status)) {
            if (!FGraphic.src_loop() || looped) {
                // The last frame stays on show, and nothing more is decoded until Seek or a new
                // Open clears this.
                FEnded = true;
                return FHaveFrame;
            }
            looped = true;
            FVideo.Seek(FGraphic.src_start_time() - TMenu_Media_Source::kSeekLead);
            // The present page time now stands for the start of the source. Looping at page time
            // 10 with a start of 2 gives -8, so page time 11 reads file time 3.
            Fsrc_timestamp_offset = FGraphic.src_start_time() - t;
            // The old target lies past the end; searching for it in the rewound file would only
            // run to the end again.
            wanted = FGraphic.src_start_time();
            continue;
        }
        // TakeFrame refuses frames before the wanted time, so those met on the way from a seek are
        // decoded and passed over.
        if (own && TakeFrame(wanted)) {
            FSeeked = false;
            return true;
        }
    }
}

// Scales the decoded frame into the workspace under the stream's lock, so Render can draw it later
// without holding that lock.
bool TMenu_Graphic_renderer::TakeFrame(double wanted) {
    bool taken = false;
    FVideo.stream().lock_do([&](TPreviewParam& decoded) {
        TZelPictureBase frame = decoded.pict;
        // For a wanted time of 5.0 a frame at 4.9995 is taken and one at 4.96 is not.
        if (frame.is_empty() || frame.timestamp < wanted - kSameInstant) return;
        frame.main_alpha = 255;
        frame.blend_mode = BM_ALPHAIGNORE;
        ScaleInto(frame, FWorkSpace, FWorkSpace.BoundsRect());
        FFrameTime = frame.timestamp;
        FHaveFrame = taken = true;
    });
    return taken;
}

bool TMenu_Graphic_renderer::Close() {
    const bool was_open = Opened();
    FGraphic.SetOpened(false);
    FVideo.Close();
    FAlphaMap.clear();
    FWorkSpace.free(true);
    FText = TBitmap32();
    return was_open;
}

// The marks are set even without a video, where they do no harm: pictures and text stand still and
// count as sought.
bool TMenu_Graphic_renderer::Seek(double position) {
    FSeeked = true;
    FEnded = false;
    return !FVideo.opened() || FVideo.Seek(position + Fsrc_timestamp_offset) == DECSTAT_READY;
}

TMenu_Block_Renderer::TMenu_Block_Renderer(TMenu_Block& block) : FBlock(block), FAnimator(&block) {
    FAnimator.Assign(block.Anim);
    // One renderer for each graphic, in the collection's order, which is also the drawing order:
    // later ones cover earlier ones. Graphics added to the block afterwards get no renderer.
    for (int i = 0; i < static_cast<int>(block.Gfx.Count()); ++i)
        FGraphics.push_back(std::make_unique<TMenu_Graphic_renderer>(*block.Gfx.Gfx(i)));
}

// Fails only when the workspace cannot be had. A graphic that does not open is counted in
// fail_count, which is added to and not reset, and the block is drawn without it.
bool TMenu_Block_Renderer::Open(std::int32_t& fail_count) {
    if (!FWorkspace.alloc(std::max(FBlock.Width(), 1), std::max(FBlock.Height(), 1), PFMT_YUV420P,
                          true, false))
        return false;
    for (const auto& graphic : FGraphics)
        if (!graphic->Open()) ++fail_count;
    return true;
}

bool TMenu_Block_Renderer::Close() {
    // The call stands before the && below so that each graphic is closed even after one reports it
    // was not open. Seek does the same.
    bool all_open = true;
    for (const auto& graphic : FGraphics)
        all_open = graphic->Close() && all_open;
    FWorkspace.free(true);
    return all_open;
}

bool TMenu_Block_Renderer::Seek(double position) {
    bool sought = true;
    for (const auto& graphic : FGraphics)
        sought = graphic->Seek(position) && sought;
    return sought;
}

// Appends the numbers that decide how the block looks at this moment. False for a block that plays
// video, whose picture changes while these numbers stay the same; state then holds only part of
// the block.
bool TMenu_Block_Renderer::AppendLook(EMenuPart menu_part, double relative_ts,
                                      std::vector<std::int64_t>& state) {
    FAnimator.Compute_Interpolation(menu_part, relative_ts);
    state.insert(state.end(),
                 {FAnimator.Left(), FAnimator.Top(), FAnimator.Width(), FAnimator.Height(),
                  FAnimator.Alpha(), FBlock.mirror_size(), FBlock.mirror_position(),
                  FBlock.mirror_origin(), FBlock.mirror_start_alpha(), FBlock.mirror_end_alpha(),
                  FBlock.reflexion_offset()});
    for (const auto& graphic : FGraphics) {
        if (graphic->PlaysVideo()) return false;
        state.push_back(graphic->Graphic().Alpha());
    }
    return true;
}

void TMenu_Block_Renderer::Render(EMenuPart menu_part, double relative_ts, TZelPictureBase& Dest) {
    if (FWorkspace.is_empty()) return;
    FAnimator.Compute_Interpolation(menu_part, relative_ts);
    const std::int32_t width = FAnimator.Width(), height = FAnimator.Height();
    // Widths and heights below 2 leave nothing for the half-size colour planes. An alpha of 0
    // skips the reflection as well.
    if (width < 2 || height < 2 || FAnimator.Alpha() == 0) return;
    const TPictureRect rect = BoundsOf(FAnimator.Left(), FAnimator.Top(), width, height);
    const TPictureRect clip = IntersectRects(rect, Dest.BoundsRect());
    if (clip.Width() <= 0 || clip.Height() <= 0) return;
    const TPictureRect part = WorkspacePart(rect, clip, FWorkspace);
    // What lies beneath, so that the graphics blend over it.
    const EBlendingMode dest_mode = Dest.blend_mode;
    // The page is copied in as it is, and its own blend mode is put back right after, as the
    // picture belongs to the caller.
    Dest.blend_mode = BM_ALPHAIGNORE;
    ScaleInto(Dest, clip, FWorkspace, part);
    Dest.blend_mode = dest_mode;
    // The copied background counts as opaque, and alpha left by a mask in the previous frame is
    // wiped; a video's mask may lower it again.
    FWorkspace.FillAlpha(255);
    // Video graphics read the page time from the picture they draw on.
    FWorkspace.timestamp = Dest.timestamp;
    for (const auto& graphic : FGraphics)
        graphic->Render(FWorkspace);
    // The block's alpha is applied once to the finished picture, so overlapping graphics fade as
    // one.
    FWorkspace.main_alpha = static_cast<std::uint8_t>(std::clamp(FAnimator.Alpha(), 0, 255));
    FWorkspace.blend_mode = BM_ALPHAOVER;
    ScaleInto(FWorkspace, part, Dest, clip);
    // Comes last because it mirrors rows of the page with the block already in them.
    Reflect(Dest);
}

// Rows mirrored below the block, fading from the start to the end alpha; rows outside the
// picture are skipped.
void TMenu_Block_Renderer::Reflect(TZelPictureBase& Dest) const {
    if (FBlock.mirror_size() <= 0 || FBlock.mirror_position() != RP_BOTTOM ||
        Dest.pixel_format != PFMT_YUV420P)
        return;
    const double alpha = std::clamp(FAnimator.Alpha(), 0, 255);
    // With top 100, height 50, no mirror origin and a reflexion offset of 2, the first step blends
    // luma row 150 onto 152 and the next 149 onto 153.
    const std::int32_t origin = FAnimator.Top() + FAnimator.Height() + FBlock.mirror_origin();
    for (int plane = 0; plane < 3; ++plane) {
        // The two colour planes have half the rows in 4:2:0, so lines and positions are halved for
        // them.
        const int shift = plane == 0 ? 0 : 1;
        const std::int32_t lines = FBlock.mirror_size() >> shift;
        if (lines <= 0) continue;
        // Dividing by 255 * 255 brings the product of two alphas to the range 0 to 1: a block
        // alpha of 255 and a start of 128 give about 0.502, which is level 128 below.
        double a = alpha * FBlock.mirror_start_alpha() / 65025.0;
        const double da = alpha * (FBlock.mirror_end_alpha() - FBlock.mirror_start_alpha()) /
                          (double(lines) * 65025.0);
        // Nothing would be visible in this plane, nor in the others, as they use the same alphas.
        if (a == 0 && da == 0) return;
        const std::int32_t rows = Dest.PlaneHeight(plane), width = Dest.PlaneWidth(plane);
        std::int64_t source = origin >> shift;
        std::int64_t target = source + (FBlock.reflexion_offset() >> shift);
        // The alpha moves on for skipped rows too, so the fade looks the same when part of the
        // reflection is off the picture.
        for (std::int32_t step = 0; step < lines; ++step, --source, ++target, a += da) {
            const int level = std::clamp(static_cast<int>(std::lround(a * 255)), 0, 255);
            if (level == 0 || source < 0 || source >= rows || target < 0 || target >= rows)
                continue;
            PixelKernels().MainAlphaBlend8(Dest.PixelAddress(plane, 0, std::int32_t(source)),
                                           Dest.PixelAddress(plane, 0, std::int32_t(target)), width,
                                           level);
        }
    }
}

} // namespace pelvor
