#include "tests/media_conversion/numbered_pictures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace pelvor::test {
namespace numbered_pictures {

constexpr int kBars = 16;

struct CloseInput {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct FreeDecoder {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FreePacket {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FreeFrame {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using DecoderPtr = std::unique_ptr<AVCodecContext, FreeDecoder>;

DecoderPtr OpenDecoderOf(const AVStream& st) {
    const AVCodec* codec = avcodec_find_decoder(st.codecpar->codec_id);
    if (!codec) return nullptr;
    DecoderPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), st.codecpar) < 0) return nullptr;
    decoder->pkt_timebase = st.time_base;
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
    return decoder;
}

// The bars are sampled along the middle row, each at its centre.
int ReadNumber(const AVFrame& frame) {
    const std::uint8_t* row = frame.data[0] + std::ptrdiff_t(frame.height / 2) * frame.linesize[0];
    int number = 0;
    for (int bar = 0; bar < kBars; ++bar) {
        const int x = (2 * bar + 1) * frame.width / (2 * kBars);
        number = number * 2 + (row[x] > 128 ? 1 : 0);
    }
    return number;
}

// The container's sample aspect where it has one (WebM's display size; VP8 has none), as a
// player takes it.
double DisplayAspect(AVFormatContext& input, AVStream& st, AVFrame& frame) {
    const AVRational sar = av_guess_sample_aspect_ratio(&input, &st, &frame);
    const double pixel = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    return pixel * frame.width / frame.height;
}

struct Reader {
    ShownPictures shown;
    AVFormatContext* input = nullptr;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
    DecoderPtr video_decoder;
    DecoderPtr audio_decoder;
    std::unique_ptr<AVFrame, FreeFrame> frame{av_frame_alloc()};

    void Receive(AVCodecContext* decoder, const AVStream& st) {
        while (avcodec_receive_frame(decoder, frame.get()) >= 0) {
            double time = double(frame->best_effort_timestamp) * av_q2d(st.time_base);
            if (&st == video) {
                // A reordered AVI picture may come without any time: the one after the last.
                if (frame->best_effort_timestamp == AV_NOPTS_VALUE && !shown.times.empty())
                    time = shown.times.back() + LastStep();
                if (shown.numbers.empty())
                    shown.display_aspect = DisplayAspect(*input, *video, *frame);
                shown.numbers.push_back(ReadNumber(*frame));
                shown.times.push_back(time);
            } else {
                if (std::isnan(shown.sound_start)) shown.sound_start = time;
                if (frame->sample_rate > 0)
                    shown.sound_end = std::max(shown.sound_end, time + double(frame->nb_samples) /
                                                                           frame->sample_rate);
            }
            av_frame_unref(frame.get());
        }
    }
    double LastStep() const {
        const std::size_t n = shown.times.size();
        return n > 1 ? shown.times[n - 1] - shown.times[n - 2] : 0;
    }
    // False when the decoder refused the packet.
    bool Send(AVCodecContext* decoder, const AVStream& st, const AVPacket* packet) {
        if (!decoder) return false;
        const bool taken = avcodec_send_packet(decoder, packet) >= 0;
        Receive(decoder, st);
        return taken;
    }
};

} // namespace numbered_pictures

std::string NumberBarsFilter() {
    // Bar b is white where bit 15 - b of the picture's number is set; grey above and below.
    return "geq=lum='if(between(Y\\,H/3\\,2*H/3)\\,"
           "if(mod(floor(N/pow(2\\,15-floor(X*16/W)))\\,2)\\,235\\,16)\\,128)':cb=128:cr=128";
}

ShownPictures ReadShownPictures(const std::filesystem::path& file) {
    using namespace numbered_pictures;
    av_log_set_level(AV_LOG_QUIET);
    Reader reader;
    reader.shown.sound_start = reader.shown.sound_packets_start =
        std::numeric_limits<double>::quiet_NaN();
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, file.c_str(), nullptr, nullptr) < 0) return reader.shown;
    const std::unique_ptr<AVFormatContext, CloseInput> input(opened);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) return reader.shown;
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video < 0) return reader.shown;
    reader.input = input.get();
    reader.video = input->streams[video];
    reader.video_decoder = OpenDecoderOf(*reader.video);
    if (audio >= 0) {
        reader.audio = input->streams[audio];
        reader.audio_decoder = OpenDecoderOf(*reader.audio);
    }
    if (!reader.video_decoder) return reader.shown;
    const std::unique_ptr<AVPacket, FreePacket> packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == video)
            reader.Send(reader.video_decoder.get(), *reader.video, packet.get());
        else if (packet->stream_index == audio) {
            const double time = packet->pts != AV_NOPTS_VALUE
                                    ? double(packet->pts) * av_q2d(reader.audio->time_base)
                                    : std::numeric_limits<double>::quiet_NaN();
            if (reader.Send(reader.audio_decoder.get(), *reader.audio, packet.get()) &&
                std::isnan(reader.shown.sound_packets_start))
                reader.shown.sound_packets_start = time;
        }
        av_packet_unref(packet.get());
    }
    reader.Send(reader.video_decoder.get(), *reader.video, nullptr);
    if (reader.audio) reader.Send(reader.audio_decoder.get(), *reader.audio, nullptr);
    reader.shown.opened = true;
    return reader.shown;
}

} // namespace pelvor::test
