#include "tests/media/decode_answer.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/version.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/md5.h>
#include <libswresample/swresample.h>
}

#include "media/av_owners.h"
#include "tests/media/ffmpeg_input_clock.h"

namespace pelvor::test {
namespace {

TAvInputContextPtr OpenAsFfmpeg(const std::string& file) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    AVFormatContext* opened = nullptr;
    const int status = avformat_open_input(&opened, file.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (status < 0) throw DecodeNotTold("open");
    TAvInputContextPtr input(opened);
    if (avformat_find_stream_info(opened, nullptr) < 0) throw DecodeNotTold("stream info");
    return input;
}

// The sound stream ffmpeg picks for a sound-only output without "-map": the first with the
// best score, its channels counted, a default one or one that grew packets first.
AVStream* BestSoundStream(AVFormatContext& file) {
    AVStream* best = nullptr;
    long long best_score = 0;
    for (unsigned i = 0; i < file.nb_streams; ++i) {
        AVStream* stream = file.streams[i];
        const long long score =
            stream->codecpar->ch_layout.nb_channels +
            100000000LL * !!(stream->event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS) +
            5000000LL * !!(stream->disposition & AV_DISPOSITION_DEFAULT);
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && score > best_score) {
            best_score = score;
            best = stream;
        }
    }
    return best;
}

// The one stream "-map 0:SPEC" names (no specifier: ffmpeg's pick of a sound stream); every
// other one is discarded as ffmpeg discards it.
AVStream& MappedStream(AVFormatContext& file, const std::string& specifier) {
    AVStream* mapped = specifier.empty() ? BestSoundStream(file) : nullptr;
    for (unsigned i = 0; i < file.nb_streams; ++i) {
        AVStream* stream = file.streams[i];
        stream->discard = AVDISCARD_ALL;
        if (specifier.empty()) continue;
        const int match = avformat_match_stream_specifier(&file, stream, specifier.c_str());
        if (match < 0 || (match > 0 && mapped)) throw DecodeNotTold("stream specifier");
        if (match > 0) mapped = stream;
    }
    if (!mapped) throw DecodeNotTold("no stream mapped");
    mapped->discard = AVDISCARD_NONE;
    const AVMediaType type = mapped->codecpar->codec_type;
    // A cover picture comes first whatever its time, a turned picture is turned back by
    // filters: both beyond this reader.
    if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) ||
        (mapped->disposition & AV_DISPOSITION_ATTACHED_PIC) ||
        av_stream_get_side_data(mapped, AV_PKT_DATA_DISPLAYMATRIX, nullptr))
        throw DecodeNotTold("stream kind");
    return *mapped;
}

TAvCodecContextPtr OpenStreamDecoder(const AVStream& stream) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec) throw DecodeNotTold("no decoder");
    TAvCodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0)
        throw DecodeNotTold("decoder set-up");
    decoder->pkt_timebase = stream.time_base;
    if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) decoder->framerate = stream.avg_frame_rate;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "threads", "auto", 0);
    const int status = avcodec_open2(decoder.get(), codec, &options);
    av_dict_free(&options);
    if (status < 0) throw DecodeNotTold("decoder open");
    return decoder;
}

std::string HexMd5(const std::uint8_t* data, std::size_t size) {
    std::uint8_t sum[16];
    av_md5_sum(sum, data, int(size));
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : sum)
        hex += {kDigits[byte >> 4], kDigits[byte & 15]};
    return hex;
}

