// The audio preview of the main window in audio CD and MP3 projects: Play, Stop and Loop
// buttons, the seek bar, and the player under them. One file plays at a time; with Loop down
// a track that ends starts the next one of the file list, and the last one stops.
#pragma once

#include <QWidget>

#include <memory>

#include "foundation/event_sound_player.h"
#include "platform/audio/audio_sink.h"

class QToolButton;

namespace pelvor {

class TAudioFile;
class TManagerBaseEntry;
class TManagerFileEntry;
class TProjectViews;
class TZelTrackBar;

class TAudioPreview : public QWidget {
public:
    // Fills the views' preview seams. `Sinks` opens the player's output (tests pass the
    // memory sink).
    TAudioPreview(TProjectViews& Views, platform::AudioSinkFactory Sinks, QWidget* parent);
    // Stops the player, which reports no more.
    ~TAudioPreview() override;

    // Plays the file's source (what played before stops).
    void Play(TManagerFileEntry& File);
    // The Play button: the focused file of the list.
    void PlayFocused();
    // Stops and waits for the player; nothing when nothing plays.
    void Stop();
    // The file that plays, or null.
    const TManagerBaseEntry* PlayingEntry() const;

    // The seek bar's mouse: pressed, the bar stops following the player; released, the
    // player moves to the bar's position.
    void AudioTB_SeekerMouseDown();
    void AudioTB_SeekerMouseUp();

    // ---- parts, for the window and the tests ----
    QToolButton *AudioTB_Play, *AudioTB_Stop, *AudioTB_Loop;
    TZelTrackBar* AudioTB_Seeker;

private:
    void BuildSeeker();
    void DoPlaybackStateChanged(TPlaySignal State);
    void ShowPosition(double Seconds);
    // The file after the playing one in the list, selected; null at the end.
    TManagerFileEntry* SelectNextFile();

    TProjectViews& FViews;
    std::unique_ptr<TAudioFile> FPlayingItem;
    TManagerFileEntry* FPlayingEntry = nullptr;
    bool FSeeking = false;
    std::shared_ptr<bool> FAlive;
};

// Seconds as "hh:nn:ss" (minutes as "nn").
std::string PlayTimeText(double Seconds);

} // namespace pelvor
