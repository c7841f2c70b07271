// One built menu page played as the source of a media encode: every call renders the next
// video frame (raw YUV 4:2:0 at 25 or 30000/1001 frames per second), the next 0.032 s of
// sound when the page has sound (16-bit stereo at 48 kHz), or, once, the button sub-picture
// at the first instant of the page's main part. The page's intro, main and
// outro parts are its sections and chapters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dvd/menu/menu_scene_renderer.h"
#include "media/encoding/encoder_source.h"
#include "media/encoding/option_lines.h"
#include "media/section_collection.h"
#include "media/streams/multimedia_stream_list.h"

namespace pelvor {

class IDVDPalette;

// A part of the page as a chapter, in 90 kHz ticks.
struct TMenuPageChapter {
    std::string title;
    std::int64_t start = 0;
    std::int64_t end = 0;
    friend bool operator==(const TMenuPageChapter&, const TMenuPageChapter&) = default;
};

class TV4Menu_Player : public IEncoderSource {
public:
    // The page must outlive the player.
    explicit TV4Menu_Player(TMenu_Scene& scene);
    ~TV4Menu_Player() override;
    TV4Menu_Player(const TV4Menu_Player&) = delete;
    TV4Menu_Player& operator=(const TV4Menu_Player&) = delete;

    // Announces the streams and opens the page's renderer; true when open, now or before.
    // False for a page without a frame size or with a part that is negative or endless.
    // The options "width" and "height" set the frame, "stt_width" and "stt_height" the
    // sub-picture frame (0 for no sub-picture stream), "ar", "ac" and "sample_fmt" the
    // sound.
    bool open() override;
    void close() override;
    // The page's intro, main and outro.
    double duration() const override;
    bool duration_exact() const override { return true; }
    EDecoderStatus decode_packet(std::shared_ptr<TMultimediaStream>& stream) override;
    // To a page time clamped to the page (ERROR for no time); the sub-picture is not sent
    // again.
    EDecoderStatus seek(double position);

    // READY while open, END once the page is played, CLOSED otherwise.
    EDecoderStatus state() const { return FState; }
    TOptionLines& options() { return FOptions; }
    const TZelSectionCollection& sections() const { return FSections; }
    const std::vector<TMenuPageChapter>& chapters() const { return FChapters; }
    const TMultimediaStreamList& streams() const { return FStreams; }
    // Display aspect ratio and frames per second of the video; 0 before open.
    double aspect_ratio() const;
    double frame_rate() const;
    // The time of the last unit delivered.
    double demux_ts() const { return Fout_ts; }
    double frame_duration() const { return Fvideoframe_duration; }
    // The palette the button sub-picture is coded in; none before open.
    const std::shared_ptr<IDVDPalette>& palette() const { return FScene_renderer.palette(); }
    TMenu_Scene_Renderer& renderer() { return FScene_renderer; }

private:
    void ApplyFrameOptions();
    void BuildTimeline();
    EDecoderStatus DeliverSubpicture(std::shared_ptr<TMultimediaStream>& stream);
    EDecoderStatus DeliverVideo(std::shared_ptr<TMultimediaStream>& stream);
    void AnnounceSound();
    EDecoderStatus DeliverSound(std::shared_ptr<TMultimediaStream>& stream);

    TMenu_Scene& Fscene;
    TMenu_Scene_Renderer FScene_renderer;
    TMultimediaStreamList FStreams;
    TZelSectionCollection FSections;
    std::vector<TMenuPageChapter> FChapters;
    TOptionLines FOptions;
    EDecoderStatus FState = DECSTAT_CLOSED;
    bool Fopened = false;
    bool FStt_sent = false;
    // Video frames and sound blocks are counted from the last seek, so that times do not
    // drift.
    double Fseek_ts = 0;
    std::int64_t Fframes_since_seek = 0;
    std::int64_t Fblocks_since_seek = 0;
    double Fvideo_ts = 0;
    double Faudio_ts = 0;
    double Fout_ts = 0;
    double Fvideoframe_duration = 0;
    std::shared_ptr<TMultimediaStream> Fvideo_stream;
    std::shared_ptr<TMultimediaStream> Fsubtitle_stream;
    std::shared_ptr<TMultimediaStream> Faudio_stream;
    // The sound's format, with no samples.
    TAudioSampleBase FSound;
};

} // namespace pelvor
