/*
 * Binds four TurboJPEG functions with dlopen and dlsym and wraps them as a header read and a
 * decode. The constructor either stores the complete table of entry points or leaves it null, and
 * both calls test that table first. Each call creates and destroys its own decoder, so the shared
 * state is only read after construction.
 */
#include "picture/loaders/turbojpeg_library.h"

#include <dlfcn.h>
#include <turbojpeg.h>

#include <limits>

namespace pelvor {

// The entry points the loader uses, typed after the library's own declarations.
struct TTurboJpegLibrary::TEntries {
    // decltype takes the signatures from turbojpeg.h without linking to the library.
    decltype(&tjInitDecompress) InitDecompress = nullptr;
    decltype(&tjDecompressHeader3) DecompressHeader = nullptr;
    decltype(&tjDecompress2) Decompress = nullptr;
    decltype(&tjDestroy) Destroy = nullptr;
};

namespace {

template <typename Entry> bool Resolve(void* handle, const char* name, Entry& entry) {
    entry = reinterpret_cast<Entry>(::dlsym(handle, name));
    return entry != nullptr;
}

std::int32_t ComponentsOf(int colorspace) {
    switch (colorspace) {
    case TJCS_GRAY:
        return 1;
    case TJCS_CMYK:
    case TJCS_YCCK:
        return 4;
    default:
        return 3;
    }
}

} // namespace

TTurboJpegLibrary::TTurboJpegLibrary(const std::string& library_file) {
    // RTLD_NOW makes unresolved symbols fail here and not in the middle of a decode; RTLD_LOCAL
    // keeps the library's symbols out of later lookups.
    handle_ = ::dlopen(library_file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return;
    auto entries = std::make_unique<TEntries>();
    // One missing name leaves entries_ null; the handle stays open until the destructor closes it.
    if (Resolve(handle_, "tjInitDecompress", entries->InitDecompress) &&
        Resolve(handle_, "tjDecompressHeader3", entries->DecompressHeader) &&
        Resolve(handle_, "tjDecompress2", entries->Decompress) &&
        Resolve(handle_, "tjDestroy", entries->Destroy))
        entries_ = std::move(entries);
}

TTurboJpegLibrary::~TTurboJpegLibrary() {
    entries_.reset();
    if (handle_) ::dlclose(handle_);
}

std::optional<TJpegHeader> TTurboJpegLibrary::ReadHeader(std::span<const std::uint8_t> jpeg) const {
    if (!entries_ || jpeg.empty()) return std::nullopt;
    const tjhandle decoder = entries_->InitDecompress();
    if (!decoder) return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const int status = entries_->DecompressHeader(decoder, jpeg.data(), jpeg.size(), &width,
                                                  &height, &subsampling, &colorspace);
    // Destroyed before the status is examined, so a failed read leaks no decoder.
    entries_->Destroy(decoder);
    if (status != 0 || width <= 0 || height <= 0) return std::nullopt;
    return TJpegHeader{width, height, ComponentsOf(colorspace)};
}

bool TTurboJpegLibrary::Decode(std::span<const std::uint8_t> jpeg, TBitmap32& target) const {
    // The row pitch, width * 4, is passed as an int, so widths above 536870911 are refused.
    if (!entries_ || jpeg.empty() || target.Empty() ||
        target.Width() > std::numeric_limits<int>::max() / 4)
        return false;
    const tjhandle decoder = entries_->InitDecompress();
    if (!decoder) return false;
    const int width = target.Width();
    // The decoder picks its scaling factor from the target's width and height, which is why the
    // caller sizes the bitmap with the decoder's own rounding.
    const int status = entries_->Decompress(
        decoder, jpeg.data(), jpeg.size(), reinterpret_cast<unsigned char*>(target.Bits()), width,
        width * 4, target.Height(), TJPF_BGRA, TJFLAG_ACCURATEDCT);
    entries_->Destroy(decoder);
    return status == 0;
}

const TTurboJpegLibrary& TurboJpegLibrary() {
    static const TTurboJpegLibrary library(kTurboJpegLibraryFile);
    return library;
}

std::int32_t ScaledDimension(std::int32_t dimension, std::int32_t denominator) {
    // A side of 1001 at 1/8 gives (1001 + 7) / 8 = 126; the 64-bit sum cannot overflow near the
    // largest 32-bit dimension.
    return static_cast<std::int32_t>((std::int64_t(dimension) + denominator - 1) / denominator);
}

} // namespace pelvor
