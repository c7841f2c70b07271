#include "picture/scale/resampler_context.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "foundation/memory_helpers.h"
#include "foundation/task_pool.h"
#include "picture/kernels/line_arithmetic.h"
#include "picture/kernels/pixel_kernels.h"

namespace pelvor {
namespace {

// A worker per 120 destination rows (and kMinSlicePixels) at most; each worker's share cut into a
// few bands of at least 32 rows, so that a worker whose processor is busy leaves little behind.
constexpr std::int32_t kMinSliceRows = 120;
constexpr std::int32_t kBandsPerWorker = 4;
constexpr std::int32_t kMinBandRows = 32;

enum class ELayout { Planar, Rgb15, Rgb24, Rgb32, PixelPairs, Unserved };

struct TLayoutRow {
    EPixelFormat format;
    ELayout layout;
    bool alpha_lsb;            // 32-bit pixels with their alpha in the first byte
    bool chroma_pairs = false; // planar luma, one plane of U, V pairs
};

const TLayoutRow kLayouts[] = {
    {PFMT_YUV420P, ELayout::Planar, false},     {PFMT_YUV422P, ELayout::Planar, false},
    {PFMT_YUV444P, ELayout::Planar, false},     {PFMT_YUV410P, ELayout::Planar, false},
    {PFMT_YUV411P, ELayout::Planar, false},     {PFMT_YUV440P, ELayout::Planar, false},
    {PFMT_YUVJ420P, ELayout::Planar, false},    {PFMT_YUVJ422P, ELayout::Planar, false},
    {PFMT_YUVJ444P, ELayout::Planar, false},    {PFMT_YUVJ411P, ELayout::Planar, false},
    {PFMT_YUVJ440P, ELayout::Planar, false},    {PFMT_NV12, ELayout::Planar, false, true},
    {PFMT_RGB24, ELayout::Rgb24, false},        {PFMT_BGR24, ELayout::Rgb24, false},
    {PFMT_RGB555LE, ELayout::Rgb15, false},     {PFMT_BGR555LE, ELayout::Rgb15, false},
    {PFMT_YUYV422, ELayout::PixelPairs, false}, {PFMT_UYVY422, ELayout::PixelPairs, false},
    {PFMT_RGBA32, ELayout::Rgb32, false},       {PFMT_BGRA32, ELayout::Rgb32, false},
    {PFMT_AYUV, ELayout::Rgb32, true},          {PFMT_ARGB32, ELayout::Rgb32, true},
    {PFMT_ABGR32, ELayout::Rgb32, true},
};

const TLayoutRow& LayoutOf(EPixelFormat format) {
    static const TLayoutRow unserved{PFMT_NONE, ELayout::Unserved, false};
    for (const TLayoutRow& row : kLayouts)
        if (row.format == format) return row;
    return unserved;
}

// Bytes of one filtered unit of a packed layout (a pixel, or a pixel pair).
std::int32_t UnitBytes(ELayout layout) {
    switch (layout) {
    case ELayout::Rgb15:
        return 2;
    case ELayout::Rgb24:
        return 3;
    default:
        return 4;
    }
}
// Intermediate values per unit (positions of the width tables step by this).
std::int32_t UnitValues(ELayout layout) {
    return layout == ELayout::Rgb15 ? 3 : UnitBytes(layout);
}

// A span of luma pixels in filtered units: pixel pairs round outward.
struct TSpan {
    std::int32_t first, count;
};
TSpan UnitSpan(ELayout layout, std::int32_t left, std::int32_t right) {
    if (layout != ELayout::PixelPairs) return {left, right - left};
    const std::int32_t first = left >> 1;
    return {first, ((right + 1) >> 1) - first};
}

// Chroma extents round up, so an odd size keeps its last column and row.
std::int32_t ChromaFloor(std::int32_t v, int shift) {
    return v >> shift;
}
std::int32_t ChromaCeil(std::int32_t v, int shift) {
    return (v + (1 << shift) - 1) >> shift;
}

// kClear or kOpaque when every one of `count` bytes of `rows` rows holds it, else -1.
// Pictures laid over others are mostly opaque or clear, and such rows need no blending (the
// blend gives one side's bytes exactly). No early exit, so the loop runs in vector lanes.
constexpr int kClear = 0, kOpaque = 255;
int UniformAlpha(const std::uint8_t* rows, std::int64_t stride, int row_count, std::int32_t count) {
    if (count <= 0 || (rows[0] != kClear && rows[0] != kOpaque)) return -1;
    const std::uint8_t level = rows[0];
    std::uint8_t differs = 0;
    for (int r = 0; r < row_count; ++r, rows += stride)
        for (std::int32_t i = 0; i < count; ++i)
            differs |= std::uint8_t(rows[i] ^ level);
    return differs ? -1 : level;
}

// The block means of `samples` blocks of alpha rows holding `columns` samples each. Blocks
// reaching past the last column repeat it, as an odd last column is paired with itself.
void SubSampleAlphaRow(const TPixelKernels& kernels, const std::uint8_t* rows, std::int32_t stride,
                       std::int32_t columns, std::int32_t samples, int xs, int ys,
                       std::uint8_t* out) {
    const std::int32_t read =
        std::int32_t(std::min(std::int64_t(samples) << xs, std::int64_t(columns)));
    if (const int level = UniformAlpha(rows, stride, 1 << ys, read); level >= 0) {
        std::memset(out, level, std::size_t(std::max(samples, 0)));
        return;
    }
    const std::int32_t whole = std::min(samples, columns >> xs);
    kernels.SubSampleLine(rows, out, whole, stride, xs, ys);
    constexpr int kMaxBlockSide = 4;
    for (std::int32_t i = whole; i < samples; ++i) {
        std::uint8_t block[kMaxBlockSide * kMaxBlockSide];
        for (int r = 0; r < (1 << ys); ++r)
            for (int j = 0; j < (1 << xs); ++j)
                block[r * kMaxBlockSide + j] =
                    rows[std::int64_t(stride) * r + std::min((i << xs) + j, columns - 1)];
        out[i] = SubSampleBlock(block, kMaxBlockSide, 0, xs, ys);
    }
}

// The mode a planar source is put with; BM_ALPHAIN and above count as `above`.
EBlendingMode PlanarMode(const TZelPictureBase& Src, EBlendingMode above) {
    EBlendingMode mode = Src.blend_mode;
    if (mode > BM_ALPHAOVER) return above;
    if (mode == BM_ALPHAOVER && !Src.has_alpha())
        mode = Src.main_alpha < 255 ? BM_ALPHAMASTER : BM_ALPHAIGNORE;
    if (mode == BM_ALPHAMASTER && Src.main_alpha == 255) mode = BM_ALPHAIGNORE;
    return mode;
}

// Lays one 5:5:5 row over another with one alpha, field by field.
void BlendRgb15(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count, std::int32_t a) {
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t s = src[2 * i] | (src[2 * i + 1] << 8);
        const std::int32_t d = dst[2 * i] | (dst[2 * i + 1] << 8);
        std::int32_t out = 0;
        for (int shift : {10, 5, 0}) {
            const std::int32_t fs = (s >> shift) & 31, fd = (d >> shift) & 31;
            out |= ((fs * a + fd * (255 - a) + 127) / 255) << shift;
        }
        dst[2 * i] = std::uint8_t(out);
        dst[2 * i + 1] = std::uint8_t(out >> 8);
    }
}

// Puts one packed row (`units` filtered units) into the destination by the source's mode.
void PutPackedRow(const TZelPictureBase& Src, ELayout layout, bool alpha_lsb,
                  const std::uint8_t* row, std::uint8_t* dst, std::int32_t units) {
    const TPixelKernels& k = PixelKernels();
    const std::int32_t ma = Src.main_alpha;
    const std::int32_t bytes = units * UnitBytes(layout);
    const EBlendingMode mode = Src.blend_mode;
    if (mode == BM_ALPHAIGNORE) {
        if (row != dst) std::memmove(dst, row, std::size_t(bytes));
        return;
    }
    if (mode != BM_ALPHAMASTER && mode != BM_ALPHAOVER) return;
    const bool thirty_two = layout == ELayout::Rgb32 || layout == ELayout::PixelPairs;
    if (thirty_two && mode == BM_ALPHAOVER) {
        if (ma == 0) return;
        if (ma < 255)
            (alpha_lsb ? k.AlphaBlend32MainLsb : k.AlphaBlend32Main)(row, dst, units, ma);
        else
            (alpha_lsb ? k.AlphaBlend32Lsb : k.AlphaBlend32)(row, dst, units);
        return;
    }
    if (ma == 255) {
        if (row != dst) std::memmove(dst, row, std::size_t(bytes));
    } else if (thirty_two) {
        k.MainAlphaBlend32(row, dst, units, ma);
    } else if (layout == ELayout::Rgb24) {
        k.MainAlphaBlend8(row, dst, bytes, ma);
    } else {
        BlendRgb15(row, dst, units, ma);
    }
}

// Repeats each of the first `count` bytes of line in place: per-sample alpha for pairs.
void DoubleEachByte(std::uint8_t* line, std::int32_t count) {
    for (std::int32_t i = count - 1; i >= 0; --i)
        line[2 * i] = line[2 * i + 1] = line[i];
}

// Puts one 8-bit plane row by a resolved planar mode; alpha: one byte per sample or null.
void PutPlaneRow(EBlendingMode mode, std::int32_t ma, const std::uint8_t* row, std::uint8_t* dst,
                 std::int32_t count, const std::uint8_t* alpha) {
    const TPixelKernels& k = PixelKernels();
    switch (mode) {
    case BM_ALPHAIGNORE:
        if (row != dst) std::memmove(dst, row, std::size_t(count));
        break;
    case BM_ALPHAMASTER:
        k.MainAlphaBlend8(row, dst, count, ma);
        break;
    case BM_ALPHAOVER:
        if (const int level = UniformAlpha(alpha, 0, 1, count); level == kClear) {
            break;
        } else if (level == kOpaque && ma == 255) {
            if (row != dst) std::memmove(dst, row, std::size_t(count));
        } else if (ma < 255) {
            k.AlphaBlend8Main(row, dst, count, alpha, ma);
        } else {
            k.AlphaBlend8(row, dst, count, alpha);
        }
        break;
    default:
        break;
    }
}

// The bands of one frame, shared by the calling thread and the executors lent to it; each
// band goes to whichever worker asks first. The calling thread waits for the bands, never
// for an executor that has not started (its processor busy with other work): one that
// starts after every band is taken touches nothing but the queue, which it keeps alive.
class TBandQueue {
public:
    using TBandProc = std::function<bool(std::int32_t band, std::int32_t worker)>;

