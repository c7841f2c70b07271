// Owners of FFmpeg's records: one unique_ptr type per record, freed by FFmpeg's own call for
// it. Records of the libraries the picture layer links are here; media/av_owners.h adds
// format contexts, resamplers and Vorbis parsers.
#pragma once

#include <memory>
#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace pelvor {

// Calls the free function of a record (FFmpeg's, or one of ours over it), whether it takes
// the record's address (and clears it, as av_frame_free does) or the record itself (as
// sws_freeContext does).
template <auto FreeRecord> struct TAvFree {
    template <typename TRecord> void operator()(TRecord* record) const {
        if constexpr (std::is_invocable_v<decltype(FreeRecord), TRecord**>)
            FreeRecord(&record);
        else
            FreeRecord(record);
    }
};

template <typename TRecord, auto FreeRecord>
using TAvOwner = std::unique_ptr<TRecord, TAvFree<FreeRecord>>;

using TAvFramePtr = TAvOwner<AVFrame, av_frame_free>;
using TAvPacketPtr = TAvOwner<AVPacket, av_packet_free>;
using TAvCodecContextPtr = TAvOwner<AVCodecContext, avcodec_free_context>;
using TAvCodecParametersPtr = TAvOwner<AVCodecParameters, avcodec_parameters_free>;
using TAvParserPtr = TAvOwner<AVCodecParserContext, av_parser_close>;
using TAvBufferRefPtr = TAvOwner<AVBufferRef, av_buffer_unref>;
using TAvBufferPoolPtr = TAvOwner<AVBufferPool, av_buffer_pool_uninit>;
using TSwsContextPtr = TAvOwner<SwsContext, sws_freeContext>;

} // namespace pelvor
