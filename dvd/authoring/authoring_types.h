// Units and codes shared by the DVD authoring input model: file kinds, audio formats, media
// types, the codec ids it names and the one-byte DVD stream codes of source streams.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/declared_properties.h"
#include "media/codec_id_dictionary.h"

namespace pelvor {

enum EAVFileType { AVF_AUDIOVIDEO, AVF_VIDEO, AVF_AUDIO, AVF_SUBTITLE };
inline constexpr std::string_view kAVFileTypeNames[] = {"AVF_AUDIOVIDEO", "AVF_VIDEO", "AVF_AUDIO",
                                                        "AVF_SUBTITLE"};
constexpr std::span<const std::string_view> EnumNames(EAVFileType) {
    return kAVFileTypeNames;
}
using EAVFileTypes = TSet<EAVFileType>;

enum e_audio_format { af_automatic, af_ac3_6ch, af_ac3_2ch, af_mpeg_2ch, af_pcm_2ch, af_pcm_6ch };
inline constexpr std::string_view kAudioFormatNames[] = {
    "af_automatic", "af_ac3_6ch", "af_ac3_2ch", "af_mpeg_2ch", "af_pcm_2ch", "af_pcm_6ch"};
constexpr std::span<const std::string_view> EnumNames(e_audio_format) {
    return kAudioFormatNames;
}

// Microseconds; this value means that no time is known.
inline constexpr std::int64_t kNoTime = INT64_MIN;

// Media types in FFmpeg's numbering.
inline constexpr std::int32_t kMediaUnknown = -1;
inline constexpr std::int32_t kMediaVideo = 0;
inline constexpr std::int32_t kMediaAudio = 1;
inline constexpr std::int32_t kMediaData = 2;
inline constexpr std::int32_t kMediaSubtitle = 3;

inline constexpr TCodecID kCodecMpeg1Video{0x1};
inline constexpr TCodecID kCodecMpeg2Video{0x2};
inline constexpr TCodecID kCodecPcmS16le{0x10000};
inline constexpr TCodecID kCodecPcmS16be{0x10001};
inline constexpr TCodecID kCodecPcmDvd{0x10013};
inline constexpr TCodecID kCodecMp2{0x15000};
inline constexpr TCodecID kCodecAc3{0x15003};
inline constexpr TCodecID kCodecDts{0x15004};
inline constexpr TCodecID kCodecDvdSubtitle{0x17000};
inline constexpr TCodecID kCodecSrt{0x17008};

// FFmpeg's sample format code of signed 16-bit samples, its pixel format code of planar YUV
// 4:2:0, and its profile of plain DTS.
inline constexpr std::int32_t kSampleFormatS16 = 1;
inline constexpr std::int32_t kPixelFormatYuv420p = 0;
inline constexpr std::int32_t kDtsProfilePlain = 20;

// DVD stream codes: 0 is not mapped, 255 not output; otherwise a base per media type with
// the output stream index in its low bits.
inline constexpr std::uint8_t kStreamNotMapped = 0;
inline constexpr std::uint8_t kStreamNotOutput = 255;

struct TDvdStreamKind {
    std::int32_t media_type;
    std::uint8_t base;       // code of output stream 0
    std::uint8_t index_mask; // the bits that hold the output stream index
    int limit;               // output streams of the kind in a title set
};
inline constexpr TDvdStreamKind kDvdStreamKinds[] = {
    {kMediaVideo, 0xC0, 0x03, 1},
    {kMediaAudio, 0x80, 0x07, 8},
    {kMediaSubtitle, 0x20, 0x1F, 32},
};
// The kind of a media type; none for the types a DVD does not carry.
const TDvdStreamKind* DvdStreamKind(std::int32_t media_type);

} // namespace pelvor
