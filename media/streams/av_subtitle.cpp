/*
 * Copies, resizes and frees FFmpeg subtitle rectangles, singly through the Rect functions and as a
 * whole array through TAVSubtitle. own_buffer tells whether the array and its rectangles are the
 * object's to free; a borrowed array is only let go. Everything is allocated with FFmpeg's
 * allocator, so rectangles taken from a decoder and rectangles built here are released the same
 * way. Scaling computes the new geometry first, then resamples the palette indices to it and
 * copies the palette unchanged.
 */
#include "media/streams/av_subtitle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/mem.h>
}

#include "foundation/debug_out.h"

namespace pelvor {
namespace {

constexpr std::int64_t kPaletteEntryBytes = 4;
// Zeroed bytes kept after the last row of indices; they are left out of the strides and the
// returned sizes.
constexpr std::int64_t kIndexTail = 16;

bool IsBitmap(const AVSubtitleRect& rect) {
    return rect.type == SUBTITLE_BITMAP;
}
bool IsText(const AVSubtitleRect& rect) {
    return rect.type == SUBTITLE_TEXT || rect.type == SUBTITLE_ASS;
}

// Null and empty text both give null, which RectAssign then reports as 0 bytes copied.
char* CopyText(const char* text) {
    return text && *text ? av_strdup(text) : nullptr;
}

// Nearest integer, halves to even (the FPU's default rounding); held inside int's range so
// that a huge factor gives a size the resize refuses rather than an undefined conversion.
int RoundEven(double value) {
    // The limit, 2147483646, is even, so RoundUpToEven adds nothing to it and cannot overflow.
    constexpr double kLimit = std::numeric_limits<int>::max() - 1;
    if (std::isnan(value)) return 0;
    return int(std::nearbyint(std::clamp(value, -kLimit, kLimit)));
}
int RoundUpToEven(int value) {
    return value + (value & 1);
}

// The source position of destination position i, clamped to the source so that
// enlarging never reads past the last row or column.
int SourcePosition(int i, int src_extent, int dst_extent) {
    // Enlarging 2 rows to 4 maps 0, 1, 2, 3 to 0, 1, 1, 2; the last becomes 1 through the clamp
    // below.
    int position = int(std::lround(double(i) * src_extent / dst_extent));
    return std::min(position, src_extent - 1);
}

// The palette of src copied into dst, reusing dst's buffer only when it holds them all.
bool CopyPalette(AVSubtitleRect& dst, const AVSubtitleRect& src) {
    const std::int64_t bytes = std::int64_t(src.nb_colors) * kPaletteEntryBytes;
    // A source without a palette is no failure; dst keeps what it has.
    if (!src.data[1] || bytes <= 0) return true;
    // av_freep also nulls the pointer, which sends a buffer that is too small into the allocation
    // below.
    if (dst.data[1] && dst.linesize[1] < bytes) av_freep(&dst.data[1]);
    if (!dst.data[1]) {
        // FFmpeg's bitmap subtitle encoders read a whole palette of 256 entries.
        const std::int64_t size = std::max<std::int64_t>(bytes, AVPALETTE_SIZE);
        dst.data[1] = static_cast<std::uint8_t*>(av_mallocz(std::size_t(size)));
        if (!dst.data[1]) return false;
        dst.linesize[1] = int(size);
    }
    std::memcpy(dst.data[1], src.data[1], std::size_t(bytes));
    dst.nb_colors = src.nb_colors;
    return true;
}

} // namespace

// Returns the bytes copied, 0 when nothing was copied or memory ran out. Pointers in dst are
// overwritten, not freed, so dst must own no buffers on entry. After a failure dst may hold part
// of the copy, which RectFree releases.
std::int64_t RectAssign(AVSubtitleRect& dst, const AVSubtitleRect& src) {
    dst.x = src.x;
    dst.y = src.y;
    dst.w = src.w;
    dst.h = src.h;
    dst.nb_colors = src.nb_colors;
    dst.type = src.type;
    dst.flags = src.flags;
    switch (src.type) {
    case SUBTITLE_BITMAP: {
        // Whole strides are copied, padding included: a stride of 736 and 10 rows take 7360 bytes,
        // even if the picture is 720 wide.
        const std::int64_t index_bytes = std::int64_t(src.linesize[0]) * src.h;
        if (!src.data[0] || index_bytes <= 0) return 0;
        dst.data[0] = static_cast<std::uint8_t*>(av_malloc(std::size_t(index_bytes + kIndexTail)));
        if (!dst.data[0]) return 0;
        std::memcpy(dst.data[0], src.data[0], std::size_t(index_bytes));
        std::memset(dst.data[0] + index_bytes, 0, kIndexTail);
        dst.linesize[0] = src.linesize[0];
        // Cleared so that CopyPalette allocates a buffer for dst and does not take an old pointer
        // for a usable one.
        dst.data[1] = nullptr;
        dst.linesize[1] = 0;
        if (!CopyPalette(dst, src)) return 0;
        // Counts the colours in use, not the allocated palette: 16 colours add 64 bytes.
        return index_bytes + (dst.data[1] ? std::int64_t(src.nb_colors) * kPaletteEntryBytes : 0);
    }
    case SUBTITLE_TEXT:
        // The text only: the picture pointers stay with the source, which frees them.
        dst.text = CopyText(src.text);
        return dst.text ? std::int64_t(std::strlen(dst.text)) : 0;
    case SUBTITLE_ASS:
        dst.ass = CopyText(src.ass);
        return dst.ass ? std::int64_t(std::strlen(dst.ass)) : 0;
    default:
        return 0;
    }
}

bool RectEmpty(const AVSubtitleRect& rect) {
    return !(rect.w && rect.h && rect.linesize[0] && rect.data[0]);
}

std::int64_t RectEvalBufferSize(const AVSubtitleRect& rect) {
    // The width is rounded up to a multiple of 16: 100 by 10 counts as 112 * 10 = 1120 bytes. The
    // palette is not included.
    if (IsBitmap(rect)) return std::int64_t(rect.h) * ((std::int64_t(rect.w) + 15) / 16 * 16);
    std::int64_t size = 0;
    if (rect.text) size += std::int64_t(std::strlen(rect.text));
    if (rect.ass) size += std::int64_t(std::strlen(rect.ass));
    return size;
}

// Frees the contents, not the rectangle itself. The pointers become null, so a second call does
// nothing.
void RectFree(AVSubtitleRect& rect) {
    for (auto& plane : rect.data)
        av_freep(&plane);
    av_freep(&rect.text);
    av_freep(&rect.ass);
}

// dst.w and dst.h are input: the caller sets the wanted size first. Indices are picked from the
// nearest source position and never blended, because the average of indices 2 and 4 would be entry
// 3, an unrelated colour.
bool RectResize(AVSubtitleRect& dst, const AVSubtitleRect& src) {
    if (!IsBitmap(src)) return RectAssign(dst, src) > 0;
    // A stride shorter than the width is refused, since the column loop would read past the row.
    if (src.w <= 0 || src.h <= 0 || dst.w <= 0 || dst.h <= 0 || !src.data[0] ||
        src.linesize[0] <= 0 || src.linesize[0] < src.w)
        return false;
    // Our own destination indices are sized for its old geometry: allocate them afresh.
    av_freep(&dst.data[0]);
    // Multiplied in 64 bits, as large dimensions could overflow int.
    const std::int64_t index_bytes = std::int64_t(dst.w) * dst.h;
    dst.data[0] = static_cast<std::uint8_t*>(av_malloc(std::size_t(index_bytes + kIndexTail)));
    if (!dst.data[0]) return false;
    std::memset(dst.data[0] + index_bytes, 0, kIndexTail);
    dst.linesize[0] = dst.w;
    if (!CopyPalette(dst, src)) return false;
    dst.type = SUBTITLE_BITMAP;
    av_freep(&dst.text);
    av_freep(&dst.ass);
    dst.text = CopyText(src.text);
    dst.ass = CopyText(src.ass);
    for (int row = 0; row < dst.h; ++row) {
        const int src_row = dst.h == src.h ? row : SourcePosition(row, src.h, dst.h);
        const std::uint8_t* in = src.data[0] + std::int64_t(src_row) * src.linesize[0];
        std::uint8_t* out = dst.data[0] + std::int64_t(row) * dst.linesize[0];
        if (dst.w == src.w) {
            std::memcpy(out, in, std::size_t(dst.w));
            continue;
        }
        for (int column = 0; column < dst.w; ++column)
            out[column] = in[SourcePosition(column, src.w, dst.w)];
    }
    return true;
}

bool RectResize(AVSubtitleRect& dst, const AVSubtitleRect& src, double fx, double fy) {
    // Copied without rounding, so odd positions and sizes survive here; with other factors they
    // become even, as 10 * 0.5 = 5 becomes 6.
    if (fx == 1.0 && fy == 1.0) {
        RectAssign(dst, src);
        return true;
    }
    dst.x = RoundUpToEven(RoundEven(src.x * fx));
    dst.w = RoundUpToEven(RoundEven(src.w * fx));
    dst.y = RoundUpToEven(RoundEven(src.y * fy));
    dst.h = RoundUpToEven(RoundEven(src.h * fy));
    return RectResize(dst, src);
}

// ---- TAVSubtitle ------------------------------------------------------------------------

void TAVSubtitle::TakeDecoded(AVSubtitle& decoded) {
    // Takes over the decoder's rectangles without copying them, after releasing the old ones.
    // `timestamp` is not touched.
    free_rect();
    format = decoded.format;
    start_display_time = decoded.start_display_time;
    end_display_time = decoded.end_display_time;
    num_rects = decoded.num_rects;
    rects = decoded.rects;
    own_buffer = true;
    ForceDisplay = false;
    ass_track = nullptr;
    // One forced rectangle makes the whole subtitle forced.
    for (std::uint32_t i = 0; i < num_rects; ++i)
        if (rects[i]->flags & AV_SUBTITLE_FLAG_FORCED) ForceDisplay = true;
    // Emptied so that freeing `decoded` later cannot free the rectangles now held here.
    decoded.rects = nullptr;
    decoded.num_rects = 0;
}

bool TAVSubtitle::Alloc_rect(std::int32_t count) {
    free_rect();
    if (count < 1) return true;
    rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*) * std::size_t(count)));
    if (!rects) return false;
    own_buffer = true;
    for (std::int32_t i = 0; i < count; ++i) {
        rects[i] = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
        if (!rects[i]) return false;
        // Raised after each success, so when an allocation fails midway free_rect visits just the
        // rectangles that exist.
        num_rects = std::uint32_t(i + 1);
    }
    return true;
}

