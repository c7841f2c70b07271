// The per-stream picture settings: the geometry against the ready-made chain's own
// computation, the pad colour against BT.601 studio range in double precision, the writers and
// their change notification, the texts and the title's collection.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/usable_processors.h"
#include "picture/filters/gp_image_filter.h"
#include "picture/settings/image_processing.h"
#include "tests/common/peer_tools.h"
#include "tests/common/probe_compact.h"
#include "tests/picture/picture_test_support.h"

namespace pelvor {
namespace image_processing_test {

// One crop_x serves left and right, and one pad value serves both opposite sides, since these
// results are symmetrical. Top and bottom crops are separate because an odd height loses a line at
// the bottom only.
struct GeometryCase {
    const char* name;
    int width, height;
    double par;
    bool wide;
    EImgPaddingMethod method;
    EImgDeinterleaveMethod deinterlace;
    int crop_x, crop_top, crop_bottom, pad_x, pad_y;
};

// The first case worked out: 720x576 at 16:15 shows as 768x576, which is 4:3. In a 16:9 frame it
// fills 720 * (4/3) / (16/9) = 540 columns, leaving 90 on each side. With FFmpeg deinterlacing the
// pads grow to 96 and the content narrows to 528, a multiple of 8.
TEST(ImageProcessing, GeometryExamples) {
    const GeometryCase cases[] = {
        {"4:3 letterboxed in 16:9", 720, 576, 16.0 / 15, true, IPM_LETTERBOX, IDM_NONE, 0, 0, 0, 90,
         0},
        {"FFmpeg deinterlacing aligns to 8", 720, 576, 16.0 / 15, true, IPM_LETTERBOX, IDM_FFMPEG,
         0, 0, 0, 96, 0},
        {"odd height gets an even content", 720, 575, 16.0 / 15, false, IPM_STRETCH, IDM_NONE, 0, 0,
         1, 0, 0},
        {"16:9 letterboxed in 4:3", 720, 576, 64.0 / 45, false, IPM_LETTERBOX, IDM_NONE, 0, 0, 0, 0,
         72},
        {"16:9 pan-scanned in 4:3", 720, 576, 64.0 / 45, false, IPM_PANSCAN, IDM_NONE, 90, 0, 0, 0,
         0},
    };
    // For the 16:9 picture in a 4:3 frame, letterboxing gives 576 * 3/4 = 432 lines and pads of
    // 72. Pan-scanning keeps the height and takes 720 * 3/4 = 540 input columns, so 90 are cropped
    // on each side.
    for (const GeometryCase& c : cases) {
        TImageProcessing item;
        item.set_output_resolution(720, 576);
        item.set_padding_method(c.method);
        item.set_deinterleave_method(c.deinterlace);
        // The setters above have marked the item. Clearing the mark lets the last check show that
        // the computation does not set it.
        item.reset_changed();
        ASSERT_TRUE(item.ComputeWithInput(c.width, c.height, c.par, c.wide));
        EXPECT_EQ(item.crop_left(), c.crop_x) << c.name;
        EXPECT_EQ(item.crop_right(), c.crop_x) << c.name;
        EXPECT_EQ(item.crop_top(), c.crop_top) << c.name;
        EXPECT_EQ(item.crop_bottom(), c.crop_bottom) << c.name;
        EXPECT_EQ(item.pad_left(), c.pad_x) << c.name;
        EXPECT_EQ(item.pad_top(), c.pad_y) << c.name;
        EXPECT_EQ(item.width_before_resize(), c.width - 2 * c.crop_x) << c.name;
        EXPECT_EQ(item.height_before_resize(), c.height - c.crop_top - c.crop_bottom) << c.name;
        EXPECT_EQ(item.width_after_resize(), 720 - 2 * c.pad_x) << c.name;
        EXPECT_EQ(item.height_after_resize(), 576 - 2 * c.pad_y) << c.name;
        EXPECT_FALSE(item.is_changed()) << c.name << ": computed values do not mark";
    }
}

TEST(ImageProcessing, RotationTurnsTheInput) {
    TImageProcessing item;
    item.set_rotation(ROTATE_LEFT);
    item.set_output_resolution(720, 576);
    item.ComputeWithInput(576, 720, 2.0, false);
    EXPECT_EQ(item.input_width(), 720);
    EXPECT_EQ(item.input_height(), 576);
    EXPECT_DOUBLE_EQ(item.input_par(), 0.5);
}

// Inputs without size or with a zero or tiny pixel ratio would lead to divisions by zero or to
// crops larger than the picture. The results are not prescribed here; they just may not be
// negative.
TEST(ImageProcessing, DegenerateInputGivesNoNegativeSizes) {
    for (const auto& [w, h, par] : {std::tuple{0, 0, 1.0}, {720, 576, 0.0}, {1, 1, 1e-9}}) {
        TImageProcessing item;
        item.set_output_resolution(720, 576);
        item.set_padding_method(IPM_AUTO);
        item.ComputeWithInput(w, h, par, false);
        EXPECT_GE(item.width_before_resize(), 0);
        EXPECT_GE(item.height_before_resize(), 0);
        EXPECT_GE(item.pad_left(), 0);
        EXPECT_GE(item.crop_top(), 0);
    }
}

TEST(ImageProcessing, PreviewFrame) {
    TImageProcessing item;
    // The width 718 is raised to 720, and the height follows from the shape: 720 * 3/4 = 540. For
    // the wide shape 720 * 9/16 = 405 is raised to 408.
    EXPECT_EQ(item.set_output_resolution_for_preview(718, false), 540);
    EXPECT_EQ(item.final_width(), 720);
    EXPECT_EQ(item.set_output_resolution_for_preview(718, true), 408);
    // Without a frame the computation takes the preview frame.
    TImageProcessing fresh;
    fresh.ComputeWithInput(720, 576, 16.0 / 15, true);
    EXPECT_EQ(fresh.final_width(), 720);
    EXPECT_EQ(fresh.final_height(), 408);
}

// For the same input and method the settings give what the chain computes for itself.
TEST(ImageProcessing, AgreesWithTheChainsComputation) {
    const struct {
        int width, height;
        double par;
    } inputs[] = {{720, 576, 16.0 / 15}, {720, 576, 64.0 / 45}, {1920, 1080, 1.0},
                  {640, 480, 1.0},       {352, 288, 12.0 / 11}, {1280, 544, 1.0}};
    const EImgPaddingMethod methods[] = {IPM_AUTO, IPM_STRETCH, IPM_LETTERBOX, IPM_PANSCAN};
    for (const auto& input : inputs) {
        for (EImgPaddingMethod method : methods) {
            for (bool wide : {false, true}) {
                TImageProcessing item;
                // The frame is set before the computation, since without one the item would use
                // the preview frame.
                item.set_output_resolution(720, 480);
                item.set_padding_method(method);
                item.ComputeWithInput(input.width, input.height, input.par, wide);

                TGpImageFilter chain;
                chain.set_final_width(720);
                chain.set_final_height(480);
                // The item takes the frame's shape as a flag and the chain as a ratio. The two
                // must describe the same frame, or the crops and pads could not agree.
                chain.set_final_display_aspect_ratio(wide ? 16.0 / 9 : 4.0 / 3);
                // The name table is indexed by the enumeration value, so the order of names and
                // values has to match.
                chain.set_padding_method(kPaddingMethodNames[method]);
                chain.compute_filter(input.width, input.height, input.par);
                // A reference into the chain, read after compute_filter has filled in the crops
                // and pads.
                const Tscale_filter& s = chain.Scale();
                const std::string trace = std::to_string(input.width) + "x" +
                                          std::to_string(input.height) + " " +
                                          kPaddingMethodNames[method] + (wide ? " wide" : "");
                EXPECT_EQ(item.crop_left(), s.crop_left) << trace;
                EXPECT_EQ(item.crop_right(), s.crop_right) << trace;
                EXPECT_EQ(item.crop_top(), s.crop_top) << trace;
                EXPECT_EQ(item.crop_bottom(), s.crop_bottom) << trace;
                EXPECT_EQ(item.pad_left(), s.pad_left) << trace;
                EXPECT_EQ(item.pad_right(), s.pad_right) << trace;
                EXPECT_EQ(item.pad_top(), s.pad_top) << trace;
                EXPECT_EQ(item.pad_bottom(), s.pad_bottom) << trace;
            }
        }
    }
}

// The sizes ffmpeg's scale filter gives inputs of square pixels fitted to the box, "decrease"
// (inside) and "increase" (around) for each, from one ffprobe of a graph with an output for
// each fit.
struct Fitted {
    std::pair<int, int> inside, around;
};

std::vector<Fitted> FfmpegFittedSizes(const std::vector<std::pair<int, int>>& inputs, int box_w,
                                      int box_h) {
    // Each input contributes two test sources to the graph, "decrease" first, so input i has
    // outputs 2i and 2i + 1. One run of ffprobe then answers for all of them.
    std::string graph;
    int output = 0;
    for (const auto& [width, height] : inputs)
        for (const char* mode : {"decrease", "increase"})
            graph += "color=black:s=" + std::to_string(width) + "x" + std::to_string(height) +
                     ",scale=" + std::to_string(box_w) + ":" + std::to_string(box_h) +
                     ":force_original_aspect_ratio=" + mode + "[out" + std::to_string(output++) +
                     "];";
    // Removes the semicolon after the last chain, which would otherwise announce another one. The
    // input list must therefore not be empty.
    graph.pop_back();
    std::map<int, std::pair<int, int>> sizes;
    for (const auto& [section, record] :
         test::ParseCompactRecords(test::RunPeer("ffprobe -v error -f lavfi -show_entries "
                                                 "stream=index,width,height -of compact " +
                                                 test::Quote(graph))
                                       .Output))
        if (section == "stream")
            sizes[std::stoi(record.at("index"))] = {std::stoi(record.at("width")),
                                                    std::stoi(record.at("height"))};
    // Counted before the lookups below, because indexing the map with a missing stream would
    // quietly add a size of 0x0.
    EXPECT_EQ(sizes.size(), std::size_t(output)) << graph;
    std::vector<Fitted> fitted;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        fitted.push_back({sizes[int(2 * i)], sizes[int(2 * i + 1)]});
    return fitted;
}

// Letterboxing and pan-scanning into a square-pixel 4:3 frame agree with ffmpeg fitting the
// picture inside the frame (then padding) or around it (then cropping).
TEST(ImageProcessing, LetterboxAndPanScanAgreeWithFfmpeg) {
    // Two inputs wider than the frame, one upright and one of exactly its 4:3 shape, so bars and
    // crops occur on either axis and also not at all.
    const std::vector<std::pair<int, int>> inputs = {
        {1920, 1080}, {1280, 544}, {480, 640}, {720, 540}};
    const std::vector<Fitted> fitted = FfmpegFittedSizes(inputs, 640, 480);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto [width, height] = inputs[i];
        const std::string trace = std::to_string(width) + "x" + std::to_string(height);
        TImageProcessing letterbox;
        letterbox.set_output_resolution(640, 480);
        letterbox.ComputeWithInput(width, height, 1, false);
        const auto [fit_w, fit_h] = fitted[i].inside;
        // A tolerance of 2 allows for different rounding of the sizes. 1920x1080 fitted inside
        // 640x480 comes to 640x360.
        EXPECT_NEAR(letterbox.width_after_resize(), fit_w, 2) << trace;
        EXPECT_NEAR(letterbox.height_after_resize(), fit_h, 2) << trace;

        TImageProcessing panscan;
        panscan.set_output_resolution(640, 480);
        panscan.set_padding_method(IPM_PANSCAN);
        panscan.ComputeWithInput(width, height, 1, false);
        // 1920x1080 laid around 640x480 is about 853x480. Pan-scanning keeps 1440 of the 1920
        // columns, and 1440 * 853 / 1920 is about 640, the width of the frame.
        const auto [fill_w, fill_h] = fitted[i].around;
        // The part of the input that remains, in ffmpeg's scaled pixels, is the frame.
        EXPECT_NEAR(panscan.width_before_resize() * double(fill_w) / width, 640, 3) << trace;
        EXPECT_NEAR(panscan.height_before_resize() * double(fill_h) / height, 480, 3) << trace;
    }
}

// Y, Cr, Cb of BT.601 in studio range, unrounded.
void ReferenceStudio(double r, double g, double b, double out[3]) {
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    out[0] = 16 + y * 219 / 255;
    out[1] = 128 + (r - y) / 1.402 * 224 / 255;
    out[2] = 128 + (b - y) / 1.772 * 224 / 255;
}

TEST(ImageProcessing, PadColourTable) {
    const struct {
        TColor32 color;
        int y, cr, cb; // -1: checked against the reference only
    } cases[] = {
        {0xFFFFFFFF, 235, 128, 128}, {0xFF000000, 16, 128, 128}, {0xFFFF0000, 81, 239, 90},
        {0xFF808080, -1, 128, 128},  {0xFF00FF00, -1, -1, -1},   {0xFF0000FF, -1, -1, -1},
        {0xFF123456, -1, -1, -1},    {0xFFC08040, -1, -1, -1},   {0xFF40C0A0, -1, -1, -1},
    };
    for (const auto& c : cases) {
        TImageProcessing item;
        item.set_pad_color(c.color);
        const auto& table = item.pad_color_table();
        // One colour fills the whole table, so the entries must be identical and the first can
        // stand for the rest below.
        EXPECT_TRUE(std::all_of(table.begin(), table.end(),
                                [&](const auto& entry) { return entry == table[0]; }));
        EXPECT_EQ(table[0][3], 0);
        double reference[3];
        ReferenceStudio((c.color >> 16) & 0xFF, (c.color >> 8) & 0xFF, c.color & 0xFF, reference);
        const int expected[3] = {c.y, c.cr, c.cb};
        for (int k = 0; k < 3; ++k) {
            // The table stops at 239 for both colour differences. Pure red works out to a Cr of
            // 128 + 112 = 240, and the clamp brings the reference down to the 239 expected in its
            // row.
            const double limit = k == 0 ? 235 : 239;
            EXPECT_NEAR(table[0][k], std::clamp(reference[k], 16.0, limit), 1.0)
                << std::hex << c.color << " component " << k;
            if (expected[k] >= 0) {
                EXPECT_EQ(table[0][k], expected[k]) << std::hex << c.color;
            }
        }
    }
}

// Studio range has fewer steps than the 256 levels of a colour channel, so some neighbouring
// colours share a table. The colour read back may therefore be off by up to 2 in each channel, but
// it is opaque in every case.
TEST(ImageProcessing, PadColourReadsBack) {
    for (TColor32 color : {0xFF000000u, 0xFFFFFFFFu, 0xFF808080u, 0xFF3C3C3Cu, 0xFF123456u,
                           0xFFC08040u, 0xFF40C0A0u, 0xFF00FF00u}) {
        TImageProcessing item;
        item.set_pad_color(color);
        const TColor32 read = item.pad_color();
        EXPECT_EQ(read >> 24, 0xFFu);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((read >> shift) & 0xFF), int((color >> shift) & 0xFF), 2)
                << std::hex << color << " shift " << shift;
        const bool grey =
            (color & 0xFF) == ((color >> 8) & 0xFF) && (color & 0xFF) == ((color >> 16) & 0xFF);
        // A grey stays grey; black and white come back exactly.
        if (grey) {
            EXPECT_EQ(read & 0xFF, (read >> 8) & 0xFF) << std::hex << color;
            EXPECT_EQ(read & 0xFF, (read >> 16) & 0xFF) << std::hex << color;
        }
        if (color == 0xFF000000u || color == 0xFFFFFFFFu) {
            EXPECT_EQ(read, color);
        }
    }
    TImageProcessing fresh;
    EXPECT_EQ(fresh.pad_color(), 0xFF000000u);
}

