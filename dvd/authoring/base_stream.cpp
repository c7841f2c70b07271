/*
 * Holds the description and settings of one source stream, fills them from an FFmpeg stream, and
 * turns them into option lines for reading and writing. Each new stream draws a random uid from a
 * generator shared by the process. A stream's DVD code and its pointer to an output stream are
 * separate: the code is published and copied, while the pointer is not and has to be linked again.
 * The destructor uses that pointer to sign off from the output.
 */
#include "dvd/authoring/base_stream.h"

#include <algorithm>
#include <charconv>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "dvd/authoring/base_av_file.h"
#include "dvd/authoring/output_streams.h"
#include "foundation/mt_random.h"
#include "media/ffmpeg_names.h"
#include "picture/core/av_owners.h"

namespace pelvor {

// Points into the constant table, so the result stays valid and is not to be freed. Data and
// unknown types give null, which map_dvd_output turns into "not output".
const TDvdStreamKind* DvdStreamKind(std::int32_t media_type) {
    for (const TDvdStreamKind& kind : kDvdStreamKinds)
        if (kind.media_type == media_type) return &kind;
    return nullptr;
}

namespace {

// One generator for the process, seeded alike and stirred with the time-stamp counter so
// that two runs differ.
class TStreamUidGenerator {
public:
    // Feeds the counter in as eight bytes, lowest first. Without it, the fixed seed would give the
    // same uids in every run.
    TStreamUidGenerator() : FState(MTCreate(0x5A7E693B)) {
        std::uint64_t tsc = ReadTimeStampCounter();
        std::uint8_t bytes[8];
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(tsc);
            tsc >>= 8;
        }
        MTSeedBytes(*FState, bytes, sizeof bytes);
    }
    std::uint32_t NextUid() {
        // The generator's state is shared by all streams, so the lock has to cover all four draws
        // that are mixed into one uid.
        std::lock_guard lock(FMutex);
        std::uint32_t uid = 0;
        for (int draw = 0; draw < 4; ++draw)
            uid ^= MTNext(*FState);
        return uid;
    }

private:
    std::mutex FMutex;
    TMTStatePtr FState;
};

TStreamUidGenerator& StreamUidGenerator() {
    static TStreamUidGenerator generator;
    return generator;
}

// std::to_chars writes a point as the decimal sign whatever the locale: 1,500,000 microseconds
// give "1.5". It picks the shortest exact form, which can be an exponent, as in "1e-06" for one
// microsecond. Such a text fits well within 64 characters, so the error code is not looked at.
std::string DecimalSeconds(std::int64_t microseconds) {
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, static_cast<double>(microseconds) / 1'000'000.0);
    return std::string(text, end.ptr);
}

} // namespace

TBase_stream::TBase_stream() : FTypeSettings(std::make_unique<TTypeSettingList>(TSU_SUBTITLE)) {
    gen_uid();
}

TBase_stream::~TBase_stream() {
    // Otherwise the output stream would keep a pointer to a stream that no longer exists.
    if (Foutput_stream) Foutput_stream->forget_input(this);
}

// Null while the stream is in no TBase_streams collection; sync_stream_queue then has no queue to
// work on.
TBase_av_file* TBase_stream::container() const {
    const auto* streams = dynamic_cast<const TBase_streams*>(Collection());
    return streams ? streams->Owner() : nullptr;
}

// 0 stands for no uid yet; an existing uid is kept, so calling this again is harmless.
void TBase_stream::gen_uid() {
    if (stream_uid == 0) stream_uid = StreamUidGenerator().NextUid();
}

// True as well for a stream that has not been mapped yet, because its code is still 0; the answer
// says something about the output only after the mapping.
bool TBase_stream::is_discarded() const {
    return Unsupported || Discard || dest_stream_index == kStreamNotMapped ||
           dest_stream_index == kStreamNotOutput;
}

// The base class prefers no stream, so select_best_video finds a best one only among streams whose
// class overrides this. The first candidate is compared with null, so an override has to accept
// null and answer true for it if a lone stream is to be chosen.
bool TBase_stream::Better_Than(const TBase_stream*) const {
    return false;
}

