// The coding type MPEG-4 Visual video gives each picture (video object plane) in the two
// bits after its start code: what a demuxer's key flags and a stream copy's display order
// are read from.
#pragma once

#include <cstdint>
#include <optional>

namespace pelvor {

// The code byte after the 00 00 01 prefix that starts a picture.
inline constexpr std::uint8_t kMpeg4PictureStartCode = 0xB6;

enum class EMpeg4PictureType { Intra, Predicted, Bidirectional, Sprite };

// The type of a picture whose header, after its start code, begins with `first_byte`.
EMpeg4PictureType Mpeg4PictureType(std::uint8_t first_byte);

// The type of the first picture in `data`; none when no picture start code has a byte after
// it inside the buffer.
std::optional<EMpeg4PictureType> FirstMpeg4PictureType(const std::uint8_t* data, int size);

} // namespace pelvor
