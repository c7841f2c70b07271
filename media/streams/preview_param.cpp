/*
 * Fills a stream record from an FFmpeg stream, copies it, detects format changes and words it for
 * display. The codec type set by Init selects which unit (picture, audio, subtitle or raw data)
 * the timestamp and format methods work on, so Init has to run before them. The record borrows the
 * extradata, and after assign() the source's buffers too; the ownership flags decide what
 * frame_free() may release. A language is kept both as raw text and as a table row, and
 * description() prefers the row.
 */
#include "media/streams/preview_param.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "foundation/format.h"
#include "media/audio/speaker_layouts.h"
#include "media/av_records.h"
#include "media/rational.h"

namespace pelvor {
namespace {

// A zero denominator, which marks an unset rational, gives 0 instead of a division by zero.
double Seconds(::AVRational r) {
    return r.den ? double(r.num) / r.den : 0.0;
}

// The words of FFmpeg's audio service types that a description names.
constexpr const char* kServiceWords[] = {
    "main",       "effects",   "visually impaired", "hearing impaired", "dialogue",
    "commentary", "emergency", "voice over",        "karaoke",
};

// One frame's time: from the frame rate, else the stream's time base.
double VideoUnitDuration(const AVStream& stream) {
    // The average rate is tried before r_frame_rate, and a rate counts when both of its parts are
    // positive. 30000/1001 is inverted to 1001/30000, about 0.0334 s.
    for (const ::AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate})
        if (rate.num > 0 && rate.den > 0) return av_q2d(av_inv_q(rate));
    // With no usable rate, one tick of the time base stands in: 1/25 gives 0.04 s.
    return Seconds(stream.time_base);
}

} // namespace

// The owned buffers are released first, while the units still hold their pointers and ownership
// flags; resetting the units before that would lose both.
void TPreviewParam::Init(AVMediaType type) {
    frame_free();
    static_cast<TPreviewFields&>(*this) = TPreviewFields();
    codec_type = type;
    pict.init();
    aud.init();
    stt.init();
    dat_ts = 0;
    dat_buffer = nullptr;
    dat_buffer_size = 0;
}

void TPreviewParam::Init(const AVStream& stream) {
    const AVCodecParameters& par = *stream.codecpar;
    // This wipes the record and sets codec_type, which set_timestamp() below dispatches on, so it
    // has to come before any other field is filled.
    Init(par.codec_type);
    id = stream.id;
    index = stream.index;
    codec_id = par.codec_id;
    // No unit has been decoded yet, so the time is NaN rather than 0, which would be a valid
    // position.
    set_timestamp(kNaN);
    set_lang_name(metadata_getstring(stream.metadata, "language"));
    // The pointer is borrowed from the stream's codec parameters and is valid only as long as they
    // keep that buffer.
    extradata = par.extradata;
    extradata_size = par.extradata_size;
    profile = par.profile;
    // FFmpeg's rate has 64 bits: 3,000,000,000 is stored as 2,147,483,647, and a negative rate as
    // 0.
    bitrate = std::int32_t(std::clamp<std::int64_t>(par.bit_rate, 0, INT32_MAX));
    switch (par.codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        pict.width = par.width;
        pict.height = par.height;
        // An aspect ratio with a zero part is unknown and is stored as 0.
        pict.sample_aspect_ratio = par.sample_aspect_ratio.num && par.sample_aspect_ratio.den
                                       ? av_q2d(par.sample_aspect_ratio)
                                       : 0.0;
        pict.set_ff_pixfmt(par.format);
        duration = VideoUnitDuration(stream);
        break;
    case AVMEDIA_TYPE_AUDIO:
        aud.sample_format = par.format;
        aud.sample_rate = par.sample_rate;
        aud.channel_count = par.ch_layout.nb_channels;
        aud.frame_size = par.frame_size;
        // The mask member of the layout union has a meaning only in native order; for other orders
        // 0 makes description() print the channel count.
        aud.channel_layout =
            par.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? par.ch_layout.u.mask : 0;
        // 1024 samples at 48000 Hz last about 0.0213 s. Vorbis mixes two block sizes, so no single
        // duration fits it and 0 is stored.
        duration = par.frame_size > 0 && par.sample_rate > 0 && par.codec_id != AV_CODEC_ID_VORBIS
                       ? double(par.frame_size) / par.sample_rate
                       : 0.0;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        stt.render_width = par.width;
        stt.render_height = par.height;
        break;
    case AVMEDIA_TYPE_ATTACHMENT:
        extradata_size = par.extradata_size;
        break;
    default:
        break;
    }
}

// Init() first releases what this record owned. The units are then taken over with their ownership
// flags off, so the destructor of the copy leaves the source's buffers alone.
void TPreviewParam::assign(const TPreviewParam& source) {
    Init(source.codec_type);
    static_cast<TPreviewFields&>(*this) = source;
    pict = source.pict;
    pict.own_buffer = false;
    aud.map(source.aud, false);
    stt = source.stt;
    stt.own_buffer = false;
    dat_ts = source.dat_ts;
    dat_buffer = source.dat_buffer;
    dat_buffer_size = source.dat_buffer_size;
}

