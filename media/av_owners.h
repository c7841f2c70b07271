// Owners of the FFmpeg records that only the media layer's libraries make, beside those of
// picture/core/av_owners.h.
#pragma once

extern "C" {
#include <libavcodec/bsf.h>
#include <libavcodec/vorbis_parser.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "picture/core/av_owners.h"

namespace pelvor {

// A format context opened by avformat_open_input: closing it closes its input too.
using TAvInputContextPtr = TAvOwner<AVFormatContext, avformat_close_input>;
// A format context from avformat_alloc_context or avformat_alloc_output_context2.
using TAvFormatContextPtr = TAvOwner<AVFormatContext, avformat_free_context>;

// An output context writing to a file it opened with avio_open: the file is closed first.
inline void CloseOutputFile(AVFormatContext* context) {
    avio_closep(&context->pb);
    avformat_free_context(context);
}
using TAvOutputFilePtr = TAvOwner<AVFormatContext, CloseOutputFile>;
using TSwrContextPtr = TAvOwner<SwrContext, swr_free>;
using TAvVorbisParserPtr = TAvOwner<AVVorbisParseContext, av_vorbis_parse_free>;
using TAvBsfContextPtr = TAvOwner<AVBSFContext, av_bsf_free>;

} // namespace pelvor
