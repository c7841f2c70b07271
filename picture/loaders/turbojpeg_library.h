// The TurboJPEG decoder of libjpeg-turbo, bound at run time when the library is installed.
//
// Entry points are resolved by name; a library file that is missing, or lacks one of them,
// leaves the binding unusable, and every header read and decode then fails. Each call makes
// its own decoder instance, so one binding serves every thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "picture/core/bitmap32.h"

namespace pelvor {

inline constexpr const char* kTurboJpegLibraryFile = "libturbojpeg.so.0";

// What the frame header of a JPEG says.
struct TJpegHeader {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Components = 0; // colour components the decoder holds (1, 3 or 4)
};

class TTurboJpegLibrary {
public:
    // Loads `library_file` (a name the dynamic linker searches, or a path).
    explicit TTurboJpegLibrary(const std::string& library_file);
    ~TTurboJpegLibrary();
    TTurboJpegLibrary(const TTurboJpegLibrary&) = delete;
    TTurboJpegLibrary& operator=(const TTurboJpegLibrary&) = delete;

    // True when the library was loaded with every entry point.
    bool Bound() const { return entries_ != nullptr; }

    // The header of a whole JPEG file held in memory; none when it cannot be read.
    std::optional<TJpegHeader> ReadHeader(std::span<const std::uint8_t> jpeg) const;
    // Decodes into `target`, which is already sized to the picture scaled by one of the
    // decoder's factors, as B, G, R, A pixels. False on any error or warning, such as data
    // that ends early; `target` may then hold part of the picture.
    bool Decode(std::span<const std::uint8_t> jpeg, TBitmap32& target) const;

private:
    struct TEntries;
    void* handle_ = nullptr;
    std::unique_ptr<const TEntries> entries_;
};

// The binding of the process to kTurboJpegLibraryFile, made on first use.
const TTurboJpegLibrary& TurboJpegLibrary();

// The size of a picture dimension decoded at 1/`denominator` (1, 2, 4 or 8), as the decoder
// rounds it (up).
std::int32_t ScaledDimension(std::int32_t dimension, std::int32_t denominator);

} // namespace pelvor
