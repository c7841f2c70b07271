// Our codec ids, pixel formats and sample formats in FFmpeg's numbering and back.
//
// The two sides meet only by name: ours, or FFmpeg's spelling of it from one alias table.
// What FFmpeg lacks (hardware-decoding variants, our own subtitle kinds) maps to FFmpeg's
// "none" and stays usable for our own codecs; what we lack maps to our "none".
#pragma once

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

#include "media/codec_id_dictionary.h"
#include "media/format_dictionaries.h"

namespace pelvor {

AVCodecID CodecIdToFFmpeg(TCodecID id);
TCodecID CodecIdFromFFmpeg(AVCodecID id);

AVPixelFormat PixelFormatToFFmpeg(TPixelFormat format);
TPixelFormat PixelFormatFromFFmpeg(AVPixelFormat format);

AVSampleFormat SampleFormatToFFmpeg(TAVSampleFormat format);
TAVSampleFormat SampleFormatFromFFmpeg(AVSampleFormat format);

} // namespace pelvor
