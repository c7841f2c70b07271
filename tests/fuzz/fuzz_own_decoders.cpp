// Sends arbitrary packets with arbitrary codec parameters to the Blu-ray LPCM and raw video
// decoders. The first byte picks the decoder; raw video then reads width, height, pixel
// format, tag, bit depth and extradata; the rest are packets, each behind a 16-bit
// big-endian length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "media/codec_registry.h"
#include "media/codecs/own_decoders.h"
#include "picture/core/av_owners.h"

namespace {

// Every byte of each frame handed out is read, so a frame reaching past its buffers is caught
// by the address sanitizer.
volatile std::uint8_t g_own_decoders_sink = 0;

// Packs the frame into a buffer of its own and folds every byte into one value. The frame's own
// fields give the sizes, so a decoder that sets a size its buffers don't hold is caught here.
void ReadOwnDecoderFrame(const AVFrame& frame) {
    std::vector<std::uint8_t> bytes;
    // A positive width marks a picture. Sound frames leave it at zero, and `format` is then a
    // sample format.
    if (frame.width > 0) {
        const auto format = AVPixelFormat(frame.format);
        // Alignment 1 leaves out row padding: a 5x3 picture of one byte per pixel is 15 bytes,
        // whatever its linesize.
        const int size = av_image_get_buffer_size(format, frame.width, frame.height, 1);
        if (size <= 0) return;
        bytes.resize(std::size_t(size));
        av_image_copy_to_buffer(bytes.data(), size, frame.data, frame.linesize, format, frame.width,
                                frame.height, 1);
    } else {
        const int size =
            av_samples_get_buffer_size(nullptr, frame.ch_layout.nb_channels, frame.nb_samples,
                                       AVSampleFormat(frame.format), 1);
        if (size <= 0) return;
        // Reads all channels from the first plane, which fits interleaved samples only.
        bytes.assign(frame.data[0], frame.data[0] + size);
    }
    std::uint8_t sink = 0;
    for (std::uint8_t b : bytes)
        sink ^= b;
    // The volatile store keeps the compiler from dropping the reads.
    g_own_decoders_sink = sink;
}

// Picked by a byte modulo the table's length, so a new entry changes which tag saved inputs
// select: with ten entries, byte 12 picks the third.
constexpr std::uint32_t kOwnDecoderFuzzTags[] = {
    0,
    MKTAG('r', 'a', 'w', ' '),
    MKTAG('T', 'O', 'P', 'D'),
    MKTAG('Y', 'V', '1', '2'),
    MKTAG('I', '4', '2', '0'),
    MKTAG('Y', 'U', 'Y', '2'),
    MKTAG('U', 'Y', 'V', 'Y'),
    MKTAG('Y', '8', '0', '0'),
    MKTAG('Y', 'U', 'V', '9'),
    MKTAG('R', 'G', 'B', 15),
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    if (size < 1) return 0;
    const bool raw_video = data[0] & 1;
    std::size_t at = 1;
    const TAvCodecParametersPtr parameters(avcodec_parameters_alloc());
    if (raw_video) {
        if (size < 7) return 0;
        parameters->codec_type = AVMEDIA_TYPE_VIDEO;
        parameters->codec_id = AV_CODEC_ID_RAWVIDEO;
        parameters->width = data[1];
        parameters->height = data[2];
        // Byte 0 gives -1, AV_PIX_FMT_NONE, and byte 1 gives format 0, so a missing format is
        // tried too.
        parameters->format = int(data[3]) % (AV_PIX_FMT_NB + 1) - 1;
        parameters->codec_tag = kOwnDecoderFuzzTags[data[4] % std::size(kOwnDecoderFuzzTags)];
        parameters->bits_per_coded_sample = data[5] % 40;
        // With byte 6 at 3 and 20 bytes of input, 24 are asked for, 13 remain, and no packets
        // follow.
        const std::size_t extra = std::min<std::size_t>(data[6] * 8u, size - 7);
        at = 7 + extra;
        if (extra > 0) {
            // FFmpeg's readers may run past the end of extradata, hence the zeroed padding. The
            // parameters own the buffer and free it.
            parameters->extradata =
                static_cast<std::uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
            std::memcpy(parameters->extradata, data + 7, extra);
            parameters->extradata_size = int(extra);
        }
    } else {
        parameters->codec_type = AVMEDIA_TYPE_AUDIO;
        parameters->codec_id = AV_CODEC_ID_PCM_BLURAY;
    }
    const TOwnCodec& codec = raw_video ? kRawVideoDecoder : kBluRayPcmDecoder;
    std::unique_ptr<IDecoder> decoder;
    // Refused parameters are an ordinary outcome, not a finding.
    if (OpenDecoder(&codec, *parameters, {1, 90000}, {}, decoder) < 0) return 0;
    const TAvPacketPtr packet(av_packet_alloc());
    const TAvFramePtr frame(av_frame_alloc());
    while (at + 2 <= size) {
        // A length past the input is cut to what is left, and zero makes an empty packet.
        const std::size_t length =
            std::min<std::size_t>((data[at] << 8) | data[at + 1], size - at - 2);
        at += 2;
        if (av_new_packet(packet.get(), int(length)) < 0) break;
        std::memcpy(packet->data, data + at, length);
        at += length;
        // The result is ignored so that later packets still reach the decoder after a bad one.
        decoder->SendPacket(packet.get());
        av_packet_unref(packet.get());
        while (decoder->ReceiveFrame(frame.get()) == DECSTAT_DATA)
            ReadOwnDecoderFrame(*frame);
    }
    // A null packet marks the end of the stream, as in FFmpeg, so frames still held back are read
    // too.
    decoder->SendPacket(nullptr);
    while (decoder->ReceiveFrame(frame.get()) == DECSTAT_DATA)
        ReadOwnDecoderFrame(*frame);
    return 0;
}
