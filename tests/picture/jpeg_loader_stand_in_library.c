/* A stand-in for the TurboJPEG library that exports every entry point the JPEG loader binds
   except the decode call, so the tests can check that an incomplete library is not used. */
#include <stddef.h>

static int instance;

void* tjInitDecompress(void) {
    return &instance;
}

int tjDecompressHeader3(void* handle, const unsigned char* jpeg, unsigned long size, int* width,
                        int* height, int* subsampling, int* colorspace) {
    (void)handle;
    (void)jpeg;
    (void)size;
    *width = *height = 16;
    *subsampling = *colorspace = 0;
    return 0;
}

int tjDestroy(void* handle) {
    (void)handle;
    return 0;
}