// The colour read back is what a save stores and a load writes: it must write the same table,
// or the pad colour would drift with every save. A grid over the colour cube catches the
// colours (about one in two thousand) whose rounded inverse lands a step off.
TEST(ImageProcessing, PadColourReadBackWritesTheSameTable) {
    // Both items are reused over the whole grid, so each write also has to replace the previous
    // colour completely.
    TImageProcessing item, reloaded;
    // Steps of 7 from 0 to 252 give 37 values a channel, 37 * 37 * 37 = 50653 colours in all.
    for (int r = 0; r < 256; r += 7) {
        for (int g = 0; g < 256; g += 7) {
            for (int b = 0; b < 256; b += 7) {
                const TColor32 color = 0xFF000000u | TColor32(r) << 16 | TColor32(g) << 8 | b;
                item.set_pad_color(color);
                const TColor32 read = item.pad_color();
                reloaded.set_pad_color(read);
                // Fatal on purpose: the first failing colour ends the test instead of filling the
                // log with thousands of similar lines.
                ASSERT_EQ(reloaded.pad_color_table(), item.pad_color_table()) << std::hex << color;
                for (int shift : {0, 8, 16})
                    ASSERT_NEAR(int((read >> shift) & 0xFF), int((color >> shift) & 0xFF), 2)
                        << std::hex << color;
            }
        }
    }
}

