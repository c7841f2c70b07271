// The description of one elementary stream together with its last decoded unit: a picture,
// a block of audio samples, a subtitle or raw data. Filled from a demuxed stream, then
// refreshed after every decode.
//
// A copy made by assign() shares the source's planes and rectangles without owning them:
// it must not outlive the source's next update.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <array>
#include <cstdint>
#include <string>

#include "foundation/iso639_table.h"
#include "media/audio/audio_sample_base.h"
#include "media/streams/av_subtitle.h"
#include "picture/core/picture_record.h"

namespace pelvor {

// One packet kept in a stream's packet cache.
struct Tcached_AVpacket;

// The description of a stream: plain values, copied as they are.
struct TPreviewFields {
    AVMediaType codec_type = AVMEDIA_TYPE_UNKNOWN;
    std::int32_t index = 0;
    std::int32_t id = 0;
    std::int32_t play_pos = 0;
    std::int32_t time_section = 0;
    std::intptr_t tag = 0;
    AVCodecID codec_id = AV_CODEC_ID_NONE; // FFmpeg's
    std::uint32_t chapter_id = 0;
    bool discontinuous = false;
    bool generated_pts = false; // the unit's timestamp was computed, not read
    bool changed = false;       // the format changed with the last update
    AVDiscard Discard = AVDISCARD_DEFAULT;
    double duration = 0; // of one unit, in seconds
    const TISO639_Table* lang_rec = nullptr;
    const char* codec_name = nullptr; // optional display name of the codec
    std::array<char, 28> lang_name{}; // as read from the container, always zero-terminated
    std::int32_t bitrate = 0;
    std::int32_t profile = 0;
    const std::uint8_t* extradata = nullptr;
    std::int32_t extradata_size = 0; // attachments: the attachment's size
    Tcached_AVpacket* cached_pkt = nullptr;
    bool pkt_decoded = false;
    std::int32_t buf_alloc = 0;
};

struct TPreviewParam : TPreviewFields {
    // The unit, by codec_type.
    TZelPictureBase pict;
    TAudioSampleBase aud;
    TAVSubtitle stt;
    double dat_ts = 0;
    const std::uint8_t* dat_buffer = nullptr;
    std::int32_t dat_buffer_size = 0;

    TPreviewParam() = default;
    TPreviewParam(const TPreviewParam&) = delete;
    TPreviewParam& operator=(const TPreviewParam&) = delete;
    ~TPreviewParam() { frame_free(); }

    // Zeroes the record (freeing what it owns) and sets the type.
    void Init(AVMediaType type);
    // Zeroes the record and describes a demuxed stream.
    void Init(const AVStream& stream);
    // A copy of every field that owns none of the source's buffers.
    void assign(const TPreviewParam& source);
    // Frees the unit's owned buffers; the description stays.
    void frame_free();

    double timestamp() const;
    void set_timestamp(double seconds);

    // Sets `changed` when `other` describes another format; answers it.
    bool is_changed(const TPreviewParam& other);
    // Stores the language text (at most 27 bytes) and looks its row up.
    void set_lang_name(std::string_view text);
    std::string lang_text() const { return lang_name.data(); }

    // "#1 - ac3 main audio, 48 kHz, 5.1, 192 kbps [English]".
    std::string description() const;
};

} // namespace pelvor
