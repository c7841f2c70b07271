// The table of our own demuxers, parsers and codecs, and the look-ups that put them before
// or after FFmpeg's.
//
// Look-up order: own entries registered First (the later-registered ahead of the earlier),
// then FFmpeg's, then the other own entries in registration order. Registering an item
// again changes only its First flag. The own items the program carries are listed in
// own_item_table.cpp, registered once when the libraries are loaded.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <string_view>
#include <vector>

#include "media/own_items.h"

namespace pelvor {

enum EFFMPEG_REGISTER_TYPE {
    FFRT_INPUT_FORMAT = 0,
    FFRT_PARSER = 1,
    FFRT_CODEC = 2,
    FFRT_OUTPUT_FORMAT = 3,
};

struct TRegistrableItem {
    bool First;
    EFFMPEG_REGISTER_TYPE format_type;
    const void* item; // a TOwnInputFormat, TOwnParser or TOwnCodec, by format_type
};

// Items are static data of their modules and are never freed. Safe from any thread.
void RegisterOwnFFmpegItem(EFFMPEG_REGISTER_TYPE kind, const void* item, bool First);
void RegisterInputFormat(const TOwnInputFormat* format, bool First);
void RegisterParser(const TOwnParser* parser, bool First);
void RegisterCodec(const TOwnCodec* codec, bool First);
// The table in registration order.
std::vector<TRegistrableItem> RegisteredOwnItems();
// Empties the table, as at the end of the program.
void ClearOwnFFmpegItems();
// Registers the program's own items (own_item_table.cpp).
void RegisterOwnItemTable();

// A codec of FFmpeg or one of ours.
class TCodecRef {
public:
    TCodecRef() = default;
    TCodecRef(const AVCodec* codec) : FFFmpeg(codec) {}
    TCodecRef(const TOwnCodec* codec) : FOwn(codec) {}

    explicit operator bool() const { return FFFmpeg || FOwn; }
    const AVCodec* ffmpeg() const { return FFFmpeg; }
    const TOwnCodec* own() const { return FOwn; }

    std::string_view name() const;
    AVMediaType type() const;
    AVCodecID id() const;
    bool IsDecoder() const;
    bool IsEncoder() const;
    // True when the codec names no pixel formats or names this one.
    bool support_pixfmt(AVPixelFormat fmt) const;
    // True for AV_SAMPLE_FMT_NONE (-1: no wish); false when the codec names no sample
    // formats; else whether it names this one.
    bool support_samplefmt(AVSampleFormat fmt) const;

    friend bool operator==(const TCodecRef&, const TCodecRef&) = default;

private:
    const AVCodec* FFFmpeg = nullptr;
    const TOwnCodec* FOwn = nullptr;
};

// The first encoder of that name; the name is compared in lower case, without a leading
// "codec_id_".
TCodecRef FindEncoderByName(std::string_view name);
// The first encoder of the codec in look-up order.
TCodecRef FindEncoderById(AVCodecID id);
TCodecRef FindDecoderById(AVCodecID id);
// For audio, the first decoder of the context's codec that takes its request_sample_fmt,
// else the first decoder of the codec; for other media as FindDecoderById.
TCodecRef FindDecoderForContext(const AVCodecContext& context);
// The next codec in look-up order with the same id that decodes and encodes exactly as
// `codec` does; empty when there is none.
TCodecRef CodecAlternative(const TCodecRef& codec);

// An input format of FFmpeg or one of ours.
struct TInputFormatRef {
    const AVInputFormat* ffmpeg = nullptr;
    const TOwnInputFormat* own = nullptr;
    explicit operator bool() const { return ffmpeg || own; }
    std::string_view name() const;
};

// The format whose probe scores highest (at least 1); at equal scores the one earlier in
// look-up order. `score` receives its score.
TInputFormatRef ProbeInputFormat(const AVProbeData& data, bool is_opened, int& score);
// The input format with that short name.
TInputFormatRef FindInputFormat(std::string_view name);

// Own parsers of the codec in look-up order, split at FFmpeg's place.
struct TOwnParsers {
    std::vector<const TOwnParser*> first;
    std::vector<const TOwnParser*> appended;
};
TOwnParsers OwnParsersFor(AVCodecID id);

} // namespace pelvor