// The framemd5 muxer behind ffmpeg's output: its header once the first frame has fixed the
// stream's form, then a line per packet, each decode time raised to the last one written
// (the muxer takes equal times, not falling ones).
class FrameHashOutput {
public:
    explicit FrameHashOutput(FILE* out) : out_(out) {}
    void WriteHeader(AVRational time_base, const std::string& stream_lines) {
        av_reduce(&time_base.num, &time_base.den, time_base.num, time_base.den, INT_MAX);
        std::fprintf(out_, "#format: frame checksums\n#version: 2\n#hash: MD5\n#software: %s\n",
                     LIBAVFORMAT_IDENT);
        std::fprintf(out_, "#tb 0: %d/%d\n%s", time_base.num, time_base.den, stream_lines.c_str());
        std::fputs("#stream#, dts,        pts, duration,     size, hash\n", out_);
    }
    void WritePacket(std::int64_t pts, std::int64_t duration,
                     const std::vector<std::uint8_t>& data) {
        std::int64_t dts = pts;
        if (last_dts_ != AV_NOPTS_VALUE && dts < last_dts_) {
            pts = std::max(pts, last_dts_);
            dts = last_dts_;
        }
        last_dts_ = dts;
        std::fprintf(out_, "0, %10" PRId64 ", %10" PRId64 ", %8" PRId64 ", %8d, %s\n", dts, pts,
                     duration, int(data.size()), HexMd5(data.data(), data.size()).c_str());
    }

private:
    FILE* out_;
    std::int64_t last_dts_ = AV_NOPTS_VALUE;
};

// The rate ffmpeg gives the output pictures: the input's guessed rate, else its real base
// rate, else 25.
AVRational OutputFrameRate(AVFormatContext& file, AVStream& stream) {
    AVRational rate = av_guess_frame_rate(&file, &stream, nullptr);
    if (!rate.num) rate = stream.r_frame_rate;
    if (!rate.num) rate = {25, 1};
    return rate;
}

// The picture encoder's time base: the stream's own (-enc_time_base -1), else a frame's length.
AVRational PictureTimeBase(const DecodeQuestion& question, AVFormatContext& file,
                           AVStream& stream) {
    if (question.stream_time_base || question.video_time_base) return stream.time_base;
    return av_inv_q(OutputFrameRate(file, stream));
}

// The length the muxer gives each picture packet, which the rawvideo encoder leaves without
// one: a tick of a coarse time base, else a frame at the output's rate.
std::int64_t PictureDuration(AVRational time_base, AVRational rate) {
    av_reduce(&time_base.num, &time_base.den, time_base.num, time_base.den, INT_MAX);
    if (time_base.num * 1000LL > time_base.den) return 1;
    if (rate.den * 1000LL <= rate.num) return 0;
    return av_rescale(1, std::int64_t(rate.den) * time_base.den,
                      std::int64_t(rate.num) * time_base.num);
}

// A picture's time `pts` in `from` ticks as ffmpeg passes it through to `to` ticks: rescaled
// with spare bits, nudged off a half and rounded.
std::int64_t PassedThroughTime(std::int64_t pts, AVRational from, AVRational to) {
    const int spare = av_clip(29 - av_log2(unsigned(to.den)), 0, 16);
    double time = double(av_rescale_q(pts, from, {to.num, to.den << spare})) / (1 << spare);
    time += (time > 0 ? 1 : -1) / double(1 << 17);
    return std::llrint(time);
}

// The form every frame must keep: ffmpeg rebuilds its filters when it changes and scales or
// resamples to the first one's, which this reader does not follow.
struct FrameForm {
    int format = -1, width = 0, height = 0, sample_rate = 0;
    std::string layout;

    static FrameForm Of(const AVFrame& frame) {
        char layout[256] = {};
        if (frame.ch_layout.nb_channels > 0)
            av_channel_layout_describe(&frame.ch_layout, layout, sizeof layout);
        return {frame.format, frame.width, frame.height, frame.sample_rate, layout};
    }
    bool operator==(const FrameForm& other) const = default;
};

