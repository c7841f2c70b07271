// A list of callbacks told when a settings object changes; views subscribe to refresh what
// they show. Subscribing, unsubscribing and notifying may happen on any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace pelvor {

class TChangeNotifier {
public:
    using Callback = std::function<void()>;

    // The id to unsubscribe with.
    std::uint64_t Subscribe(Callback callback) {
        std::lock_guard lock(Fmutex);
        Fcallbacks.emplace_back(++Flast_id, std::move(callback));
        return Flast_id;
    }
    void Unsubscribe(std::uint64_t id) {
        std::lock_guard lock(Fmutex);
        std::erase_if(Fcallbacks, [id](const auto& entry) { return entry.first == id; });
    }
    // Calls the callbacks subscribed when it starts, so that a callback may subscribe or
    // unsubscribe; one unsubscribed meanwhile (by an earlier callback, say, whose view closed
    // the other's) is not called. A Notify already under way on another thread may still
    // start a callback that is being unsubscribed.
    void Notify() const {
        std::vector<std::pair<std::uint64_t, Callback>> callbacks;
        {
            std::lock_guard lock(Fmutex);
            callbacks = Fcallbacks;
        }
        for (const auto& [id, callback] : callbacks)
            if (Subscribed(id)) callback();
    }

private:
    bool Subscribed(std::uint64_t id) const {
        std::lock_guard lock(Fmutex);
        return std::ranges::any_of(Fcallbacks,
                                   [id](const auto& entry) { return entry.first == id; });
    }

    mutable std::mutex Fmutex;
    std::uint64_t Flast_id = 0;
    std::vector<std::pair<std::uint64_t, Callback>> Fcallbacks;
};

} // namespace pelvor
