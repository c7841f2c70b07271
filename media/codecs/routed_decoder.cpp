/*
 * Finds FFmpeg decoders by codec id, both to open one and to fill a row's format lists.
 */
#include "media/codecs/routed_decoder.h"

#include <string>

#include "media/codec_registry.h"
#include "media/ffmpeg_log.h"

namespace pelvor {

int OpenFFmpegDecoderOf(std::string_view log_prefix, const AVCodecParameters& parameters,
                        ::AVRational packet_time_base, const std::vector<std::string>& options,
                        std::unique_ptr<IDecoder>& decoder) {
    // Cleared first, so a codec FFmpeg does not have leaves the caller without a decoder rather
    // than with an earlier one.
    decoder.reset();
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    const char* id_name = avcodec_get_name(parameters.codec_id);
    // Stands when no decoder is found, so that case is logged and returned like a failed open.
    int result = AVERROR_DECODER_NOT_FOUND;
    if (codec) result = OpenDecoder(codec, parameters, packet_time_base, options, decoder);
    if (result < 0) {
        char error[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, error, sizeof error);
        AvLog(nullptr, AV_LOG_ERROR,
              std::string(log_prefix) + ": cannot open the " + id_name + " decoder: " + error);
    }
    return result;
}

TOwnCodec RoutedDecoderRow(const char* name, const char* long_name, AVMediaType type, AVCodecID id,
                           TOpenOwnDecoder open) {
    const AVCodec* target = avcodec_find_decoder(id);
    // Without a target the row is still made, only with null format lists.
    return {name,
            long_name,
            type,
            id,
            target ? target->pix_fmts : nullptr,
            target ? target->sample_fmts : nullptr,
            open};
}

} // namespace pelvor