void TBase_stream::Assign_avstream(const AVStream& stream) {
    const AVCodecParameters& par = *stream.codecpar;
    description.clear();
    // avcodec_string describes a codec context, not bare parameters, so a temporary one is filled
    // and freed at the end of the block. If either step fails, the description stays empty and the
    // rest is still read.
    if (const TAvCodecContextPtr context{avcodec_alloc_context3(nullptr)}) {
        if (avcodec_parameters_to_context(context.get(), &par) >= 0) {
            char text[2048] = {};
            avcodec_string(text, sizeof text, context.get(), 0);
            description = text;
        }
    }
    const AVDictionaryEntry* entry = av_dict_get(stream.metadata, "language", nullptr, 0);
    language = entry && entry->value ? entry->value : "";
    Discard = stream.discard == AVDISCARD_ALL;
    Copy = false;
    stream_type = par.codec_type;
    stream_index = stream.index;
    codec_id = CodecIdFromFFmpeg(par.codec_id);
    Channels = par.ch_layout.nb_channels;
    // FFmpeg's bit rate has 64 bits; the clamp keeps a larger value from wrapping when it is
    // narrowed, and makes a negative one 0.
    Bitrate = static_cast<std::int32_t>(std::clamp<std::int64_t>(par.bit_rate, 0, INT32_MAX));
    SampleRate = par.sample_rate;
    FrameSize = par.frame_size;
    // FFmpeg uses the same field for a video stream's pixel format, so it is taken as a sample
    // format for audio only.
    SampleFormat = par.codec_type == AVMEDIA_TYPE_AUDIO ? par.format : -1;
    Profile = par.profile;
    // FFmpeg's demuxers parse their streams themselves; none of ours is asked for here.
    need_parsing = false;
}

// The copy takes the source's uid in place of its own, so both count as the same stream. The link
// to the output stream is not copied: the copy has the DVD code, but no output until sync_output
// or a new mapping links it.
void TBase_stream::Assign(const TBase_stream& source) {
    description = source.description;
    language = source.language;
    delay = source.delay;
    dest_stream_index = source.dest_stream_index;
    Discard = source.Discard;
    Copy = source.Copy;
    stream_type = source.stream_type;
    stream_index = source.stream_index;
    Relative_start_time = source.Relative_start_time;
    Relative_end_time = source.Relative_end_time;
    codec_id = source.codec_id;
    Unsupported = source.Unsupported;
    Channels = source.Channels;
    Bitrate = source.Bitrate;
    SampleRate = source.SampleRate;
    bad_demux_timing = source.bad_demux_timing;
    need_parsing = source.need_parsing;
    FrameSize = source.FrameSize;
    stream_uid = source.stream_uid;
    SampleFormat = source.SampleFormat;
    Profile = source.Profile;
    FTypeSettings->Assign(*source.FTypeSettings);
}

// A delay of 0 or below writes no option. The text style settings are added for SRT only.
void TBase_stream::fill_input_options(TOptionLines& options) const {
    SetOption(options, "threads", "1");
    if (delay > 0) SetOption(options, "time_delay", DecimalSeconds(delay));
    if (codec_id == kCodecSrt) FTypeSettings->ToOptions(options);
}

// An unmapped stream adds nothing.
void TBase_stream::fill_output_options(TOptionLines& options) const {
    if (Foutput_stream) Foutput_stream->fill_options(options);
}

const PropertyTable& TBase_stream::Table() {
    using S = TBase_stream;
    // The output link is not published; dest_stream_index is, and TBase_av_files::sync_output
    // restores the links from it after loading.
    static const PropertyTable table(
        "TBase_stream", {Prop("stream_uid", &S::stream_uid),
                         Prop("st_stream_type", &S::st_stream_type, &S::Setst_stream_type),
                         Prop("st_codec_id", &S::st_codec_id, &S::Setst_codec_id),
                         Prop("stream_index", &S::stream_index),
                         Prop("dest_stream_index", &S::dest_stream_index),
                         Prop("description", &S::description),
                         Prop("language", &S::language),
                         Prop("Unsupported", &S::Unsupported),
                         Prop("Discard", &S::Discard),
                         Prop("Copy", &S::Copy),
                         Prop("Channels", &S::Channels),
                         Prop("Bitrate", &S::Bitrate),
                         Prop("SampleRate", &S::SampleRate),
                         Prop("Profile", &S::Profile),
                         Prop("FrameSize", &S::FrameSize),
                         Prop("delay", &S::delay),
                         Prop("Relative_start_time", &S::Relative_start_time),
                         Prop("Relative_end_time", &S::Relative_end_time),
                         Prop("TypeSettings", &S::FTypeSettings),
                         Prop("bad_demux_timing", &S::bad_demux_timing)});
    return table;
}

// Null for an index out of range; the unchecked cast relies on the collection holding nothing but
// TBase_stream items.
TBase_stream* TBase_streams::Stream(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= Count()) return nullptr;
    return static_cast<TBase_stream*>(&ItemAt(static_cast<std::size_t>(index)));
}

} // namespace pelvor
