/*
 * Checks the subtitle record TAVSubtitle and the rectangle functions (RectResize, RectFree and
 * their like) on rectangles built by hand. Times are compared with the display interval, bitmaps
 * are scaled between frame sizes or by factors, and text and bitmap rectangles are copied and
 * counted. Pixel, palette and text buffers come from libavutil's allocator, and each test that
 * fills rectangles frees them at its end, so a buffer shared by two records would be freed twice.
 */
#include "media/streams/av_subtitle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/mem.h>
}

namespace pelvor {
namespace subtitle_record_test {

// A bitmap rectangle whose index at (x, y) is x + 16 * y, with a four-colour palette.
void MakeBitmap(AVSubtitleRect& rect, int x, int y, int w, int h) {
    // Buffers the rectangle already has are overwritten without being freed, so it must come in
    // without them.
    rect.type = SUBTITLE_BITMAP;
    rect.x = x;
    rect.y = y;
    rect.w = w;
    rect.h = h;
    rect.linesize[0] = w;
    rect.data[0] = static_cast<std::uint8_t*>(av_malloc(std::size_t(w * h)));
    // The byte wraps at 256, so row 16 begins at 0 again. Indices run past the four colours: they
    // mark positions and are not meant to be drawn.
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column)
            rect.data[0][row * w + column] = std::uint8_t(column + 16 * row);
    rect.nb_colors = 4;
    rect.linesize[1] = 16;
    rect.data[1] = static_cast<std::uint8_t*>(av_mallocz(16));
    // A marker by which a copied palette is recognised; its other bytes are zero.
    rect.data[1][0] = 0xAB;
}

// `expected` is -1 before the interval, 0 inside it and 1 after it.
struct CompareCase {
    double t;
    int expected;
};

TEST(SubtitleRecord, CompareAgainstTheDisplayInterval) {
    TAVSubtitle subtitle;
    subtitle.timestamp = 10.0;
    subtitle.start_display_time = 0;
    // Milliseconds counted from the timestamp: 10.0 s + 1500 ms ends at 11.5 s, which still
    // belongs to the interval. NaN counts as before it.
    subtitle.end_display_time = 1500;
    for (const CompareCase& c : {CompareCase{9.9, -1},
                                 {11.5, 0},
                                 {11.6, 1},
                                 {std::numeric_limits<double>::quiet_NaN(), -1}})
        EXPECT_EQ(subtitle.compare(c.t), c.expected) << c.t;
}

TEST(SubtitleRecord, EndTimeAtTheStartMeansUntilTheNext) {
    TAVSubtitle subtitle;
    subtitle.timestamp = 10.0;
    subtitle.SetEndTime(10.0);
    EXPECT_EQ(subtitle.end_display_time, TAVSubtitle::EndTimeUnknown);
    for (double t : {10.0, 11.0, 1000.0})
        EXPECT_EQ(subtitle.compare(t), 0) << t;
    // 2.2504 s after the start is kept as 2250 whole milliseconds.
    subtitle.SetEndTime(12.2504);
    EXPECT_EQ(subtitle.end_display_time, 2250u);
}

TEST(SubtitleRecord, ScaleToAnotherFrameSize) {
    TAVSubtitle source;
    source.render_width = 720;
    source.render_height = 576;
    source.timestamp = 3.0;
    source.end_display_time = 900;
    ASSERT_TRUE(source.Alloc_rect(1));
    MakeBitmap(*source.rects[0], 100, 400, 200, 50);

    // The target brings its frame size alone; scale fills in the times and rectangles from the
    // source.
    TAVSubtitle target;
    target.render_width = 1920;
    target.render_height = 1080;
    ASSERT_TRUE(source.scale(target));
    const AVSubtitleRect& rect = *target.rects[0];
    // The factors are 1920/720 = 2.667 and 1080/576 = 1.875: x 266.7 gives 267, y is 750, width
    // 533.3 gives 533 and height 93.75 gives 94. The odd width stays, unlike in a resize by
    // factors.
    EXPECT_EQ((std::array{rect.x, rect.y, rect.w, rect.h}), (std::array{267, 750, 533, 94}));
    EXPECT_EQ(target.timestamp, 3.0);
    EXPECT_EQ(target.end_display_time, 900u);
    EXPECT_EQ(rect.data[1][0], 0xAB);
    EXPECT_EQ(rect.linesize[0], 533);

    // No frame size is set, so there is nothing to derive the factors from.
    TAVSubtitle unsized;
    ASSERT_TRUE(unsized.Alloc_rect(1));
    MakeBitmap(*unsized.rects[0], 0, 0, 4, 4);
    EXPECT_FALSE(unsized.scale(target));
    EXPECT_EQ(target.rects[0]->w, 533) << "a refused scale leaves the target untouched";
    source.free_rect();
    target.free_rect();
    unsized.free_rect();
}

TEST(SubtitleRecord, ResizeByFactorsRoundsHalvesToEvenThenUpToEven) {
    AVSubtitleRect source{};
    MakeBitmap(source, 3, 3, 101, 51);
    AVSubtitleRect half{};
    ASSERT_TRUE(RectResize(half, source, 0.5, 0.5));
    // 1.5 goes to 2, 50.5 to 50 and 25.5 to 26, all even already.
    EXPECT_EQ((std::array{half.x, half.y, half.w, half.h}), (std::array{2, 2, 50, 26}));
    RectFree(half);
    RectFree(source);
}

TEST(SubtitleRecord, UpscalingReadsOnlyInsideTheSource) {
    AVSubtitleRect source{};
    MakeBitmap(source, 0, 0, 5, 3);
    AVSubtitleRect big{};
    ASSERT_TRUE(RectResize(big, source, 3.0, 3.0));
    // 5 * 3 = 15 and 3 * 3 = 9 are raised to the even 16 and 10. At a factor of 3, column 15 would
    // fall on source column 5 and row 9 on row 3, each one past the last.
    ASSERT_EQ(big.w, 16);
    ASSERT_EQ(big.h, 10);
    // The last row and column repeat the source's last ones.
    EXPECT_EQ(big.data[0][(big.h - 1) * big.linesize[0] + big.w - 1], 4 + 16 * 2);
    EXPECT_EQ(big.data[0][0], 0);

    // A destination that already holds smaller indices gets a buffer of the new size.
    AVSubtitleRect reused{};
    MakeBitmap(reused, 0, 0, 2, 2);
    // Without factors the destination's own size is the goal. Its buffer still has 4 bytes where
    // 20 * 12 needs 240.
    reused.w = 20;
    reused.h = 12;
    ASSERT_TRUE(RectResize(reused, source));
    EXPECT_EQ(reused.data[0][11 * reused.linesize[0] + 19], 4 + 16 * 2);
    // A palette buffer too small for the source's colours is replaced.
    source.nb_colors = 16;
    av_freep(&source.data[1]);
    source.data[1] = static_cast<std::uint8_t*>(av_mallocz(64));
    source.linesize[1] = 64;
    // States room for one colour of four bytes, where the source now has 16 colours in 64 bytes.
    reused.linesize[1] = 4;
    ASSERT_TRUE(RectResize(reused, source));
    EXPECT_GE(reused.linesize[1], 64);
    for (AVSubtitleRect* rect : {&source, &big, &reused})
        RectFree(*rect);
}

TEST(SubtitleRecord, TextRectanglesCopyTheTextOnly) {
    TAVSubtitle source;
    AVSubtitleRect* rect = source.new_rect();
    ASSERT_NE(rect, nullptr);
    rect->type = SUBTITLE_TEXT;
    rect->text = av_strdup("Hello");
    rect->data[0] = static_cast<std::uint8_t*>(av_malloc(8)); // a stray picture buffer
    // True although there is text, so RectEmpty does not tell whether a rectangle has anything to
    // show.
    EXPECT_TRUE(RectEmpty(*rect));
    // The length of "Hello" without its terminator.
    EXPECT_EQ(RectEvalBufferSize(*rect), 5);
    EXPECT_TRUE(source.HasTextRect());
    EXPECT_FALSE(source.HasBitmapRect());

    TAVSubtitle copy;
    EXPECT_GT(source.duplicate(copy), 0);
    ASSERT_EQ(copy.num_rects, 1u);
    EXPECT_STREQ(copy.rects[0]->text, "Hello");
    EXPECT_EQ(copy.rects[0]->data[0], nullptr);
    // Both free what they hold; a shared buffer would be freed twice.
    copy.free_rect();
    source.free_rect();
}

TEST(SubtitleRecord, RectangleBookkeeping) {
    TAVSubtitle subtitle;
    EXPECT_TRUE(subtitle.empty());
    // A record without rectangles does not count as all bitmaps.
    EXPECT_FALSE(subtitle.AllBitmapRects());
    ASSERT_TRUE(subtitle.Alloc_rect(2));
    MakeBitmap(*subtitle.rects[0], 0, 0, 17, 2);
    MakeBitmap(*subtitle.rects[1], 0, 0, 3, 3);
    EXPECT_FALSE(subtitle.empty());
    EXPECT_TRUE(subtitle.AllBitmapRects());
    // Row widths are rounded up to 16: 17 becomes 32 and 3 becomes 16, giving 164 + 148 = 312.
    EXPECT_EQ(subtitle.eval_buffer_size(), (2 * 32 + 100) + (3 * 16 + 100));
    AVSubtitleRect text{};
    text.type = SUBTITLE_ASS;
    text.ass = av_strdup("0,0,Default,,0,0,0,,Hi");
    // The record takes a copy, so `text` keeps its own string and is freed separately below.
    EXPECT_TRUE(subtitle.add_rect(&text));
    EXPECT_TRUE(subtitle.HasBitmapAndText());
    EXPECT_EQ(subtitle.num_rects, 3u);
    AVSubtitleRect blank{};
    EXPECT_FALSE(subtitle.add_rect(&blank)) << "nothing to copy";
    EXPECT_EQ(subtitle.num_rects, 3u);
    RectFree(text);
    subtitle.free_rect();
    EXPECT_EQ(subtitle.rects, nullptr);
    EXPECT_FALSE(subtitle.own_buffer);
}

} // namespace subtitle_record_test
} // namespace pelvor