void TAVSubtitle::free_rect() {
    if (rects && own_buffer) {
        for (std::uint32_t i = 0; i < num_rects; ++i) {
            if (!rects[i]) continue;
            RectFree(*rects[i]);
            av_freep(&rects[i]);
        }
        av_freep(&rects);
    }
    // Done for borrowed arrays too: they are forgotten here and stay with their owner.
    rects = nullptr;
    num_rects = 0;
    own_buffer = false;
}

AVSubtitleRect* TAVSubtitle::new_rect() {
    // A borrowed array must not be reallocated, as its owner still holds the old pointer.
    if (rects && !own_buffer) return nullptr;
    auto* grown = static_cast<AVSubtitleRect**>(
        av_realloc_array(rects, std::size_t(num_rects) + 1, sizeof(AVSubtitleRect*)));
    if (!grown) return nullptr;
    // Stored before the next allocation can fail: the old array may already have moved, and
    // free_rect must find the new one.
    rects = grown;
    own_buffer = true;
    auto* rect = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
    if (!rect) return nullptr;
    rects[num_rects++] = rect;
    return rect;
}

bool TAVSubtitle::add_rect(const AVSubtitleRect* source) {
    if (!source || (rects && !own_buffer)) return false;
    AVSubtitleRect* rect = new_rect();
    if (!rect) return false;
    if (RectAssign(*rect, *source) > 0) return true;
    // Nothing was copied, for example from an empty text, so the new slot is taken off again and
    // num_rects is as before.
    RectFree(*rect);
    av_freep(&rects[--num_rects]);
    return false;
}