TEST(ImageProcessing, WritersMarkAndNotifyOnlyOnChange) {
    TImageProcessing item;
    int notified = 0;
    const auto id = item.Treeview_Updater().Subscribe([&] { ++notified; });
    // These are the values a new item already holds, so writing them is no change: no mark and no
    // notification.
    item.set_contrast(1);
    item.set_padding_method(IPM_LETTERBOX);
    EXPECT_EQ(notified, 0);
    EXPECT_FALSE(item.is_changed());
    item.set_contrast(1.5);
    item.set_pad_color(0xFF102030);
    item.set_pad_color(0xFF102030);
    // Three writes but two changes, as the colour is set twice to the same value.
    EXPECT_EQ(notified, 2);
    EXPECT_TRUE(item.is_changed());
    item.reset_changed();
    // The stream number and the thread limit do not mark the item. The final count of 2 shows that
    // they did not notify either.
    item.set_stream_uid(7);
    item.set_max_threads(3);
    EXPECT_FALSE(item.is_changed());
    item.Treeview_Updater().Unsubscribe(id);
    // A real change after unsubscribing, which must no longer reach the counter.
    item.set_gamma(2);
    EXPECT_EQ(notified, 2);
}

TEST(ImageProcessing, WritersLimitTheirValues) {
    TImageProcessing item;
    // A number outside the enumeration falls back to IPM_AUTO, so it cannot be used later as an
    // index into the method names.
    item.set_padding_method(EImgPaddingMethod(7));
    EXPECT_EQ(item.padding_method(), IPM_AUTO);
    item.set_max_threads(64);
    EXPECT_EQ(item.max_threads(), UsableProcessorCount());
    item.set_max_threads(1);
    EXPECT_EQ(item.max_threads(), 1);
    // No thread at all is no limit a worker can follow.
    for (int nonsense : {0, -3}) {
        item.set_max_threads(nonsense);
        EXPECT_EQ(item.max_threads(), 1);
    }
}

