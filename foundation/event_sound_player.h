// The player of the settings' event sounds. The media pipeline sits above the foundation, so
// the foundation only declares what it needs of the player; the pipeline registers its
// audio-file player at start-up, and until then a silent player serves.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace pelvor {

enum TPlaySignal { PS_PLAYSTART, PS_PLAYING, PS_PLAYSTOP };

class IEventSoundPlayer {
public:
    virtual ~IEventSoundPlayer() = default;
    // Stops what plays and starts the file; false, with nothing playing, when the file
    // cannot be played.
    virtual bool Play(const std::filesystem::path& file) = 0;
    // True while a sound plays.
    virtual bool Playing() const = 0;
    // Stops the sound and returns once it has ended; at once when nothing plays.
    virtual void StopAndWait() = 0;
    // Returns once the sound has ended by itself, keeping the user interface responsive
    // meanwhile; at once when nothing plays.
    virtual void WaitUntilFinished() = 0;
    virtual TPlaySignal GetState() const = 0;

    // Raised with the player on every change of state.
    std::function<void(IEventSoundPlayer& sender)> OnStateChanged;
};

// Plays nothing: every Play fails and the state stays PS_PLAYSTOP.
class TSilentSoundPlayer : public IEventSoundPlayer {
public:
    bool Play(const std::filesystem::path&) override { return false; }
    bool Playing() const override { return false; }
    void StopAndWait() override {}
    void WaitUntilFinished() override {}
    TPlaySignal GetState() const override { return PS_PLAYSTOP; }
};

using EventSoundPlayerFactory = std::function<std::unique_ptr<IEventSoundPlayer>()>;

// The media pipeline registers its player here at start-up; an empty factory restores the
// silent player.
void SetEventSoundPlayerFactory(EventSoundPlayerFactory factory);
// A new player from the registered factory, or a silent one.
std::unique_ptr<IEventSoundPlayer> CreateEventSoundPlayer();

} // namespace pelvor