    TBandQueue(std::int32_t count, TBandProc proc) : count_(count), proc_(std::move(proc)) {}

    void Work(std::int32_t worker) {
        for (std::int32_t band; (band = next_.fetch_add(1)) < count_;) {
            bool done = false;
            try {
                done = proc_(band, worker);
            } catch (...) {
                // Counted as finished all the same, or the waiter would never wake.
            }
            std::lock_guard lock(mutex_);
            ok_ = ok_ && done;
            if (++finished_ == count_) all_finished_.notify_all();
        }
    }

    // True when every band was resampled.
    bool Wait() {
        std::unique_lock lock(mutex_);
        all_finished_.wait(lock, [this] { return finished_ == count_; });
        return ok_;
    }

private:
    const std::int32_t count_;
    const TBandProc proc_; // called for taken bands only, all finished before Wait returns
    std::atomic<std::int32_t> next_{0};
    std::mutex mutex_;
    std::condition_variable all_finished_;
    std::int32_t finished_ = 0;
    bool ok_ = true;
};

} // namespace

// One worker's buffers, with the band it is resampling.
struct TResampler_Context::TBufferContext : TBand {
    std::int16_t* VLine_Buffer = nullptr;
    std::uint8_t* Blend_Buffer = nullptr;
    std::uint8_t* SSAlpha_Buffer = nullptr;
    std::uint8_t* Pair_Buffer = nullptr; // the split lines of interleaved chroma
};

