/*
 * Encodes a single black frame as MPEG-2 and muxes it into a menu VOB. RunEmptyVob checks the
 * arguments, opens the partial file of an atomic output and points the title set at it;
 * MuxBlackPicture then pulls packets from the encoder and passes them to the title-set muxer. The
 * target is committed only after muxing has succeeded and the stream is gone.
 */
#include "empty_vob_command.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "dvd/mux/vob_encoder_muxer.h"
#include "foundation/stderr_log.h"
#include "media/av_owners.h"
#include "platform/atomic_output.h"
#include "storage/zel_file_stream.h"

namespace pelvor {
namespace {

// Video black: luma 16, chroma 128.
TAvFramePtr BlackPicture(const AVCodecContext& encoder) {
    TAvFramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    frame->format = encoder.pix_fmt;
    frame->width = encoder.width;
    frame->height = encoder.height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    // The chroma planes of 4:2:0 have half the rows: 288 for a PAL height of 576. Each row is
    // filled over its whole linesize, padding included.
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? frame->height : frame->height / 2;
        for (int y = 0; y < rows; ++y)
            std::memset(frame->data[plane] + std::ptrdiff_t(y) * frame->linesize[plane],
                        plane == 0 ? 16 : 128, std::size_t(frame->linesize[plane]));
    }
    frame->pts = 0;
    return frame;
}

TAvCodecContextPtr OpenPictureEncoder(bool pal) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    if (!codec) return nullptr;
    TAvCodecContextPtr encoder(avcodec_alloc_context3(codec));
    if (!encoder) return nullptr;
    // With the sample aspects below, 720x576 at 16:15 shows as 768x576 and 720x480 at 8:9 as
    // 640x480, both 4:3.
    encoder->width = 720;
    encoder->height = pal ? 576 : 480;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = pal ? AVRational{1, 25} : AVRational{1001, 30000};
    encoder->framerate = av_inv_q(encoder->time_base);
    // 4:3 on both systems: the menu attributes describe it so.
    encoder->sample_aspect_ratio = pal ? AVRational{16, 15} : AVRational{8, 9};
    encoder->gop_size = 1;
    encoder->max_b_frames = 0;
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0) return nullptr;
    return encoder;
}

// Encodes the picture and hands every packet to the muxer of `titleset`.
bool MuxBlackPicture(bool pal, TDVDMux4_titleset& titleset) {
    auto encoder = OpenPictureEncoder(pal);
    auto frame = encoder ? BlackPicture(*encoder) : nullptr;
    AVFormatContext* raw_output = nullptr;
    avformat_alloc_output_context2(&raw_output, nullptr, "dvd", nullptr);
    TAvFormatContextPtr output(raw_output);
    TAvPacketPtr packet(av_packet_alloc());
    // One check covers every allocation above; a failed encoder shows here as a null frame.
    if (!frame || !output || !packet) return false;
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0)
        return false;
    // Rounded down: the muxer rounds the duration up to whole frames, and an NTSC frame is
    // no whole number of microseconds.
    output->duration = av_rescale_q_rnd(1, encoder->time_base, AV_TIME_BASE_Q, AV_ROUND_DOWN);
    TDVDTitlesetMuxer muxer(titleset);
    const AVCodecContext* const encoders[] = {encoder.get()};
    if (!muxer.open(*output, encoders)) return false;
    // The null frame ends the input, so the encoder releases what it still holds and the loop
    // below can drain it.
    if (avcodec_send_frame(encoder.get(), frame.get()) < 0 ||
        avcodec_send_frame(encoder.get(), nullptr) < 0)
        return false;
    while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
        // Still in encoder time base units, where 1 is one frame, so this has to come before the
        // rescaling.
        if (packet->duration <= 0) packet->duration = 1;
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = 0;
        const bool written = muxer.write_packet(*packet, nullptr);
        av_packet_unref(packet.get());
        if (!written) return false;
    }
    return muxer.finish();
}

} // namespace

int RunEmptyVob(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string system = argv[2];
    if (system != "pal" && system != "ntsc") return 2;
    const TStderrLog log;
    platform::AtomicOutput target(argv[3], platform::AtomicOutput::Shape::File);
    auto file = TZelFileStream::Create_to_write(target.PartialPath().string());
    if (!file || !file->Opened()) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    TDVDMux4_titleset titleset;
    titleset.SetMenu(true);
    titleset.SetOutput(file.get());
    const bool muxed = MuxBlackPicture(system == "pal", titleset);
    // Destroys the stream before Commit puts the partial file in place.
    file.reset();
    std::string failed;
    // Commit is skipped when muxing failed; `failed` then stays empty and the message carries no
    // reason.
    if (!muxed || !target.Commit(failed)) {
        std::fprintf(stderr, "cannot make %s%s%s\n", argv[3], failed.empty() ? "" : ": ",
                     failed.c_str());
        return 1;
    }
    std::printf("%s: %u sectors\n", argv[3], titleset.next_lba());
    return 0;
}

} // namespace pelvor
