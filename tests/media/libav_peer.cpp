/*
 * Opens a media file through libavformat and answers three questions about it: its duration, how
 * much its streams decode to, and how its packets are spread over time. Each public function opens
 * the file anew through OpenAsFfprobe and gets a null owner if that fails. The two that read
 * packets also silence the libav log while they run. Decoding sends each packet to its own
 * stream's decoder and collects frames straight away, then drains the decoders once the file ends.
 */
#include "tests/media/libav_peer.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "media/av_owners.h"

namespace pelvor::test {
namespace {

TAvInputContextPtr OpenAsFfprobe(const std::filesystem::path& file) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    AVFormatContext* opened = nullptr;
    const int status = avformat_open_input(&opened, file.c_str(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it must be freed
    // whether or not the open succeeded.
    av_dict_free(&options);
    if (status < 0) return nullptr;
    // Ownership starts only here: on failure avformat_open_input has already freed the context.
    // From this point the early return below releases it through the owner.
    TAvInputContextPtr input(opened);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) return nullptr;
    return input;
}

// ffprobe -v quiet: what a decoder says of a damaged file would only fill the test's output.
class QuietLibavLog {
public:
    QuietLibavLog() { av_log_set_level(AV_LOG_QUIET); }
    ~QuietLibavLog() { av_log_set_level(level_); }
    QuietLibavLog(const QuietLibavLog&) = delete;
    QuietLibavLog& operator=(const QuietLibavLog&) = delete;

private:
    // The initializer runs before the constructor's body, so this holds the level from before the
    // log was silenced. The level is shared by the whole process, hence the restoring.
    const int level_ = av_log_get_level();
};

// An entry whose decoder is null belongs to a stream that could not be decoded, and it is left out
// of the totals.
struct PeerStreamCount {
    TAvCodecContextPtr decoder;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    double frames = 0;
    double samples = 0;
};

// Takes out the frames that are ready and stops at the first negative status, be it a need for
// more input, the end of the stream or an error. nb_samples counts per channel, so stereo is not
// counted twice.
void ReceivePeerFrames(PeerStreamCount& stream, AVFrame* frame) {
    while (avcodec_receive_frame(stream.decoder.get(), frame) >= 0) {
        ++stream.frames;
        stream.samples += frame->nb_samples;
        av_frame_unref(frame);
    }
}

} // namespace

double PeerDuration(const std::filesystem::path& file) {
    const TAvInputContextPtr input = OpenAsFfprobe(file);
    if (!input) return 0;
    // The container's duration is in units of 1/AV_TIME_BASE second, so 2500000 becomes 2.5.
    return input->duration == AV_NOPTS_VALUE ? std::numeric_limits<double>::quiet_NaN()
                                             : double(input->duration) / AV_TIME_BASE;
}

std::map<std::string, double> PeerDecodedFrames(const std::filesystem::path& file) {
    const QuietLibavLog quiet;
    const TAvInputContextPtr input = OpenAsFfprobe(file);
    if (!input) return {};
    std::vector<PeerStreamCount> streams(input->nb_streams);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* parameters = input->streams[i]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec) continue;
        TAvCodecContextPtr decoder(avcodec_alloc_context3(codec));
        if (avcodec_parameters_to_context(decoder.get(), parameters) < 0) continue;
        // Tells the decoder the unit of the packets' timestamps, which
        // avcodec_parameters_to_context does not carry over.
        decoder->pkt_timebase = input->streams[i]->time_base;
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0) continue;
        streams[i] = {std::move(decoder), parameters->codec_type};
    }
    const TAvPacketPtr packet(av_packet_alloc());
    const TAvFramePtr frame(av_frame_alloc());
    // A stream found only while reading (a program stream's) gets no decoder, as in ffprobe.
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const std::size_t index = std::size_t(packet->stream_index);
        if (index < streams.size() && streams[index].decoder &&
            avcodec_send_packet(streams[index].decoder.get(), packet.get()) >= 0)
            ReceivePeerFrames(streams[index], frame.get());
        // The packet is reused for the next read, so its data is released here even when no
        // decoder took it.
        av_packet_unref(packet.get());
    }
    std::map<std::string, double> decoded;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        PeerStreamCount& stream = streams[i];
        if (!stream.decoder) continue;
        // A null packet starts the draining. Frames held back for reordering, as with B-frames,
        // come out only now and would otherwise be missing from the count.
        avcodec_send_packet(stream.decoder.get(), nullptr);
        ReceivePeerFrames(stream, frame.get());
        const int rate = input->streams[i]->codecpar->sample_rate;
        // Streams of the same type add up: two audio streams of 88200 samples at 44100 Hz give 4
        // seconds.
        if (stream.type == AVMEDIA_TYPE_VIDEO)
            decoded["video"] += stream.frames;
        else if (stream.type == AVMEDIA_TYPE_AUDIO && rate > 0)
            decoded["audio"] += stream.samples / rate;
    }
    return decoded;
}

PeerPacketCounts PeerPacketSummary(const std::filesystem::path& file) {
    const QuietLibavLog quiet;
    const TAvInputContextPtr input = OpenAsFfprobe(file);
    PeerPacketCounts summary;
    if (!input) return summary;
    // Entries are made before reading, so a stream without packets is still listed, with a count
    // of 0.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const char* type = av_get_media_type_string(input->streams[i]->codecpar->codec_type);
        summary.streams[int(i)].type = type ? type : "unknown";
    }
    double first = std::numeric_limits<double>::infinity();
    double last = -first;
    const TAvPacketPtr packet(av_packet_alloc());
    while (packet && av_read_frame(input.get(), packet.get()) >= 0) {
        const AVStream& stream = *input->streams[packet->stream_index];
        ++summary.streams[packet->stream_index].count;
        // A packet without a pts is counted above but has no part in the span.
        if (packet->pts != AV_NOPTS_VALUE) {
            const double start = double(packet->pts) * av_q2d(stream.time_base);
            first = std::min(first, start);
            last = std::max(last, start + double(packet->duration) * av_q2d(stream.time_base));
        }
        av_packet_unref(packet.get());
    }
    // Without timed packets first is still plus infinity and last minus infinity, so the
    // comparison fails and the span is 0.
    summary.span = last > first ? last - first : 0;
    return summary;
}

} // namespace pelvor::test