// One plane group's pass: where to read, which tables and loops.
struct TResampler_Context::TPlaneJob {
    const std::uint8_t* src = nullptr; // row 0 of the plane, at the rectangle's left
    std::int32_t src_count = 0;        // what the row loop's Width counts
    std::int32_t dst_count = 0;        // destination units; values for chroma pairs
    const TFilterBank* rows = nullptr;
    const TFilterBank* columns = nullptr; // null: width unchanged
    THLineProc HProc = nullptr;
    TVLineProc VProc = nullptr;
    std::int32_t clip_low = 0, clip_high = 255;
    // Interleaved chroma resampled in width: the pair loops and their scratch lines.
    const TResampleLoops* pair_loops = nullptr;
    std::uint8_t* pair_buffer = nullptr;

    // Destination row k of the rectangle into out (dst_count units).
    void Row(std::int32_t k, std::int16_t* line, std::uint8_t* out) const {
        HProc(src, line, src_count, &rows->filters()[k]);
        const TFilterDescriptor* table = columns ? columns->filters() : nullptr;
        if (!pair_loops) {
            VProc(line, out, dst_count, table, clip_low, clip_high);
            return;
        }
        const std::int32_t src_pairs = src_count / 2, dst_pairs = dst_count / 2;
        const std::size_t line_words = PairLineWords(src_pairs);
        auto* u = reinterpret_cast<std::int16_t*>(pair_buffer);
        std::int16_t* v = u + line_words;
        std::uint8_t* out_u = pair_buffer + 4 * line_words;
        std::uint8_t* out_v = out_u + PairLineWords(dst_pairs);
        pair_loops->SplitWordPairs(line, u, v, src_pairs);
        VProc(u, out_u, dst_pairs, table, clip_low, clip_high);
        VProc(v, out_v, dst_pairs, table, clip_low, clip_high);
        pair_loops->MergeBytePairs(out_u, out_v, out, dst_pairs);
    }
    // Room for one split line (or resampled byte line) of `pairs` values.
    static std::size_t PairLineWords(std::int32_t pairs) { return AlignUp64(pairs + 16, 16); }
    static std::int32_t PairBufferBytes(std::int32_t src_pairs, std::int32_t dst_pairs) {
        return std::int32_t(4 * PairLineWords(src_pairs) + 2 * PairLineWords(dst_pairs));
    }
};