std::int64_t TAVSubtitle::duplicate(TAVSubtitle& dst) const {
    // Released first, because the assignment below overwrites dst's only pointer to its
    // rectangles. For the same reason dst must be another object than this one.
    dst.free_rect();
    dst = *this;
    // The assignment copied this object's pointer and own_buffer. Without the reset, free_rect
    // inside Alloc_rect would free the source's rectangles.
    dst.rects = nullptr;
    dst.num_rects = 0;
    dst.own_buffer = false;
    if (!dst.Alloc_rect(std::int32_t(num_rects))) return 0;
    std::int64_t copied = sizeof(TAVSubtitle);
    for (std::uint32_t i = 0; i < num_rects; ++i)
        copied += RectAssign(*dst.rects[i], *rects[i]);
    // An estimate of the size, with 100 bytes per rectangle as in eval_buffer_size; 0 means that
    // the allocation failed.
    return 100 * std::int64_t(num_rects) + copied;
}

bool TAVSubtitle::empty() const {
    return EveryRect(RectEmpty);
}

std::int64_t TAVSubtitle::eval_buffer_size() const {
    std::int64_t size = 0;
    for (std::uint32_t i = 0; i < num_rects; ++i)
        size += RectEvalBufferSize(*rects[i]) + 100;
    return size;
}

