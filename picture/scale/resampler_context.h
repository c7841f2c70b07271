// Copies or resamples a rectangle of one picture into a rectangle of another picture of the
// same pixel format: two passes (rows first, then columns) over contribution tables built
// once, blending by the source's blend mode and main alpha, the destination rows cut into
// bands for the calling thread and the task pool. Pixel-format conversion is the scaler's
// business (scaler.h).
//
// Served: 8-bit planar YUV (with an optional alpha plane), NV12 (its U, V pairs resampled
// value by value as two planes would be), 15-, 24- and 32-bit packed pixels; YUYV and UYVY
// are filtered as 4-byte pixel pairs, so their rectangles should start and end on even
// columns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "picture/core/picture_record.h"
#include "picture/kernels/resample_loops.h"
#include "picture/scale/filter_bank.h"
#include "picture/scale/resample_kernels.h"

namespace pelvor {

// Told, on the thread that did it, that a band of rows is finished: its index, the band
// count, its first destination row (from the top of the destination rectangle) and its
// rows. Bands are reported in any order.
using TThreadSlotProc = std::function<void(std::int32_t mp_index, std::int32_t mp_count,
                                           std::int32_t start_line, std::int32_t line_count)>;

// Waking an executor and waiting for it costs about what a worker spends on this many
// pixels (more on a loaded machine, where the executor may not run at once): smaller shares
// stay on the calling thread.
constexpr std::int64_t kMinSlicePixels = 216000;

// True unless both rectangles have the same width and height.
bool RectSizeDiffers(const TPictureRect& A, const TPictureRect& B);

// Clips SrcRect to SrcClip and the destination DstRect maps it to DstClip, moving the other
// rectangle's edges by the scales (destination size / source size); false when either clip
// ends up empty.
bool ClipRects(const TPictureRect& SrcRect, const TPictureRect& DstRect, TPictureRect& SrcClip,
               TPictureRect& DstClip, float& ScaleX, float& ScaleY);

class TResampler_Context {
public:
    // Kernel null: a fast bilinear kernel of the context's own when scaling is needed.
    // Otherwise the caller's kernel, which must outlive the context.
    TResampler_Context(const TPictureRect& Src_Rect, const TPictureRect& Dst_Rect,
                       TZelKernelBase* Kernel = nullptr);
    // The same, each rectangle first clipped to its picture's bounds.
    TResampler_Context(const TPictureRect& Src_Rect, const TPictureRect& Src_Clip,
                       const TPictureRect& Dst_Rect, const TPictureRect& Dst_Clip,
                       TZelKernelBase* Kernel = nullptr);
    ~TResampler_Context();
    TResampler_Context(const TResampler_Context&) = delete;
    TResampler_Context& operator=(const TResampler_Context&) = delete;

    // One frame. Set-up happens at the first call and again whenever the pixel format, the
    // source line sizes or the alpha planes change. False (nothing or part written) when
    // the format is not served, memory runs out or a slice failed; true for empty geometry.
    bool Scale(const TZelPictureBase& Src, TZelPictureBase& Dst,
               const TThreadSlotProc& ThreadSlot = {});

    bool Empty() const { return FEmpty; }
    bool Initialized() const { return FInitialized; }
    bool NoScaling() const { return no_scaling; }
    // The workers of a frame (the calling thread and task-pool executors), each with its
    // own buffers; the rows are cut into a few bands per worker.
    std::int32_t SliceCount() const;
    // Caps the worker count (at least 1) for the next set-up; 0 follows the task pool.
    void SetMaxSlices(std::int32_t count) { max_slices = count; }
    // Bands start on multiples of `rows` (a power of two) from the next set-up, as a
    // converter of the finished bands may need.
    void SetSliceAlignment(std::int32_t rows) { slice_alignment = rows; }
    const TPictureRect& SourceRect() const { return source_rect; }
    const TPictureRect& DestRect() const { return dest_rect; }

private:
    struct TBand {
        std::int32_t start_line = 0, line_count = 0;       // destination rows
        std::int32_t ss_start_line = 0, ss_line_count = 0; // their chroma rows
    };
    struct TBufferContext;
    struct TSetupKey {
        EPixelFormat format = PFMT_NONE;
        std::int32_t src_linesize[4] = {};
        bool src_alpha = false;
        bool dst_alpha = false;
        bool operator==(const TSetupKey&) const = default;
    };
    struct TPlaneJob;

    void SetGeometry(const TPictureRect& Src_Rect, const TPictureRect& Dst_Rect);
    bool Setup(const TZelPictureBase& Src, const TZelPictureBase& Dst);
    bool BuildTables(const TZelPictureBase& Src);
    // Bytes of each slice's buffers.
    struct TSliceBuffers {
        std::int32_t line, blend, alpha, pairs;
    };
    bool AllocateSlices(TSliceBuffers lengths, std::int32_t y_shift);
    bool RunSlice(const TZelPictureBase& Src, TZelPictureBase& Dst, TBufferContext& slice);
    bool RunPlanarSlice(const TZelPictureBase& Src, TZelPictureBase& Dst, TBufferContext& slice);
    void RunPackedSlice(const TZelPictureBase& Src, TZelPictureBase& Dst, TBufferContext& slice);

    TPictureRect source_rect, dest_rect;
    std::int32_t source_width = 0, source_height = 0, dest_width = 0, dest_height = 0;
    float scale_x = 0, scale_y = 0;
    bool no_scaling = false;
    std::unique_ptr<TZelKernelBase> own_kernel;
    TZelKernelBase* YAKernel = nullptr;

    TFilterBank Bank_Hy, Bank_Hu, Bank_Hv, Bank_Wy, Bank_Wu;
    std::vector<std::uint8_t> Sca_Plane; // the resampled source alpha, destination-sized
    std::int32_t Sca_LineSize = 0;
    std::vector<std::uint8_t> buffer_mem;
    std::vector<TBufferContext> buffers; // one per worker
    std::vector<TBand> bands;
    std::int32_t max_slices = 0;
    std::int32_t slice_alignment = 1;

    bool FEmpty = false;
    bool FInitialized = false;
    TSetupKey setup_key;
};

} // namespace pelvor