// Sound samples converted as the filters ffmpeg inserts convert them, one channel or all.
class SampleConverter {
public:
    SampleConverter(const AVFrame& first, AVSampleFormat to, bool first_channel_only)
        : to_(to), first_channel_only_(first_channel_only) {
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        AVChannelLayout layout = first_channel_only ? mono : first.ch_layout;
        const auto from = AVSampleFormat(first.format);
        SwrContext* swr = nullptr;
        const AVSampleFormat packed_from =
            first_channel_only ? av_get_packed_sample_fmt(from) : from;
        if (swr_alloc_set_opts2(&swr, &layout, to, first.sample_rate, &layout, packed_from,
                                first.sample_rate, 0, nullptr) < 0)
            throw DecodeNotTold("resampler");
        swr_.reset(swr);
        if (swr_init(swr) < 0) throw DecodeNotTold("resampler");
        channels_ = layout.nb_channels;
    }
    void Convert(const AVFrame& frame, std::vector<std::uint8_t>& bytes) {
        const int width = av_get_bytes_per_sample(to_);
        bytes.resize(std::size_t(frame.nb_samples) * std::size_t(channels_ * width));
        std::uint8_t* out[] = {bytes.data()};
        if (first_channel_only_) {
            FirstChannel(frame);
            const std::uint8_t* mono[] = {channel_.data()};
            if (swr_convert(swr_.get(), out, frame.nb_samples, mono, frame.nb_samples) !=
                frame.nb_samples)
                throw DecodeNotTold("conversion");
            return;
        }
        if (swr_convert(swr_.get(), out, frame.nb_samples,
                        const_cast<const std::uint8_t**>(frame.extended_data),
                        frame.nb_samples) != frame.nb_samples)
            throw DecodeNotTold("conversion");
    }

private:
    void FirstChannel(const AVFrame& frame) {
        const auto format = AVSampleFormat(frame.format);
        const int width = av_get_bytes_per_sample(format);
        const int step =
            av_sample_fmt_is_planar(format) ? width : width * frame.ch_layout.nb_channels;
        channel_.resize(std::size_t(frame.nb_samples) * std::size_t(width));
        for (int i = 0; i < frame.nb_samples; ++i)
            for (int b = 0; b < width; ++b)
                channel_[std::size_t(i * width + b)] = frame.extended_data[0][i * step + b];
    }

    TSwrContextPtr swr_;
    AVSampleFormat to_;
    bool first_channel_only_;
    int channels_ = 0;
    std::vector<std::uint8_t> channel_;
};

// What ffmpeg's one output makes of each decoded frame.
class DecodedFrameOutput {
public:
    DecodedFrameOutput(const DecodeQuestion& question, AVFormatContext& file, AVStream& stream,
                       FILE* out)
        : question_(question), stream_(stream), out_(out), hashes_(out),
          picture_time_base_(PictureTimeBase(question, file, stream)),
          picture_duration_(PictureDuration(picture_time_base_, OutputFrameRate(file, stream))) {}

    void Video(AVFrame& frame) {
        if (frame.pts == AV_NOPTS_VALUE) throw DecodeNotTold("picture without a time");
        if (!Keeps(frame)) {
            AVRational sar = frame.sample_aspect_ratio;
            if (!sar.den) sar = {0, 1};
            hashes_.WriteHeader(
                picture_time_base_,
                "#media_type 0: video\n#codec_id 0: rawvideo\n#dimensions 0: " +
                    std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                    "\n#sar 0: " + std::to_string(sar.num) + "/" + std::to_string(sar.den) + "\n");
        }
        const auto format = AVPixelFormat(frame.format);
        const int size = av_image_get_buffer_size(format, frame.width, frame.height, 1);
        if (size < 0) throw DecodeNotTold("picture layout");
        bytes_.resize(std::size_t(size));
        av_image_copy_to_buffer(bytes_.data(), size, frame.data, frame.linesize, format,
                                frame.width, frame.height, 1);
        hashes_.WritePacket(PassedThroughTime(frame.pts, stream_.time_base, picture_time_base_),
                            picture_duration_, bytes_);
        // ffmpeg holds the last picture written until the next: which buffers the decoder
        // takes afresh, and so what a damaged picture's undecoded parts hold, follows from it.
        av_frame_unref(last_picture_.get());
        av_frame_move_ref(last_picture_.get(), &frame);
    }

    void Audio(const AVFrame& frame, std::int64_t pts) {
        if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            throw DecodeNotTold("channel layout not guessed");
        const bool floats = question_.output == DecodedOutput::FirstChannelFloats;
        if (!Keeps(frame)) {
            converter_.emplace(frame, floats ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16, floats);
            if (!floats) WriteSoundHeader(frame);
        }
        converter_->Convert(frame, bytes_);
        if (floats) {
            std::fwrite(bytes_.data(), 1, bytes_.size(), out_);
            return;
        }
        // A frame without a time follows on from the last one's samples.
        if (pts == AV_NOPTS_VALUE) pts = next_sample_;
        next_sample_ = pts + frame.nb_samples;
        hashes_.WritePacket(pts, frame.nb_samples, bytes_);
    }

