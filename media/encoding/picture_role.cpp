#include "media/encoding/picture_role.h"

#include <algorithm>
#include <bit>

#include "media/bits/bit_reader.h"
#include "media/bits/mpeg4_picture_type.h"
#include "media/bits/start_code.h"

namespace pelvor {

namespace {

constexpr std::uint8_t kMpeg12Picture = 0x00;
constexpr std::uint8_t kMpeg12Extension = 0xB5;
constexpr std::uint8_t kMpeg4ObjectLayerFirst = 0x20;
constexpr std::uint8_t kMpeg4ObjectLayerLast = 0x2F;

} // namespace

TPictureRoleReader::TPictureRoleReader(AVCodecID codec, const std::uint8_t* extradata,
                                       int extradata_size) {
    if (codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO)
        FFamily = EFamily::Mpeg12;
    else if (codec == AV_CODEC_ID_MPEG4)
        FFamily = EFamily::Mpeg4;
    else
        OpenParser(codec, extradata, extradata_size);
    // MPEG-1 has no low-delay mode: its decoders always hold a reference picture back.
    FHoldsBack = codec == AV_CODEC_ID_MPEG1VIDEO;
    if (readable() && extradata && extradata_size > 0) Scan(extradata, extradata_size, false);
}

void TPictureRoleReader::OpenParser(AVCodecID codec, const std::uint8_t* extradata,
                                    int extradata_size) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
    if (!descriptor || descriptor->type != AVMEDIA_TYPE_VIDEO ||
        !(descriptor->props & AV_CODEC_PROP_REORDER))
        return;
    FParser.reset(av_parser_init(codec));
    FParsed.reset(avcodec_alloc_context3(nullptr));
    if (!FParser || !FParsed) return;
    FParser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    FParsed->codec_id = codec;
    FParsed->codec_type = AVMEDIA_TYPE_VIDEO;
    if (extradata && extradata_size > 0) {
        FParsed->extradata = static_cast<std::uint8_t*>(
            av_mallocz(std::size_t(extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!FParsed->extradata) return;
        std::copy(extradata, extradata + extradata_size, FParsed->extradata);
        FParsed->extradata_size = extradata_size;
    }
    FFamily = EFamily::Parsed;
}

EPictureRole TPictureRoleReader::Read(const std::uint8_t* data, int size) {
    if (!data || size <= 0) return EPictureRole::Unknown;
    if (FFamily == EFamily::Parsed) ParsePictureType(data, size);
    if (!readable()) return EPictureRole::Unknown;
    return Scan(data, size, true);
}

// The parser takes the packet as one whole picture and tells its type.
void TPictureRoleReader::ParsePictureType(const std::uint8_t* data, int size) {
    std::uint8_t* picture = nullptr;
    int picture_size = 0;
    av_parser_parse2(FParser.get(), FParsed.get(), &picture, &picture_size, data, size,
                     AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (FParser->pict_type == AV_PICTURE_TYPE_B) FHoldsBack = true;
}

EPictureRole TPictureRoleReader::Scan(const std::uint8_t* data, int size, bool pictures) {
    EPictureRole first = EPictureRole::Unknown;
    ForEachMpegUnit(data, size, [&](std::uint8_t code, const std::uint8_t* payload, int length) {
        // Every picture is read: a packed MPEG-4 packet holds a B picture behind the first.
        const EPictureRole role = FFamily == EFamily::Mpeg12 ? Mpeg12Unit(code, payload, length)
                                                             : Mpeg4Unit(code, payload, length);
        if (pictures && first == EPictureRole::Unknown) first = role;
        // An MPEG-1/2 packet holds one picture: its slices tell nothing more.
        return !(FFamily == EFamily::Mpeg12 && first != EPictureRole::Unknown);
    });
    return first;
}

EPictureRole TPictureRoleReader::Mpeg12Unit(std::uint8_t code, const std::uint8_t* payload,
                                            int size) {
    constexpr int kIntra = 1, kPredicted = 2, kBidirectional = 3, kDcOnly = 4;
    if (code == kMpeg12Extension && size >= 6 && (payload[0] >> 4) == 1) {
        // The sequence extension's low_delay flag (bit 40): set, the stream has no B
        // pictures and its decoder holds nothing back.
        if (!(payload[5] & 0x80)) FHoldsBack = true;
        return EPictureRole::Unknown;
    }
    if (code != kMpeg12Picture || size < 2) return EPictureRole::Unknown;
    // After the 10 bits of temporal_reference: picture_coding_type, 3 bits.
    const int type = (payload[1] >> 3) & 7;
    if (type == kBidirectional) {
        FHoldsBack = true;
        return EPictureRole::ShownAsDecoded;
    }
    if (type == kIntra || type == kPredicted || type == kDcOnly) return EPictureRole::Reference;
    return EPictureRole::Unknown;
}

EPictureRole TPictureRoleReader::Mpeg4Unit(std::uint8_t code, const std::uint8_t* payload,
                                           int size) {
    if (code >= kMpeg4ObjectLayerFirst && code <= kMpeg4ObjectLayerLast) {
        ReadObjectLayer(payload, size);
        return EPictureRole::Unknown;
    }
    if (code != kMpeg4PictureStartCode || size < 1) return EPictureRole::Unknown;
    TBitReader bits;
    init_bit_reader(bits, payload, size * 8);
    skip_bits(bits, 2); // the coding type
    if (Mpeg4PictureType(payload[0]) == EMpeg4PictureType::Bidirectional) {
        FHoldsBack = true;
        return EPictureRole::ShownAsDecoded;
    }
    if (FTimeIncrementBits == 0) return EPictureRole::Reference;
    while (bits_left(bits) > 0 && get_bit(bits)) {
    }                                            // modulo_time_base
    skip_bits(bits, 1 + FTimeIncrementBits + 1); // marker, vop_time_increment, marker
    // A picture that is not coded repeats the one before; decoders of packed streams show
    // the B picture held from the packet before in its place.
    if (bits_left(bits) > 0 && !get_bit(bits)) return EPictureRole::ShownAsDecoded;
    return EPictureRole::Reference;
}

// The video object layer up to vop_time_increment_resolution, which sets how many bits a
// picture's time increment takes; and the low_delay flag when the layer states one.
void TPictureRoleReader::ReadObjectLayer(const std::uint8_t* payload, int size) {
    constexpr std::uint32_t kExtendedAspect = 15, kGrayscaleShape = 3;
    constexpr int kBufferParameterBits = 79;
    TBitReader bits;
    init_bit_reader(bits, payload, size * 8);
    skip_bits(bits, 1 + 8); // random_accessible_vol, video_object_type_indication
    std::uint32_t version = 1;
    if (get_bit(bits)) {
        version = get_bits(bits, 4);
        skip_bits(bits, 3);
    }
    if (get_bits(bits, 4) == kExtendedAspect) skip_bits(bits, 16);
    if (get_bit(bits)) { // vol_control_parameters
        skip_bits(bits, 2);
        if (!get_bit(bits)) FHoldsBack = true; // low_delay
        if (get_bit(bits)) skip_bits(bits, kBufferParameterBits);
    }
    if (get_bits(bits, 2) == kGrayscaleShape && version != 1) skip_bits(bits, 4);
    skip_bit(bits); // marker
    if (bits_left(bits) < 16) return;
    const std::uint32_t resolution = get_bits(bits, 16);
    if (resolution == 0) return;
    FTimeIncrementBits = std::max(1, int(std::bit_width(resolution - 1)));
}

} // namespace pelvor
