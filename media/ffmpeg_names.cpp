/*
 * Translates ids and formats between the program's numbering and FFmpeg's by going through their
 * names. On the way out, our dictionary gives the name, kAliases may replace it with FFmpeg's
 * spelling, and FFmpeg looks that up; the way back runs the same steps in reverse. Codecs are
 * first sought in kUnnamedCodecs, and sample formats use no aliases. A failed lookup ends in the
 * "none" of the side asked for.
 */
#include "media/ffmpeg_names.h"

#include <algorithm>
#include <iterator>
#include <string>

extern "C" {
#include <libavcodec/codec_desc.h>
#include <libavutil/pixdesc.h>
}

namespace pelvor {
namespace {

// Keeps the two name spaces apart in the one alias table, so a codec's alias is not applied to a
// pixel format.
enum class NameKind { Codec, PixelFormat };

struct NameAlias {
    NameKind kind;
    std::string_view ours;
    std::string_view ffmpeg;
};

// Names FFmpeg spells otherwise.
constexpr NameAlias kAliases[] = {
    {NameKind::Codec, "interplay_video", "interplayvideo"},
    {NameKind::Codec, "ffwavesynth", "wavesynth"},
    {NameKind::Codec, "sonic_ls", "sonicls"},
    {NameKind::PixelFormat, "gray8", "gray"},
    {NameKind::PixelFormat, "gray8a", "ya8"},
    {NameKind::PixelFormat, "monowhite", "monow"},
    {NameKind::PixelFormat, "monoblack", "monob"},
    {NameKind::PixelFormat, "vaapi_vld", "vaapi"},
};

// Pseudo codecs FFmpeg numbers but names nowhere: "find the codec yourself", raw transport
// and systems streams, metadata-only streams.
struct UnnamedCodec {
    std::string_view ours;
    AVCodecID ffmpeg;
};

// Matched by id directly, since a descriptor lookup by name would not find these.
constexpr UnnamedCodec kUnnamedCodecs[] = {
    {"probe", AV_CODEC_ID_PROBE},
    {"mpeg2ts", AV_CODEC_ID_MPEG2TS},
    {"mpeg4systems", AV_CODEC_ID_MPEG4SYSTEMS},
    {"ffmetadata", AV_CODEC_ID_FFMETADATA},
};

// A name without an alias comes back as it is, taken to be spelled alike on both sides.
std::string_view FFmpegSpelling(NameKind kind, std::string_view ours) {
    for (const NameAlias& alias : kAliases)
        if (alias.kind == kind && alias.ours == ours) return alias.ffmpeg;
    return ours;
}

std::string_view OurSpelling(NameKind kind, std::string_view ffmpeg) {
    for (const NameAlias& alias : kAliases)
        if (alias.kind == kind && alias.ffmpeg == ffmpeg) return alias.ours;
    return ffmpeg;
}

} // namespace

AVCodecID CodecIdToFFmpeg(TCodecID id) {
    const std::string_view name = CodecIdToName(id);
    for (const UnnamedCodec& codec : kUnnamedCodecs)
        if (codec.ours == name) return codec.ffmpeg;
    // Copied into a string because FFmpeg's lookup needs a terminating null, which a string_view
    // does not promise.
    const std::string spelling(FFmpegSpelling(NameKind::Codec, name));
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(spelling.c_str());
    return descriptor ? descriptor->id : AV_CODEC_ID_NONE;
}

TCodecID CodecIdFromFFmpeg(AVCodecID id) {
    for (const UnnamedCodec& codec : kUnnamedCodecs)
        if (codec.ffmpeg == id) return CodecIdFromName(codec.ours);
    // avcodec_get_name would log a warning for an id without a descriptor.
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
    if (!descriptor) return TCodecID::None;
    // For example, FFmpeg's "wavesynth" becomes "ffwavesynth" here before our dictionary is asked.
    return CodecIdFromName(OurSpelling(NameKind::Codec, descriptor->name));
}

AVPixelFormat PixelFormatToFFmpeg(TPixelFormat format) {
    const TPixelFormatDict* row = FindPixelFormat(format);
    if (!row) return AV_PIX_FMT_NONE;
    const std::string spelling(FFmpegSpelling(NameKind::PixelFormat, row->s));
    // A name without a byte order, if FFmpeg lacks it as such, is tried again with the machine's
    // own order added.
    return av_get_pix_fmt(spelling.c_str());
}

TPixelFormat PixelFormatFromFFmpeg(AVPixelFormat format) {
    const char* name = av_get_pix_fmt_name(format);
    // FFmpeg gives null for AV_PIX_FMT_NONE and for numbers out of its range.
    if (!name) return TPixelFormat::None;
    const TPixelFormatDict* row = FindPixelFormat(OurSpelling(NameKind::PixelFormat, name));
    return row ? row->v : TPixelFormat::None;
}

AVSampleFormat SampleFormatToFFmpeg(TAVSampleFormat format) {
    const TAVSampleFormatDict* row = FindSampleFormat(format);
    if (!row) return AV_SAMPLE_FMT_NONE;
    return av_get_sample_fmt(std::string(row->s).c_str());
}

TAVSampleFormat SampleFormatFromFFmpeg(AVSampleFormat format) {
    const char* name = av_get_sample_fmt_name(format);
    if (!name) return TAVSampleFormat::None;
    const TAVSampleFormatDict* row = FindSampleFormat(name);
    return row ? row->v : TAVSampleFormat::None;
}

} // namespace pelvor