    bool Wrote() const { return form_.has_value(); }

private:
    // Whether `frame` keeps the first frame's form; false for the first frame itself.
    bool Keeps(const AVFrame& frame) {
        const FrameForm form = FrameForm::Of(frame);
        if (!form_) {
            form_ = form;
            return false;
        }
        if (!(*form_ == form)) throw DecodeNotTold("frame form changed");
        return true;
    }
    void WriteSoundHeader(const AVFrame& frame) {
        hashes_.WriteHeader({1, frame.sample_rate},
                            "#media_type 0: audio\n#codec_id 0: pcm_s16le\n#sample_rate 0: " +
                                std::to_string(frame.sample_rate) +
                                "\n#channel_layout_name 0: " + form_->layout + "\n");
    }

    const DecodeQuestion& question_;
    const AVStream& stream_;
    FILE* out_;
    FrameHashOutput hashes_;
    const AVRational picture_time_base_;
    const std::int64_t picture_duration_;
    TAvFramePtr last_picture_{av_frame_alloc()};
    std::optional<FrameForm> form_;
    std::optional<SampleConverter> converter_;
    std::vector<std::uint8_t> bytes_;
    std::int64_t next_sample_ = 0;
};

// ffmpeg's steps over one input stream: each packet read, corrected and decoded until the
// decoder wants more, then the decoder drained a frame a step. A damaged stream is left to
// ffmpeg: what a decoder makes of it (its errors counted, a picture's undecoded parts holding
// whatever memory the process reuses) follows from more than the bytes.
class FfmpegDecodeRun {
public:
    FfmpegDecodeRun(const DecodeQuestion& question, FILE* out)
        : input_(OpenAsFfmpeg(question.file)), stream_(MappedStream(*input_, question.stream)),
          decoder_(OpenStreamDecoder(stream_)), clock_(*input_, stream_, question.copy_ts),
          output_(question, *input_, stream_, out), frame_(av_frame_alloc()),
          sent_(av_packet_alloc()) {
        const bool video = stream_.codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        const bool frame_hashes = question.output == DecodedOutput::FrameHashes;
        // A video stream's frames pass as they are, each at its own time; sound keeps its rate.
        if (video && (!frame_hashes || !question.passthrough))
            throw DecodeNotTold("video output not passed through");
        if (!video && frame_hashes && question.stream_time_base)
            throw DecodeNotTold("sound at the stream's time base");
    }

    // ffmpeg's exit status.
    int Run() {
        TAvPacketPtr packet(av_packet_alloc());
        bool first = true;
        while (av_read_frame(input_.get(), packet.get()) >= 0) {
            if (packet->stream_index == stream_.index) {
                if (first) AddStreamSideData(*packet);
                first = false;
                clock_.CorrectRead(*packet);
                Turn(packet.get());
            }
            av_packet_unref(packet.get());
        }
        while (!Turn(nullptr)) {
        }
        if (!output_.Wrote()) throw DecodeNotTold("no frame decoded");
        return 0;
    }

private:
    // ffmpeg copies the stream's side data onto its first packet.
    void AddStreamSideData(AVPacket& packet) {
        for (int i = 0; i < stream_.nb_side_data; ++i) {
            const AVPacketSideData& data = stream_.side_data[i];
            if (av_packet_get_side_data(&packet, data.type, nullptr)) continue;
            std::uint8_t* copy = av_packet_new_side_data(&packet, data.type, data.size);
            if (!copy) throw DecodeNotTold("side data");
            std::copy(data.data, data.data + data.size, copy);
        }
    }