bool RectSizeDiffers(const TPictureRect& A, const TPictureRect& B) {
    return A.Width() != B.Width() || A.Height() != B.Height();
}

bool ClipRects(const TPictureRect& SrcRect, const TPictureRect& DstRect, TPictureRect& SrcClip,
               TPictureRect& DstClip, float& ScaleX, float& ScaleY) {
    ScaleX = SrcRect.Width() < 1 ? 0 : float(DstRect.Width()) / float(SrcRect.Width());
    ScaleY = SrcRect.Height() < 1 ? 0 : float(DstRect.Height()) / float(SrcRect.Height());
    if (ScaleX == 0 || ScaleY == 0) {
        SrcClip.Right = SrcClip.Left;
        SrcClip.Bottom = SrcClip.Top;
        DstClip.Right = DstClip.Left;
        DstClip.Bottom = DstClip.Top;
        return false;
    }
    SrcClip = IntersectRects(SrcRect, SrcClip);
    TPictureRect d = DstRect;
    if (!(SrcClip == SrcRect)) {
        d.Left += std::int32_t((SrcClip.Left - SrcRect.Left) * ScaleX);
        d.Top += std::int32_t((SrcClip.Top - SrcRect.Top) * ScaleY);
        d.Right += std::int32_t((SrcClip.Right - SrcRect.Right) * ScaleX);
        d.Bottom += std::int32_t((SrcClip.Bottom - SrcRect.Bottom) * ScaleY);
    }
    DstClip = IntersectRects(d, DstClip);
    if (!(DstClip == d)) {
        TPictureRect s = SrcRect;
        s.Left += std::int32_t((DstClip.Left - d.Left) / ScaleX);
        s.Top += std::int32_t((DstClip.Top - d.Top) / ScaleY);
        s.Right += std::int32_t((DstClip.Right - d.Right) / ScaleX);
        s.Bottom += std::int32_t((DstClip.Bottom - d.Bottom) / ScaleY);
        SrcClip = IntersectRects(s, SrcClip);
    }
    return !SrcClip.IsEmpty() && !DstClip.IsEmpty();
}

TResampler_Context::TResampler_Context(const TPictureRect& Src_Rect, const TPictureRect& Dst_Rect,
                                       TZelKernelBase* Kernel)
    : YAKernel(Kernel) {
    SetGeometry(Src_Rect, Dst_Rect);
    if (!FEmpty) {
        scale_x = float(dest_width) / float(source_width);
        scale_y = float(dest_height) / float(source_height);
        no_scaling = scale_x == 1 && scale_y == 1;
    }
}

TResampler_Context::TResampler_Context(const TPictureRect& Src_Rect, const TPictureRect& Src_Clip,
                                       const TPictureRect& Dst_Rect, const TPictureRect& Dst_Clip,
                                       TZelKernelBase* Kernel)
    : YAKernel(Kernel) {
    TPictureRect src = Src_Clip, dst = Dst_Clip;
    float sx = 0, sy = 0;
    if (!ClipRects(Src_Rect, Dst_Rect, src, dst, sx, sy)) {
        FEmpty = true;
        return;
    }
    SetGeometry(src, dst);
    scale_x = sx;
    scale_y = sy;
    no_scaling = scale_x == 1 && scale_y == 1;
}

TResampler_Context::~TResampler_Context() = default;

std::int32_t TResampler_Context::SliceCount() const {
    return std::int32_t(buffers.size());
}

void TResampler_Context::SetGeometry(const TPictureRect& Src_Rect, const TPictureRect& Dst_Rect) {
    source_rect = Src_Rect;
    dest_rect = Dst_Rect;
    source_width = Src_Rect.Width();
    source_height = Src_Rect.Height();
    dest_width = Dst_Rect.Width();
    dest_height = Dst_Rect.Height();
    FEmpty = source_width <= 0 || source_height <= 0 || dest_width <= 0 || dest_height <= 0;
}