// CopySettingsTo keeps the target's own stream number while AssignTo takes it over. The colour is
// compared both as read back and as a table, because two colours can share one table.
TEST(ImageProcessing, CopySettingsKeepsRotationAndPadColour) {
    TImageProcessing source;
    source.set_rotation(ROTATE_RIGHT);
    source.set_pad_color(0xFF204060);
    source.set_scaler(SCALER_SWS_LANCZOS);
    source.set_crop_bottom(4);
    source.set_stream_uid(9);
    TImageProcessing copy;
    source.CopySettingsTo(copy);
    EXPECT_EQ(copy.rotation(), ROTATE_RIGHT);
    EXPECT_EQ(copy.pad_color(), source.pad_color());
    EXPECT_EQ(copy.pad_color_table(), source.pad_color_table());
    EXPECT_EQ(copy.scaler(), SCALER_SWS_LANCZOS);
    // Equal holds although the stream numbers are 9 and 0, so it compares settings and not
    // identity.
    EXPECT_TRUE(copy.Equal(source));
    EXPECT_EQ(copy.stream_uid(), 0u);
    source.AssignTo(copy);
    EXPECT_EQ(copy.stream_uid(), 9u);
}

TEST(ImageProcessing, CropLooksAtAllFourSides) {
    // Runs through pointers to the four setters with a new item for each, so crop() has to react
    // to one side alone. An implementation that forgot a side would fail on that setter.
    for (auto setter : {&TImageProcessing::set_crop_left, &TImageProcessing::set_crop_top,
                        &TImageProcessing::set_crop_right, &TImageProcessing::set_crop_bottom}) {
        TImageProcessing item;
        EXPECT_FALSE(item.crop());
        (item.*setter)(2);
        EXPECT_TRUE(item.crop());
    }
    TImageProcessing padded;
    padded.set_pad_top(8);
    EXPECT_TRUE(padded.pad());
    // The pad of 8 is still stored, but stretching fills the frame and so pad() ignores it.
    padded.set_padding_method(IPM_STRETCH);
    EXPECT_FALSE(padded.pad());
}

