#include "media/input/ffmpeg_input_file.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>

#include "foundation/byte_order.h"
#include "foundation/debug_out.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/path_names.h"
#include "media/avio_stream.h"
#include "media/data_loss_mark.h"
#include "media/ffmpeg_log.h"
#include "media/forgotten_time.h"
#include "media/input/attached_fonts.h"
#include "media/input/damage_lines.h"
#include "media/input/damaged_offset_streams.h"
#include "media/input/decoder_picture_order.h"
#include "media/input/input_format_probe.h"
#include "media/input/section_side_file.h"
#include "media/input/stretched_track_clock.h"
#include "media/input/timeline_step.h"
#include "media/options/field_path.h"
#include "media/rational.h"
#include "storage/file_cluster_stream.h"

namespace pelvor {
namespace {

// Timestamps this large are garbage, and would overflow once scaled.
constexpr std::int64_t kLargestTimestamp = std::numeric_limits<std::int64_t>::max() / 10;
// After a seek, audio this far before the request, and subtitles this far, are dropped.
constexpr double kAudioTooEarly = -2;
constexpr double kSubtitleTooEarly = -15;
// Larger differences are not the demuxer's imprecision but a jump; they teach nothing.
constexpr double kLargestSeekDiff = 16;
// How far an opened file is read ahead for its streams' first timestamps: a stream that has
// shown none this much later than another is not the one that starts the timeline. The
// counts bound what a damaged file makes us hold.
constexpr double kReadAheadSpan = 2;
constexpr std::int64_t kReadAheadBytes = 16 << 20;

bool Continuous(const AVStream& st) {
    const AVMediaType type = st.codecpar->codec_type;
    return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

bool Missing(std::int64_t ts) {
    return ts == AV_NOPTS_VALUE || ts > kLargestTimestamp;
}

bool DecoderHasDelay(const AVStream& st) {
    const AVCodec* codec = avcodec_find_decoder(st.codecpar->codec_id);
    return codec && (codec->capabilities & AV_CODEC_CAP_DELAY);
}

// The decoding time the timeline takes for the packet, as placing it will: its dts, else its
// pts when the decoder keeps no frames back; missing otherwise.
std::int64_t DecodingTime(const AVPacket& packet, const AVStream& st) {
    if (!Missing(packet.dts)) return packet.dts;
    return Missing(packet.pts) || DecoderHasDelay(st) ? AV_NOPTS_VALUE : packet.pts;
}

// How long one picture of a video stream lasts: the packet's own length or the stream's
// average rate, the longer (a slide show's pictures last seconds); 0 when neither is known,
// and for other streams.
double PictureSeconds(const AVPacket& packet, const AVStream& st) {
    if (st.codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return 0;
    const double own = packet.duration > 0 ? double(packet.duration) * av_q2d(st.time_base) : 0;
    const ::AVRational rate = st.avg_frame_rate;
    const double average = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0;
    return std::isfinite(own) ? std::max(own, average) : average;
}

// A span of a stream's time counted in pictures, never shorter than `floor` seconds: the
// slowest streams (a slide show at a picture every two seconds) lead by many seconds, while
// at usual rates, and for sound, the floor holds.
struct TPictureSpan {
    int pictures;
    double floor;
    double Seconds(const AVPacket& packet, const AVStream& st) const {
        return std::max(floor, pictures * PictureSeconds(packet, st));
    }
};
constexpr TPictureSpan kLongestShowLead{kLongestLeadPictures, 5};
// The longest delay a stream's first pictures may tell as its decoder's reorder delay.
constexpr TPictureSpan kLongestReorder{kDecoderReorderDepth, 1};
// How far a packet's time may lie off its stream's line before it is taken for damage
// (Matroska's guessed decoding times stray from it by a few pictures).
constexpr TPictureSpan kLongestLoneStep{kLongestLeadPictures, 1};
// A slow stream (a timelapse, a slide show) that pauses goes on from the later time: a pause of
// up to this many of its own steps is its time, not a clock that jumped, which moves a joined
// recording by far more (its clock starts anywhere in a day).
constexpr double kPauseSteps = 32;
// The packets of another stream read ahead for its step where a stream leaves its line: an
// interleaved file holds a few of them of the recording before a join.
constexpr std::size_t kOtherStepLookAhead = 4;
// The opening rules' names (TimingRules), which the opening and the placing of packets ask.
constexpr std::string_view kImpossiblePictureLengthRule = "impossible-picture-length";
constexpr std::string_view kTrackClockRule = "track-clock";
constexpr std::string_view kReorderDelayRule = "reorder-delay";
constexpr std::string_view kEncoderDelayRule = "encoder-delay";
constexpr std::string_view kTimelineStartRule = "timeline-start";
constexpr std::string_view kBackwardThresholdRule = "backward-threshold";
constexpr std::string_view kForwardThresholdRule = "forward-threshold";
// The step rules' names (TimingRules), which JudgeStep asks.
constexpr std::string_view kPauseRule = "pause";
constexpr std::string_view kJointStepRule = "joint-step";
// The rules of the demux source beneath the reader, which it opens with them.
constexpr std::string_view kClockLoneJumpRule = "clock-lone-jump";
constexpr std::string_view kBackwardRunRule = "backward-run";
constexpr std::string_view kShallowBackwardRunRule = "shallow-backward-run";
constexpr std::string_view kDisplacedSoundRunRule = "displaced-sound-run";
constexpr std::string_view kLoneFarOffsetRule = "lone-far-offset";

// Whether the video picture's presentation time lies farther from its decoding time than any
// decoder holds a picture back (a slow stream's pause aside, which the caller weighs).
bool ShowTimeFarFromDecoding(const AVPacket& packet, const AVStream& st) {
    if (st.codecpar->codec_type != AVMEDIA_TYPE_VIDEO || Missing(packet.pts) || Missing(packet.dts))
        return false;
    const double lead = static_cast<double>(packet.pts - packet.dts) * av_q2d(st.time_base);
    return std::abs(lead) > kLongestShowLead.Seconds(packet, st);
}

// Forgets a presentation time that damage put far from its picture's decoding time: the
// picture is then placed by its decoding time, among its neighbours, and not repeated for all
// the time between.
void ForgetShowTime(AVPacket& packet, const AVStream& st, TDamageLines& lines) {
    const double time_base = av_q2d(st.time_base);
    lines.Say(st.index, "pictures placed by their decoding time",
              "Damaged time in stream %d: the picture decoded at %.3f s claims to show at %.3f s; "
              "it is placed by its decoding time",
              st.index, static_cast<double>(packet.dts) * time_base,
              static_cast<double>(packet.pts) * time_base);
    packet.pts = AV_NOPTS_VALUE;
    MarkTimeForgotten(packet);
}

// The longest span a stream's packet may claim: the stream's, else the container's duration
// (none when neither is known).
double LongestPacketSeconds(const AVStream& st, std::int64_t container_duration) {
    if (st.duration > 0 && st.duration != AV_NOPTS_VALUE)
        return static_cast<double>(st.duration) * av_q2d(st.time_base);
    if (container_duration > 0 && container_duration != AV_NOPTS_VALUE)
        return static_cast<double>(container_duration) / AV_TIME_BASE;
    return std::numeric_limits<double>::infinity();
}

// Demuxers hand damaged or trimmed packets durations that are no length: a negative one
// stored in 32 bits (the last packet of an Ogg stream), or one longer than the stream.
bool PlausiblePacketDuration(const AVPacket& packet, const AVStream& st,
                             std::int64_t container_duration) {
    constexpr std::int64_t kWrappedNegative = std::int64_t(1) << 31;
    constexpr std::int64_t kWrapLimit = std::int64_t(1) << 32;
    if (packet.duration <= 0) return false;
    if (packet.duration >= kWrappedNegative && packet.duration < kWrapLimit) return false;
    return static_cast<double>(packet.duration) * av_q2d(st.time_base) <=
           LongestPacketSeconds(st, container_duration);
}

// The samples a sound packet holds: what its codec fixes for a frame (MPEG audio's layer,
// AC-3) or its bytes tell, else the stream's frame size. The frame size is the one FFmpeg's
// probe met first, and in a stream cut inside a frame that may be a damaged frame's: an MP2
// cut whose first frame reads as layer I states 384 samples where its frames hold 1152.
int PacketFrameSamples(const AVPacket& packet, const AVStream& st) {
    const int samples = av_get_audio_frame_duration2(st.codecpar, packet.size);
    return samples > 0 ? samples : st.codecpar->frame_size;
}

// A sound packet's own length in seconds: the samples its codec measures or its stream's frame
// size (PacketFrameSamples), else the length stated for it, which the reader measured where a
// codec's packets vary (Vorbis: vorbis_packet_lengths.h); 0 where none tells.
double OwnSoundSeconds(const AVPacket& packet, const AVStream& st) {
    const int rate = st.codecpar->sample_rate;
    if (const int samples = PacketFrameSamples(packet, st); samples > 0 && rate > 0)
        return double(samples) / rate;
    return packet.duration > 0 ? double(packet.duration) * av_q2d(st.time_base) : 0;
}

double PacketSeconds(const AVPacket& packet, const AVStream& st, std::int64_t container_duration) {
    if (PlausiblePacketDuration(packet, st, container_duration))
        return static_cast<double>(packet.duration) * av_q2d(st.time_base);
    const AVCodecParameters& par = *st.codecpar;
    if (par.codec_type == AVMEDIA_TYPE_AUDIO)
        return par.sample_rate > 0 ? double(PacketFrameSamples(packet, st)) / par.sample_rate : 0;
    if (par.codec_type == AVMEDIA_TYPE_VIDEO && st.avg_frame_rate.num > 0 &&
        st.avg_frame_rate.den > 0)
        return av_q2d(av_inv_q(st.avg_frame_rate));
    return 0;
}

// The samples the decoder drops from an audio packet, in seconds: the encoder's delay at the
// start of a stream and its padding at the end (FFmpeg's skip-samples side data, from a LAME
// tag, an edit list or a pre-skip). The delay may pass the packet (MPEG-2 layer III drops
// 1105 samples, its frames hold 576). Padding counts only against a packet that still spans
// a whole frame: Ogg already ends its last packet where the sound ends.
struct TTrimmedSeconds {
    double start = 0;
    double end = 0;
};

// A Vorbis decoder plays nothing of the first packet it meets (after the opening or a seek):
// that packet only fills the overlap of the one after it, so the sound heard starts at its
// end, wherever the container times it (Ogg a block before the page's first sample).
// `encoder_delay` false (a test's seam) counts no delay at the start.
TTrimmedSeconds TrimmedSeconds(const AVPacket& packet, const AVStream& st, bool encoder_delay,
                               bool decoder_first) {
    const AVCodecParameters& par = *st.codecpar;
    if (par.codec_type != AVMEDIA_TYPE_AUDIO || par.sample_rate <= 0) return {};
    const double whole = packet.duration > 0 ? packet.duration * av_q2d(st.time_base) : 0;
    TTrimmedSeconds trimmed;
    if (encoder_delay && decoder_first && par.codec_id == AV_CODEC_ID_VORBIS) trimmed.start = whole;
    std::size_t size = 0;
    const std::uint8_t* data = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!data || size < 8) return trimmed;
    const double rate = par.sample_rate;
    const bool whole_frame = par.frame_size > 0 && whole * rate + 0.5 >= par.frame_size;
    if (encoder_delay) trimmed.start += LoadLE32(data) / rate;
    if (whole_frame)
        trimmed.end =
            std::clamp(LoadLE32(data + 4) / rate, 0.0, whole - std::min(trimmed.start, whole));
    return trimmed;
}

// A picture lasting longer than its whole stream is a damaged field (Matroska's default
// duration), whether a packet states it or the stream's average rate does (the rate is one
// picture's length): the opening forgets such a rate here, and ForgetImpossibleLength such a
// packet's length. The pictures' own times tell FFmpeg's guess of the rate, which stands in
// its place (none when it too is impossible).
void ForgetImpossibleRates(AVFormatContext& context) {
    const auto picture_outlasts = [&context](const AVStream& st, ::AVRational rate) {
        return rate.num > 0 && rate.den > 0 &&
               av_q2d(av_inv_q(rate)) > LongestPacketSeconds(st, context.duration);
    };
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        AVStream& st = *context.streams[i];
        if (st.codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
            !picture_outlasts(st, st.avg_frame_rate))
            continue;
        st.avg_frame_rate =
            picture_outlasts(st, st.r_frame_rate) ? ::AVRational{0, 1} : st.r_frame_rate;
    }
}

// Where the file ends on its own clock as FFmpeg reads it (before a side file gives the
// timeline's length in its place); infinite where it is unknown or a guess from the bit rate.
double FileEnd(const AVFormatContext& context) {
    if (context.duration <= 0 || context.start_time == AV_NOPTS_VALUE ||
        context.duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return std::numeric_limits<double>::infinity();
    return double(context.start_time) / AV_TIME_BASE + double(context.duration) / AV_TIME_BASE;
}

int FormatFlags(TInputFormatRef format) {
    if (format.ffmpeg) return format.ffmpeg->flags;
    return format.own ? format.own->flags : 0;
}

// Containers whose every block is timed from one clock of the file (Matroska's clusters): one
// written live or cut short states no length, and its clock jumps no more for that (a still a
// minute long among B pictures is no jump). FFmpeg's names.
constexpr std::string_view kOneClockFormats[] = {"matroska,webm"};

bool CountsFromOneClock(TInputFormatRef format) {
    return format.ffmpeg && std::find(std::begin(kOneClockFormats), std::end(kOneClockFormats),
                                      format.name()) != std::end(kOneClockFormats);
}

// The picture and sound streams of each programme of the file. In a file whose streams share
// one clock each stream stands for a programme of its own: a sound's jump no other stream
// takes is then one that clock cannot make, so only damage to the sound's times.
std::vector<std::vector<int>> ProgrammeStreams(const AVFormatContext& context,
                                               TInputFormatRef format) {
    std::vector<std::vector<int>> programmes;
    if (CountsFromOneClock(format)) {
        for (unsigned i = 0; i < context.nb_streams; ++i)
            if (Continuous(*context.streams[i])) programmes.push_back({static_cast<int>(i)});
        return programmes;
    }
    for (unsigned p = 0; p < context.nb_programs; ++p) {
        const AVProgram& programme = *context.programs[p];
        std::vector<int>& streams = programmes.emplace_back();
        for (unsigned i = 0; i < programme.nb_stream_indexes; ++i)
            if (const unsigned index = programme.stream_index[i];
                index < context.nb_streams && Continuous(*context.streams[index]))
                streams.push_back(static_cast<int>(index));
    }
    return programmes;
}

} // namespace

// The reader's timing rules, one row each. A rule judges one packet by the stream's line and
// pace and the look-ahead (Ahead), never reading ahead itself; a rule a test turns off
// (set_timing_rules_off) leaves the packet as read.
std::span<const TFFmpegInputFile::TTimingRule> TFFmpegInputFile::TimingRules() {
    static constexpr TTimingRule kRules[] = {
        {kTrackClockRule, "MP4/MOV tracks beside one agreeing with the movie",
         "a track's samples spanning over twice the movie and a second, or under half of it at "
         "under a millisecond a sample",
         nullptr},
        {kReorderDelayRule, "video with stored decoding times",
         "a stream's first picture showing after it decodes, by at most a decoder's reorder depth",
         nullptr},
        {kEncoderDelayRule, "sound whose codec states an encoder delay",
         "samples the decoder drops at the stream's start (skip samples, a LAME tag, a pre-skip, "
         "a Vorbis stream's first packet)",
         nullptr},
        {kTimelineStartRule, "video and sound",
         "the earliest picture shown or sample heard, read ahead at opening, lying off the "
         "packets' own first time",
         nullptr},
        {kBackwardThresholdRule, "video and sound where the file's clock may jump",
         "a step back past 3 s", nullptr},
        {kForwardThresholdRule, "video and sound where the file's clock may jump",
         "a leap forward past 25 s", nullptr},
        {kImpossiblePictureLengthRule, "video of any container",
         "a picture lasting longer than its whole stream, by its packet's length or by the "
         "stream's average rate (one picture's length)",
         &TFFmpegInputFile::ForgetImpossibleLength},
        {"damaged-offset-track", "MP4/MOV tracks whose offset table the index check found damaged",
         "presentation offsets no decoder order allows", &TFFmpegInputFile::ForgetDamagedOffset},
        {"far-show-time", "video",
         "a picture's two times farther apart than a decoder holds a picture: the decoding time "
         "the damaged one where the next picture decodes after it shows, the showing time where "
         "more of the next 33 pictures show before it or it lies past the file's end; or a "
         "showing time farther from its place on the timeline than a lone jump, a place of the "
         "pictures around it left empty and its time between two of them shown a picture apart",
         &TFFmpegInputFile::JudgeFarShowTime},
        {"stamp-order", "MPEG-1/2 and MPEG-4 Visual pictures without a presentation-order clock",
         "a presentation time repeating one or falling before one already shown",
         &TFFmpegInputFile::TakeStampOrder},
        {"programme-clock", "files of several programmes, and streams sharing one clock",
         "one programme's clock jumping where its next packet goes on from the jump; where the "
         "streams share one clock, a sound leaping on so while every other stream stands nearer "
         "where it was",
         &TFFmpegInputFile::KeepProgrammeClock},
        {"lone-jump", "video and sound",
         "a time far off the stream's line while one of its next 16 packets returns to it",
         &TFFmpegInputFile::ForgetLoneJump},
        {"sound-packet-place", "sound packets whose samples tell their length",
         "a packet ahead of its line whose next begins before its samples could end, or one "
         "stated without a length (its next with one) or to last over half a frame past its "
         "samples whose samples end over half a frame before its next begins",
         &TFFmpegInputFile::PlaceSoundPacket},
        {kPauseRule, "video and sound where the file's clock may jump",
         "a leap past the jump threshold within 32 of the stream's steps no other stream takes",
         nullptr},
        {kJointStepRule, "video and sound where the file's clock may jump",
         "a step back past 15 ms (or the stream's pulldown jitter) the file goes on from: "
         "another stream takes it too, both going on nearer each other than either stepped "
         "back, or, sound alone in its file, its next packets go on from it",
         nullptr},
        {kClockLoneJumpRule, "Matroska video (the presentation-order clock)",
         "a presentation time, or a run of them, far from the pictures before while the next "
         "pictures come back in an order no decoder holds",
         nullptr},
        {kBackwardRunRule, "Matroska video (the presentation-order clock)",
         "a run of pictures going back behind more of the pictures before than a decoder holds "
         "back, its own order kept",
         nullptr},
        {kShallowBackwardRunRule, "Matroska video (the presentation-order clock)",
         "a run of pictures going back or on by whole pictures onto times pictures beside it "
         "show at",
         nullptr},
        {kDisplacedSoundRunRule, "Matroska sound",
         "a run of blocks stepping off the sound before it while the sound after the run goes "
         "on from where the run would end had it followed",
         nullptr},
        {kLoneFarOffsetRule, "MP4/MOV video (the index check)",
         "one picture's composition offset farther from its decoding time than the track lasts",
         nullptr},
    };
    return kRules;
}

TFFmpegInputFile::TFFmpegInputFile() : Fstreams(std::make_shared<TMultimediaStreamList>()) {}

TFFmpegInputFile::~TFFmpegInputFile() {
    close();
}

std::string TFFmpegInputFile::filename() const {
    return FCluster.Count() > 0 ? FCluster.Files(0).GetFileName() : std::string();
}

void TFFmpegInputFile::set_filename(const std::string& name) {
    if (Fopened) return;
    FCluster.Clear();
    FObjects = {};
    if (const auto adapter = InputFileAdapter())
        adapter->BuildFileCluster(name, FObjects, FCluster);
    else
        FCluster.BuildCluster(name);
}

void TFFmpegInputFile::set_play_index(int index) {
    if (!Fopened) FPlay_index = index;
}

std::size_t TFFmpegInputFile::StreamCount() const {
    const AVFormatContext* context = AVcontext();
    return context ? context->nb_streams : 0;
}

TInputFormatRef TFFmpegInputFile::find_input_format() {
    if (FCluster.Count() == 0) {
        AddLog(LK_ERROR, "AV LOADER: No AV file present");
        return {};
    }
    std::vector<std::string> changes;
    FCluster.Check_and_fix(&changes);
    for (const std::string& line : changes)
        AddLogFmt(LK_WARNING, "AV LOADER: %s", line);

    const std::string name = filename();
    // As FFmpeg probes: a choice from the content alone that is no more than a guess looks
    // at twice as much, so that a format is found behind a damaged (zeroed) start; at the
    // largest head any choice stands.
    TInputFormatRef format;
    int score = 0;
    for (std::size_t size = kInputProbeSize;; size *= 2) {
        const std::optional<std::vector<std::uint8_t>> head = ReadHead(size);
        if (!head) {
            AddLogFmt(LK_ERROR, "AV LOADER: can't open file %s for read.", name);
            return {};
        }
        format = ChooseInputFormat(*head, name, score);
        if (score > AVPROBE_SCORE_RETRY || head->size() < size || size >= kInputProbeLargest) break;
    }
    if (!format)
        AddLogFmt(LK_WARNING, "AV LOADER: File \"%s\" format is unknown", FileNamePart(name));
    return format;
}

// The first `size` bytes (fewer at the end), through the cluster's own stream: members inside
// an image have no host name.
std::optional<std::vector<std::uint8_t>> TFFmpegInputFile::ReadHead(std::size_t size) {
    std::vector<std::uint8_t> head(size);
    std::int32_t got = -1;
    try {
        if (auto stream = FCluster.GetReadStream(false, 0))
            got = stream->Read(head.data(), static_cast<std::int32_t>(head.size()));
    } catch (const std::exception&) {
        got = -1;
    }
    if (got < 0) return std::nullopt;
    head.resize(static_cast<std::size_t>(got));
    return head;
}

bool TFFmpegInputFile::duration_exact() const {
    if (FMonotonizer.Measured()) return true;
    const AVFormatContext* context = AVcontext();
    return context && context->duration > 0 &&
           context->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
}

bool TFFmpegInputFile::open(int play_index, TInputFormatRef container) {
    if (Fopened) return true;
    FPlay_index = play_index;
    if (!container) container = find_input_format();
    if (!container) return false;
    Feof_reached = false;
    Fhanded_out = false;
    FLostStretches.clear();
    FLossPending = false;
    TFFmpegErrorLines::Watch();
    try {
        Fopened = OpenSource(container);
    } catch (const std::exception& e) {
        AddLogException(e);
        Fopened = false;
    }
    if (!Fopened) {
        UnregisterStreams();
        FPace.Closed();
        FSource.reset();
    }
    return Fopened;
}

bool TFFmpegInputFile::OpenDemuxer(TInputFormatRef container,
                                   const std::vector<std::string>& options,
                                   std::shared_ptr<const TMp4IndexRepair> mp4_repair) {
    std::unique_ptr<TStream> stream = FCluster.GetReadStream(false, 0);
    if (!stream) {
        AddLog(LK_ERROR, "AV LOADER: Unable to get read stream");
        return false;
    }
    TDemuxOpenRequest request;
    request.file_name = filename();
    request.stream = std::move(stream);
    request.format = container;
    request.options = options;
    request.objects = FObjects;
    request.mp4_repair = std::move(mp4_repair);
    request.mp4_time_checks.lone_far_offset = RuleOn(kLoneFarOffsetRule);
    request.reader_judges_flagged_packets = true;
    Flast_error = TDemuxSource::Open(std::move(request), FSource);
    return Flast_error >= 0 && StreamCount() > 0;
}

bool TFFmpegInputFile::OpenSource(TInputFormatRef container) {
    if (!OpenDemuxer(container, FOptions)) return false;
    if (RuleOn(kTrackClockRule) && HasStretchedTrack(*AVcontext())) {
        std::vector<std::string> options = FOptions;
        options.emplace_back("ignore_editlist=1");
        // The same file: its index was checked, and its repairs said, once.
        std::shared_ptr<const TMp4IndexRepair> mp4_repair = FSource->mp4_repair();
        FSource.reset();
        if (!OpenDemuxer(container, options, std::move(mp4_repair))) return false;
    }
    FContainer = FSource->format(); // FFmpeg's when an own demuxer handed over
    FShownInDecodingOrder =
        StreamsShownInDecodingOrder(FSource->damaged_offset_tracks(), *AVcontext());
    if (RuleOn(kTrackClockRule)) MendStretchedTrackClocks(*AVcontext());
    if (RuleOn(kImpossiblePictureLengthRule)) ForgetImpossibleRates(*AVcontext());
    FFileEnd = FileEnd(*AVcontext());
    FPresentationTimed.Open(*AVcontext(), FContainer, FDamageLines,
                            {.lone_jump = RuleOn(kClockLoneJumpRule),
                             .backward_run = RuleOn(kBackwardRunRule),
                             .shallow_backward_run = RuleOn(kShallowBackwardRunRule),
                             .displaced_sound_run = RuleOn(kDisplacedSoundRunRule)});
    OpenStampChecks();
    FVorbisLengths.Open(FSource->streams());
    FSeek_pending.assign(StreamCount(), false);
    FDelayLeft.clear();
    FPace.Open(ProgrammeStreams(*AVcontext(), FContainer));
    FDamagedRuns.clear();
    FDirectStreamList.assign(StreamCount(), nullptr);
    ApplyOverrides();
    RegisterStreams();
    RegisterAttachedFonts(*AVcontext());
    InitMonotonizer();
    return true;
}

// A picture's length longer than its whole stream (ForgetImpossibleRates), which a copy would
// write on, counts as unknown.
void TFFmpegInputFile::ForgetImpossibleLength(TPacket& packet, const AVStream& st) {
    if (st.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && packet->duration > 0 &&
        !PlausiblePacketDuration(*packet.get(), st, AVcontext()->duration))
        packet->duration = 0;
}

void TFFmpegInputFile::ForgetDamagedOffset(TPacket& packet, const AVStream& st) {
    if (std::find(FShownInDecodingOrder.begin(), FShownInDecodingOrder.end(), st.index) ==
        FShownInDecodingOrder.end())
        return;
    packet->pts = AV_NOPTS_VALUE;
    MarkTimeForgotten(*packet.get());
}

void TFFmpegInputFile::TakeStampOrder(TPacket& packet, const AVStream& st) {
    if (const auto check = FStampChecks.find(st.index); check != FStampChecks.end())
        check->second.Take(*packet.get());
}

// A picture's two times farther apart than any decoder holds a picture back: one of them is
// damaged, and the pictures around it tell which. The decoding time, where nothing decoded
// after the picture shows before it (MendDecodingTime). The showing time, where it lies before
// the decoding time, or more of the pictures decoded after it show before it than a decoder
// holds (a slow stream's pause and a still put a picture far after its decoding time and in
// order). And however slow its stream, a showing time farther after its place on the timeline
// than a lone jump while that place stays empty and its time finds no room among the pictures
// shown there (LeavesItsSlotEmpty).
void TFFmpegInputFile::JudgeFarShowTime(TPacket& read, const AVStream& st) {
    AVPacket& packet = *read.get();
    const bool far = ShowTimeFarFromDecoding(packet, st);
    if (far && MendDecodingTime(packet, st)) return;
    if ((far && (packet.pts < packet.dts || ShowTimeContradicted(packet, st))) ||
        (!far && LeavesItsSlotEmpty(packet, st)))
        ForgetShowTime(packet, st, FDamageLines);
}

void TFFmpegInputFile::OpenStampChecks() {
    FStampChecks.clear();
    for (std::size_t i = 0; i < StreamCount(); ++i) {
        const int index = static_cast<int>(i);
        if (!FPresentationTimed.clocked(index) &&
            TPresentationStampCheck::Applies(*AVcontext()->streams[i]->codecpar))
            FStampChecks.try_emplace(index);
    }
}

void TFFmpegInputFile::ApplyOverrides() {
    for (const std::string& line : FAVstream_Override) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        SetField(AVcontext(), std::string_view(line).substr(0, equals),
                 std::string_view(line).substr(equals + 1));
    }
}

void TFFmpegInputFile::RegisterStreams() {
    for (std::size_t i = 0; i < StreamCount(); ++i)
        RegisterStream(static_cast<int>(i));
}

void TFFmpegInputFile::RegisterStream(int index) {
    const TExtAvStream avs{this, AVcontext()->streams[index]};
    StreamPtr stream;
    if (FPlay_index == 0)
        Fstreams->FindOrAdd_stream(avs, stream);
    else if (Fstreams->FollowOrAdd_stream(avs, TStreamMatch::Different, FPlay_index, stream))
        DebugOut("Stream %d can't follow");
    FDirectStreamList[static_cast<std::size_t>(index)] = stream;
    if (!stream || FOptions.empty()) return;
    std::vector<std::string> lines = stream->options();
    lines.insert(lines.end(), FOptions.begin(), FOptions.end());
    stream->set_options(lines);
}

void TFFmpegInputFile::InitMonotonizer() {
    AVFormatContext* context = AVcontext();
    bool has_av = false;
    for (std::size_t i = 0; i < StreamCount(); ++i)
        has_av |= Continuous(*context->streams[i]);
    const bool unknown_length = context->duration <= 0 && !CountsFromOneClock(FContainer);
    const bool unreliable =
        has_av && (unknown_length || (FormatFlags(FContainer) & AVFMT_TS_DISCONT));
    FMonotonizer.avinit(context->start_time, context->duration, avio_size(context->pb), unreliable);
    // A threshold left out (a test's seam) opens no section however far the clock steps.
    if (!RuleOn(kBackwardThresholdRule))
        FMonotonizer.Setthresold_rev(std::numeric_limits<float>::infinity());
    if (!RuleOn(kForwardThresholdRule))
        FMonotonizer.Setthresold_fwd(std::numeric_limits<float>::infinity());
    FTimesMended = false;
    if (load_sections()) {
        context->duration = std::llround(FMonotonizer.ts_duration() * AV_TIME_BASE);
        return;
    }
    // Taken before any packet is read: a file changed meanwhile is measured again at its
    // next opening.
    FSectionsOf = StampHostFile(filename());
    ReadAheadToFirstTimestamps();
}

double TFFmpegInputFile::stream_start(int stream_index) const {
    return FPace.stream_start(stream_index);
}

double TFFmpegInputFile::packets_shown_from(int stream_index) const {
    return FPace.packets_shown_from(stream_index);
}

double TFFmpegInputFile::packets_decoded_from(int stream_index) const {
    return FPace.packets_decoded_from(stream_index);
}

std::optional<TDeclaredSpan> TFFmpegInputFile::declared_span() const {
    if (Fshown_length > 0) return TDeclaredSpan{0, Fshown_length, {}, {}};
    const std::optional<double> start = FSource ? FSource->declared_start() : std::nullopt;
    const double zero = FMonotonizer.timeline_zero();
    if (!start || !std::isfinite(zero) || AVcontext()->duration <= 0) return std::nullopt;
    TDeclaredSpan span{
        *start - zero, static_cast<double>(AVcontext()->duration) / AV_TIME_BASE, {}, {}};
    for (const TOwnDeclaredHold& hold : FSource->declared_holds())
        span.holds.push_back(
            {double(hold.start) / AV_TIME_BASE - zero, double(hold.length) / AV_TIME_BASE});
    for (const std::int64_t seam : FSource->declared_seams())
        span.seams.push_back(double(seam) / AV_TIME_BASE - zero);
    return span;
}

// The timeline starts at the earliest picture shown or sample heard of the video and audio
// streams, which may lie after the container's start or before it: read ahead until every
// such stream has shown its first, so that the duration is on the timeline before a packet
// is handed out. Packets an edit list cuts away show nothing, and start nothing. A reordered
// stream's first picture shown may come after pictures decoded ahead of it (the first kept
// packet a P picture whose B pictures show earlier): its start is settled by the first packet
// that decodes no earlier than it, as nothing after that shows before it.
void TFFmpegInputFile::ReadAheadToFirstTimestamps() {
    AVFormatContext* context = AVcontext();
    std::vector<bool> pending(StreamCount());
    std::vector<bool> met(StreamCount()); // a packet of the stream was read
    for (std::size_t i = 0; i < StreamCount(); ++i)
        pending[i] = Continuous(*context->streams[i]);
    double earliest = kNaN;
    double latest = kNaN;
    std::int64_t bytes = 0;
    while (FPace.held() < TPaceModel::kHeldPackets && bytes < kReadAheadBytes &&
           std::find(pending.begin(), pending.end(), true) != pending.end() &&
           !(latest - earliest > kReadAheadSpan)) {
        TPacket packet;
        // From the source itself: taking the queue's own front back would read no further
        // than the first packet, and the earliest stream's time would stay unseen.
        if (ReadMeasured(packet) < 0) break;
        const int index = packet->stream_index;
        bytes += packet->size;
        FPace.Hold(std::move(packet));
        if (index < 0 || static_cast<std::size_t>(index) >= pending.size() ||
            !pending[static_cast<std::size_t>(index)])
            continue;
        const AVStream& st = *context->streams[index];
        const AVPacket& read = FPace.last_held();
        const bool decoder_first = !met[static_cast<std::size_t>(index)];
        met[static_cast<std::size_t>(index)] = true;
        // Asked of every packet: the stream's first, cut away or not, sets its reorder delay.
        const double timeline = TimelineSeconds(read, st);
        // The picture shown; the sample heard, after the encoder's delay. A picture without a
        // decoding time shows all the same; one whose two times damage put far apart (either
        // may be the damaged one: JudgeFarShowTime) moves no start.
        if (ShowTimeFarFromDecoding(read, st)) continue;
        const double time_base = av_q2d(st.time_base);
        const double shown =
            Missing(read.pts) ? timeline : static_cast<double>(read.pts) * time_base;
        if (std::isnan(shown)) continue;
        const std::int64_t decoding = DecodingTime(read, st);
        // A stream copy into a container that hides nothing keeps the packets cut away.
        FPace.PacketRead(index, shown,
                         decoding != AV_NOPTS_VALUE ? static_cast<double>(decoding) * time_base
                                                    : kNaN);
        if (read.flags & AV_PKT_FLAG_DISCARD) continue;
        const double trim =
            TrimmedSeconds(read, st, RuleOn(kEncoderDelayRule), decoder_first).start;
        const double start = FPace.Started(index, shown + trim);
        if (decoding != AV_NOPTS_VALUE && static_cast<double>(decoding) * time_base + trim >= start)
            pending[static_cast<std::size_t>(index)] = false;
        earliest = std::isnan(earliest) ? start : std::min(earliest, start);
        latest = std::isnan(latest) ? start : std::max(latest, start);
    }
    // A source that declares its own start starts there even where its first packets were
    // lost; one whose sound starts a little before it keeps that sound.
    const std::optional<double> declared = FSource->declared_start();
    if (declared && !(earliest <= *declared))
        FMonotonizer.Setdeclared_zero(*declared);
    else if (RuleOn(kTimelineStartRule))
        FMonotonizer.Settimeline_zero(earliest);
}

// How much later a stream's pictures show than they decode (B-frames): what its first packet
// with a decoding time, a key picture, tells, kept for every packet after it so the stream
// stays one line. The timeline counts pictures where they show, so a stream ends with its
// last picture shown.
double TFFmpegInputFile::ReorderSeconds(const AVPacket& packet, const AVStream& st) {
    if (const std::optional<double> known = FPace.reorder_delay(st.index)) return *known;
    if (!RuleOn(kReorderDelayRule)) return 0;
    double delay = 0;
    if (!Missing(packet.pts) && !Missing(packet.dts) && packet.pts > packet.dts) {
        const double lead = static_cast<double>(packet.pts - packet.dts) * av_q2d(st.time_base);
        if (lead <= kLongestReorder.Seconds(packet, st)) delay = lead;
    }
    FPace.set_reorder_delay(st.index, delay);
    return delay;
}

double TFFmpegInputFile::TimelineSeconds(const AVPacket& packet, const AVStream& st) {
    const std::int64_t ts = DecodingTime(packet, st);
    if (ts == AV_NOPTS_VALUE) return kNaN;
    return static_cast<double>(ts) * av_q2d(st.time_base) + ReorderSeconds(packet, st);
}

int TFFmpegInputFile::ReadSourcePacket(TPacket& packet) {
    return FPace.Next(packet, SourceRead());
}

void TFFmpegInputFile::NoteLoss(double from, double to) {
    FLossPending = false;
    AddLostStretch(from, to);
}

void TFFmpegInputFile::AddLostStretch(double from, double to) {
    if (!FLostStretches.empty() && from <= FLostStretches.back().to)
        FLostStretches.back().to = std::max(FLostStretches.back().to, to);
    else
        FLostStretches.push_back({from, to});
}

bool TFFmpegInputFile::lost_within(double from, double to) const {
    return std::ranges::any_of(FLostStretches, [from, to](const TLostStretch& lost) {
        return lost.from < to && from < lost.to;
    });
}

bool TFFmpegInputFile::joint_within(double from, double to) const {
    // The stream after the joint starts where the section does, but its time may be rounded
    // to the container's millisecond.
    constexpr double kRounding = 0.001;
    for (std::size_t i = 1; i < FMonotonizer.Count(); ++i) {
        const double joint = FMonotonizer.Items(static_cast<int>(i))->ts_offset();
        if (from - kRounding <= joint && joint <= to + kRounding) return true;
    }
    return false;
}

TPaceModel::TSourceRead TFFmpegInputFile::SourceRead() {
    return [this](TPacket& packet) { return ReadMeasured(packet); };
}

int TFFmpegInputFile::ReadMeasured(TPacket& packet) {
    const int result = FPresentationTimed.Read(*FSource, packet);
    if (result >= 0) FVorbisLengths.Measure(*packet.get());
    return result;
}

std::span<const AVPacket* const> TFFmpegInputFile::Ahead(const AVStream& st, std::size_t count) {
    return FPace.Ahead(st.index, count, SourceRead());
}

std::vector<double> TFFmpegInputFile::NextTimelineSeconds(const AVStream& st, std::size_t count) {
    return NextSeconds(st, count,
                       [this, &st](const AVPacket& packet) { return TimelineSeconds(packet, st); });
}

// Of the stream's next `count` packets (Ahead), the time `of` tells.
std::vector<double>
TFFmpegInputFile::NextSeconds(const AVStream& st, std::size_t count,
                              const std::function<double(const AVPacket&)>& of) {
    std::vector<double> times;
    for (const AVPacket* next : Ahead(st, count))
        times.push_back(of(*next));
    return times;
}

// Whether more of the stream's next kLongestLeadPictures pictures, read ahead, show before the
// picture than a decoder holds back: then it cannot show when it claims. A still's reference
// picture decodes a minute early and only the B pictures decoded beside it show first. Where
// the stream ends before that many follow, too few are left to tell, and the file's own end as
// FFmpeg read it at the opening does: no picture of a healthy file shows far past it.
bool TFFmpegInputFile::ShowTimeContradicted(const AVPacket& packet, const AVStream& st) {
    const std::vector<double> following =
        NextSeconds(st, kLongestLeadPictures, [&st](const AVPacket& next) {
            return Missing(next.pts) ? kNaN : double(next.pts) * av_q2d(st.time_base);
        });
    const double shown = double(packet.pts) * av_q2d(st.time_base);
    if (std::count_if(following.begin(), following.end(),
                      [shown](double next) { return next < shown; }) > kDecoderReorderDepth)
        return true;
    return following.size() < std::size_t(kLongestLeadPictures) &&
           shown > FFileEnd + kLongestShowLead.Seconds(packet, st);
}

// The presentation times of the stream's kLongestLeadPictures pictures before the packet
// (TPaceModel::Before) and after it (Ahead), and the slots of those within a decoder's reorder
// depth of it, its own among them: their decoding times moved by the reorder delay, in ticks.
TFFmpegInputFile::TTimesAround TFFmpegInputFile::AroundInDecodingOrder(const AVPacket& packet,
                                                                       const AVStream& st) {
    const std::int64_t reorder = std::llround(ReorderSeconds(packet, st) / av_q2d(st.time_base));
    TTimesAround around{{}, {av_sat_add64(packet.dts, reorder)}};
    const auto take = [&](std::int64_t pts, std::int64_t dts, bool near) {
        if (!Missing(pts)) around.shows.push_back(pts);
        if (near && !Missing(dts)) around.slots.push_back(av_sat_add64(dts, reorder));
    };
    const std::vector<TPaceModel::TTakenTimes> before = FPace.Before(st.index);
    for (std::size_t i = 0; i < before.size(); ++i)
        take(before[i].shown, before[i].decoded,
             before.size() - i <= std::size_t(kDecoderReorderDepth));
    const std::span<const AVPacket* const> after = Ahead(st, kLongestLeadPictures);
    for (std::size_t i = 0; i < after.size(); ++i)
        take(after[i]->pts, after[i]->dts, i < std::size_t(kDecoderReorderDepth));
    return around;
}

// Encoders give each picture a decoding time such that the decoding times, moved by the
// reorder delay, are the presentation times of the same pictures in order: each picture's
// place on the timeline (its slot) is where one of the pictures around it shows, a pause's
// included (the picture after it decodes where one shown before it shows). A damaged
// presentation time leaves a slot near its picture's empty, and lands among pictures shown a
// picture apart, where no place is left for it; a picture after a pause, or a slide shown
// seconds after the one before, has room where it shows. The pace of the pictures around it
// (AroundInDecodingOrder), the smallest step between their presentation times, is the
// measure of a picture.
bool TFFmpegInputFile::LeavesItsSlotEmpty(const AVPacket& packet, const AVStream& st) {
    const double time_base = av_q2d(st.time_base);
    if (st.codecpar->codec_type != AVMEDIA_TYPE_VIDEO || Missing(packet.pts) ||
        Missing(packet.dts) || !(time_base > 0))
        return false;
    const double shown = double(packet.pts) * time_base;
    const double slot = TimelineSeconds(packet, st);
    const double lone =
        std::min(kLongestLoneStep.Seconds(packet, st), double(FMonotonizer.thresold_fwd()));
    if (!(shown - slot > lone)) return false;
    TTimesAround around = AroundInDecodingOrder(packet, st);
    std::vector<std::int64_t>& shows = around.shows;
    const std::int64_t picture = SmallestStep(shows);
    if (picture == std::numeric_limits<std::int64_t>::max()) return false;
    std::sort(shows.begin(), shows.end());
    const auto shown_near = [&](std::int64_t at) {
        const auto nearest =
            std::lower_bound(shows.begin(), shows.end(), av_sat_sub64(at, picture / 2));
        return nearest != shows.end() && *nearest <= av_sat_add64(at, picture / 2);
    };
    if (std::all_of(around.slots.begin(), around.slots.end(), shown_near)) return false;
    // The pictures shown right before and after its time: one picture apart (within half a
    // picture), they leave it no room.
    const auto later = std::lower_bound(shows.begin(), shows.end(), packet.pts);
    return later != shows.begin() && later != shows.end() &&
           av_sat_sub64(*later, *std::prev(later)) < av_sat_add64(picture, picture / 2);
}

// Damage gives a packet a time far ahead of or behind its stream while the packets after it
// return to the stream's line: such a time would stretch the stream's end or open a section
// of its own. It counts as unknown, so the packet takes the place after its predecessor. A
// few PES packets' frames are looked at, as a parser splits each damaged PES into frames
// timed alike: every packet of the run is placed in turn, and nothing after it moves.
void TFFmpegInputFile::ForgetLoneJump(TPacket& packet, const AVStream& st) {
    constexpr std::size_t kFramesOfOnePes = 4;
    constexpr std::size_t kDamagedRunFrames = 4 * kFramesOfOnePes;
    // A run is said once, at its first picture.
    const bool in_run = FDamagedRuns.erase(st.index) > 0;
    if (!Continuous(st) || FSeek_pending[static_cast<std::size_t>(st.index)]) return;
    const double seconds = TimelineSeconds(*packet.get(), st);
    if (std::isnan(seconds) || FMonotonizer.Count() == 0) return;
    const TMonotonicStreamBound* bound = StreamBound(st.index);
    if (!bound || !bound->ts_initialized) return;
    const double expected = bound->timestamp_next;
    const double jump = std::abs(seconds - expected);
    // A slow stream's leap past the usual forward threshold is a pause only when the packets
    // after it go on from it (LongestPause): one that comes back is damage, however few of
    // its long steps it spans.
    const double lone =
        std::min(kLongestLoneStep.Seconds(*packet.get(), st), double(FMonotonizer.thresold_fwd()));
    if (!(jump > lone)) return;
    for (const double next : NextTimelineSeconds(st, kDamagedRunFrames)) {
        if (std::abs(next - expected) < jump / 2) {
            if (st.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !in_run)
                FDamageLines.Say(
                    st.index, "pictures placed after the one before",
                    "Damaged time in stream %d: a picture claims %.3f s among pictures at "
                    "%.3f s; it is placed after the one before",
                    st.index, seconds, expected);
            FDamagedRuns.insert(st.index);
            PlaceAmongNeighbours(*packet.get(), st, next);
            MarkTimeForgotten(*packet.get());
            return;
        }
    }
}

// In a file of several programmes, a jump of the stream's programme clock past the thresholds
// that would open a section (a slow stream's pause stays a pause) that its next packet, read
// ahead, goes on from is taken out of its times before any rule judges them, as its programme
// met it (TProgrammeClocks). Where the streams share one clock (Matroska), such a leap forward
// is the clock's only where the other streams leap with it; a sound leaping alone while the
// others stand where it was (a damaged time field moving every block after it) is damage to
// its times, said once, and taken out of them the same way: it follows its time before.
// Pictures are left as read: a still among B pictures shows minutes past the sound stored
// beside it, and its pictures after it go on from there.
void TFFmpegInputFile::KeepProgrammeClock(TPacket& read, const AVStream& st) {
    AVPacket& packet = *read.get();
    const double time_base = av_q2d(st.time_base);
    TProgrammeClocks& clocks = FPace.programme_clocks();
    const bool one_clock = CountsFromOneClock(FContainer);
    if (!clocks.Applies(st.index) || FSeek_pending[static_cast<std::size_t>(st.index)] ||
        !(time_base > 0) || (one_clock && st.codecpar->codec_type != AVMEDIA_TYPE_AUDIO))
        return;
    const double seconds = TimelineSeconds(packet, st);
    if (std::isnan(seconds)) return;
    double offset = clocks.Offset(st.index);
    const TMonotonicStreamBound* bound = FMonotonizer.Count() ? StreamBound(st.index) : nullptr;
    if (bound && bound->ts_initialized) {
        const double line = bound->timestamp_next;
        const double leap = seconds + offset - line;
        const bool off_clock = leap > FMonotonizer.forward_threshold(st.index) ||
                               (!one_clock && leap < -FMonotonizer.thresold_rev());
        const std::vector<double> next =
            off_clock ? NextTimelineSeconds(st, 1) : std::vector<double>{};
        const bool goes_on = !next.empty() && std::abs(next.front() - seconds) < std::abs(leap) / 2;
        const bool jumped = goes_on && (!one_clock || LeapsAlone(st, line, line + leap));
        if (jumped && one_clock) {
            FDamageLines.Say(st.index, "leaps alone past the other streams",
                             "Damaged time in stream %d: its packets leap from %.3f s to %.3f s "
                             "while every other stream stays behind; they follow the time before",
                             st.index, line, line + leap);
            FTimesMended = true;
        }
        if (jumped) offset = clocks.Jumped(st.index, leap, kLongestReorder.floor);
    }
    const std::int64_t ticks = std::llround(offset / time_base);
    if (ticks == 0) return;
    if (packet.dts != AV_NOPTS_VALUE) packet.dts = av_sat_add64(packet.dts, ticks);
    if (packet.pts != AV_NOPTS_VALUE) packet.pts = av_sat_add64(packet.pts, ticks);
}

// Whether every other picture and sound stream of the file under way stands nearer `line`,
// where the stream was, than `leapt`, where it leapt to (at least one under way): its next
// packet, read ahead, else its own line once its packets are all read.
bool TFFmpegInputFile::LeapsAlone(const AVStream& st, double line, double leapt) {
    const TProgrammeClocks& clocks = FPace.programme_clocks();
    bool any = false;
    for (std::size_t i = 0; i < StreamCount(); ++i) {
        const AVStream& other = *AVcontext()->streams[i];
        if (other.index == st.index || !Continuous(other)) continue;
        const TMonotonicStreamBound* bound = StreamBound(other.index);
        if (!bound || !bound->ts_initialized) continue;
        const std::vector<double> next = NextTimelineSeconds(other, 1);
        const double stands = !next.empty() && std::isfinite(next.front())
                                  ? next.front() + clocks.Offset(other.index)
                                  : bound->timestamp_next;
        if (!(std::abs(stands - line) < std::abs(leapt - stands))) return false;
        any = true;
    }
    return any;
}

// A picture's decoding time far before its presentation time, while the stream's next packet
// decodes at or after that presentation time, is the damaged one of the two: no picture
// decoded after it shows before it, so nothing held it back (a still's reference picture
// decodes before the B pictures that show first). It decodes right before the next packet.
// Decoding times the presentation-order clock gave (a container that stores none) are no
// stored field to be damaged.
bool TFFmpegInputFile::MendDecodingTime(AVPacket& packet, const AVStream& st) {
    if (FPresentationTimed.clocked(st.index) || packet.pts < packet.dts) return false;
    const std::vector<double> next = NextTimelineSeconds(st, 1);
    const double time_base = av_q2d(st.time_base);
    if (next.empty() || !std::isfinite(next.front()) || !(time_base > 0)) return false;
    const double next_decoding = next.front() - ReorderSeconds(packet, st);
    if (next_decoding < double(packet.pts) * time_base) return false;
    FDamageLines.Say(
        st.index, "pictures decoding right before the next one",
        "Damaged time in stream %d: the picture shown at %.3f s claims to decode at %.3f s; "
        "it decodes right before the next one",
        st.index, double(packet.pts) * time_base, double(packet.dts) * time_base);
    packet.dts = std::min<std::int64_t>(packet.pts, std::llround(next_decoding / time_base) - 1);
    FTimesMended = true;
    return true;
}

// A picture whose time was forgotten as damage decodes a step of its stream's own pace after
// the one before, or halfway to the next picture when that comes sooner; without a known pace
// it takes no time and the place after the one before.
void TFFmpegInputFile::PlaceAmongNeighbours(AVPacket& packet, const AVStream& st, double next) {
    const TStreamPace* pace = FPace.known_pace(st.index);
    const double time_base = av_q2d(st.time_base);
    const double reorder = ReorderSeconds(packet, st);
    packet.dts = packet.pts = AV_NOPTS_VALUE;
    if (st.codecpar->codec_type != AVMEDIA_TYPE_VIDEO || !pace || !(pace->step() > 0) ||
        !(time_base > 0))
        return;
    const double previous = pace->last();
    double placed = previous + pace->step();
    if (!(placed < next)) placed = next > previous ? (previous + next) / 2 : previous;
    packet.dts = std::llround((placed - reorder) / time_base);
}

double TFFmpegInputFile::SoundLine(const AVStream& st) {
    if (FMonotonizer.Count() == 0) return kNaN;
    const TMonotonicStreamBound* bound = StreamBound(st.index);
    return bound && bound->ts_defined ? bound->timestamp_next : kNaN;
}

// Where a sound packet lies. Sound never overlaps, and where its container says it runs on it
// has no gap: a packet's samples follow the sound before and end where the next packet begins.
// A packet lying off that place, on either side, says which of its time and its length is not
// its own:
// - past it, while also ahead of its line, its time is another's: FFmpeg's parsers give an
//   audio frame that began in one PES the time of the next PES, and its Ogg demuxer times a
//   page's first Vorbis packet back from the page's end as if a short block came before it. Its
//   samples follow the sound before. A container's rounding (to a millisecond) moves a time by a
//   fraction of a frame at most.
// - short of it by over half a frame, while its container states no length its samples fill
//   (none, where its next has one, or over half a frame more), its length is: the first AAC
//   packet of a fragmented MP4, an encoder's priming frame stated to last until the sound after
//   it in an MP4 without an edit list. Its samples lead into the next and end where it begins,
//   rather than opening a gap the source never lacked. A gap longer than a picture stream's
//   reorder delay stands as the source has it.
// `own`: the packet's samples' length (OwnSoundSeconds).
TFFmpegInputFile::ESoundPlace TFFmpegInputFile::SoundPacketPlace(const AVPacket& packet,
                                                                 const AVStream& st, double own) {
    constexpr double kRoundingShare = 0.25; // of a frame
    const double tolerance = own * kRoundingShare;
    const double start = TimelineSeconds(packet, st);
    if (std::isnan(start)) return ESoundPlace::AsRead;
    const bool ahead_of_line = start - SoundLine(st) > tolerance;
    const double stated = double(packet.duration) * av_q2d(st.time_base);
    const bool stated_by_samples = stated > 0 && stated <= own * 1.5;
    // Any other packet lies where it is read: the look-ahead is not asked.
    if (!ahead_of_line && stated_by_samples) return ESoundPlace::AsRead;
    const std::span<const AVPacket* const> ahead = Ahead(st, 1);
    if (ahead.empty()) return ESoundPlace::AsRead;
    const AVPacket& next = *ahead.front();
    const double past_next = start - (TimelineSeconds(next, st) - own);
    if (ahead_of_line && past_next > tolerance) return ESoundPlace::AfterSoundBefore;
    if (!stated_by_samples && next.duration > 0 && -past_next > own / 2 &&
        -past_next <= kLongestReorder.floor)
        return ESoundPlace::EndingAtNext;
    return ESoundPlace::AsRead;
}

// Places a sound packet where its line and its next agree (SoundPacketPlace), lasting its own
// samples: right after the sound before, its time left for the reader to place it there, or
// ending where its next begins.
void TFFmpegInputFile::PlaceSoundPacket(TPacket& read, const AVStream& st) {
    AVPacket& packet = *read.get();
    const double time_base = av_q2d(st.time_base);
    if (st.codecpar->codec_type != AVMEDIA_TYPE_AUDIO || !(time_base > 0) ||
        FSeek_pending[static_cast<std::size_t>(st.index)])
        return;
    const double own = OwnSoundSeconds(packet, st);
    if (!(own > 0)) return;
    const ESoundPlace place = SoundPacketPlace(packet, st, own);
    if (place == ESoundPlace::AsRead) return;
    if (place == ESoundPlace::AfterSoundBefore) {
        packet.dts = packet.pts = AV_NOPTS_VALUE;
    } else {
        const double next = TimelineSeconds(*Ahead(st, 1).front(), st);
        packet.dts = packet.pts = std::llround((next - own) / time_base);
    }
    packet.duration = std::llround(own / time_base);
}

void TFFmpegInputFile::UnregisterStreams() {
    AVFormatContext* context = AVcontext();
    for (std::size_t i = 0; context && i < FDirectStreamList.size() && i < StreamCount(); ++i) {
        if (!FDirectStreamList[i]) continue;
        FDirectStreamList[i].reset();
        Fstreams->Remove_stream(TExtAvStream{this, context->streams[i]});
    }
    FDirectStreamList.clear();
    FSeek_pending.clear();
}

bool TFFmpegInputFile::close() {
    if (!Fopened) return true;
    FDamageLines.Report();
    FDamageLines = {};
    try {
        UnregisterStreams();
        FPace.Closed();
        FSource.reset();
    } catch (const std::exception& e) {
        AddLogException(e);
        return false;
    }
    Fopened = false;
    Feof_reached = false;
    return true;
}

// Where the file's clock may jump, the timeline judges each step by every picture and sound
// stream of the file: one no output takes is still read, placed and then left out, so that
// the sound of a joined file converted alone steps back with its pictures, as it does where
// they are converted too. Only in a file of one programme: another runs on its own clock.
bool TFFmpegInputFile::ReadForTimelineOnly(const AVStream& st, const StreamPtr& direct) const {
    return FMonotonizer.Discont() && AVcontext()->nb_programs <= 1 && Continuous(st) && direct &&
           direct->Discard() == AVDISCARD_ALL;
}

void TFFmpegInputFile::KeepTimelineStreamsRead() {
    for (std::size_t i = 0; i < FDirectStreamList.size() && i < StreamCount(); ++i) {
        AVStream& st = *AVcontext()->streams[i];
        if (!ReadForTimelineOnly(st, FDirectStreamList[i])) continue;
        st.discard = AVDISCARD_DEFAULT;
        FDamageLines.Quiet(int(i));
    }
}

bool TFFmpegInputFile::read_packet(TPacket& packet, AVStream*& stream_record, double& time_offset,
                                   StreamPtr& stream) {
    if (!Fopened) return false;
    KeepTimelineStreamsRead();
    for (;;) {
        if (ReadSourcePacket(packet) < 0) {
            Feof_reached = true;
            FMonotonizer.mark_complete();
            FDamageLines.Report();
            for (const TFlaggedPacket& unfollowed : FPace.TakeUnfollowed())
                SayFlaggedPacket(unfollowed);
            if (FLossPending || FSource->lost_at_end()) NoteLoss(Fpacket_ts, HUGE_VAL);
            return false;
        }
        FLossPending |= FollowsLoss(*packet.get());
        const bool flagged = packet->flags & AV_PKT_FLAG_CORRUPT;
        const std::int64_t read_ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        const int index = packet->stream_index;
        // A packet of no stream, or dropped after a seek, is not handed out: read on.
        if (index < 0 || static_cast<std::size_t>(index) >= StreamCount()) {
            if (flagged) SayDroppedFlaggedPacket(index, read_ts);
            continue;
        }
        const auto slot = static_cast<std::size_t>(index);
        if (slot >= FDirectStreamList.size()) { // a stream that appeared after opening
            FDirectStreamList.resize(StreamCount());
            FSeek_pending.resize(StreamCount(), false);
            FSeek_pending[slot] = true;
            RegisterStream(index);
        }
        AVStream& st = *AVcontext()->streams[index];
        const StreamPtr& direct = FDirectStreamList[slot];
        const double offset = time_offset + (direct ? direct->offset_ts() : 0) + Foffset_ts;
        for (const TTimingRule& rule : TimingRules())
            if (rule.judge && RuleOn(rule.name)) (this->*rule.judge)(packet, st);
        FTimesMended |= TimeForgotten(*packet.get());
        const double handed_ts = Fpacket_ts;
        if (!PlacePacket(packet, st, offset)) {
            if (flagged) SayDroppedFlaggedPacket(index, read_ts);
            continue;
        }
        const int section = StreamSection(index);
        if (const std::optional<TFlaggedPacket> damaged = FPace.FlaggedBefore(index, section))
            SayFlaggedPacket(*damaged);
        if (flagged)
            FPace.Flagged(
                {index, read_ts, section, Fhanded_out ? handed_ts : Fpacket_ts, Fpacket_ts});
        if (ReadForTimelineOnly(st, direct)) {
            Fpacket_ts = handed_ts;
            continue;
        }
        time_offset = offset;
        stream_record = &st;
        stream = direct;
        if (direct) direct->set_zerobased_ts(Fpacket_ts);
        if (FLossPending) NoteLoss(Fhanded_out ? handed_ts : Fpacket_ts, Fpacket_ts);
        Fhanded_out = true;
        return true;
    }
}

int TFFmpegInputFile::StreamSection(int index) {
    const TMonotonicSection* section = FMonotonizer.GetOrCreateCurrentSection(index);
    return section ? section->Index() : -1;
}

const TMonotonicStreamBound* TFFmpegInputFile::StreamBound(int index) {
    const TMonotonicSection* section = FMonotonizer.GetOrCreateCurrentSection(index);
    return section ? section->GetBoundRec(index) : nullptr;
}

// A flagged packet its stream's next packet did not follow at a joint lost data: said, as a
// demuxer says damage, and the stretch it would have lost noted.
void TFFmpegInputFile::SayFlaggedPacket(const TFlaggedPacket& flagged) {
    FSource->SayDamagedPacket(flagged.stream, flagged.read_ts);
    AddLostStretch(flagged.lost_from, flagged.lost_to);
}

// A flagged packet that is not handed out waits for nothing: the next packet handed out
// follows the loss.
void TFFmpegInputFile::SayDroppedFlaggedPacket(int index, std::int64_t read_ts) {
    FSource->SayDamagedPacket(index, read_ts);
    FLossPending = true;
}

// Where a section's timeline starts on the file's clock: before any stream placed a time in
// it, the timeline's zero read ahead at open.
double TFFmpegInputFile::SectionStart(const TMonotonicSection& section) const {
    const double zero = FMonotonizer.timeline_zero();
    return section.empty() && std::isfinite(zero) ? zero : section.ts_min();
}

double TFFmpegInputFile::LongestPause(int index, double ts) {
    TStreamPace& pace = FPace.pace(index);
    pace.Learn(ts, FMonotonizer.thresold_fwd());
    return kPauseSteps * pace.step();
}

// Whether the stream's next timed packet, read ahead, lies where the stream going on from a
// step back to `ts` puts it, not where its old line would: a join, not one damaged time.
bool TFFmpegInputFile::GoesOnFromStepBack(const AVStream& st, double ts, double duration,
                                          double leap) {
    constexpr std::size_t kLookAhead = 4;
    const double time_base = av_q2d(st.time_base);
    const std::vector<double> times = NextTimelineSeconds(st, kLookAhead);
    const std::vector<double> lengths =
        NextSeconds(st, kLookAhead, [time_base](const AVPacket& next) {
            return double(next.duration) * time_base;
        });
    double expected = ts + duration;
    for (std::size_t i = 0; i < times.size() && i < lengths.size(); ++i) {
        if (std::isfinite(times[i])) return std::abs(times[i] - expected) < -leap / 2;
        expected += lengths[i];
    }
    return false;
}

double TFFmpegInputFile::JudgeStep(const AVStream& st, double ts, double duration) {
    const double pause = LongestPause(st.index, ts);
    const TStepBounds bounds{RuleOn(kPauseRule) ? pause : 0, FMonotonizer.thresold_fwd(),
                             FPace.pace(st.index).Jitter()};
    const TMonotonicStreamBound* bound = StreamBound(st.index);
    const double leap = bound && bound->ts_initialized ? ts - bound->timestamp_next : 0;
    const bool off_line = leap > bounds.jump_threshold || leap < -JointStepBack(bounds.own_jitter);
    const std::vector<TOtherStep> steps =
        off_line ? OtherStreamsSteps(st) : std::vector<TOtherStep>{};
    // Another stream's step back counts where it echoes this one's, else it steps elsewhere.
    std::vector<double> others;
    for (const TOtherStep& step : steps)
        others.push_back(leap < 0 && step.leap < 0 && std::isfinite(step.next) &&
                                 !EchoesStepBack(leap, step.leap, step.next - ts)
                             ? 0
                             : step.leap);
    // A step back is a join where the file goes on from it: the other streams witness it, and
    // sound alone in its file (a repeat or a join) its own next packets.
    const bool joins = RuleOn(kJointStepRule);
    const bool goes_on = joins && off_line && others.empty() && leap < 0 &&
                         st.codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
                         GoesOnFromStepBack(st, ts, duration, leap);
    if (leap < 0 && !joins) others.clear();
    const bool jumped =
        off_line && ClassifyStep(leap, bounds, others, goes_on) == ETimelineStep::ClockJump;
    FMonotonizer.Setlongest_pause(st.index, jumped ? 0 : bounds.pause_allowance);
    FMonotonizer.Setclock_jumped_back(st.index, jumped && leap < 0);
    if (!(jumped && leap < 0)) return kNaN;
    // The joined recording starts where the earliest of the streams stepping back goes on.
    double start = ts;
    for (std::size_t i = 0; i < others.size(); ++i)
        if (others[i] < -kJointStepBack) start = std::min(start, steps[i].next);
    return start;
}

std::vector<TFFmpegInputFile::TOtherStep> TFFmpegInputFile::OtherStreamsSteps(const AVStream& st) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    std::vector<TOtherStep> steps;
    const TMonotonicSection* own = FMonotonizer.GetOrCreateCurrentSection(st.index);
    for (std::size_t i = 0; i < StreamCount(); ++i) {
        const AVStream& other = *AVcontext()->streams[i];
        if (other.index == st.index || !Continuous(other)) continue;
        const TMonotonicSection* section = FMonotonizer.GetOrCreateCurrentSection(other.index);
        const TMonotonicStreamBound* bound = section ? section->GetBoundRec(other.index) : nullptr;
        if (!bound || !bound->ts_initialized) {
            steps.push_back({kNaN, kNaN}); // not yet under way: the stream is not alone in its file
            continue;
        }
        // A stream left behind in an earlier section steps on its own line there.
        if (section && own && section->Index() > own->Index()) {
            steps.push_back({kInfinity, kNaN});
            continue;
        }
        const std::vector<double> next = NextTimelineSeconds(other, kOtherStepLookAhead);
        if (next.empty()) {
            steps.push_back({kNaN, kNaN});
            continue;
        }
        steps.push_back(OtherStreamStep(other.index, bound->timestamp_next, next));
    }
    return steps;
}

