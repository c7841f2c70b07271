// The pixel-format, sample-format and profile dictionaries: FFmpeg's numbers of the time
// the media layer's stored data was first written, with their names. The numbers are ours;
// FFmpeg's are reached by name (ffmpeg_names.h).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pelvor {

enum class TPixelFormat : std::int32_t { None = -1 };
enum class TAVSampleFormat : std::int32_t { None = -1 };

struct TPixelFormatDict {
    TPixelFormat v;
    std::string_view s;
};

struct TAVSampleFormatDict {
    TAVSampleFormat v;
    std::string_view s;
};

// One known profile number of a codec and its name; numbers repeat between codecs (AAC,
// DTS, MPEG-2, H.264, VC-1) and the table does not say which codec a row belongs to.
struct TProfileConverter {
    std::int32_t profile;
    std::string_view name;
};

// Pixel formats -1 ("none") to 98 ("nb", the count, not a format).
std::span<const TPixelFormatDict> PixelFormatDictionary();
// Sample formats -1 ("none") to 9 ("dblp").
std::span<const TAVSampleFormatDict> SampleFormatDictionary();
std::span<const TProfileConverter> ProfileNames();

// Rows by number or by exact name; null when there is none.
const TPixelFormatDict* FindPixelFormat(TPixelFormat format);
const TPixelFormatDict* FindPixelFormat(std::string_view name);
const TAVSampleFormatDict* FindSampleFormat(TAVSampleFormat format);
const TAVSampleFormatDict* FindSampleFormat(std::string_view name);

} // namespace pelvor