TEST(ImageProcessing, PostProcessingTexts) {
    // The filter string, the readable text and the need for post-processing are not tied to each
    // other. Equalizing needs the step but adds no filter to the string, while FFmpeg
    // deinterlacing is named to the user but needs no step. IDM_AUTOMATIC counts as nothing chosen
    // yet.
    const struct {
        EImgDeinterleaveMethod method;
        bool equalize;
        const char* pp;
        const char* friendly;
        bool need;
    } cases[] = {
        {IDM_NONE, false, "", "", false},
        {IDM_NONE, true, "", "adjust contrast/brightness", true},
        {IDM_LINEAR_BLEND, false, "linblenddeint", "deinterleave (linear blend)", true},
        {IDM_MEDIAN, true, "mediandeint", "adjust contrast/brightness, deinterleave (median value)",
         true},
        {IDM_FIR_LOWPASS, false, "lowpass5", "deinterleave (FIR lowpass 5)", true},
        {IDM_FFMPEG, false, "", "deinterleave (FFMPEG)", false},
        {IDM_AUTOMATIC, false, "", "", false},
    };
    for (const auto& c : cases) {
        TImageProcessing item;
        item.set_deinterleave_method(c.method);
        item.set_equalize(c.equalize);
        EXPECT_EQ(item.PP_string(), c.pp);
        EXPECT_EQ(item.Friendly_PP_String(), c.friendly);
        EXPECT_EQ(item.need_PP(), c.need) << c.friendly;
    }
}

