// QCELP speech of QuickTime and 3GP files. The row keeps its name and its place ahead of
// FFmpeg's own decoder; FFmpeg's decoder of the id does the work.
#include "media/codecs/own_decoders.h"
#include "media/codecs/routed_decoder.h"

namespace pelvor {

namespace {

int OpenQcelpDecoder(const AVCodecParameters& parameters, ::AVRational packet_time_base,
                     const std::vector<std::string>& options, std::unique_ptr<IDecoder>& decoder) {
    return OpenFFmpegDecoderOf("QCELP decoder", parameters, packet_time_base, options, decoder);
}

} // namespace

const TOwnCodec kQcelpDecoder = RoutedDecoderRow("qcelp", "Apple Qcelp Audio", AVMEDIA_TYPE_AUDIO,
                                                 AV_CODEC_ID_QCELP, OpenQcelpDecoder);

} // namespace pelvor
