// Subtitles drawn into the pictures of a video output: bitmap subtitles wait in arrival order
// until their end has passed, text subtitles live in their source's text track and are
// rendered at each output frame's time.
#include <algorithm>
#include <cmath>

#include "media/encoding/mm_stream_base.h"
#include "media/encoding/params_guard.h"
#include "picture/core/picture_object.h"
#include "picture/scale/scaler.h"

namespace pelvor {
namespace {

// The smallest box a bitmap subtitle is drawn into.
constexpr std::int32_t kMinimumRectSide = 16;

// Changes the overlay itself: its blend mode and main alpha are set before the scaler is built
// over it, so callers pass a picture they may alter. False means nothing was merged, because the
// scaler could not be set up or its run failed.
bool DrawOver(TZelPictureBase& overlay, const TPictureRect& from, TZelPictureBase& picture,
              const TPictureRect& to, EScaler scaler) {
    overlay.blend_mode = BM_ALPHAOVER;
    overlay.main_alpha = 255;
    TZelScaler merger(overlay, from, picture, to, scaler);
    return merger.Initialized() && merger.scale(nullptr, nullptr);
}

} // namespace

// Takes one subtitle unit under the picture lock, since pictures being encoded read the same
// queue. Bitmaps are queued as owning copies; for texts only the track is remembered.
void TMMStream_base::ProcessOverlaySubtitle(TMultimediaStream& S) {
    const std::lock_guard lock(work_frame_cs);
    const TParamsGuard params(S);
    const TAVSubtitle& stt = params->stt;
    if (!Fsubtitles.empty()) {
        TAVSubtitle& last = Fsubtitles.back().stt;
        const double end = last.GetEndTime();
        // A new unit ends the one before it, even when it carries no bitmap itself. A subtitle
        // with an open end (NaN), or one running to 12.0 when the next starts at 10.5, now ends at
        // 10.5. This must precede the push below, while back() is still the older one.
        if (std::isnan(end) || end > stt.timestamp) last.SetEndTime(stt.timestamp);
    }
    // The stream has given its texts to its track already.
    if (stt.HasTextRect() && stt.ass_track) {
        Fass_track = stt.ass_track;
        ++Fhave_ass;
    }
    if (!stt.HasBitmapRect()) return;
    TWaitingSubtitle copy;
    if (stt.duplicate(copy.stt) == 0) return;
    copy.stt.ass_track = nullptr;
    Fsubtitles.push_back(std::move(copy));
}

// The pointer handed out points into the queue, so it holds only until that entry is dropped.
bool TMMStream_base::have_stt_frame(const TAVSubtitle*& subtitle) {
    subtitle = nullptr;
    while (!Fsubtitles.empty() && Fsubtitles.front().stt.compare(Finpts_current) > 0)
        Fsubtitles.pop_front();
    // Only the front was cleared of ended entries, so one that ended behind a longer-running one
    // is passed over here. The first entry not yet begun stops the search, as arrival order is
    // taken for time order.
    for (const TWaitingSubtitle& waiting : Fsubtitles) {
        const int place = waiting.stt.compare(Finpts_current);
        if (place < 0) return false;
        if (place == 0 && waiting.stt.HasBitmapRect()) {
            subtitle = &waiting.stt;
            return true;
        }
    }
    return false;
}

// Texts are drawn first, so a bitmap lies over them. At most one waiting bitmap subtitle is drawn
// per picture, with all its usable rectangles.
bool TMMStream_base::render_stt(TZelPictureBase& picture) {
    bool drawn = false;
    if (Fhave_ass > 0 && Fass_track) drawn |= RenderText(picture);
    const TAVSubtitle* subtitle = nullptr;
    if (!have_stt_frame(subtitle)) return drawn;
    const std::int32_t render_width =
        subtitle->render_width > 0 ? subtitle->render_width : picture.width;
    const std::int32_t render_height =
        subtitle->render_height > 0 ? subtitle->render_height : picture.height;
    // Rectangles are placed on the subtitle's own canvas, or on the picture's size if it names
    // none. A 720 wide canvas on a 1920 wide picture gives fx = 2.667, so x = 90 lands at 240.
    const double fx = double(picture.width) / render_width;
    const double fy = double(picture.height) / render_height;
    for (std::uint32_t i = 0; i < subtitle->num_rects; ++i) {
        const AVSubtitleRect* rect = subtitle->rects[i];
        if (!rect || RectEmpty(*rect)) continue;
        TZelPicture bitmap;
        if (!bitmap.AssignAvSubtitleRect(rect, PFMT_YUV420P)) continue;
        const std::int32_t left = std::int32_t(std::lround(rect->x * fx));
        const std::int32_t top = std::int32_t(std::lround(rect->y * fy));
        // The minimum widens the box to the right and down, as left and top stay put: a width of 3
        // at 2.667 gives 8, raised to 16.
        const std::int32_t width =
            std::max(kMinimumRectSide, std::int32_t(std::lround(rect->w * fx)));
        const std::int32_t height =
            std::max(kMinimumRectSide, std::int32_t(std::lround(rect->h * fy)));
        const TPictureRect from{0, 0, rect->w, rect->h};
        drawn |= DrawOver(*bitmap.picture(), from, picture,
                          TPictureRect{left, top, left + width, top + height}, SCALER_ZEL_LINEAR);
    }
    return drawn;
}

bool TMMStream_base::SetUpTextRenderer(std::int32_t width, std::int32_t height,
                                       double storage_aspect, double display_aspect) {
    if (!Fass_renderer) {
        Fass_renderer = std::make_unique<Tass_renderer>(GlobalAssLib());
        if (!Fass_renderer->init()) {
            // Dropping the half-made renderer lets the next call try again.
            Fass_renderer.reset();
            return false;
        }
    }
    // Set on every call, so a kept renderer follows a change of frame size or aspect.
    Fass_renderer->set_width(width);
    Fass_renderer->set_height(height);
    Fass_renderer->set_storage_aspect_ratio(storage_aspect);
    Fass_renderer->set_display_aspect_ratio(display_aspect);
    return true;
}

bool TMMStream_base::RenderText(TZelPictureBase& picture) {
    // Without a sample aspect ratio the pixels count as square: 720x576 then gives 1.25 for both
    // storage and display.
    const double storage_aspect = double(picture.width) / picture.height;
    if (!SetUpTextRenderer(picture.width, picture.height, storage_aspect,
                           picture.sample_aspect_ratio > 0 ? picture.display_aspect_ratio()
                                                           : storage_aspect))
        return false;
    int changed = 0;
    TPictureRect box;
    TZelPicture* text =
        Fass_track->render_zel_YUV(Finpts_current, changed, Fass_renderer.get(), box);
    if (!text || box.IsEmpty()) return false;
    return DrawOver(*text->picture(), text->BoundsRect(), picture, box, SCALER_ZEL_FASTLINEAR);
}

} // namespace pelvor