void TPreviewParam::frame_free() {
    pict.free(false);
    aud.free(false);
    stt.free_rect();
}

double TPreviewParam::timestamp() const {
    switch (codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        return pict.timestamp;
    case AVMEDIA_TYPE_SUBTITLE:
        return stt.timestamp;
    case AVMEDIA_TYPE_AUDIO:
        return aud.timestamp;
    default:
        return dat_ts;
    }
}

// The time goes into the unit that timestamp() reads for the same codec_type; types without a unit
// of their own share dat_ts.
void TPreviewParam::set_timestamp(double seconds) {
    switch (codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        pict.timestamp = seconds;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        stt.timestamp = seconds;
        break;
    case AVMEDIA_TYPE_AUDIO:
        aud.timestamp = seconds;
        break;
    default:
        dat_ts = seconds;
        break;
    }
}

// The result overwrites `changed`, so an earlier true is lost when the formats now agree. Only
// format fields count: a new bitrate or language is no change, and types other than audio,
// subtitle and video answer false.
bool TPreviewParam::is_changed(const TPreviewParam& other) {
    switch (codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        changed = aud.sample_format != other.aud.sample_format ||
                  aud.sample_rate != other.aud.sample_rate ||
                  aud.channel_count != other.aud.channel_count ||
                  aud.channel_layout != other.aud.channel_layout;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        changed = stt.render_width != other.stt.render_width ||
                  stt.render_height != other.stt.render_height;
        break;
    case AVMEDIA_TYPE_VIDEO:
        changed = pict.pixel_format != other.pict.pixel_format || pict.width != other.pict.width ||
                  pict.height != other.pict.height ||
                  pict.display_aspect_ratio() != other.pict.display_aspect_ratio();
        break;
    default:
        changed = false;
        break;
    }
    return changed;
}

// Zeroing the whole array and copying at most size - 1 bytes keeps the text terminated: of 30
// bytes, 27 are stored. The look-up still gets the full text, and an empty text leaves no row
// behind from an earlier language.
void TPreviewParam::set_lang_name(std::string_view text) {
    lang_name.fill(0);
    const std::size_t length = std::min(text.size(), lang_name.size() - 1);
    std::memcpy(lang_name.data(), text.data(), length);
    lang_rec = nullptr;
    if (!text.empty()) FindIso639(text, lang_rec);
}

std::string TPreviewParam::description() const {
    std::string name = codec_name ? codec_name : avcodec_get_name(codec_id);
    // Streams count from 0 in the record and from 1 in the text.
    const int number = index + 1;
    std::string text;
    switch (codec_type) {
    case AVMEDIA_TYPE_VIDEO: {
        const char* pixel_name = av_get_pix_fmt_name(AVPixelFormat(pict.ff_pixfmt()));
        text = SafeFormat("#%d - %s video, %dx%d, %s", number, name, pict.width, pict.height,
                          std::string(pixel_name ? pixel_name : "none"));
        const double dar = pict.display_aspect_ratio();
        if (dar != 0) text += SafeFormat(", %.2f", dar);
        break;
    }
    case AVMEDIA_TYPE_AUDIO: {
        // The range check keeps an unset or unknown service from indexing past the word table;
        // such a stream shows the codec name alone.
        if (aud.service >= 0 && std::size_t(aud.service) < std::size(kServiceWords))
            name += std::string(" ") + kServiceWords[aud.service];
        const std::string layout = aud.channel_layout
                                       ? channel_layout_text(false, aud.channel_layout)
                                       : SafeFormat("%d Ch.", aud.channel_count);
        // The division drops the fraction, so 44100 Hz reads "44 kHz".
        text =
            SafeFormat("#%d - %s audio, %d kHz, %s", number, name, aud.sample_rate / 1000, layout);
        if (bitrate > 0) text += SafeFormat(", %d kbps", bitrate / 1000);
        break;
    }
    case AVMEDIA_TYPE_SUBTITLE:
        text = SafeFormat("#%d - %s subtitle", number, name);
        if (stt.render_width && stt.render_height)
            text += SafeFormat(", %dx%d", stt.render_width, stt.render_height);
        break;
    case AVMEDIA_TYPE_ATTACHMENT:
        text = SafeFormat("#%d - %s attachment, %d bytes", number, name, extradata_size);
        break;
    default:
        text = SafeFormat("#%d - %s data", number, name);
        break;
    }
    // Without a table row the container's own text is shown, and with neither the brackets are
    // left out.
    const std::string language = lang_rec ? lang_rec->Name : lang_text();
    if (!language.empty()) text += " [" + language + "]";
    return text;
}

} // namespace pelvor
