// What the start of a video PES payload tells, read as FFmpeg's parsers read it: whether a
// decoder can start there, and the H.264 parameter sets a muxer needs as extradata.
#pragma once

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <cstdint>
#include <span>
#include <vector>

namespace pelvor {

// An H.264 IDR picture or recovery point, an MPEG-1/2 I-picture, a VC-1 sequence header or
// entry point: what FFmpeg's parsers flag as key.
bool StartsKeyPicture(AVCodecID codec, std::span<const std::uint8_t> payload);

// The SPS and PPS NAL units of an H.264 payload, each after a four-byte start code, as FFmpeg
// puts them in extradata; empty unless the payload holds both.
std::vector<std::uint8_t> H264ParameterSets(std::span<const std::uint8_t> payload);

} // namespace pelvor