TEST(ImageProcessing, SuperSamplingOnlyForReductions) {
    TImageProcessing item;
    item.set_scaler(SCALER_IPP_SUPER);
    item.set_output_resolution(720, 576);
    item.set_padding_method(IPM_STRETCH);
    // Doubling 352x288 to about 720x576 is an enlargement, so passing true yields 16 in place of
    // the scaler's own value. Passing false gives the scaler's value regardless.
    item.ComputeWithInput(352, 288, 1, false);
    EXPECT_EQ(item.soft_scaler_flags(true), 16u);
    EXPECT_EQ(item.soft_scaler_flags(false),
              std::uint32_t(ScalerInfo(SCALER_IPP_SUPER).enum_value));
    // From 1920x1080 the same frame is a reduction, and the chosen scaler is kept even when true
    // is passed.
    item.ComputeWithInput(1920, 1080, 1, false);
    EXPECT_EQ(item.soft_scaler_flags(true), std::uint32_t(ScalerInfo(SCALER_IPP_SUPER).enum_value));
}

// The settings go into a chain and come back: every scaler, padding method and rotation, and
// pad colours, in the byte order the scale filter fills the pads with.
TEST(ImageProcessing, ChainRoundTrip) {
    const TColor32 colors[] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF0000FF, 0xFF204060};
    const EImageRotation rotations[] = {ROTATE_NONE, ROTATE_LEFT, ROTATE_HALF, ROTATE_RIGHT};
    // The index picks the scaler directly and the other settings by remainder, so method, colour
    // and rotation vary with it. Index 6, for example, takes method 1, colour 1 and rotation 2.
    for (int index = 0; index < kScalerCount; ++index) {
        const auto scaler = EScaler(index);
        TImageProcessings title;
        // PAL gives the item its 720x576 frame, which is the size expected in the chain below.
        title.set_Pal(true);
        TImageProcessing& item = title.Add();
        item.set_scaler(scaler);
        item.set_padding_method(EImgPaddingMethod(index % 5));
        item.set_rotation(rotations[index % 4]);
        item.set_pad_color(colors[index % 5]);
        // Differs on each pass, so a crop that the chain did not take over cannot match by chance.
        item.set_crop_left(2 * index);
        item.set_crop_bottom(4);
        item.set_pad_top(8);
        item.set_pad_right(6);
        item.set_contrast(1.25);
        item.set_brightness(0.1);

        TGpImageFilter chain;
        item.PutToImageFilter(chain);
        const std::string trace = ScalerInfo(scaler).name;
        EXPECT_EQ(chain.Scale().GetInterpolationEnum(), scaler) << trace;
        EXPECT_EQ(TColor32(chain.Scale().pad_color), colors[index % 5]) << trace;
        EXPECT_EQ(chain.final_width(), 720) << trace;
        EXPECT_EQ(chain.final_height(), 576) << trace;

        TImageProcessing back;
        back.GetFromImageFilter(chain);
        // Reading settings from a chain goes into a new item without marking it, as nothing was
        // edited.
        EXPECT_FALSE(back.is_changed());
        EXPECT_EQ(back.scaler(), scaler) << trace;
        EXPECT_EQ(back.padding_method(), item.padding_method()) << trace;
        EXPECT_EQ(back.rotation(), item.rotation()) << trace;
        // The tables are compared rather than the colours, since the chain holds a packed colour
        // and the item has to rebuild its table from it.
        EXPECT_EQ(back.pad_color_table(), item.pad_color_table()) << trace;
        EXPECT_EQ(back.crop_left(), 2 * index) << trace;
        EXPECT_EQ(back.crop_bottom(), 4) << trace;
        EXPECT_EQ(back.pad_top(), 8) << trace;
        EXPECT_EQ(back.pad_right(), 6) << trace;
        EXPECT_EQ(back.final_width(), 720) << trace;
        EXPECT_DOUBLE_EQ(back.contrast(), 1.25) << trace;
        EXPECT_DOUBLE_EQ(back.brightness(), 0.1) << trace;
    }
}

