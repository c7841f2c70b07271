/*
 * Turns the numeric codes of a Blu-ray stream record into the codec, picture, sound and language
 * fields of an FFmpeg stream. DescribeBdStream looks the coding type up in one table, then tests
 * which kind of attribute record came with it and asks the small helpers for each value. The
 * height, frame rate and audio lookups answer 0 for a code without a rule: for a picture that
 * fails the call, for sound it leaves the field as it was. No state is kept between calls.
 */
#include "media/demux/bluray/bd_stream_codings.h"

#include <algorithm>
#include <array>
#include <span>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "bluray/database/stream_attributes.h"

namespace pelvor {

namespace {

struct TBdCoding {
    std::uint8_t coding_type;
    AVMediaType media;
    AVCodecID codec;
};

// Searched from the front by coding type, so a second row for the same code would never be
// reached. Several codes share a codec id (0x82, 0x85, 0x86, 0x8A and 0xA2 are all DTS), so the
// coding type cannot be recovered from the codec id later.
constexpr std::array kBdCodings = {
    TBdCoding{0x01, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG1VIDEO},
    TBdCoding{0x02, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO},
    TBdCoding{0x10, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG4},
    TBdCoding{0x1B, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264},
    TBdCoding{0xD1, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_DIRAC},
    TBdCoding{0xEA, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_VC1},
    TBdCoding{0x03, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP1},
    TBdCoding{0x04, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2},
    TBdCoding{0x80, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_BLURAY},
    TBdCoding{0x81, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3},
    TBdCoding{0x82, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS},
    TBdCoding{0x83, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_TRUEHD},
    TBdCoding{0x84, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_EAC3},
    TBdCoding{0x85, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS},
    TBdCoding{0x86, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS},
    TBdCoding{0x87, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_EAC3},
    TBdCoding{0x8A, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS},
    TBdCoding{0xA1, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_EAC3},
    TBdCoding{0xA2, AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_DTS},
    TBdCoding{0x90, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_HDMV_PGS_SUBTITLE},
    TBdCoding{0x91, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_HDMV_PGS_SUBTITLE},
    TBdCoding{0x92, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVD_SUBTITLE},
};

// Picture heights and widths by video format code; 0: no rule.
int BdVideoHeight(std::uint8_t format) {
    switch (format) {
    case 1:
    case 3:
        return 480;
    case 2:
    case 7:
        return 576;
    case 4:
    case 6:
        return 1080;
    case 5:
        return 720;
    default:
        return 0;
    }
}

// The stored width, not the shape on screen: 480 and 576 lines are 720 samples wide for 4:3 and
// 16:9 alike, and the sample aspect ratio set in DescribeBdStream makes up the difference. The
// default serves 1080, the one other height that gets past the check for 0.
int BdVideoWidth(int height) {
    switch (height) {
    case 480:
    case 576:
        return 720;
    case 720:
        return 1280;
    default:
        return 1920;
    }
}

::AVRational BdFrameRate(std::uint8_t code) {
    switch (code) {
    case 1:
        return {24000, 1001};
    case 2:
        return {24, 1};
    case 3:
        return {25, 1};
    case 4:
        return {30000, 1001};
    case 6:
        return {50, 1};
    case 7:
        return {60000, 1001};
    // The numerator of 0 is what DescribeBdStream tests for; the denominator stays 1 so that the
    // value is still a valid fraction.
    default:
        return {0, 1};
    }
}

struct TBdAudioCode {
    std::uint8_t code;
    int value;
};

// Channels by audio presentation type (mono, stereo, multi-channel); a stereo core with an
// extension has no rule. Multi-channel Blu-ray audio is 5.1 as a rule.
constexpr TBdAudioCode kBdAudioChannels[] = {{1, 1}, {3, 2}, {6, 6}};
// Sample rates by sampling frequency code; the variable codes have no rule.
constexpr TBdAudioCode kBdAudioSampleRates[] = {{1, 48000}, {4, 96000}, {5, 192000}};

// The value of a code; 0 when the table has no rule for it.
int BdAudioValue(std::span<const TBdAudioCode> table, std::uint8_t code) {
    for (const TBdAudioCode& row : table)
        if (row.code == code) return row.value;
    return 0;
}

// What the stream record tells of the sound; a stream's own headers, where a parser reads
// them, take its place. LPCM has no parser: without this its layout would be a guess.
void SetAudioFormat(AVCodecParameters& parameters, const TStreamAttributeAudio& audio) {
    // Type 6 finds the row {6, 6} and gives six channels; type 12 finds no row, and the 0 skips
    // the block so that a layout already set survives.
    if (const int channels = BdAudioValue(kBdAudioChannels, audio.AudioPresentationType)) {
        // A custom layout owns an allocated channel map, which av_channel_layout_default would
        // overwrite without freeing.
        av_channel_layout_uninit(&parameters.ch_layout);
        av_channel_layout_default(&parameters.ch_layout, channels);
    }
    if (const int rate = BdAudioValue(kBdAudioSampleRates, audio.SamplingFrequency))
        parameters.sample_rate = rate;
}

void SetLanguage(AVStream& stream, const std::string& code) {
    // av_dict_set copies the string, so the tag does not depend on the record's lifetime.
    if (!code.empty()) av_dict_set(&stream.metadata, "language", code.c_str(), 0);
}

} // namespace

bool DescribeBdStream(AVStream& stream, std::uint8_t coding_type,
                      const TStreamAttributeType* attribute) {
    const auto coding = std::find_if(kBdCodings.begin(), kBdCodings.end(), [&](const TBdCoding& c) {
        return c.coding_type == coding_type;
    });
    // The returns below this one come after the codec type and id are written, so false does not
    // mean that the stream is untouched.
    if (coding == kBdCodings.end()) return false;
    AVCodecParameters& parameters = *stream.codecpar;
    parameters.codec_type = coding->media;
    parameters.codec_id = coding->codec;
    // A null attribute fails each of these casts, so the stream is then described by its codec
    // alone and the result is still true.
    if (const auto* video = dynamic_cast<const TStreamAttributeVideo*>(attribute)) {
        const int height = BdVideoHeight(video->VideoFormat);
        const ::AVRational rate = BdFrameRate(video->FrameRate);
        if (!height || !rate.num) return false;
        parameters.height = height;
        parameters.width = BdVideoWidth(height);
        stream.avg_frame_rate = stream.r_frame_rate = rate;
        // Sample aspect is display aspect times height over width. For 4:3 at 720x480 that is 4 *
        // 480 : 3 * 720 = 1920 : 2160, reduced to 8:9; for 16:9 at 1920x1080 it is 1:1. Other
        // aspect codes leave the ratio as it was.
        if (video->AspectRatio == 2 || video->AspectRatio == 3) {
            const int display_width = video->AspectRatio == 2 ? 4 : 16;
            const int display_height = video->AspectRatio == 2 ? 3 : 9;
            av_reduce(&parameters.sample_aspect_ratio.num, &parameters.sample_aspect_ratio.den,
                      std::int64_t(display_width) * height,
                      std::int64_t(display_height) * parameters.width, 256);
        }
    } else if (const auto* audio = dynamic_cast<const TStreamAttributeAudio*>(attribute)) {
        SetLanguage(stream, audio->AudioLanguageCode);
        SetAudioFormat(parameters, *audio);
    } else if (const auto* bitmap = dynamic_cast<const TStreamAttributeOverlayBitmap*>(attribute)) {
        SetLanguage(stream, bitmap->OBLanguageCode);
    }
    return true;
}

} // namespace pelvor
