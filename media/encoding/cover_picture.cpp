/*
 * Carries a source's cover picture into an output, as an attached file for Matroska and as a
 * stream with an attached-picture disposition for the others. The constructor copies the
 * parameters, tags and picture, so adding the stream needs nothing more from the source. AddStream
 * chooses the form and records the new stream's index, which Packet stamps on its copy of the
 * picture; AddStream therefore comes first.
 */
#include "media/encoding/cover_picture.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace pelvor {

namespace {

constexpr std::string_view kCoverAttachingFormat = "matroska";

// The attached file's name and type by the picture's codec; null for a codec without one.
struct TCoverFileType {
    AVCodecID codec;
    const char* name;
    const char* mime_type;
};
constexpr TCoverFileType kCoverFileTypes[] = {
    {AV_CODEC_ID_MJPEG, "cover.jpg", "image/jpeg"},
    {AV_CODEC_ID_PNG, "cover.png", "image/png"},
    {AV_CODEC_ID_BMP, "cover.bmp", "image/bmp"},
};

const TCoverFileType* CoverFileTypeOf(AVCodecID codec) {
    for (const TCoverFileType& file : kCoverFileTypes)
        if (file.codec == codec) return &file;
    return nullptr;
}

// The picture as a file attached to the output, of its own name and type.
bool AttachCoverFile(AVStream& stream, const TCoverFileType& file, const AVPacket& picture) {
    AVCodecParameters& par = *stream.codecpar;
    par.codec_type = AVMEDIA_TYPE_ATTACHMENT;
    par.codec_id = file.codec;
    // An attachment's content travels as extradata, which the stream owns and frees. FFmpeg
    // requires the zeroed padding after it, and the size set below leaves that padding out.
    par.extradata = static_cast<std::uint8_t*>(
        av_mallocz(std::size_t(picture.size) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par.extradata) return false;
    std::copy_n(picture.data, picture.size, par.extradata);
    par.extradata_size = picture.size;
    // The Matroska muxer takes the attached file's name and type from these two tags.
    av_dict_set(&stream.metadata, "filename", file.name, 0);
    av_dict_set(&stream.metadata, "mimetype", file.mime_type, 0);
    return true;
}

} // namespace

bool TCoverPicture::OutputKeeps(const AVOutputFormat& format) {
    constexpr std::string_view kKeepingFormats[] = {"mp3", "flac", "ipod", kCoverAttachingFormat};
    // The muxer's whole name has to match: "ipod" is kept, while "mp4" is not.
    return std::find(std::begin(kKeepingFormats), std::end(kKeepingFormats), format.name) !=
           std::end(kKeepingFormats);
}

bool TCoverPicture::IsCover(const AVStream& stream) {
    // The disposition alone is not enough, since the constructor copies the picture from
    // attached_pic, which must hold bytes.
    return (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) &&
           stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && stream.attached_pic.size > 0;
}

TCoverPicture::TCoverPicture(const AVStream& source) : FParameters(avcodec_parameters_alloc()) {
    // Null parameters are the one sign of a failed copy, of the parameters here or of the picture
    // below; AddStream then adds nothing.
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
    const TCoverFileType* file = CoverFileTypeOf(FParameters->codec_id);
    FAttachedFile = output.oformat && output.oformat->name == kCoverAttachingFormat;
    // Checked before the stream is made, so that a picture without a file type leaves no empty
    // stream in the output.
    if (FAttachedFile && !file) return false;
    AVStream* stream = avformat_new_stream(&output, nullptr);
    if (!stream) return false;
    FIndex = stream->index;
    if (FAttachedFile) return AttachCoverFile(*stream, *file, *FPicture.get());
    if (avcodec_parameters_copy(stream->codecpar, FParameters.get()) < 0) return false;
    // The tag of the source's container means nothing to another.
    stream->codecpar->codec_tag = 0;
    stream->disposition = AV_DISPOSITION_ATTACHED_PIC;
    stream->time_base = {1, 90000};
    av_dict_copy(&stream->metadata, FMetadata, 0);
    return true;
}

TPacket TCoverPicture::Packet() const {
    TPacket packet;
    if (FIndex < 0 || !packet.Assign(*FPicture.get())) return packet;
    packet->stream_index = FIndex;
    // Zero is the same moment in every time base, so the packet needs no rescaling if the muxer
    // replaces the 1/90000 set in AddStream.
    packet->pts = packet->dts = 0;
    packet->flags |= AV_PKT_FLAG_KEY;
    return packet;
}

} // namespace pelvor
