// A live page's sound source: its file decoded, converted by the audio chain to the menu's
// sound format, with the mix's animated gain, delivered block by block in page time.
#pragma once

#include <cstdint>

#include "dvd/menu/audio_source.h"
#include "dvd/menu/menu_media_source.h"
#include "media/audio/gp_audio_filter.h"

namespace pelvor {

class TAudio_Source_Renderer {
public:
    // The source stays the caller's and must outlive the renderer. The chain delivers 48 kHz
    // stereo "s16" until SetOutput says otherwise.
    explicit TAudio_Source_Renderer(Taudio_source& source);
    ~TAudio_Source_Renderer() { Close(); }
    TAudio_Source_Renderer(const TAudio_Source_Renderer&) = delete;
    TAudio_Source_Renderer& operator=(const TAudio_Source_Renderer&) = delete;

    Taudio_source& Source() const { return FSource; }
    bool Opened() const { return FSource.Opened(); }
    void SetOutput(std::int32_t sample_rate, std::int32_t channels, std::int32_t sample_format);

    // True at once when open; false (closed) without a file, or when the file or its audio
    // stream (src_stream_index among its audio streams, else the first) does not open, which
    // is logged.
    bool Open();
    // Whether it was open.
    bool Close();
    // To page time `position`; true when not open.
    bool Seek(double position);
    // Appends the source's sound from samples.timestamp (page time) until samples last
    // `duration` seconds, with the mix's gain at the part-relative time; silence where the
    // source has ended, failed or is closed, and without decoding below -100 dB. A key with a
    // restart position moves the source there. Whether samples now last `duration`.
    bool Render(EMenuPart menu_part, double relative_timestamp, double duration,
                TAudioSampleBase& samples);

    TScene_audio_processings_renderer audio_mixes;

private:
    void Restart(double page_time, double source_time);
    // Moves what the chain has converted into samples (source time) up to `duration`.
    // False, with the chain emptied, when their formats differ.
    bool TakeConverted(TAudioSampleBase& samples, double duration);
    // Runs the stream's decoded block through the chain when it reaches past `from`.
    void Convert(TAudioSampleBase& decoded, double from);
    void ResetChain();

    Taudio_source& FSource;
    TMenu_Media_Source FAudio;
    TGpAudioFilter Faudio_filter;
    // What the chain is given, and what it last gave back (owned by its last stage), where
    // samples the caller did not take yet wait.
    TAudioSampleBase FAudioIn;
    TAudioSampleBase* FConverted = nullptr;
    // Source time minus page time.
    double Fsrc_timestamp_offset = 0;
};

} // namespace pelvor