// A picture with detail in every plane, so that scalers differ in what they make of it.
TZelPictureBase PatternPicture(int width, int height) {
    TZelPictureBase picture;
    EXPECT_TRUE(picture.alloc(width, height, PFMT_YUV420P, false, false));
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < picture.PlaneHeight(p); ++y)
            for (int x = 0; x < picture.PlaneRowBytes(p); ++x)
                picture.data[p][std::int64_t(picture.linesize[p]) * y + x] =
                    std::uint8_t((x * 37 + y * 91 + p * 50) ^ (x * y));
    return picture;
}

// The chain a settings item fills scales with the item's scaler: its frame equals what that
// scaler makes of the picture on its own.
TEST(ImageProcessing, ChainScalesWithTheChosenScaler) {
    const TZelPictureBase source = PatternPicture(24, 18);
    // Runs one scaler directly, without settings or chain, to give the reference frame. Source and
    // target have the same planes and format as in the chain, so the scaler is the only thing that
    // varies.
    auto scaled_alone = [&](EScaler scaler) {
        TZelPictureBase picture;
        EXPECT_TRUE(picture.alloc(40, 30, PFMT_YUV420P, false, false));
        TZelScaler alone(source, picture, scaler);
        EXPECT_TRUE(alone.Initialized() && alone.scale(&source, &picture));
        return picture;
    };
    // Otherwise the comparison could not tell the scalers apart.
    ASSERT_FALSE(
        test::SamePlanes(scaled_alone(SCALER_ZEL_BOX), scaled_alone(SCALER_ZEL_FASTLINEAR)));
    for (int index = 0; index < kScalerCount; ++index) {
        const auto scaler = EScaler(index);
        TImageProcessing item;
        item.set_scaler(scaler);
        // Stretching adds neither bars nor crops, so the whole output frame is the scaler's work
        // and can be compared plane by plane.
        item.set_padding_method(IPM_STRETCH);
        item.set_output_resolution(40, 30);
        TGpImageFilter chain;
        item.PutToImageFilter(chain);
        TZelPictureBase out;
        ASSERT_TRUE(chain.AVProcess(source, out)) << ScalerInfo(scaler).name;
        EXPECT_TRUE(test::SamePlanes(out, scaled_alone(scaler))) << ScalerInfo(scaler).name;
    }
}

// A name without a suffix selects the SCALER_ZEL_ variant, while "(SWS)" and "(IPP)" select the
// others. Upper and lower case are treated alike, and an unknown name falls back to
// SCALER_ZEL_FASTLINEAR.
TEST(ImageProcessing, ScaleFilterTakesScalerNames) {
    const struct {
        const char* text;
        EScaler scaler;
    } cases[] = {
        {"lanczos", SCALER_ZEL_LANCZOS},       {"Lanczos (SWS)", SCALER_SWS_LANCZOS},
        {"LANCZOS (IPP)", SCALER_IPP_LANCZOS}, {"Cubic (IPP)", SCALER_IPP_CUBIC},
        {"nonsense", SCALER_ZEL_FASTLINEAR},
    };
    for (const auto& c : cases) {
        Tscale_filter filter;
        filter.set_interpolation(c.text);
        EXPECT_EQ(filter.GetInterpolationEnum(), c.scaler) << c.text;
    }
}

