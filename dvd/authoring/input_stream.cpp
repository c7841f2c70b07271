/*
 * Fills a source stream's picture and timing values from FFmpeg, works out shapes and frame times
 * from them, and ranks streams of one type against each other. Assign_avstream reads a demuxed
 * stream into the fields; the ratio and duration methods then use only those stored values, and
 * Assign carries them from one stream to another. The list class reaches a stream by its position
 * or by its stream_index, which are separate numbers, and copies a list item by item.
 */
#include "dvd/authoring/input_stream.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace pelvor {

namespace {

constexpr double kHighestFrameRate = 120;

// Width is widened first so the product is computed in 64 bits.
std::int64_t Pixels(const Tinput_stream& s) {
    return static_cast<std::int64_t>(s.Width) * s.Height;
}

} // namespace

// The first rate with a positive numerator and denominator decides, so r_frame_rate counts only
// when the average is unusable. An average of 30000/1001 gives about 29.97; one of 1000/1 gives 0
// without a look at the other rate.
double StreamFramesPerSecond(const AVStream& stream) {
    for (const AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate})
        if (rate.num > 0 && rate.den > 0) {
            const double fps = av_q2d(rate);
            return fps > kHighestFrameRate ? 0 : fps;
        }
    return 0;
}

// An undefined ratio counts as square pixels, which also keeps a zero Aspect_height out of the
// division.
double Tinput_stream::pixel_aspect_ratio() const {
    return aspect_ratio_defined() ? static_cast<double>(Aspect_width) / Aspect_height : 1.0;
}

// Shape of the picture as shown: 720x576 with 16:15 pixels gives 16/15 * 720 / 576 = 1.333.
double Tinput_stream::aspect_ratio() const {
    if (Width == 0 || Height == 0) return 0;
    return pixel_aspect_ratio() * Width / Height;
}

// In milliseconds: 25 frames per second give 1,000,000 / 25 / 1000 = 40. An unknown rate gives 0.
double Tinput_stream::one_frame_duration() const {
    return frame_rate > 0 ? 1'000'000.0 / frame_rate / 1000.0 : 0;
}

// Without a rival, or against one of another type, this stream wins.
bool Tinput_stream::Better_Than(const TBase_stream* best) const {
    const auto* S = dynamic_cast<const Tinput_stream*>(best);
    if (!S || S->stream_type != stream_type) return true;
    if (stream_type == kMediaVideo) {
        // More pixels win, and at equal size the higher bit rate. MPEG-1 video cannot win here and
        // has only the pixel format test below.
        if (codec_id != kCodecMpeg1Video &&
            (Pixels(*S) < Pixels(*this) || (Pixels(*S) == Pixels(*this) && S->Bitrate < Bitrate)))
            return true;
        if (S->pix_fmt == pix_fmt) return false;
        return pix_fmt == kPixelFormatYuv420p;
    }
    if (stream_type == kMediaAudio)
        return S->Channels < Channels || S->SampleRate < SampleRate || S->Bitrate < Bitrate;
    return false;
}

void Tinput_stream::Assign_avstream(const AVStream& stream) {
    TBase_stream::Assign_avstream(stream);
    const AVCodecParameters& par = *stream.codecpar;
    // Start and duration stay in the stream's time base; FFmpeg's "no value" marker is stored
    // unchanged when they are unknown.
    Pts_Offset = stream.start_time;
    Stream_Duration = static_cast<double>(stream.duration);
    Aspect_width = par.sample_aspect_ratio.num;
    Aspect_height = par.sample_aspect_ratio.den;
    Width = par.width;
    Height = par.height;
    // FFmpeg keeps an audio stream's sample format in the same field, so only video may fill
    // pix_fmt.
    pix_fmt = par.codec_type == AVMEDIA_TYPE_VIDEO ? par.format : -1;
    frame_rate = par.codec_type == AVMEDIA_TYPE_VIDEO ? StreamFramesPerSecond(stream) : 0;
    // An unknown field order counts as not interlaced.
    Interlaced = par.field_order != AV_FIELD_UNKNOWN && par.field_order != AV_FIELD_PROGRESSIVE;
}

void Tinput_stream::Assign(const TBase_stream& source) {
    TBase_stream::Assign(source);
    const auto* S = dynamic_cast<const Tinput_stream*>(&source);
    // A source of another class has no picture fields; only the base values are taken from it.
    if (!S) return;
    Pts_Offset = S->Pts_Offset;
    frame_rate = S->frame_rate;
    Width = S->Width;
    Height = S->Height;
    Stream_Duration = S->Stream_Duration;
    Aspect_width = S->Aspect_width;
    Aspect_height = S->Aspect_height;
    num_entries = S->num_entries;
    Style = S->Style;
    Interlaced = S->Interlaced;
    pix_fmt = S->pix_fmt;
    pulldown_rate = S->pulldown_rate;
}

const PropertyTable& Tinput_stream::Table() {
    using S = Tinput_stream;
    static const PropertyTable table(
        "Tinput_stream",
        {Prop("Stream_Duration", &S::Stream_Duration), Prop("Pts_Offset", &S::Pts_Offset),
         Prop("Width", &S::Width), Prop("Height", &S::Height),
         Prop("Aspect_width", &S::Aspect_width), Prop("Aspect_height", &S::Aspect_height),
         Prop("frame_rate", &S::frame_rate), Prop("Interlaced", &S::Interlaced),
         Prop("pulldown_rate", &S::pulldown_rate), Prop("Style", &S::Style),
         Prop("num_entries", &S::num_entries)},
        &TBase_stream::Table());
    return table;
}

Tinput_streams::Tinput_streams(TBase_av_file* owner)
    : TBase_streams(owner, "Tinput_stream", [] { return std::make_unique<Tinput_stream>(); }) {}

// The unchecked cast relies on the list's factory, which makes only Tinput_stream objects.
Tinput_stream* Tinput_streams::Getsegment_stream(int index) const {
    return static_cast<Tinput_stream*>(Stream(index));
}

void Tinput_streams::Setsegment_stream(int index, const Tinput_stream& value) {
    if (Tinput_stream* stream = Getsegment_stream(index)) stream->Assign(value);
}

Tinput_stream* Tinput_streams::Getsegment_avstream(int Avindex) const {
    Tinput_stream* found = nullptr;
    Find_stream_by_id(Avindex, found);
    return found;
}

// Compares stream_index, not the position in the list. The first match wins, and Stream is set to
// null on failure, so it never keeps an old value.
bool Tinput_streams::Find_stream_by_id(int id, Tinput_stream*& Stream) const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (Getsegment_stream(i)->stream_index == id) {
            Stream = Getsegment_stream(i);
            return true;
        }
    Stream = nullptr;
    return false;
}

void Tinput_streams::Assign(const Tinput_streams& source) {
    Clear();
    title = source.title;
    for (int i = 0; i < static_cast<int>(source.Count()); ++i)
        Add().Assign(*source.Getsegment_stream(i));
}

const PropertyTable& Tinput_streams::Table() {
    static const PropertyTable table("Tinput_streams", {Prop("title", &Tinput_streams::title)});
    return table;
}

} // namespace pelvor
