#include "dvd/menu/menu_player.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "media/audio/sample_formats.h"
#include "media/encoding/stream_default_options.h"
#include "picture/settings/dvd_palette.h"

namespace pelvor {
namespace {

constexpr double kPalFrameDuration = 1.0 / 25.0;
constexpr double kNtscFrameDuration = 1001.0 / 30000.0;
constexpr double kChapterTicksPerSecond = 90000.0;
// A frame starting this close to the end of the page would start after it but for rounding.
constexpr double kPageEndTolerance = 1e-6;
// A frame as wide as the DVD's full frame when the page names no sub-picture frame.
constexpr std::int32_t kDefaultSubpictureWidth = 720;
// Sound is rendered in blocks of this length: short enough to interleave closely with the
// frames.
constexpr double kAudioBlockDuration = 0.032;
constexpr std::int32_t kMenuSoundRate = 48000, kMenuSoundChannels = 2;
// The button sub-picture is drawn for the normal views (4:3 and 16:9).
constexpr SUBTITLE_DISPLAY_SET kMenuSubpictureViews = SDS_NARROW | SDS_WIDE;

// The whole-number value of the option, or `current` when it is missing or unreadable.
std::int32_t MenuOptionInteger(const TOptionLines& lines, std::string_view name,
                               std::int32_t current) {
    std::string text;
    if (!OptionValue(lines, name, text)) return current;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : current;
}

std::int64_t MenuChapterTicks(double seconds) {
    return std::llround(seconds * kChapterTicksPerSecond);
}

} // namespace

TV4Menu_Player::TV4Menu_Player(TMenu_Scene& scene) : Fscene(scene), FScene_renderer(scene) {}

TV4Menu_Player::~TV4Menu_Player() {
    close();
}

double TV4Menu_Player::duration() const {
    return Fscene.total_duration();
}

double TV4Menu_Player::aspect_ratio() const {
    return Fopened ? Fscene.aspect_ratio() : 0;
}

double TV4Menu_Player::frame_rate() const {
    return Fopened ? 1.0 / Fvideoframe_duration : 0;
}

// The frame sizes the options ask for; a page without a sub-picture frame gets the full
// DVD width at its own height.
void TV4Menu_Player::ApplyFrameOptions() {
    Fscene.Setrender_width(MenuOptionInteger(FOptions, "width", Fscene.render_width()));
    Fscene.Setrender_height(MenuOptionInteger(FOptions, "height", Fscene.render_height()));
    if (Fscene.stt_render_width() <= 0 && Fscene.stt_render_height() <= 0) {
        Fscene.Setstt_render_width(kDefaultSubpictureWidth);
        Fscene.Setstt_render_height(Fscene.render_height());
    }
    Fscene.Setstt_render_width(MenuOptionInteger(FOptions, "stt_width", Fscene.stt_render_width()));
    Fscene.Setstt_render_height(
        MenuOptionInteger(FOptions, "stt_height", Fscene.stt_render_height()));
}

// The intro, main and outro as sections and as chapters (empty parts are no chapter).
void TV4Menu_Player::BuildTimeline() {
    const double main_start = Fscene.main_start(), outro_start = Fscene.outro_start();
    const double total = Fscene.total_duration();
    FSections.Clear();
    FSections.SetUpperBound(total);
    FSections.InsertSection(0, main_start, 0, skKeep);
    FSections.InsertSection(main_start, outro_start, 1, skKeep);
    FSections.InsertSection(outro_start, total, 2, skKeep);
    FChapters.clear();
    if (Fscene.intro_duration() > 0)
        FChapters.push_back({"intro", 0, MenuChapterTicks(main_start)});
    FChapters.push_back({"main", MenuChapterTicks(main_start), MenuChapterTicks(outro_start)});
    if (Fscene.outro_duration() > 0)
        FChapters.push_back({"outro", MenuChapterTicks(outro_start), MenuChapterTicks(total)});
}

bool TV4Menu_Player::open() {
    if (Fopened) return true;
    // Parts come from a template file: a page that would never end is not played.
    for (const double part :
         {Fscene.intro_duration(), Fscene.main_duration(), Fscene.outro_duration()})
        if (!std::isfinite(part) || part < 0) return false;
    ApplyFrameOptions();
    if (Fscene.render_width() <= 0 || Fscene.render_height() <= 0) return false;
    const bool pal = Fscene.render_height() == 576 || Fscene.render_height() == 288;
    Fvideoframe_duration = pal ? kPalFrameDuration : kNtscFrameDuration;
    std::int32_t failed = 0;
    if (!FScene_renderer.open(failed, true)) return false;

    TPreviewParam video;
    video.Init(AVMEDIA_TYPE_VIDEO);
    video.codec_id = AV_CODEC_ID_RAWVIDEO;
    video.duration = Fvideoframe_duration;
    Fvideo_stream = FStreams.Add_stream(video);
    if (Fscene.stt_render_width() > 0 && Fscene.stt_render_height() > 0) {
        FScene_renderer.build_palette(CreateDVDPalette());
        TPreviewParam subpicture;
        subpicture.Init(AVMEDIA_TYPE_SUBTITLE);
        subpicture.codec_id = AV_CODEC_ID_DVD_SUBTITLE;
        subpicture.index = subpicture.id = 1;
        Fsubtitle_stream = FStreams.Add_stream(subpicture);
    }
    if (FScene_renderer.has_audio()) AnnounceSound();
    BuildTimeline();
    Fseek_ts = Fvideo_ts = Faudio_ts = Fout_ts = 0;
    Fframes_since_seek = Fblocks_since_seek = 0;
    FStt_sent = false;
    Fopened = true;
    FState = DECSTAT_READY;
    return true;
}

// 16-bit stereo at 48 kHz unless the options "ar", "ac" and "sample_fmt" say otherwise.
void TV4Menu_Player::AnnounceSound() {
    FSound.init();
    FSound.sample_rate = MenuOptionInteger(FOptions, "ar", kMenuSoundRate);
    FSound.channel_count = MenuOptionInteger(FOptions, "ac", kMenuSoundChannels);
    FSound.sample_format = kSampleFmtS16;
    std::string format;
    if (OptionValue(FOptions, "sample_fmt", format) &&
        av_get_sample_fmt(format.c_str()) != AV_SAMPLE_FMT_NONE)
        FSound.sample_format = av_get_sample_fmt(format.c_str());
    if (FSound.sample_rate <= 0 || FSound.channel_count <= 0 || FSound.channel_count > 8) {
        FSound.sample_rate = kMenuSoundRate;
        FSound.channel_count = kMenuSoundChannels;
    }
    FSound.channel_layout = DefaultChannelMask(FSound.channel_count);
    FScene_renderer.SetAudioOutput(FSound.sample_rate, FSound.channel_count, FSound.sample_format);
    TPreviewParam sound;
    sound.Init(AVMEDIA_TYPE_AUDIO);
    sound.codec_id = AV_CODEC_ID_PCM_S16BE;
    sound.index = sound.id = 2;
    sound.duration = kAudioBlockDuration;
    Faudio_stream = FStreams.Add_stream(sound);
}

void TV4Menu_Player::close() {
    if (!Fopened) return;
    FScene_renderer.close();
    Fopened = false;
    FState = DECSTAT_CLOSED;
    Fvideo_stream.reset();
    Fsubtitle_stream.reset();
    Faudio_stream.reset();
    FStreams.Clear();
}

EDecoderStatus TV4Menu_Player::seek(double position) {
    if (!Fopened) return DECSTAT_CLOSED;
    if (std::isnan(position)) return DECSTAT_ERROR;
    Fseek_ts = std::clamp(position, 0.0, Fscene.total_duration());
    Fvideo_ts = Faudio_ts = Fout_ts = Fseek_ts;
    Fframes_since_seek = Fblocks_since_seek = 0;
    FState = FScene_renderer.Seek(Fseek_ts) ? DECSTAT_READY : DECSTAT_ERROR;
    return FState;
}

EDecoderStatus TV4Menu_Player::decode_packet(std::shared_ptr<TMultimediaStream>& stream) {
    if (!Fopened) return DECSTAT_CLOSED;
    // Sound first while it lags behind the picture.
    if (Faudio_stream && Faudio_ts < Fvideo_ts) return DeliverSound(stream);
    if (Fvideo_ts >= Fscene.total_duration() - kPageEndTolerance) return FState = DECSTAT_END;
    Fout_ts = Fvideo_ts;
    // The buttons come before the picture of the instant they appear at.
    if (!FStt_sent && Fsubtitle_stream && ButtonsShownAt(Fscene, Fvideo_ts))
        return DeliverSubpicture(stream);
    return DeliverVideo(stream);
}

EDecoderStatus TV4Menu_Player::DeliverSubpicture(std::shared_ptr<TMultimediaStream>& stream) {
    stream = Fsubtitle_stream;
    TPreviewParam& params = stream->lock_params();
    stream->set_zerobased_ts(Fout_ts);
    params.pkt_decoded = FScene_renderer.Render_subtitle(params.stt, kMenuSubpictureViews);
    // Shown from now to the end of the main part, as the renderer planned it.
    const double end = params.stt.GetEndTime();
    params.stt.timestamp = Fout_ts;
    if (!std::isnan(end)) params.stt.SetEndTime(end);
    stream->unlock_params();
    FStt_sent = true;
    return DECSTAT_DATA;
}

EDecoderStatus TV4Menu_Player::DeliverVideo(std::shared_ptr<TMultimediaStream>& stream) {
    ++Fframes_since_seek;
    Fvideo_ts = Fseek_ts + static_cast<double>(Fframes_since_seek) * Fvideoframe_duration;
    stream = Fvideo_stream;
    TPreviewParam& params = stream->lock_params();
    stream->set_zerobased_ts(Fout_ts);
    if (params.pict.is_empty()) {
        const std::int32_t width = Fscene.render_width(), height = Fscene.render_height();
        params.pict.alloc(width, height, PFMT_YUV420P, false, false);
        params.pict.sample_aspect_ratio = Fscene.aspect_ratio() * height / width;
    }
    params.pict.timestamp = Fout_ts;
    params.pkt_decoded = !params.pict.is_empty() && FScene_renderer.Render_video(params.pict);
    stream->unlock_params();
    return DECSTAT_DATA;
}

// A block the page cannot sound (it has more than one source) is silence, so the sound stays
// continuous and in step with the picture.
EDecoderStatus TV4Menu_Player::DeliverSound(std::shared_ptr<TMultimediaStream>& stream) {
    Fout_ts = Faudio_ts;
    ++Fblocks_since_seek;
    Faudio_ts = Fseek_ts + static_cast<double>(Fblocks_since_seek) * kAudioBlockDuration;
    stream = Faudio_stream;
    TPreviewParam& params = stream->lock_params();
    stream->set_zerobased_ts(Fout_ts);
    TAudioSampleBase& block = params.aud;
    block.map(FSound, true);
    block.timestamp = Fout_ts;
    if (!FScene_renderer.Render_audio(kAudioBlockDuration, block)) {
        block.map(FSound, true);
        block.timestamp = Fout_ts;
        block.fill_silence(kAudioBlockDuration);
    }
    params.pkt_decoded = true;
    stream->unlock_params();
    return DECSTAT_DATA;
}

} // namespace pelvor