// Answers -1 before the subtitle, 0 while it shows and 1 after it; NaN counts as before. With
// timestamp 10 and an end of 2000 ms, 12 gives 0 and 12.5 gives 1. An unknown end never gives 1.
int TAVSubtitle::compare(double t) const {
    if (std::isnan(t) || t < timestamp) return -1;
    if (end_display_time == EndTimeUnknown) return 0;
    const double end = GetEndTime();
    return std::isnan(end) || t <= end ? 0 : 1;
}

// The timestamp is in seconds, the display times in milliseconds. NaN stands for an end that is
// not known, and is given only when there are rectangles.
double TAVSubtitle::GetEndTime() const {
    if (num_rects > 0 &&
        (start_display_time >= end_display_time || end_display_time == EndTimeUnknown))
        return std::numeric_limits<double>::quiet_NaN();
    return timestamp + end_display_time / 1000.0;
}

void TAVSubtitle::SetEndTime(double t) {
    // With timestamp 10, a `t` of 12.5 stores 2500. A `t` at or before the timestamp, or NaN,
    // fails the comparison and stores the unknown end.
    end_display_time =
        t > timestamp ? std::uint32_t(std::llround((t - timestamp) * 1000.0)) : EndTimeUnknown;
}

bool TAVSubtitle::HasBitmapRect() const {
    return AnyRect(IsBitmap);
}
bool TAVSubtitle::HasTextRect() const {
    return AnyRect(IsText);
}
bool TAVSubtitle::AllBitmapRects() const {
    // The count is tested because EveryRect is true for a subtitle without rectangles; empty()
    // relies on that.
    return num_rects > 0 && EveryRect(IsBitmap);
}
bool TAVSubtitle::AllTextRects() const {
    return num_rects > 0 && EveryRect(IsText);
}

bool TAVSubtitle::AnyRect(bool (*test)(const AVSubtitleRect&)) const {
    for (std::uint32_t i = 0; i < num_rects; ++i)
        if (rects[i] && test(*rects[i])) return true;
    return false;
}

bool TAVSubtitle::EveryRect(bool (*test)(const AVSubtitleRect&)) const {
    // A null slot fails the test here, while AnyRect passes over it.
    for (std::uint32_t i = 0; i < num_rects; ++i)
        if (!rects[i] || !test(*rects[i])) return false;
    return true;
}

// dst.render_width and dst.render_height are input and must be set before the call. Going from
// 720x576 to 1440x576 gives the factors 2 and 1.
bool TAVSubtitle::scale(TAVSubtitle& dst) const {
    if (!render_width || !render_height || !dst.render_width || !dst.render_height) {
        DebugOutFmt("Can't scale subtitle from %dx%d -> %dx%d", render_width, render_height,
                    dst.render_width, dst.render_height);
        return false;
    }
    const double fx = double(dst.render_width) / render_width;
    const double fy = double(dst.render_height) / render_height;
    dst.format = format;
    dst.start_display_time = start_display_time;
    dst.end_display_time = end_display_time;
    dst.ForceDisplay = ForceDisplay;
    dst.timestamp = timestamp;
    if (!dst.Alloc_rect(std::int32_t(num_rects))) return false;
    bool result = true;
    for (std::uint32_t i = 0; i < num_rects; ++i) {
        const AVSubtitleRect& from = *rects[i];
        AVSubtitleRect& to = *dst.rects[i];
        // Rounded to the nearest integer only, without the step to even numbers that the
        // RectResize with factors adds.
        to.x = RoundEven(from.x * fx);
        to.w = RoundEven(from.w * fx);
        to.y = RoundEven(from.y * fy);
        to.h = RoundEven(from.h * fy);
        to.type = from.type;
        to.nb_colors = from.nb_colors;
        result = RectResize(to, from);
    }
    return result;
}

} // namespace pelvor
