/*
 * Finds the parameter sets of a copied stream by opening its file a second time and passing the
 * stream's first packets through FFmpeg's extract_extradata filter. The first sets the filter
 * reports as side data are copied into the output's codec parameters, and the search ends there.
 * The second demuxer and the filter live only for the call.
 */
#include "media/encoding/in_band_parameter_sets.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "media/av_owners.h"
#include "media/av_records.h"
#include "media/demux_source.h"
#include "media/ffmpeg_log.h"
#include "media/input/ffmpeg_input_file.h"
#include "storage/file_cluster_stream.h"

namespace pelvor {
namespace {

// The codecs whose muxers need the parameter sets in the header.
constexpr AVCodecID kParameterSetCodecs[] = {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC};
// The sets come with the first key picture; a stream that has none this early is not helped
// by reading on.
constexpr int kPacketsSearched = 64;

bool NeedsParameterSets(const AVOutputFormat& format, const AVCodecParameters& par) {
    return par.extradata_size <= 0 && (format.flags & AVFMT_GLOBALHEADER) &&
           std::find(std::begin(kParameterSetCodecs), std::end(kParameterSetCodecs),
                     par.codec_id) != std::end(kParameterSetCodecs);
}

TAvBsfContextPtr OpenExtractor(const AVStream& st) {
    const AVBitStreamFilter* filter = av_bsf_get_by_name("extract_extradata");
    AVBSFContext* allocated = nullptr;
    if (!filter || av_bsf_alloc(filter, &allocated) < 0) return nullptr;
    // Owned from here on, so the failing returns below free the context. The input parameters and
    // time base must be set before av_bsf_init reads them.
    TAvBsfContextPtr extractor(allocated);
    if (avcodec_parameters_copy(extractor->par_in, st.codecpar) < 0) return nullptr;
    extractor->time_base_in = st.time_base;
    return av_bsf_init(extractor.get()) < 0 ? nullptr : std::move(extractor);
}

bool SetParameterSets(AVCodecParameters& par, const std::uint8_t* data, std::size_t size) {
    // FFmpeg's parsers may read past the end of extradata, hence the zeroed padding, which
    // extradata_size leaves out. Allocating before the old data is freed keeps `par` intact when
    // memory runs out.
    auto* copy = static_cast<std::uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!copy) return false;
    std::memcpy(copy, data, size);
    av_freep(&par.extradata);
    par.extradata = copy;
    par.extradata_size = int(size);
    return true;
}

// The extractor's output for one packet: true once a packet carried the sets.
bool TakeFromFiltered(AVBSFContext& extractor, AVCodecParameters& par) {
    TPacket filtered;
    while (av_bsf_receive_packet(&extractor, filtered.get()) >= 0) {
        std::size_t size = 0;
        const std::uint8_t* sets =
            av_packet_get_side_data(filtered.get(), AV_PKT_DATA_NEW_EXTRADATA, &size);
        // The size must fit extradata_size, an int, with the padding still to be added.
        if (sets && size > 0 &&
            size <= std::size_t(std::numeric_limits<int>::max() - AV_INPUT_BUFFER_PADDING_SIZE))
            return SetParameterSets(par, sets, size);
        av_packet_unref(filtered.get());
    }
    // Not a failure: the filter has nothing more to give for this packet, and the caller may send
    // the next.
    return false;
}

} // namespace

bool TakeInBandParameterSets(const TExtAvStream& source, const AVOutputFormat& format,
                             AVCodecParameters& par) {
    // True also means that nothing was needed: another codec, sets already present, or a format
    // without global headers.
    if (!NeedsParameterSets(format, par)) return true;
    auto* file = dynamic_cast<TFFmpegInputFile*>(source.owner);
    if (!file || !source.St || !file->opened()) return false;
    // The encode reads the file again and says what it meets there.
    const TQuietFFmpegThread quiet;
    TDemuxOpenRequest request;
    request.file_name = file->filename();
    request.stream = file->cluster().GetReadStream(false, 0);
    // The stream is found again by its index alone, so the file is opened with the same format,
    // options and objects as the source.
    request.format = file->AVcontainer();
    request.options = file->options();
    request.objects = file->objects();
    std::unique_ptr<TDemuxSource> demuxer;
    if (!request.stream || TDemuxSource::Open(std::move(request), demuxer) < 0) return false;
    const int index = source.St->index;
    if (index < 0 || std::size_t(index) >= demuxer->streams().size()) return false;
    for (AVStream* other : demuxer->streams())
        if (other->index != index) other->discard = AVDISCARD_ALL;
    const TAvBsfContextPtr extractor = OpenExtractor(*demuxer->streams()[std::size_t(index)]);
    if (!extractor) return false;
    for (int searched = 0; searched < kPacketsSearched;) {
        TPacket packet;
        if (demuxer->ReadPacket(packet) < 0) return false;
        // Packets of other streams don't count towards the limit, so a long run of sound ahead of
        // the first picture can't use up the 64.
        if (packet->stream_index != index) continue;
        ++searched;
        // A successful send takes over the packet's data, and TakeFromFiltered then empties the
        // filter so that it can accept the next one.
        if (av_bsf_send_packet(extractor.get(), packet.get()) < 0) return false;
        if (TakeFromFiltered(*extractor, par)) return true;
    }
    return false;
}

} // namespace pelvor