bool TResampler_Context::BuildTables(const TZelPictureBase& Src) {
    const TPixelFormatInformation& info = Src.infos();
    const ELayout layout = LayoutOf(Src.pixel_format).layout;
    const TResampleLoops& loops = ResampleLoops();
    if (!YAKernel) {
        own_kernel = std::make_unique<TZelFastLinearKernel>();
        YAKernel = own_kernel.get();
    }
    TZelKernelBase& kernel = *YAKernel;
    const bool scale_width = scale_x != 1;
    if (layout == ELayout::Planar) {
        const int xs = info.x_chroma_shift, ys = info.y_chroma_shift;
        const std::int32_t src_cw =
            ChromaCeil(source_rect.Right, xs) - ChromaFloor(source_rect.Left, xs);
        const std::int32_t dst_cw =
            ChromaCeil(dest_rect.Right, xs) - ChromaFloor(dest_rect.Left, xs);
        const std::int32_t dst_ch =
            ChromaCeil(dest_rect.Bottom, ys) - ChromaFloor(dest_rect.Top, ys);
        const std::int32_t src_ctop = ChromaFloor(source_rect.Top, ys);
        const std::int32_t src_cbottom = ChromaCeil(source_rect.Bottom, ys);
        const std::int32_t step = loops.Planar_RunStep;
        if (scale_width && (!BuildFilterBank(0, source_width - 1, dest_width, scale_x, kernel, 1,
                                             loops.Planar_Lanes, Bank_Wy) ||
                            !BuildFilterRuns(Bank_Wy, 1, source_width, step) ||
                            !BuildFilterBank(0, src_cw - 1, dst_cw, scale_x, kernel, 1,
                                             loops.Planar_Lanes, Bank_Wu) ||
                            !BuildFilterRuns(Bank_Wu, 1, src_cw, step)))
            return false;
        // Vertical tables hold byte offsets of rows; U and V share the line size of
        // planes 1 and 2 only when it is the same.
        return BuildFilterBank(source_rect.Top, source_rect.Bottom - 1, dest_height, scale_y,
                               kernel, Src.linesize[0], 1, Bank_Hy) &&
               BuildFilterBank(src_ctop, src_cbottom - 1, dst_ch, scale_y, kernel, Src.linesize[1],
                               1, Bank_Hu) &&
               BuildFilterBank(src_ctop, src_cbottom - 1, dst_ch, scale_y, kernel, Src.linesize[2],
                               1, Bank_Hv);
    }
    const TSpan src_span = UnitSpan(layout, source_rect.Left, source_rect.Right);
    const TSpan dst_span = UnitSpan(layout, dest_rect.Left, dest_rect.Right);
    const std::int32_t lanes = layout == ELayout::Rgb24   ? loops.RGB24_Lanes
                               : layout == ELayout::Rgb15 ? 1
                                                          : loops.RGB32_Lanes;
    const std::int32_t step =
        layout == ELayout::Rgb32 || layout == ELayout::PixelPairs ? loops.RGB32_RunStep : 0;
    if (scale_width && (!BuildFilterBank(0, src_span.count - 1, dst_span.count, scale_x, kernel,
                                         UnitValues(layout), lanes, Bank_Wy) ||
                        !BuildFilterRuns(Bank_Wy, UnitValues(layout), src_span.count, step)))
        return false;
    return BuildFilterBank(source_rect.Top, source_rect.Bottom - 1, dest_height, scale_y, kernel,
                           Src.linesize[0], 1, Bank_Hy);
}

bool TResampler_Context::Setup(const TZelPictureBase& Src, const TZelPictureBase& Dst) {
    const TSetupKey key{Src.pixel_format,
                        {Src.linesize[0], Src.linesize[1], Src.linesize[2], Src.linesize[3]},
                        Src.has_alpha(),
                        Dst.has_alpha()};
    if (FInitialized && key == setup_key) return true;
    FInitialized = false;
    setup_key = key;
    const ELayout layout = LayoutOf(Src.pixel_format).layout;
    if (layout == ELayout::Unserved || Dst.pixel_format != Src.pixel_format) return false;
    const TPixelFormatInformation& info = Src.infos();
    const int xs = layout == ELayout::Planar ? info.x_chroma_shift : 0;
    const int ys = layout == ELayout::Planar ? info.y_chroma_shift : 0;
    if (!no_scaling && !BuildTables(Src)) return false;
    // The resampled source alpha at destination size, with a spare column for the block
    // means of an odd last column.
    const bool needs_alpha_plane = layout == ELayout::Planar && Src.has_alpha() && !no_scaling;
    Sca_LineSize = needs_alpha_plane ? std::int32_t(AlignUp64(dest_width + 4, 16)) : 0;
    Sca_Plane.assign(std::size_t(Sca_LineSize) * std::size_t(dest_height), 0);
    const TSpan src_span = UnitSpan(layout, source_rect.Left, source_rect.Right);
    const TSpan dst_span = UnitSpan(layout, dest_rect.Left, dest_rect.Right);
    const std::int32_t src_values =
        layout == ELayout::Planar ? source_width : src_span.count * UnitValues(layout);
    const std::int32_t dst_bytes =
        layout == ELayout::Planar ? dest_width : dst_span.count * UnitBytes(layout);
    const std::int32_t line_len = no_scaling ? 0 : 2 * (src_values + 16);
    const std::int32_t blend_len = no_scaling ? 0 : dst_bytes + 16;
    const std::int32_t alpha_len = layout == ELayout::Planar && (xs || ys) ? dest_width + 16 : 0;
    const std::int32_t pair_len =
        LayoutOf(Src.pixel_format).chroma_pairs && !no_scaling && scale_x != 1
            ? TPlaneJob::PairBufferBytes(
                  ChromaCeil(source_rect.Right, xs) - ChromaFloor(source_rect.Left, xs),
                  ChromaCeil(dest_rect.Right, xs) - ChromaFloor(dest_rect.Left, xs))
            : 0;
    if (!AllocateSlices({line_len, blend_len, alpha_len, pair_len}, ys)) return false;
    FInitialized = true;
    return true;
}

