/*
 * Builds players from one registered factory guarded by a mutex.
 */
#include "foundation/event_sound_player.h"

#include <mutex>

namespace pelvor {
namespace {

std::mutex g_factory_mutex;
EventSoundPlayerFactory g_factory;

} // namespace

void SetEventSoundPlayerFactory(EventSoundPlayerFactory factory) {
    std::lock_guard lock(g_factory_mutex);
    g_factory = std::move(factory);
}

std::unique_ptr<IEventSoundPlayer> CreateEventSoundPlayer() {
    // Held while the factory runs, so the factory must not call back into these two functions.
    std::lock_guard lock(g_factory_mutex);
    if (g_factory)
        if (auto player = g_factory()) return player;
    return std::make_unique<TSilentSoundPlayer>();
}

} // namespace pelvor