    // One packet's turn (null: one step of draining at the end); whether the end was reached.
    // The pictures decoded in a turn wait in ffmpeg's filters until the turn ends.
    bool Turn(const AVPacket* packet) {
        const bool ended = DecodeTurn(packet);
        for (TAvFramePtr& picture : waiting_pictures_)
            output_.Video(*picture);
        waiting_pictures_.clear();
        return ended;
    }

    bool DecodeTurn(const AVPacket* packet) {
        clock_.BeginPacket(packet, *decoder_);
        av_packet_unref(sent_.get());
        if (packet && av_packet_ref(sent_.get(), packet) < 0) throw DecodeNotTold("packet");
        for (bool repeating = false;; repeating = true) {
            clock_.BeginStep();
            bool got = false;
            const bool video = decoder_->codec_type == AVMEDIA_TYPE_VIDEO;
            AVPacket* step = repeating ? nullptr : sent_.get();
            const int status = video ? VideoStep(step, !packet, got) : AudioStep(step, got);
            if (video)
                clock_.EndVideoStep(packet, repeating, got, got ? last_duration_ : 0, *decoder_);
            av_packet_unref(sent_.get());
            if (status == AVERROR_EOF) return true;
            if (status < 0) throw DecodeNotTold("decoding failed");
            if (!got || !packet) return false;
        }
    }

    static void ThrowIfDamaged(const AVFrame& frame) {
        if (frame.decode_error_flags || (frame.flags & AV_FRAME_FLAG_CORRUPT))
            throw DecodeNotTold("damaged frame");
    }

    // ffmpeg's decode(): the packet sent (the end's empty one drains), one frame taken.
    int Decode(AVPacket* packet, bool& got) {
        got = false;
        if (packet) {
            const int sent = avcodec_send_packet(decoder_.get(), packet);
            if (sent < 0 && sent != AVERROR_EOF) return sent;
        }
        const int status = avcodec_receive_frame(decoder_.get(), frame_.get());
        if (status < 0 && status != AVERROR(EAGAIN)) return status;
        got = status >= 0;
        return 0;
    }

    int VideoStep(AVPacket* packet, bool at_end, bool& got) {
        got = false;
        if (!at_end && packet && packet->size == 0) return 0;
        const std::int64_t dts = clock_.VideoDecodeTime(at_end);
        if (packet) packet->dts = dts;
        const int status = Decode(packet, got);
        if (!got || status < 0) return status;
        AVFrame& frame = *frame_;
        ThrowIfDamaged(frame);
        last_duration_ = frame.pkt_duration;
        frame.pts = clock_.VideoFrameTime(frame, at_end);
        if (stream_.sample_aspect_ratio.num)
            frame.sample_aspect_ratio = stream_.sample_aspect_ratio;
        TAvFramePtr picture(av_frame_alloc());
        av_frame_move_ref(picture.get(), &frame);
        waiting_pictures_.push_back(std::move(picture));
        return 0;
    }

    int AudioStep(AVPacket* packet, bool& got) {
        const int status = Decode(packet, got);
        if (status >= 0 && got && decoder_->sample_rate <= 0) throw DecodeNotTold("sample rate");
        if (!got || status < 0) return status;
        AVFrame& frame = *frame_;
        ThrowIfDamaged(frame);
        // ffmpeg takes a layout without named channels for the usual one of their count.
        if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int channels = frame.ch_layout.nb_channels;
            av_channel_layout_uninit(&frame.ch_layout);
            av_channel_layout_default(&frame.ch_layout, channels);
        }
        output_.Audio(frame, clock_.AudioFrameTime(frame, packet, decoder_->sample_rate));
        av_frame_unref(&frame);
        return 0;
    }

    TAvInputContextPtr input_;
    AVStream& stream_;
    TAvCodecContextPtr decoder_;
    FfmpegInputClock clock_;
    DecodedFrameOutput output_;
    TAvFramePtr frame_;
    TAvPacketPtr sent_;
    std::int64_t last_duration_ = 0;
    std::vector<TAvFramePtr> waiting_pictures_;
};

} // namespace

int AnswerDecodeQuestion(const DecodeQuestion& question, FILE* out) {
    return FfmpegDecodeRun(question, out).Run();
}

} // namespace pelvor::test