bool TResampler_Context::AllocateSlices(TSliceBuffers lengths, std::int32_t y_shift) {
    const std::int32_t line_len = std::int32_t(AlignUp64(lengths.line, 16));
    const std::int32_t blend_len = std::int32_t(AlignUp64(lengths.blend, 16));
    const std::int32_t alpha_len = std::int32_t(AlignUp64(lengths.alpha, 16));
    const std::int32_t pair_len = std::int32_t(AlignUp64(lengths.pairs, 16));
    std::int32_t nb_slice = max_slices > 0 ? max_slices : GlobalTaskPool().nb_thread();
    nb_slice = std::max(nb_slice, 1);
    const std::int64_t pixels = std::int64_t(dest_width) * dest_height;
    while (nb_slice > 1 &&
           (dest_height / nb_slice < kMinSliceRows || pixels / nb_slice < kMinSlicePixels))
        nb_slice /= 2;
    const std::size_t per_slice = std::size_t(line_len + blend_len + alpha_len + pair_len);
    buffer_mem.assign(per_slice * std::size_t(nb_slice) + 16, 0);
    std::uint8_t* block = buffer_mem.data();
    block += (16 - reinterpret_cast<std::uintptr_t>(block) % 16) % 16;
    buffers.clear();
    for (std::int32_t m = 0; m < nb_slice; ++m) {
        TBufferContext slice;
        std::uint8_t* at = block + per_slice * std::size_t(m);
        if (line_len) slice.VLine_Buffer = reinterpret_cast<std::int16_t*>(at);
        if (blend_len) slice.Blend_Buffer = at + line_len;
        if (alpha_len) slice.SSAlpha_Buffer = at + line_len + blend_len;
        if (pair_len) slice.Pair_Buffer = at + line_len + blend_len + alpha_len;
        buffers.push_back(slice);
    }
    // Bands start on multiples of the alignment, which the chroma block height divides.
    const std::uint32_t alignment =
        std::max<std::uint32_t>(1u << y_shift, std::uint32_t(slice_alignment));
    const std::int32_t nb_band = nb_slice == 1 ? 1 : nb_slice * kBandsPerWorker;
    const std::int32_t rows = std::int32_t(
        AlignUp64(std::uint64_t(std::max(dest_height / nb_band, nb_slice == 1 ? 1 : kMinBandRows)),
                  alignment));
    const std::int32_t chroma_rows =
        ChromaCeil(dest_rect.Bottom, y_shift) - ChromaFloor(dest_rect.Top, y_shift);
    bands.clear();
    for (std::int32_t start = 0; start < dest_height; start += rows) {
        const bool last = start + rows >= dest_height;
        TBand band;
        band.start_line = start;
        band.line_count = last ? dest_height - start : rows;
        // The last band takes the chroma rows left, the last one of an odd height too.
        band.ss_start_line = start >> y_shift;
        band.ss_line_count = last ? chroma_rows - band.ss_start_line : rows >> y_shift;
        bands.push_back(band);
    }
    return true;
}

bool TResampler_Context::Scale(const TZelPictureBase& Src, TZelPictureBase& Dst,
                               const TThreadSlotProc& ThreadSlot) {
    if (FEmpty) return true;
    if (!Src.data[0] || !Dst.data[0] || !Setup(Src, Dst)) return false;
    const std::int32_t count = std::int32_t(bands.size());
    const std::int32_t workers = std::min(std::int32_t(buffers.size()), count);
    // Each worker resamples with its own line buffers.
    auto queue = std::make_shared<TBandQueue>(count, [&](std::int32_t index, std::int32_t worker) {
        TBufferContext slice = buffers[std::size_t(worker)];
        static_cast<TBand&>(slice) = bands[std::size_t(index)];
        if (!RunSlice(Src, Dst, slice)) return false;
        if (ThreadSlot) ThreadSlot(index, count, slice.start_line, slice.line_count);
        return true;
    });
    // The calling thread is worker 0; the task pool lends the others.
    if (workers > 1) {
        try {
            GlobalTaskPool().ScheduleSlicedTask(
                [queue](ITask&, std::int32_t index, std::int32_t) { queue->Work(index + 1); },
                workers - 1, true);
        } catch (const std::exception&) {
            // No helpers: the calling thread does every band.
        }
    }
    queue->Work(0);
    return queue->Wait();
}

bool TResampler_Context::RunSlice(const TZelPictureBase& Src, TZelPictureBase& Dst,
                                  TBufferContext& slice) {
    if (LayoutOf(Src.pixel_format).layout == ELayout::Planar)
        return RunPlanarSlice(Src, Dst, slice);
    RunPackedSlice(Src, Dst, slice);
    return true;
}

