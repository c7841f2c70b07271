// The program's own demuxers, parsers and codecs, registered in this order when the
// libraries are loaded. A module that adds an own item adds its row here, so the order
// never depends on the order of static initialisation.
#include "media/codec_registry.h"
#include "media/codecs/own_decoders.h"
#include "media/demux/avi/avi_demuxer.h"
#include "media/demux/bluray/bd_demuxer.h"
#include "media/demux/dvd_input_format.h"
#include "media/demux/real/real_demuxer.h"
#include "media/parsers/audio_parsers.h"

namespace pelvor {

namespace {

struct OwnItemRow {
    EFFMPEG_REGISTER_TYPE kind;
    const void* item;
    bool First;
};

} // namespace

void RegisterOwnItemTable() {
    // Rows in registration order: a later First row takes precedence over an earlier one.
    // The VC-1 row goes ahead of FFmpeg's only when there is a decoder to route it to.
    const OwnItemRow own_items[] = {
        {FFRT_CODEC, &kWmv3DmoDecoder, true},
        {FFRT_CODEC, &kVc1ImageDmoDecoder, true},
        {FFRT_CODEC, &kVc1DmoDecoder, avcodec_find_decoder(AV_CODEC_ID_VC1) != nullptr},
        {FFRT_CODEC, &kMss2DmoDecoder, false},
        {FFRT_CODEC, &kWma1DmoDecoder, false},
        {FFRT_CODEC, &kWmaProDmoDecoder, true},
        {FFRT_CODEC, &kWmaLosslessDmoDecoder, false},
        {FFRT_CODEC, &kWmaSpeechDmoDecoder, true},
        {FFRT_CODEC, &kQcelpDecoder, true},
        {FFRT_CODEC, &kRawVideoDecoder, true},
        {FFRT_INPUT_FORMAT, &kDvdInputFormat, true},
        {FFRT_PARSER, &kMpegAudioParser, true},
        {FFRT_PARSER, &kAc3Parser, true},
        {FFRT_PARSER, &kDtsParser, true},
        {FFRT_CODEC, &kBluRayPcmDecoder, true},
        {FFRT_INPUT_FORMAT, &kAviInputFormat, true},
        {FFRT_INPUT_FORMAT, &kBdInputFormat, true},
        {FFRT_INPUT_FORMAT, &kRealInputFormat, true},
    };
    for (const OwnItemRow& row : own_items)
        RegisterOwnFFmpegItem(row.kind, row.item, row.First);
}

} // namespace pelvor
