// The program's own decoders, one file each, registered in own_item_table.cpp.
#pragma once

#include "media/own_items.h"

namespace pelvor {

// Blu-ray and AVCHD linear PCM: whole PES payloads (4-byte header, big-endian samples) into
// interleaved native s16 or s32 samples.
extern const TOwnCodec kBluRayPcmDecoder;
// Uncompressed pictures, copied out of each packet through the picture layer's line copies.
extern const TOwnCodec kRawVideoDecoder;
// The layout of raw video frames a container names by FourCC, or for DIBs (tag 0) and
// QuickTime "raw " frames by bit depth; AV_PIX_FMT_NONE when it names none.
AVPixelFormat RawVideoTagFormat(std::uint32_t tag, int bits);

// Windows Media codecs: each row opens FFmpeg's decoder of its id (routed_decoder.h).
extern const TOwnCodec kWmv3DmoDecoder;
extern const TOwnCodec kVc1ImageDmoDecoder;
extern const TOwnCodec kVc1DmoDecoder;
extern const TOwnCodec kMss2DmoDecoder;
extern const TOwnCodec kWma1DmoDecoder;
extern const TOwnCodec kWmaProDmoDecoder;
extern const TOwnCodec kWmaLosslessDmoDecoder;
extern const TOwnCodec kWmaSpeechDmoDecoder;
// QCELP speech, likewise routed to FFmpeg's decoder.
extern const TOwnCodec kQcelpDecoder;

} // namespace pelvor