void TResampler_Context::RunPackedSlice(const TZelPictureBase& Src, TZelPictureBase& Dst,
                                        TBufferContext& slice) {
    const TLayoutRow& row = LayoutOf(Src.pixel_format);
    const ELayout layout = row.layout;
    const std::int32_t unit = UnitBytes(layout);
    const TSpan src_span = UnitSpan(layout, source_rect.Left, source_rect.Right);
    const TSpan dst_span = UnitSpan(layout, dest_rect.Left, dest_rect.Right);
    const bool plain_store = Src.blend_mode == BM_ALPHAIGNORE;
    TPlaneJob job;
    if (!no_scaling) {
        const TResampleLoops& loops = ResampleLoops();
        const bool scale_width = scale_x != 1;
        job.src = Src.data[0] + std::int64_t(src_span.first) * unit;
        job.src_count = src_span.count;
        job.dst_count = dst_span.count;
        job.rows = &Bank_Hy;
        job.columns = scale_width ? &Bank_Wy : nullptr;
        switch (layout) {
        case ELayout::Rgb15:
            job.HProc = loops.RGB15_HProc;
            job.VProc = scale_width ? loops.RGB15_VProc : loops.RGB15_VCopyProc;
            break;
        case ELayout::Rgb24:
            job.HProc = loops.RGB24_HProc;
            job.VProc = scale_width ? loops.RGB24_VProc : loops.RGB24_VCopyProc;
            break;
        default:
            job.HProc = loops.RGB32_HProc;
            job.VProc = scale_width ? loops.RGB32_VProc : loops.RGB32_VCopyProc;
            break;
        }
    }
    for (std::int32_t k = slice.start_line; k < slice.start_line + slice.line_count; ++k) {
        std::uint8_t* dst = Dst.data[0] + std::int64_t(Dst.linesize[0]) * (dest_rect.Top + k) +
                            std::int64_t(dst_span.first) * unit;
        const std::uint8_t* put = nullptr;
        if (no_scaling) {
            put = Src.data[0] + std::int64_t(Src.linesize[0]) * (source_rect.Top + k) +
                  std::int64_t(src_span.first) * unit;
        } else {
            std::uint8_t* out = plain_store ? dst : slice.Blend_Buffer;
            job.Row(k, slice.VLine_Buffer, out);
            put = out;
        }
        PutPackedRow(Src, layout, row.alpha_lsb, put, dst, dst_span.count);
    }
}

