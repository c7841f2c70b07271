/*
 * Implements the frame step shared by the picture stages and the chain that walks them. A stage's
 * process hands prepare and run to RunStep, and on success replaces the caller's picture with the
 * stage's output, which then becomes the next stage's input. Fimg_in remembers what the stage was
 * set up for, so that a change of input can be noticed.
 */
#include "picture/filters/image_filter_base.h"

#include <cstring>

#include "picture/filters/picture_filters.h"
#include "picture/filters/scale_filter.h"

namespace pelvor {

const PropertyTable& Timage_filter_base::Table() {
    static const PropertyTable table("Timage_filter_base", {}, &Tfilter_base::Table());
    return table;
}

const PropertyTable& Tcopy_filter::Table() {
    static const PropertyTable table("Tcopy_filter", {}, &Timage_filter_base::Table());
    return table;
}

Efilter_result Timage_filter_base::process(TZelPictureBase& img_io, void* extradata) {
    return RunStep([&] { return prepare(img_io, extradata); },
                   [&] {
                       // Done before run, so a stage can still override the extras it changes.
                       Fimg_out.copy_extras(img_io);
                       const Efilter_result result = run(img_io, extradata);
                       // On any other result img_io stays as it came in, so the chain carries on
                       // with, or hands back, the last good picture.
                       if (result == prOk) img_io = Fimg_out;
                       return result;
                   });
}

void Timage_filter_base::UnInit() {
    std::lock_guard lock(StageLock());
    Fimg_in.init();
    Fimg_out.free(true);
}

Efilter_result Timage_filter_base::prepare(TZelPictureBase& img, void*) {
    // Compare before the assignment below, which would otherwise hide every change.
    if (img.is_different(Fimg_in)) FChanged = true;
    Fimg_in = img;
    return prOk;
}

Efilter_result Timage_filter_base::run(TZelPictureBase& img, void*) {
    return Fimg_out.copy(img) ? prOk : prError;
}

Efilter_result Timage_filter_base::RebuildOutput(const TZelPictureBase& img, std::int32_t w,
                                                 std::int32_t h, EPixelFormat f) {
    Fimg_out.free(true);
    Fimg_in = img;
    // The size is tested first, so alloc is never asked for an empty picture. The old output is
    // already gone by now, so a failure does not bring it back.
    if (w <= 0 || h <= 0 || !Fimg_out.alloc(w, h, f, img.has_alpha(), false)) return prError;
    Fimg_out.copy_extras(img);
    FChanged = true;
    return prOk;
}

bool Timage_filter_base::Changed(const TZelPictureBase& img, std::int32_t w, std::int32_t h) const {
    // The data[0] test catches a stage without an output buffer even when input and size match.
    return img.is_different(Fimg_in) || !Fimg_out.data[0] || Fimg_out.width != w ||
           Fimg_out.height != h;
}

bool CopyPlanesAt(const TZelPictureBase& src, TZelPictureBase& dst, std::int32_t x,
                  std::int32_t y) {
    bool copied = false;
    for (int p = 0; p < 4; ++p) {
        if (!src.data[p] || !dst.data[p]) continue;
        std::uint8_t* to = dst.PixelAddress(p, x, y);
        // The smaller plane sets the amount, but x and y are not subtracted: src placed at (x, y)
        // must fit inside dst.
        const std::int64_t bytes = std::min(src.PlaneRowBytes(p), dst.PlaneRowBytes(p));
        const std::int32_t rows = std::min(src.PlaneHeight(p), dst.PlaneHeight(p));
        // Row by row, because the two pictures may have different line sizes.
        for (std::int32_t row = 0; row < rows; ++row)
            std::memcpy(to + std::int64_t(dst.linesize[p]) * row,
                        src.data[p] + std::int64_t(src.linesize[p]) * row, std::size_t(bytes));
        copied = true;
    }
    return copied;
}

Tfilter_pool* Timage_filter_Chain::pool() const {
    return &PictureFilterPool();
}

TZelPictureBase Timage_filter_Chain::process(const TZelPictureBase& img_in, void* extradata,
                                             bool* failed) {
    // Starting from the input means a chain without stages answers img_in itself.
    TZelPictureBase result = img_in;
    auto lock = LockList();
    const bool ok = RunStages(result, extradata);
    if (failed) *failed = !ok;
    return result;
}

bool Timage_filter_Chain::RunStages(TZelPictureBase& picture, void* extradata) {
    for (int i = 0; i < Count(); ++i) {
        // Filters that are not picture stages are passed over. Only prError ends the walk; other
        // results move on to the next stage.
        auto* stage = dynamic_cast<Timage_filter_base*>(getfilter(i));
        if (stage && stage->process(picture, extradata) == prError) return false;
    }
    return true;
}

Tfilter_pool& PictureFilterPool() {
    static Tfilter_pool pool;
    // Registers the classes once, on the first call; later calls find the pool already filled.
    // pool is declared first because this initialiser uses it.
    static const bool registered = [] {
        pool.register_filter<Tcopy_filter>();
        pool.register_filter<Tcrop_filter>();
        pool.register_filter<Tpad_filter>();
        pool.register_filter<Tpixelformat_filter>();
        pool.register_filter<Tscale_filter>();
        pool.register_filter<Trotate_filter>();
        pool.register_filter<Tdeinterlace_filter>();
        pool.register_filter<Tequalizer_filter>();
        return true;
    }();
    (void)registered;
    return pool;
}

} // namespace pelvor
