/*
 * Declares a DVD title's video, sound and sub-picture streams in an FFmpeg format context. Sound
 * and sub-pictures come either from an IFO's attributes with a program chain, or from a source
 * title's own stream lists; both ways meet in AddAudio and AddSubpicture, which create their
 * streams through NewStream. Streams are numbered by FFmpeg in the order they are added, so the
 * order of the calls fixes their indexes. The functions that add streams answer 0 or a negative
 * AVERROR, and stop at the first failure with the streams already added left in the context.
 */
#include "dvd/demux/dvd_demux_streams.h"

#include <array>
#include <cstring>

extern "C" {
#include <libavutil/rational.h>
}

#include "dvd/ifo/ifo_video_attributes.h"
#include "dvd/ifo/pgc_table.h"
#include "dvd/ifo/source_dvd_title.h"
#include "foundation/iso639_table.h"
#include "media/av_records.h"
#include "media/ffmpeg_log.h"

namespace pelvor {

namespace {

constexpr ::AVRational kDvdPacketTimeBase{1, 90000};
constexpr int kPaletteBytes = 64;
constexpr int kSubpictureWidth = 720;
constexpr int kDvdSoundRate = 48000;

// What AddAudio needs of a sound stream, whichever source it was read from.
struct TDvdAudio {
    unsigned coding_mode = 0;
    // Used only to build an id from IFO data; a title's stream brings its id ready made and leaves
    // this 0.
    int number = 0; // the substream number n
    // Read for linear PCM only: 0 gives 48000 Hz, 1 gives 96000 Hz.
    unsigned sample_rate_code = 0;
    // Read for linear PCM only: 0, 1 and 2 give 16, 20 and 24 bits a sample.
    unsigned quantization = 0;
    unsigned channels = 0;
    std::string language;
};

struct TAudioCoding {
    AVCodecID codec;
    // The substream number is added to this: AC-3 stream 2 gets 0x80 + 2 = 0x82.
    int id_base;
};

// By coding mode; modes 1, 5 and 7 are not delivered.
constexpr std::array<TAudioCoding, 8> kAudioCodings{{
    {AV_CODEC_ID_AC3, 0x80},
    {AV_CODEC_ID_NONE, 0},
    {AV_CODEC_ID_MP2, 0x1C0},
    {AV_CODEC_ID_MP2, 0x1C0},
    {AV_CODEC_ID_PCM_DVD, 0xA0},
    {AV_CODEC_ID_NONE, 0},
    {AV_CODEC_ID_DTS, 0x88},
    {AV_CODEC_ID_NONE, 0},
}};

// The context owns the stream answered, so callers must not free it; null means it could not be
// allocated.
AVStream* NewStream(AVFormatContext& context, AVMediaType type, AVCodecID codec, int id) {
    AVStream* stream = avformat_new_stream(&context, nullptr);
    if (!stream) return nullptr;
    stream->id = id;
    stream->time_base = kDvdPacketTimeBase;
    // MPEG time stamps have 33 bits, so at 90 kHz they start again from zero after about 26.5
    // hours; FFmpeg needs the width to unwrap them.
    stream->pts_wrap_bits = 33;
    stream->codecpar->codec_type = type;
    stream->codecpar->codec_id = codec;
    return stream;
}

// A code the table does not know leaves the stream without a language tag rather than with a wrong
// one.
void SetLanguage(AVStream& stream, const std::string& code) {
    if (const std::string alpha3 = Iso639ToAlpha3(code); !alpha3.empty())
        metadata_set(&stream.metadata, "language", alpha3, 0);
}

// Answers 0 for a stream left out as well as for one added, so 0 does not prove that the context
// has grown. The carried question comes before NewStream because a stream once created would stay
// in the context.
int AddAudio(AVFormatContext& context, const TDvdAudio& audio, int id,
             const TCarriedSound& carried) {
    // The mask keeps the index within the table's eight entries.
    const TAudioCoding& coding = kAudioCodings[audio.coding_mode & 7];
    if (coding.codec == AV_CODEC_ID_NONE) return 0;
    // A declared stream the VOBs lack would be an empty track every output waits on.
    if (!carried(id)) {
        AvLogFormat(nullptr, AV_LOG_ERROR,
                    "sound stream 0x%X (%s) is declared by the IFO but not in the title's data: "
                    "left out\n",
                    id, avcodec_get_name(coding.codec));
        return 0;
    }
    AVStream* stream = NewStream(context, AVMEDIA_TYPE_AUDIO, coding.codec, id);
    if (!stream) return AVERROR(ENOMEM);
    SetLanguage(*stream, audio.language);
    // The IFO's attributes stand until the stream's first frame header tells its own: a
    // stream starting late in the title may start after FFmpeg's probe has ended, and an
    // output copying it needs its rate and channels before its first packet.
    AVCodecParameters& parameters = *stream->codecpar;
    // Only the channel count is known here, so FFmpeg's usual layout for that count is taken: 2
    // channels become stereo.
    av_channel_layout_default(&parameters.ch_layout, int(audio.channels));
    // Only linear PCM may be sampled at 96 kHz on a DVD.
    parameters.sample_rate = kDvdSoundRate;
    if (coding.codec != AV_CODEC_ID_PCM_DVD) return 0;
    parameters.sample_rate = kDvdSoundRate * int(audio.sample_rate_code + 1);
    parameters.bits_per_coded_sample = 16 + 4 * int(audio.quantization);
    // Widened before multiplying. Two channels at 48000 Hz and 16 bits give 1536000 bits a second.
    parameters.bit_rate =
        std::int64_t(audio.channels) * parameters.sample_rate * parameters.bits_per_coded_sample;
    // Samples of 16 bits are plain big-endian words and need no DVD-specific decoder.
    // PrivateStreamHeaderSkip relies on this change of codec to drop the whole LPCM header; 20 and
    // 24 bit sound keeps AV_CODEC_ID_PCM_DVD.
    if (parameters.bits_per_coded_sample == 16) {
        parameters.codec_id = AV_CODEC_ID_PCM_S16BE;
        parameters.format = AV_SAMPLE_FMT_S16;
    }
    return 0;
}

// The chain's palette as FFmpeg's sub-picture decoder takes it: 16 blue, green, red entries.
bool SetPaletteExtradata(AVCodecParameters& parameters, const TPGC_Table& chain) {
    // Must come from FFmpeg's allocator, because the codec parameters free it with themselves. The
    // zeroed padding lies past extradata_size, where FFmpeg's bit readers may overrun.
    parameters.extradata =
        static_cast<std::uint8_t*>(av_mallocz(kPaletteBytes + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!parameters.extradata) return false;
    parameters.extradata_size = kPaletteBytes;
    chain.CopyClut(parameters.extradata);
    for (int i = 0; i < kPaletteBytes; i += 4) {
        std::uint8_t* entry = parameters.extradata + i;
        // Converted aside and then copied back, since the entry is both the source and the
        // destination.
        std::uint8_t bgr[3];
        YCrCbToBgr(entry, bgr);
        std::memcpy(entry, bgr, 3);
        entry[3] = 0;
    }
    return true;
}

// A palette that cannot be allocated fails the call, but the stream created before it stays in the
// context.
int AddSubpicture(AVFormatContext& context, int number, const std::string& language,
                  const TPGC_Table& chain, bool pal) {
    AVStream* stream =
        NewStream(context, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVD_SUBTITLE, 0x20 + number);
    if (!stream) return AVERROR(ENOMEM);
    SetLanguage(*stream, language);
    stream->codecpar->width = kSubpictureWidth;
    stream->codecpar->height = pal ? 576 : 480;
    return SetPaletteExtradata(*stream->codecpar, chain) ? 0 : AVERROR(ENOMEM);
}

} // namespace

int AddDvdVideoStream(AVFormatContext& context, const TDvdPicture& picture) {
    AVStream* stream = NewStream(context, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, 0x1E0);
    if (!stream) return AVERROR(ENOMEM);
    AVCodecParameters& parameters = *stream->codecpar;
    parameters.width = int(picture.width);
    parameters.height = int(picture.height);
    parameters.format = AV_PIX_FMT_YUV420P; // the one layout DVD-Video allows
    // The rate of the TV system, which a disc's pictures are shown at (film on an NTSC disc
    // with its fields repeated): outputs that take the source's rate keep every picture.
    stream->avg_frame_rate = stream->r_frame_rate =
        picture.pal ? ::AVRational{25, 1} : ::AVRational{30000, 1001};
    // Code 0 is 4:3 and code 3 is 16:9.
    const int display_width = picture.aspect_code == 0 ? 4 : picture.aspect_code == 3 ? 16 : 1;
    const int display_height = picture.aspect_code == 0 ? 3 : picture.aspect_code == 3 ? 9 : 1;
    // A zero width would make the ratio's denominator zero. A 720x576 picture shown at 4:3 gives
    // 4*576 : 3*720, reduced to 16:15; at 16:9 it gives 64:45.
    if (picture.width > 0)
        av_reduce(&parameters.sample_aspect_ratio.num, &parameters.sample_aspect_ratio.den,
                  std::int64_t(display_width) * picture.height,
                  std::int64_t(display_height) * picture.width, 255);
    stream->sample_aspect_ratio = parameters.sample_aspect_ratio;
    return 0;
}

int AddIfoAudioStreams(AVFormatContext& context, const TIFOVideoAttributes& attributes,
                       const TPGC_Table& chain, const TCarriedSound& carried) {
    // The declared count may be damaged, so it is capped at the number of attribute entries there
    // are.
    const int count =
        std::min<int>(attributes.NumberOfAudioStreams(), TIFOVideoAttributes::MaxAudioStreams);
    for (int i = 0; i < count; ++i) {
        // The top bit says that the chain offers the stream, and bits 8 to 10 hold its substream
        // number. For AC-3, 0x8100 means number 1 and so id 0x81. The number may differ from i,
        // which only picks the attributes.
        const std::uint16_t control = chain.GetAudioStreamControl(i);
        if (!(control & 0x8000)) continue;
        const TDvdAudio audio{
            attributes.GetAudioCodingMode(i),   (control >> 8) & 7,
            attributes.GetAudioSampleRate(i),   attributes.GetAudioQuantization(i),
            attributes.GetAudioChannelcount(i), attributes.GetAudioLanguage(i)};
        if (const int result =
                AddAudio(context, audio,
                         kAudioCodings[audio.coding_mode & 7].id_base + audio.number, carried);
            result < 0)
            return result;
    }
    return 0;
}

int AddIfoSubpictureStreams(AVFormatContext& context, const TIFOVideoAttributes& attributes,
                            const TPGC_Table& chain, bool pal) {
    const int count =
        std::min<int>(attributes.NumberOfsubpicStreams(), TIFOVideoAttributes::MaxSubStreams);
    // Here the position in the IFO is itself the stream number, so entry n gets id 0x20 + n, and
    // all entries share the chain's one palette.
    for (int n = 0; n < count; ++n)
        if (const int result = AddSubpicture(context, n, attributes.GetSubLanguage(n), chain, pal);
            result < 0)
            return result;
    return 0;
}

int AddTitleAudioStreams(AVFormatContext& context, const TVscDvdVtst& title,
                         const TCarriedSound& carried) {
    for (std::size_t i = 0; i < title.AudioStreams.Count(); ++i) {
        const TVscDvdAudioStream& stream = title.AudioStreams.Items(i);
        // A PID of 0xFFFF is no stream id, so such an entry is passed over like one that is
        // switched off.
        if (stream.Enabled == EHDCheckState::hdcsNo || stream.PID == 0xFFFF) continue;
        const TDvdAudio audio{stream.CodingMode,   0,
                              stream.SampleRate,   stream.Quantization,
                              stream.ChannelCount, stream.Language};
        if (const int result = AddAudio(context, audio, stream.PID, carried); result < 0)
            return result;
    }
    return 0;
}

int AddTitleSubpictureStreams(AVFormatContext& context, const TVscDvdVtst& title,
                              const TPGC_Table& chain) {
    // The same entry may use a different substream for 4:3 and for wide pictures, so the title's
    // aspect ratio picks which one is meant.
    const EPgFor form = title.VideoStream.AspectRatio == 0 ? EPgFor::pgf43 : EPgFor::pgfWide;
    std::array<bool, 32> given{};
    for (std::size_t i = 0; i < title.PGStreams.Count(); ++i) {
        const TVscDvdPgStream& stream = title.PGStreams.Items(i);
        // The low five bits keep the number within the 32 flags of given: 0x83 becomes 3, and the
        // stream's id 0x23.
        const unsigned number = stream.GetStreamUsed(form) & 0x1F;
        // Two entries may name one substream, which must become one stream only; the first enabled
        // entry gives its language. A disabled entry does not claim the number, so a later one
        // still can.
        if (stream.Enabled == EHDCheckState::hdcsNo || given[number]) continue;
        given[number] = true;
        if (const int result = AddSubpicture(context, int(number), stream.Language, chain,
                                             title.VideoStream.Standard == 1);
            result < 0)
            return result;
    }
    return 0;
}

// How many header bytes to drop before a packet's data, by the codec that AddAudio or
// AddSubpicture left on the stream. The answer for other codecs, MPEG audio among them, is -1,
// which is not a length and has to be tested before use.
int PrivateStreamHeaderSkip(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_PCM_S16BE:
        // The three bytes describing the sample format go as well, because this codec takes bare
        // samples.
        return 6;
    // FFmpeg's decoder reads the sample format from the header's last three bytes.
    case AV_CODEC_ID_PCM_DVD:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_DTS:
    case AV_CODEC_ID_EAC3:
        return 3;
    case AV_CODEC_ID_DVD_SUBTITLE:
        return 0;
    default:
        return -1;
    }
}

} // namespace pelvor
