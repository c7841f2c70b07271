// Plays one audio file at a time: the audio previews of the main window and the event sounds
// of the settings. The file is opened as an input cluster; a play thread decodes its audio
// streams, runs each block through the audio chain (48 kHz, "s16", stereo) and writes the
// result to the wave output.
//
// Play, StopAndWait, the properties and destruction belong to one caller thread (normally
// the user interface's); OnStateChanged runs on whatever thread changes the state and on the
// play thread after every decoded packet, so handlers hand user-interface work over through
// the UI dispatcher. StopAndWait runs that handed-over work while it waits.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/event_sound_player.h"
#include "media/audio/gp_audio_filter.h"
#include "media/playback/mci_out.h"

namespace pelvor {

class TFFmpegInputFileCluster;
class TMultimediaStream;

class TAudioFile : public IEventSoundPlayer {
public:
    explicit TAudioFile(platform::AudioSinkFactory sink_factory = platform::OpenSystemAudioSink);
    ~TAudioFile() override;
    TAudioFile(const TAudioFile&) = delete;
    TAudioFile& operator=(const TAudioFile&) = delete;

    // Stops what plays, opens the file and starts the play thread; false, with nothing
    // playing, when the file has no playable input or the output refuses the format.
    bool Play(const std::filesystem::path& file) override;
    // Asks the play thread to stop and returns once it has ended.
    void StopAndWait() override;
    // Returns once the play thread has ended by itself.
    void WaitUntilFinished() override;
    // True until the play thread has ended.
    bool Playing() const override;
    TPlaySignal GetState() const override;

    // The file while it plays, else empty.
    std::string FileName() const;
    // The duration in seconds as far as it is known; 0 before that.
    double Duration() const;
    // Where the last block played lies, in seconds.
    double PlayPosition() const { return FPlayposition; }
    // While playing, the play thread continues from `seconds`; nothing otherwise.
    void SetPlayPosition(double seconds);

private:
    void SetState(TPlaySignal state);
    void Execute(std::shared_ptr<TFFmpegInputFileCluster> input);
    // The stream's decoded audio, read under its parameter lock, through the chain to the
    // output.
    void PlayLockedAudio(TMultimediaStream& stream);
    void PlayAudio(TAudioSampleBase& decoded);
    void RaiseStateChanged();
    void WaitForThread();

    TMCI_Out MCI_Output;
    TGpAudioFilter AF;
    // What the chain is given. It leaves there what it cannot use yet (the resampler's
    // look-ahead), while a stream replaces its own block with every packet.
    TAudioSampleBase FAudioIn;
    std::shared_ptr<TFFmpegInputFileCluster> FInput;

    mutable std::mutex Cs; // guards FState
    TPlaySignal FState = PS_PLAYSTOP;

    std::thread PT;
    std::atomic<bool> FThreadRunning{false};
    // Set by StopAndWait: a stop asked before the thread has reached its loop still counts.
    std::atomic<bool> FStopRequested{false};
    std::atomic<bool> FSeekRequested{false};
    std::atomic<double> FSeekPos{0};
    std::atomic<double> FDuration{0};
    std::atomic<double> FPlayposition{0};
    std::string FFileName;
};

// Registers TAudioFile as the player of the settings' event sounds.
void RegisterAudioFileEventSoundPlayer();

} // namespace pelvor