// How the other stream steps where this one left its line: the first of its next packets that
// steps back off its line (an interleaved file may still hold a packet or two of the recording
// before the join), else how far its very next packet lies off its line (0 within its jitter).
TFFmpegInputFile::TOtherStep TFFmpegInputFile::OtherStreamStep(int index, double line,
                                                               const std::vector<double>& next) {
    const TStreamPace& pace = FPace.pace(index);
    const double back = JointStepBack(pace.Jitter());
    double expected = line;
    for (const double seconds : next) {
        if (seconds - expected < -back) return {seconds - expected, seconds};
        expected = seconds + pace.step();
    }
    const double leap = next.front() - line;
    return {std::abs(leap) < back ? 0 : leap, next.front()};
}

bool TFFmpegInputFile::PlacePacket(TPacket& packet, AVStream& st, double time_offset) {
    const int index = st.index;
    const auto slot = static_cast<std::size_t>(index);
    const bool continuous = Continuous(st);
    packet->dts = DecodingTime(*packet.get(), st);
    if (Missing(packet->pts)) packet->pts = AV_NOPTS_VALUE;
    // The monotonizer measures the samples that come out of the decoder; the packet keeps
    // its own time, the trimmed start before it.
    // The delay's entry is made by the stream's first packet since the opening or a seek.
    const bool decoder_first = !FDelayLeft.contains(index);
    const TTrimmedSeconds trimmed =
        TrimmedSeconds(*packet.get(), st, RuleOn(kEncoderDelayRule), decoder_first);
    const double whole = PacketSeconds(*packet.get(), st, AVcontext()->duration);
    double& delay_left = FDelayLeft[index];
    const double delay = trimmed.start > 0 ? trimmed.start : delay_left;
    const double dropped = std::min(delay, whole);
    delay_left = delay - dropped;
    const double duration = std::max(0.0, whole - dropped - trimmed.end);
    const double time_base = av_q2d(st.time_base);
    auto place = [&](const TMonotonicSection* section) {
        Fpacket_ts = section ? time_offset + section->getzerobased_ts(index) : kNaN;
    };

    if (packet->dts == AV_NOPTS_VALUE) {
        if (FSeek_pending[slot]) return true;
        const TMonotonicSection* section =
            FMonotonizer.update_ts(index, continuous, kNaN, duration, packet->pos, packet->size);
        place(section);
        // A presentation time without a decoding time moves onto the timeline as the section
        // moves the others' (a file starting at 10 s must not show the picture 10 s late).
        if (section && packet->pts != AV_NOPTS_VALUE && time_base > 0)
            packet->pts = std::llround((double(packet->pts) * time_base + time_offset +
                                        section->ts_offset() - SectionStart(*section)) /
                                       time_base);
        return true;
    }
    // The packet's first sample heard; its picture counted where the stream's pictures show.
    const double reorder = ReorderSeconds(*packet.get(), st);
    const double ts = static_cast<double>(packet->dts) * time_base + delay + reorder;
    if (FSeek_pending[slot]) {
        const TMonotonicSection* section =
            FMonotonizer.store_ts(index, continuous, ts, duration, packet->pos, packet->size);
        const double served = section ? time_offset + section->getzerobased_ts(index) : kNaN;
        const double diff = served - Fpacket_ts;
        const AVMediaType type = st.codecpar->codec_type;
        if ((type == AVMEDIA_TYPE_AUDIO && diff < kAudioTooEarly) ||
            (type == AVMEDIA_TYPE_SUBTITLE && diff < kSubtitleTooEarly))
            return false;
        if (diff < kLargestSeekDiff) {
            Fseek_diff = std::max(Fseek_diff, diff);
            DebugOut(SafeFormat("Seek requested: %.2f sec., served: %.2f sec., diff %.2f Sec.",
                                Fpacket_ts, served, diff));
        }
        Fpacket_ts = served;
        FSeek_pending[slot] = false;
    } else {
        const double joined_start = JudgeStep(st, ts, duration);
        TMonotonicSection* section =
            FMonotonizer.update_ts(index, continuous, ts, duration, packet->pos, packet->size);
        if (section && section->is_new() && std::isfinite(joined_start))
            section->Setstart_read_ahead(joined_start);
        place(section);
    }
    if (std::isnan(Fpacket_ts) || time_base <= 0) return true;
    const std::int64_t dts = std::llround((Fpacket_ts - delay - reorder) / time_base);
    if (packet->pts != AV_NOPTS_VALUE) packet->pts = dts + (packet->pts - packet->dts);
    packet->dts = dts;
    return true;
}

