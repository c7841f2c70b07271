// Picture filters: stages of the generic filter framework (foundation/filters/) that take a
// picture and make a new one. A stage prepares (checks whether it applies and rebuilds its
// output and helpers when the input or its settings changed), then runs (fills its output);
// the chain passes each stage's output on to the next and stops at the first error.
//
// A stage's output picture stays valid until the stage runs again, is uninitialised or
// goes, so the picture a chain hands back lives until the chain's next frame.
#pragma once

#include "foundation/filters/filter_base.h"
#include "foundation/filters/filter_chain.h"
#include "foundation/filters/filter_pool.h"
#include "picture/core/picture_record.h"

namespace pelvor {

class Timage_filter_base : public Tfilter_base {
public:
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    // The frame step: on prOk img_io becomes the stage's output.
    Efilter_result process(TZelPictureBase& img_io, void* extradata);
    void UnInit() override;
    const TZelPictureBase& img_out() const { return Fimg_out; }

protected:
    // The copy stage's steps; the others override both.
    virtual Efilter_result prepare(TZelPictureBase& img, void* extradata);
    virtual Efilter_result run(TZelPictureBase& img, void* extradata);

    // Frees the output, remembers the input and allocates an output of w x h in format f
    // (with an alpha plane when the input has one): prOk, or prError without memory or for
    // a size that is not positive.
    Efilter_result RebuildOutput(const TZelPictureBase& img, std::int32_t w, std::int32_t h,
                                 EPixelFormat f);
    // The input differs from the one the stage was set up for, or the output is not w x h.
    bool Changed(const TZelPictureBase& img, std::int32_t w, std::int32_t h) const;

    TZelPictureBase Fimg_in;
    TZelPictureBase Fimg_out;
};

// Copies every plane the two pictures have, each row its own bytes, src's rows placed at
// the luma pixel (x, y) of dst; answers whether a plane was copied.
bool CopyPlanesAt(const TZelPictureBase& src, TZelPictureBase& dst, std::int32_t x, std::int32_t y);

class Tcopy_filter : public Timage_filter_base {
public:
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class Timage_filter_Chain : public Tfilter_chain {
public:
    Tfilter_pool* pool() const override;
    // Runs every stage on a copy of img_in and answers the last picture made; stops after
    // the first stage that fails. failed (when given) tells whether one did.
    TZelPictureBase process(const TZelPictureBase& img_in, void* extradata, bool* failed = nullptr);

protected:
    // The stages' walk of process, the list lock held by the caller.
    bool RunStages(TZelPictureBase& picture, void* extradata);
};

// The process-wide pool of picture filter classes.
Tfilter_pool& PictureFilterPool();

} // namespace pelvor
