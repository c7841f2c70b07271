// Codec rows whose decoding is FFmpeg's decoder of the same codec id. The decoders these
// rows once stood for (Windows media objects, a QuickTime sound converter) do not exist on
// Linux; the rows keep their names and their place in the look-up order, and what comes out
// is FFmpeg's frames unchanged.
#pragma once

#include <string_view>

#include "media/own_items.h"

namespace pelvor {

// Opens FFmpeg's decoder of the parameters' codec id (FFmpeg's list, never our look-up)
// through the decoder seam. A refusal is logged as "<log_prefix>: ..." with FFmpeg's error
// text and answered with FFmpeg's code.
int OpenFFmpegDecoderOf(std::string_view log_prefix, const AVCodecParameters& parameters,
                        ::AVRational packet_time_base, const std::vector<std::string>& options,
                        std::unique_ptr<IDecoder>& decoder);

// A decoder row for `id` that opens through `open` and reports the pixel and sample formats
// of FFmpeg's decoder of that id.
TOwnCodec RoutedDecoderRow(const char* name, const char* long_name, AVMediaType type, AVCodecID id,
                           TOpenOwnDecoder open);

} // namespace pelvor
