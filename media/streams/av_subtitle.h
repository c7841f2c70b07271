// One decoded subtitle: a display interval and FFmpeg's own rectangles (bitmaps with a
// palette, plain texts or ASS lines), with the stream time the interval counts from and the
// frame size the rectangles are placed in. Every buffer of a rectangle comes from av_malloc
// and goes back through av_free.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>

namespace pelvor {

class Tass_track;

// Rectangles. The destination of assign and resize is a rectangle of the caller's.
// Copies x, y, w, h, nb_colors, the type and the content (indices and palette, or the
// texts); answers the bytes copied, 0 when nothing was.
std::int64_t RectAssign(AVSubtitleRect& dst, const AVSubtitleRect& src);
// True unless the rectangle has a bitmap (texts count as empty).
bool RectEmpty(const AVSubtitleRect& rect);
std::int64_t RectEvalBufferSize(const AVSubtitleRect& rect);
// Frees the content; the geometry stays.
void RectFree(AVSubtitleRect& rect);
// Resamples src's bitmap (nearest neighbour) into dst's x, y, w, h; other types are copied.
bool RectResize(AVSubtitleRect& dst, const AVSubtitleRect& src);
// dst's geometry becomes src's scaled by the factors, rounded to even numbers.
bool RectResize(AVSubtitleRect& dst, const AVSubtitleRect& src, double fx, double fy);

struct TAVSubtitle {
    static constexpr std::uint32_t EndTimeUnknown = 0xFFFFFFFF;

    std::uint16_t format = 0;             // 0 graphics, 1 text
    std::uint32_t start_display_time = 0; // ms after timestamp
    std::uint32_t end_display_time = 0;   // ms after timestamp; EndTimeUnknown: until the next
    std::uint32_t num_rects = 0;
    AVSubtitleRect** rects = nullptr;
    bool ForceDisplay = false;
    bool own_buffer = false; // the rectangles and their array are freed here
    double timestamp = 0;    // seconds
    std::int32_t render_width = 0;
    std::int32_t render_height = 0;
    // The track the text rectangles were handed to, where the renderer finds them; not owned.
    Tass_track* ass_track = nullptr;

    void init() { *this = TAVSubtitle(); }
    // Takes the rectangles of a decoded subtitle (which is left empty) and its times;
    // ForceDisplay from FFmpeg's forced flag.
    void TakeDecoded(AVSubtitle& decoded);
    // count zeroed rectangles of our own; false when memory ran out (num_rects then counts
    // those allocated).
    bool Alloc_rect(std::int32_t count);
    void free_rect();
    bool add_rect(const AVSubtitleRect* source);
    AVSubtitleRect* new_rect();
    // dst becomes a copy with rectangles of its own; 0 on failure.
    std::int64_t duplicate(TAVSubtitle& dst) const;
    bool empty() const;
    std::int64_t eval_buffer_size() const;
    // -1 before the subtitle (or for NaN), 0 while shown, 1 after.
    int compare(double t) const;
    double GetEndTime() const;
    void SetEndTime(double t);
    bool HasBitmapRect() const;
    bool HasTextRect() const;
    bool HasBitmapAndText() const { return HasBitmapRect() && HasTextRect(); }
    bool AllBitmapRects() const;
    bool AllTextRects() const;
    // dst (render size set by the caller) becomes this subtitle scaled to its frame size.
    bool scale(TAVSubtitle& dst) const;

private:
    bool AnyRect(bool (*test)(const AVSubtitleRect&)) const;
    bool EveryRect(bool (*test)(const AVSubtitleRect&)) const;
};

} // namespace pelvor
