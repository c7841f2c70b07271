#include "media/encoding/output_codec_support.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <span>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "media/av_owners.h"
#include "media/ffmpeg_log.h"

namespace pelvor {
namespace {

// The codecs a transport stream gives a stream type that players know (LPCM and PGS in
// Blu-ray's).
constexpr AVCodecID kTransportStreamCodecs[] = {
    AV_CODEC_ID_MPEG1VIDEO,   AV_CODEC_ID_MPEG2VIDEO,   AV_CODEC_ID_MPEG4,
    AV_CODEC_ID_H264,         AV_CODEC_ID_HEVC,         AV_CODEC_ID_VC1,
    AV_CODEC_ID_DIRAC,        AV_CODEC_ID_CAVS,         AV_CODEC_ID_MP2,
    AV_CODEC_ID_MP3,          AV_CODEC_ID_AAC,          AV_CODEC_ID_AAC_LATM,
    AV_CODEC_ID_AC3,          AV_CODEC_ID_EAC3,         AV_CODEC_ID_DTS,
    AV_CODEC_ID_TRUEHD,       AV_CODEC_ID_OPUS,         AV_CODEC_ID_S302M,
    AV_CODEC_ID_DVB_SUBTITLE, AV_CODEC_ID_DVB_TELETEXT, AV_CODEC_ID_SMPTE_KLV,
    AV_CODEC_ID_TIMED_ID3,    AV_CODEC_ID_PCM_BLURAY,   AV_CODEC_ID_HDMV_PGS_SUBTITLE,
};
// A program stream's muxer takes any other sound for MPEG audio (big-endian PCM is its LPCM).
constexpr AVCodecID kProgramStreamCodecs[] = {
    AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO,   AV_CODEC_ID_MPEG4,     AV_CODEC_ID_H264,
    AV_CODEC_ID_MP1,        AV_CODEC_ID_MP2,          AV_CODEC_ID_MP3,       AV_CODEC_ID_AC3,
    AV_CODEC_ID_DTS,        AV_CODEC_ID_PCM_DVD,      AV_CODEC_ID_PCM_S16BE, AV_CODEC_ID_MLP,
    AV_CODEC_ID_TRUEHD,     AV_CODEC_ID_DVD_SUBTITLE,
};
constexpr AVCodecID kOggCodecs[] = {
    AV_CODEC_ID_VORBIS, AV_CODEC_ID_THEORA, AV_CODEC_ID_FLAC,
    AV_CODEC_ID_OPUS,   AV_CODEC_ID_SPEEX,  AV_CODEC_ID_VP8,
};
// Codecs a muxer's table names but that it writes only as an experiment, refusing them at
// the normal compliance.
constexpr AVCodecID kMp4Experimental[] = {AV_CODEC_ID_FLAC};

struct TMuxerCodecs {
    std::string_view muxer;
    std::span<const AVCodecID> codecs;
};

constexpr TMuxerCodecs kCarriedByMuxer[] = {
    {"mpegts", kTransportStreamCodecs},
    {"mpeg", kProgramStreamCodecs},
    {"vob", kProgramStreamCodecs},
    {"dvd", kProgramStreamCodecs},
    {"svcd", kProgramStreamCodecs},
    {"vcd", kProgramStreamCodecs},
    {"ogg", kOggCodecs},
};
constexpr TMuxerCodecs kRefusedByMuxer[] = {{"mp4", kMp4Experimental}};

struct TNamedContainer {
    const char* extension;
    const char* muxer;
};
constexpr TNamedContainer kCommonContainers[] = {
    {"MKV", "matroska"}, {"MP4", "mp4"}, {"AVI", "avi"},   {"TS", "mpegts"},
    {"MPG", "mpeg"},     {"OGG", "ogg"}, {"WebM", "webm"},
};

// The row's codecs for the muxer; null when the table has no row for it.
const TMuxerCodecs* RowFor(std::span<const TMuxerCodecs> table, std::string_view muxer) {
    const auto row = std::find_if(table.begin(), table.end(),
                                  [&](const TMuxerCodecs& r) { return r.muxer == muxer; });
    return row == table.end() ? nullptr : &*row;
}

bool Holds(const TMuxerCodecs* row, AVCodecID codec) {
    return row && std::find(row->codecs.begin(), row->codecs.end(), codec) != row->codecs.end();
}

enum class ECarried { No, Yes, NotKnown };

// The muxer's header for the stream alone, written into memory and thrown away.
bool HeaderWrites(const AVOutputFormat& format, const AVCodecParameters& par,
                  ::AVRational time_base) {
    const TQuietFFmpegThread quiet;
    AVFormatContext* allocated = nullptr;
    if (avformat_alloc_output_context2(&allocated, &format, nullptr, nullptr) < 0 || !allocated)
        return false;
    const TAvFormatContextPtr context(allocated);
    AVStream* st = avformat_new_stream(context.get(), nullptr);
    if (!st || avcodec_parameters_copy(st->codecpar, &par) < 0) return false;
    st->time_base = time_base.num > 0 && time_base.den > 0 ? time_base : ::AVRational{1, 1000};
    if (avio_open_dyn_buf(&context->pb) < 0) return false;
    const int written = avformat_write_header(context.get(), nullptr);
    std::uint8_t* bytes = nullptr;
    avio_close_dyn_buf(context->pb, &bytes);
    av_free(bytes);
    context->pb = nullptr;
    return written >= 0;
}

bool TagTablesName(const AVOutputFormat& format, AVCodecID codec) {
    unsigned int tag = 0;
    return format.codec_tag && av_codec_get_tag2(format.codec_tag, codec, &tag) != 0;
}

ECarried Carried(const AVOutputFormat& format, const AVCodecParameters& par,
                 ::AVRational time_base) {
    const std::string_view muxer = format.name;
    const AVCodecID codec = par.codec_id;
    if (Holds(RowFor(kRefusedByMuxer, muxer), codec)) return ECarried::No;
    if (const TMuxerCodecs* row = RowFor(kCarriedByMuxer, muxer))
        return Holds(row, codec) ? ECarried::Yes : ECarried::No;
    const int answer = avformat_query_codec(&format, codec, FF_COMPLIANCE_NORMAL);
    if (answer > 0) return ECarried::Yes;
    if (answer < 0) return ECarried::NotKnown;
    return TagTablesName(format, codec) && HeaderWrites(format, par, time_base) ? ECarried::Yes
                                                                                : ECarried::No;
}

// An extension whose first two letters hold no vowel is spelled out ("an MKV", "a TS"); one
// read as a word takes its article from its first letter ("a MOV", "an AVI").
bool KindStartsWithVowelSound(std::string_view kind) {
    constexpr std::string_view kVowels = "AEIOU";
    constexpr std::string_view kLettersNamedWithVowel = "AEFHILMNORSX";
    if (kind.empty()) return false;
    const bool spelled = kind.size() < 2 || (kVowels.find(kind[0]) == std::string_view::npos &&
                                             kVowels.find(kind[1]) == std::string_view::npos);
    return (spelled ? kLettersNamedWithVowel : kVowels).find(kind[0]) != std::string_view::npos;
}

} // namespace

// A muxer FFmpeg cannot answer for decides for itself when its header is written.
bool OutputCarriesStream(const AVOutputFormat& format, const AVCodecParameters& par,
                         ::AVRational time_base) {
    return Carried(format, par, time_base) != ECarried::No;
}

std::string ContainersCarryingStream(const AVCodecParameters& par, ::AVRational time_base) {
    std::string names;
    for (const TNamedContainer& container : kCommonContainers) {
        const AVOutputFormat* format = av_guess_format(container.muxer, nullptr, nullptr);
        if (!format || Carried(*format, par, time_base) != ECarried::Yes) continue;
        if (!names.empty()) names += ", ";
        names += container.extension;
    }
    return names;
}

std::string ContainerKindOfFile(const std::string& file_name, const AVOutputFormat& format) {
    std::string kind = std::filesystem::path(file_name).extension().string();
    kind = kind.size() > 1 ? kind.substr(1) : std::string(format.name);
    for (char& c : kind)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return (KindStartsWithVowelSound(kind) ? "an " : "a ") + kind;
}

} // namespace pelvor
