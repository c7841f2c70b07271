// The FFmpeg records that pictures are mapped onto: decoded frames (AVFrame) and bitmap
// subtitle rectangles (AVSubtitleRect, owned and freed by the media pipeline), and the one
// allocation shared with FFmpeg.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace pelvor {

// size bytes from FFmpeg's allocator, followed by AV_INPUT_BUFFER_PADDING_SIZE zeroed bytes
// (what FFmpeg's readers may over-read); null for a size below 1 or when memory runs out.
// The receiver frees the block with av_free.
std::uint8_t* AllocPaddedBuffer(std::int64_t size);

} // namespace pelvor