bool TResampler_Context::RunPlanarSlice(const TZelPictureBase& Src, TZelPictureBase& Dst,
                                        TBufferContext& slice) {
    const TPixelFormatInformation& info = Src.infos();
    const int xs = info.x_chroma_shift, ys = info.y_chroma_shift;
    const bool yuv = Dst.infos().color_space == CS_YUV;
    const EBlendingMode mode = PlanarMode(Src, no_scaling ? BM_ALPHAIGNORE : BM_ALPHAIN);
    if (mode > BM_ALPHAOVER) return true;
    const std::int32_t ma = Src.main_alpha;
    const bool alpha_over = mode == BM_ALPHAOVER;
    const TResampleLoops& loops = ResampleLoops();
    const bool scale_width = scale_x != 1;
    // Values per chroma sample position: 2 when U and V share one plane.
    const std::int32_t chroma_values = LayoutOf(Src.pixel_format).chroma_pairs ? 2 : 1;

    auto job_for = [&](int plane, bool chroma) {
        TPlaneJob job;
        const int sx = chroma ? xs : 0;
        const std::int32_t values = chroma ? chroma_values : 1;
        const std::int32_t left = ChromaFloor(source_rect.Left, sx);
        job.src = Src.data[plane] + left * values;
        job.src_count = (ChromaCeil(source_rect.Right, sx) - left) * values;
        job.dst_count =
            (ChromaCeil(dest_rect.Right, sx) - ChromaFloor(dest_rect.Left, sx)) * values;
        job.rows = plane == 0 || plane == 3 ? &Bank_Hy : plane == 1 ? &Bank_Hu : &Bank_Hv;
        job.columns = scale_width ? (chroma ? &Bank_Wu : &Bank_Wy) : nullptr;
        job.HProc = loops.Planar_HProc;
        job.VProc = scale_width ? loops.Planar_VProc : loops.Planar_VCopyProc;
        job.clip_low = yuv && plane != 3 ? 16 : 0;
        job.clip_high = !yuv || plane == 3 ? 255 : chroma ? 239 : 235;
        if (values == 2 && scale_width) {
            job.pair_loops = &loops;
            job.pair_buffer = slice.Pair_Buffer;
        }
        return job;
    };
    auto dst_row = [&](int plane, bool chroma, std::int32_t k) {
        const int sx = chroma ? xs : 0, sy = chroma ? ys : 0;
        return Dst.data[plane] +
               std::int64_t(Dst.linesize[plane]) * (ChromaFloor(dest_rect.Top, sy) + k) +
               ChromaFloor(dest_rect.Left, sx) * (chroma ? chroma_values : 1);
    };
    auto src_row = [&](int plane, bool chroma, std::int32_t k) {
        const int sx = chroma ? xs : 0, sy = chroma ? ys : 0;
        return Src.data[plane] +
               std::int64_t(Src.linesize[plane]) * (ChromaFloor(source_rect.Top, sy) + k) +
               ChromaFloor(source_rect.Left, sx) * (chroma ? chroma_values : 1);
    };
    // The row k of a plane: resampled into `buffer` (or straight into the destination when
    // nothing is blended), or the source row itself when the size does not change. A
    // rectangle put on a row of the other parity has a chroma row more than its source: the
    // source's last one repeats.
    auto produce = [&](const TPlaneJob& job, int plane, bool chroma, std::int32_t k,
                       std::uint8_t* buffer, bool straight) -> const std::uint8_t* {
        if (no_scaling) {
            const int sy = chroma ? ys : 0;
            const std::int32_t rows =
                ChromaCeil(source_rect.Bottom, sy) - ChromaFloor(source_rect.Top, sy);
            return src_row(plane, chroma, std::min(k, rows - 1));
        }
        std::uint8_t* out = straight ? dst_row(plane, chroma, k) : buffer;
        job.Row(k, slice.VLine_Buffer, out);
        return out;
    };
    const bool both_alpha = Src.has_alpha() && Dst.has_alpha();

    // The source alpha of the slice's rows at destination size.
    auto alpha_row = [&](std::int32_t k) -> const std::uint8_t* {
        if (no_scaling) return src_row(3, false, k);
        return Sca_Plane.data() + std::size_t(Sca_LineSize) * std::size_t(k);
    };
    if (alpha_over && !no_scaling) {
        const TPlaneJob job = job_for(3, false);
        for (std::int32_t k = slice.start_line; k < slice.start_line + slice.line_count; ++k) {
            std::uint8_t* row = Sca_Plane.data() + std::size_t(Sca_LineSize) * std::size_t(k);
            job.Row(k, slice.VLine_Buffer, row);
        }
    }

    const bool straight = mode == BM_ALPHAIGNORE;
    for (int plane : {0, 3}) {
        if (plane == 3 && !(both_alpha || (alpha_over && Dst.has_alpha()))) continue;
        const TPlaneJob job = job_for(plane, false);
        for (std::int32_t k = slice.start_line; k < slice.start_line + slice.line_count; ++k) {
            const std::uint8_t* row =
                plane == 3 && alpha_over
                    ? alpha_row(k)
                    : produce(job, plane, false, k, slice.Blend_Buffer, straight);
            PutPlaneRow(mode, ma, row, dst_row(plane, false, k), job.dst_count,
                        alpha_over ? alpha_row(k) : nullptr);
        }
    }
    const TPixelKernels& kernels = PixelKernels();
    for (int plane : {1, 2}) {
        if (!Src.data[plane] || !Dst.data[plane] || (plane == 2 && chroma_values == 2)) continue;
        const TPlaneJob job = job_for(plane, true);
        for (std::int32_t c = slice.ss_start_line; c < slice.ss_start_line + slice.ss_line_count;
             ++c) {
            const std::uint8_t* alpha = nullptr;
            if (alpha_over) {
                // The alpha rows of this chroma row, reduced to chroma resolution; an odd
                // last row is its own block, and a chroma row past the alpha rows (a
                // rectangle on an odd row) takes the last one.
                const std::int32_t first_row = std::min(c << ys, dest_height - 1);
                const int block_shift = first_row + (1 << ys) > dest_height ? 0 : ys;
                const std::uint8_t* rows = alpha_row(first_row);
                if (xs || ys) {
                    if (!slice.SSAlpha_Buffer) return false;
                    const std::int32_t samples = job.dst_count / chroma_values;
                    // Unscaled, the alpha is the source's own plane, read up to its edge.
                    const std::int32_t columns =
                        no_scaling ? Src.width - source_rect.Left : dest_width;
                    SubSampleAlphaRow(kernels, rows, no_scaling ? Src.linesize[3] : Sca_LineSize,
                                      columns, samples, xs, block_shift, slice.SSAlpha_Buffer);
                    if (chroma_values == 2) DoubleEachByte(slice.SSAlpha_Buffer, samples);
                    alpha = slice.SSAlpha_Buffer;
                } else {
                    alpha = rows;
                }
            }
            const std::uint8_t* row = produce(job, plane, true, c, slice.Blend_Buffer, straight);
            PutPlaneRow(mode, ma, row, dst_row(plane, true, c), job.dst_count, alpha);
        }
    }
    return true;
}

} // namespace pelvor