TEST(ImageProcessings, OutputResolutionReachesEveryItem) {
    const struct {
        EOutputResolutionMode mode;
        bool pal;
        int width, height;
    } cases[] = {
        {ORM_FULL_D1, true, 720, 576},      {ORM_FULL_D1, false, 720, 480},
        {ORM_BROADCAST_D1, true, 704, 576}, {ORM_HALF_D1, false, 352, 480},
        {ORM_SIF, true, 352, 288},          {ORM_SIF, false, 352, 240},
        {ORM_AUTOMATIC, true, 720, 576},
    };
    for (const auto& c : cases) {
        TImageProcessings title;
        // Added before the mode and the standard are set, so both setters have to pass the new
        // frame size on to items that already exist. PAL changes the height alone: 576 instead of
        // 480, or 288 instead of 240.
        TImageProcessing& item = title.Add();
        title.set_Output_resolution(c.mode);
        title.set_Pal(c.pal);
        EXPECT_EQ(title.width(), c.width);
        EXPECT_EQ(title.height(), c.height);
        EXPECT_EQ(item.final_width(), c.width);
        EXPECT_EQ(item.final_height(), c.height);
    }
}

TEST(ImageProcessings, WideIsTheTitles) {
    TImageProcessings title;
    // The reference is still used after the second Add, so the collection must not move its items
    // when it grows.
    TImageProcessing& first = title.Add();
    TImageProcessing& second = title.Add();
    // Set on one item, the flag goes up to the title and across to the other item. Only the item
    // that was written is marked as changed.
    first.set_wide(true);
    EXPECT_TRUE(title.Wide());
    EXPECT_TRUE(second.wide());
    EXPECT_TRUE(first.is_changed());
    EXPECT_FALSE(second.is_changed());
}

TEST(ImageProcessings, FindAddRemoveAndAccess) {
    TImageProcessings title;
    EXPECT_EQ(title.Find(5), nullptr);
    TImageProcessing defaults;
    // Automatic is settled when the item is added: the last argument true turns it into
    // IDM_FFMPEG, and false into IDM_NONE, as the second title below shows.
    defaults.set_deinterleave_method(IDM_AUTOMATIC);
    TImageProcessing& added = title.add_processor(5, defaults, true);
    EXPECT_EQ(added.stream_uid(), 5u);
    EXPECT_EQ(added.deinterleave_method(), IDM_FFMPEG);
    // Any stream finds the first item.
    EXPECT_EQ(title.Find(99), &added);
    // The title already has an item, so the call returns that one and adds nothing for stream 6.
    EXPECT_EQ(&title.add_processor(6, defaults, false), &added);

    TImageProcessings other;
    EXPECT_EQ(other.add_processor(1, defaults, false).deinterleave_method(), IDM_NONE);

    title.Add();
    try {
        // With two items the valid indexes are 0 and 1. The message counts from one, so index 2 is
        // reported as "3 / 2".
        title.Getprocessors(2);
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Error trying to access an unexisting video processor (3 / 2)");
    }
    EXPECT_THROW(title.Getprocessors(-1), std::out_of_range);
    // Copies the whole item, stream number included. Both items then carry stream 5, which is why
    // the removal below takes out two and leaves the title empty.
    title.Setprocessors(1, added);
    EXPECT_EQ(title.Getprocessors(1).stream_uid(), 5u);
    EXPECT_EQ(title.remove_processor(5), 2);
    EXPECT_EQ(title.Count(), 0u);
}

// The target starts empty and must take over the items as well as the standard and the resolution
// mode. The width of 352 follows from the copied half D1 mode.
TEST(ImageProcessings, AssignCopiesItemsAndResolution) {
    TImageProcessings source;
    source.set_Pal(true);
    source.set_Output_resolution(ORM_HALF_D1);
    source.Add().set_scaler(SCALER_ZEL_LANCZOS);
    TImageProcessings copy;
    copy.Assign(source);
    ASSERT_EQ(copy.Count(), 1u);
    EXPECT_EQ(copy.Getprocessors(0).scaler(), SCALER_ZEL_LANCZOS);
    EXPECT_EQ(copy.width(), 352);
    EXPECT_TRUE(copy.Pal());
    EXPECT_EQ(copy.Output_resolution(), ORM_HALF_D1);
}

} // namespace image_processing_test
} // namespace pelvor
