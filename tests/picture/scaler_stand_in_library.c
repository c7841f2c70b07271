/* A stand-in for the vendor scaler library. Its context remembers the sizes and the mode;
   scaling writes the mode into the first byte of every destination row of plane 0 and
   answers the rows written. Built once more without the scale entry point, so the tests can
   check that an incomplete library is not used. */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

struct context {
    int src_w, src_h, dst_w, dst_h, mode;
};

void* zels_getContext(int srcW, int srcH, int srcFormat, int dstW, int dstH, int dstFormat,
                      int mode, void* a, void* b, void* c) {
    (void)srcFormat;
    (void)dstFormat;
    (void)a;
    (void)b;
    (void)c;
    struct context* context = malloc(sizeof *context);
    if (!context) return NULL;
    context->src_w = srcW;
    context->src_h = srcH;
    context->dst_w = dstW;
    context->dst_h = dstH;
    context->mode = mode;
    return context;
}

#ifndef PELVOR_STAND_IN_WITHOUT_SCALE
int zels_scale(void* handle, const uint8_t* const src[], const int srcStride[], int y, int h,
               uint8_t* const dst[], const int dstStride[]) {
    (void)src;
    (void)srcStride;
    struct context* context = handle;
    if (y != 0 || h != context->src_h) return 0;
    for (int row = 0; row < context->dst_h; ++row)
        dst[0][(ptrdiff_t)row * dstStride[0]] = (uint8_t)context->mode;
    return context->dst_h;
}
#endif

void zels_freeContext(void* handle) {
    free(handle);
}

void ResizeBitmap32omp(void) {
}
