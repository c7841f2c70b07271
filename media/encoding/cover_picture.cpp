#include "media/encoding/cover_picture.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace pelvor {

bool TCoverPicture::OutputKeeps(const AVOutputFormat& format) {
    constexpr std::string_view kKeepingFormats[] = {"mp3", "flac", "ipod"};
    return std::find(std::begin(kKeepingFormats), std::end(kKeepingFormats), format.name) !=
           std::end(kKeepingFormats);
}

bool TCoverPicture::IsCover(const AVStream& stream) {
    return (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) &&
           stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && stream.attached_pic.size > 0;
}

TCoverPicture::TCoverPicture(const AVStream& source) : FParameters(avcodec_parameters_alloc()) {
    if (FParameters && avcodec_parameters_copy(FParameters.get(), source.codecpar) < 0)
        FParameters.reset();
    av_dict_copy(&FMetadata, source.metadata, 0);
    if (!FPicture.Assign(source.attached_pic)) FParameters.reset();
}

TCoverPicture::~TCoverPicture() {
    av_dict_free(&FMetadata);
}

bool TCoverPicture::AddStream(AVFormatContext& output) {
    if (!FParameters || !FPicture->data) return false;
    AVStream* stream = avformat_new_stream(&output, nullptr);
    if (!stream || avcodec_parameters_copy(stream->codecpar, FParameters.get()) < 0) return false;
    // The tag of the source's container means nothing to another.
    stream->codecpar->codec_tag = 0;
    stream->disposition = AV_DISPOSITION_ATTACHED_PIC;
    stream->time_base = {1, 90000};
    av_dict_copy(&stream->metadata, FMetadata, 0);
    FIndex = stream->index;
    return true;
}

TPacket TCoverPicture::Packet() const {
    TPacket packet;
    if (FIndex < 0 || !packet.Assign(*FPicture.get())) return packet;
    packet->stream_index = FIndex;
    packet->pts = packet->dts = 0;
    packet->flags |= AV_PKT_FLAG_KEY;
    return packet;
}

} // namespace pelvor
