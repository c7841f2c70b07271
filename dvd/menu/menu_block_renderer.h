// The picture side of a live menu page: each block's graphics drawn into a picture of the
// block, which is laid over the page with the block's animation, opacity and reflection.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "dvd/menu/menu_animation.h"
#include "dvd/menu/menu_block.h"
#include "dvd/menu/menu_media_source.h"
#include "picture/core/bitmap32.h"
#include "picture/core/color_records.h"
#include "picture/core/picture_record.h"

namespace pelvor {

// Draws one graphic of a block: a text in its style (placeholders filled, placed in the box
// by the style's alignment), a still picture or a video (each with its luminance mask). A
// video plays from its start time in page time, decoding only when the page passes its
// frame; it starts again from its start time at its end when it loops, else holds its last
// frame.
class TMenu_Graphic_renderer {
public:
    // The graphic stays the caller's and must outlive the renderer.
    explicit TMenu_Graphic_renderer(TMenu_Graphic& graphic) : FGraphic(graphic) {}
    ~TMenu_Graphic_renderer() { FWorkSpace.free(true); }
    TMenu_Graphic_renderer(const TMenu_Graphic_renderer&) = delete;
    TMenu_Graphic_renderer& operator=(const TMenu_Graphic_renderer&) = delete;

    bool Opened() const { return FGraphic.Opened(); }
    // A playing video draws a new picture as page time passes; texts and pictures do not.
    bool PlaysVideo() const { return FVideo.opened(); }
    // True at once when already open; false (closed) when the source does not load.
    bool Open();
    // Draws into a block picture (YUV 4:2:0 with alpha); nothing when closed.
    void Render(TZelPictureBase& Dest);
    // To page time `position`; false when a video does not find it.
    bool Seek(double position);
    // Whether it was open.
    bool Close();

    TMenu_Graphic& Graphic() const { return FGraphic; }
    // A text's drawn picture (empty for other graphics), and where the graphic is drawn in
    // its block.
    const TBitmap32& Text() const { return FText; }
    const TPictureRect& Placed() const { return FPlaced; }
    // Where the text stands in its block, to the pixel, and its style's background, text,
    // outline and shadow colours.
    const TPictureRect& TextBox() const { return FTextBox; }
    const std::array<TBGRA, 4>& TextColors() const { return FTextColors; }

private:
    bool OpenText();
    bool OpenPicture();
    bool OpenVideo();
    // The picture's pixels (with their alpha) become the workspace.
    bool Prepare(TBitmap32& picture);
    void RenderVideo(TZelPictureBase& Dest);
    // Whether a frame is held for page time t, decoding up to it (the first frame at or
    // after the wanted source time).
    bool FrameFor(double t);
    // Takes the stream's frame when it is not before `wanted`.
    bool TakeFrame(double wanted);

    TMenu_Graphic& FGraphic;
    // A still picture or text with its alpha; a video's last frame, at the graphic's size.
    TZelPictureBase FWorkSpace;
    TMenu_Media_Source FVideo;
    // Source time minus page time.
    double Fsrc_timestamp_offset = 0;
    // The video mask's luminance at the graphic's size; empty without a mask.
    std::vector<std::uint8_t> FAlphaMap;
    double FFrameTime = 0;
    bool FHaveFrame = false;
    bool FSeeked = false;
    bool FEnded = false;
    TBitmap32 FText;
    TPictureRect FPlaced;
    TPictureRect FTextBox;
    std::array<TBGRA, 4> FTextColors{};
};

class TMenu_Block_Renderer {
public:
    explicit TMenu_Block_Renderer(TMenu_Block& block);
    ~TMenu_Block_Renderer() { FWorkspace.free(true); }
    TMenu_Block_Renderer(const TMenu_Block_Renderer&) = delete;
    TMenu_Block_Renderer& operator=(const TMenu_Block_Renderer&) = delete;

    // False only when the block picture cannot be allocated; each graphic that does not
    // open adds 1 to fail_count.
    bool Open(std::int32_t& fail_count);
    // Lays the block over Dest (YUV 4:2:0) as animated at the part-relative time.
    void Render(EMenuPart menu_part, double relative_ts, TZelPictureBase& Dest);
    // False when some graphic was not open.
    bool Close();
    // Every graphic to page time `position`; false when one failed.
    bool Seek(double position);
    // Appends what the block's look depends on at the part-relative time (its animated
    // rectangle and opacity, its reflection, its graphics' opacities) to `state`; false when it
    // also depends on the time itself (a video plays in it).
    bool AppendLook(EMenuPart menu_part, double relative_ts, std::vector<std::int64_t>& state);

    const TScene_Item_Animations_renderer& Animator() const { return FAnimator; }
    const std::vector<std::unique_ptr<TMenu_Graphic_renderer>>& Graphics() const {
        return FGraphics;
    }

private:
    void Reflect(TZelPictureBase& Dest) const;

    TMenu_Block& FBlock;
    TScene_Item_Animations_renderer FAnimator;
    std::vector<std::unique_ptr<TMenu_Graphic_renderer>> FGraphics;
    TZelPictureBase FWorkspace;
};

} // namespace pelvor