bool TFFmpegInputFile::seek(double time_offset, double position) {
    if (!Fopened) return false;
    Feof_reached = false;
    if (std::isnan(position)) position = 0;
    const double target = position + time_offset + Foffset_ts;
    // The reader stands at the target only while it handed out nothing since it got there:
    // packets that tell no time (RealAudio 14.4) leave the time where it was.
    if (target == Fpacket_ts && !Fhanded_out) return true;
    if (!FMonotonizer.Count()) PlaceStreamStarts();
    Fpacket_ts = target;

    double file_ts = FMonotonizer.Find_Section(position, true);
    TMonotonicSection* section = FMonotonizer.getcurrent_section();
    if (std::isnan(file_ts) || file_ts == kNoTime) file_ts = section ? section->ts_max() : kNaN;
    // Nothing read yet: the file's own clock from its start.
    if (std::isnan(file_ts)) file_ts = FMonotonizer.start_ts() + position;
    int result;
    // Backwards: a key frame after the position would lose what lies before it. A demuxer
    // that cannot seek by byte is asked by time.
    if ((FormatFlags(FContainer) & (AVFMT_NOBINSEARCH | AVFMT_NO_BYTE_SEEK)) ||
        !FMonotonizer.have_regressing_section() || !section)
        result = FSource->Seek(-1, std::llround(file_ts * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
    else
        result = FSource->Seek(-1, section->pos_cur(), AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD);
    Flast_error = result;
    if (result >= 0) {
        FPace.Seeked();
        FPresentationTimed.Restart();
        FVorbisLengths.Restart();
        for (auto& [index, check] : FStampChecks)
            check.Restart();
        Fhanded_out = false;
    }
    for (const StreamPtr& stream : FDirectStreamList)
        if (stream) stream->notify_seek_request();
    if (result < 0) {
        if (result == AVERROR(EPIPE) || result == AVERROR_EOF) {
            Feof_reached = true;
            return false;
        }
        return StreamCount() == 1 &&
               AVcontext()->streams[0]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
    }
    if (position > 0) FMonotonizer.Setseeked(true);
    FSeek_pending.assign(FSeek_pending.size(), true);
    FDelayLeft.clear();
    FDamagedRuns.clear();
    return true;
}

// The timeline starts at each stream's first timestamp, which only reading tells. Before the
// first seek of a file nothing has been read: read from the start until every video and
// audio stream has placed a packet, so that the seek finds its position on that timeline.
void TFFmpegInputFile::PlaceStreamStarts() {
    constexpr int kEnoughPackets = 2000;
    auto placed = [this] {
        const TMonotonicSection* section = FMonotonizer.Count() ? FMonotonizer.First() : nullptr;
        for (std::size_t i = 0; i < StreamCount(); ++i)
            if (Continuous(*AVcontext()->streams[i]) &&
                !(section && !std::isnan(section->Getts_cur(static_cast<int>(i)))))
                return false;
        return true;
    };
    TPacket packet;
    AVStream* record = nullptr;
    StreamPtr stream;
    for (int n = 0; n < kEnoughPackets && !placed(); ++n) {
        double offset = 0;
        if (!read_packet(packet, record, offset, stream)) break;
    }
    Feof_reached = false;
}

std::string TFFmpegInputFile::SideFileMedia() const {
    // A title handed over as objects is not the file named (one disc's titles share it).
    return FObjects.any() ? std::string() : filename();
}

bool TFFmpegInputFile::load_sections(const std::string& name) {
    const std::string media = SideFileMedia();
    const std::optional<TSourceStamp> now = StampHostFile(filename());
    if (!now) return false;
    const bool loaded =
        !name.empty()
            ? LoadSideFile(name, *now, FMonotonizer)
            : !media.empty() && (LoadSideFile(PrimarySideFile(media), *now, FMonotonizer) ||
                                 LoadSideFile(FallbackSideFile(media), *now, FMonotonizer));
    if (loaded) FSectionsOf = now;
    return loaded;
}

bool TFFmpegInputFile::save_sections(const std::string& name) {
    // Sections measured through mended times are no cache: a later reading would place the
    // mended packets by them, not as it places them fresh.
    if (!FSectionsOf || FTimesMended) return false;
    if (!name.empty()) return SaveSideFile(name, FMonotonizer, *FSectionsOf);
    const std::string media = SideFileMedia();
    return !media.empty() && (SaveSideFile(PrimarySideFile(media), FMonotonizer, *FSectionsOf) ||
                              SaveSideFile(FallbackSideFile(media), FMonotonizer, *FSectionsOf));
}

bool TFFmpegInputFile::parse_sections(IParseSectionsNotify* notify) {
    if (!FMonotonizer.Completed()) {
        close();
        FMonotonizer.Clear();
        if (!open(0)) return false;
        TPacket packet;
        AVStream* record = nullptr;
        StreamPtr stream;
        bool abort = false;
        while (!abort) {
            double offset = 0;
            if (!read_packet(packet, record, offset, stream)) break;
            packet.av_free();
            if (!notify) continue;
            if (const TMonotonicSection* section = FMonotonizer.getcurrent_section();
                section && section->is_new())
                notify->NewSection(FMonotonizer, *section);
            AVIOContext* pb = AVcontext()->pb;
            notify->Progress(abort, avio_size(pb), AvioTell(pb), duration(), Fpacket_ts);
        }
    }
    bool completed = FMonotonizer.Completed();
    if (notify) notify->Finished(FMonotonizer, completed);
    // Packets that told no time measured no length: nothing is kept for the next opening.
    // A length measured through mended times stands for this opening alone.
    if (!completed || !FMonotonizer.Measured()) return false;
    return FTimesMended || save_sections();
}

void TFFmpegInputFile::Register_streamlist(const std::shared_ptr<TMultimediaStreamList>& list) {
    if (!list || list == Fstreams) return;
    if (!Fopened) {
        Fstreams = list;
        return;
    }
    UnregisterStreams();
    Fstreams = list;
    FDirectStreamList.assign(StreamCount(), nullptr);
    FSeek_pending.assign(StreamCount(), false);
    RegisterStreams();
}

bool TFFmpegInputFile::remove_stream(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= FDirectStreamList.size()) return false;
    FDirectStreamList[static_cast<std::size_t>(index)].reset();
    return true;
}

int TFFmpegInputFile::enum_avstream(const std::function<void(const TExtAvStream&)>& proc,
                                    int media_type) const {
    int count = 0;
    for (std::size_t i = 0; i < StreamCount(); ++i) {
        AVStream* st = AVcontext()->streams[i];
        if (media_type >= 0 && st->codecpar->codec_type != media_type) continue;
        proc(TExtAvStream{const_cast<TFFmpegInputFile*>(this), st});
        ++count;
    }
    return count;
}

bool TFFmpegInputFile::find_stream(int index, StreamPtr& stream) const {
    stream.reset();
    if (index >= 0 && static_cast<std::size_t>(index) < FDirectStreamList.size())
        stream = FDirectStreamList[static_cast<std::size_t>(index)];
    return stream != nullptr;
}

bool TFFmpegInputFile::read_meta(const std::string& key, std::string& value) const {
    const AVFormatContext* context = AVcontext();
    if (!Fopened || !context) return false;
    const AVDictionaryEntry* entry = av_dict_get(context->metadata, key.c_str(), nullptr, 0);
    if (!entry) return false;
    value = entry->value;
    return true;
}

bool TFFmpegInputFile::avstream_readfield(const std::string& path, std::string& value) const {
    return AVcontext() && GetField(AVcontext(), path, value);
}

bool TFFmpegInputFile::avstream_writefield(const std::string& path, const std::string& value) {
    return AVcontext() && SetField(AVcontext(), path, value);
}

} // namespace pelvor
