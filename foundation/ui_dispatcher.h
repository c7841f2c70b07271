// Hands work to the user-interface thread. The application installs a dispatcher over its
// event loop; without one, posted work runs at once on the posting thread.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace pelvor {

class IUiDispatcher {
public:
    virtual ~IUiDispatcher() = default;
    // Runs `work` on the user-interface thread, later or at once; never waits for it.
    virtual void Post(std::function<void()> work) = 0;
};

// Runs posted work at once on the posting thread.
class TInlineUiDispatcher : public IUiDispatcher {
public:
    void Post(std::function<void()> work) override { work(); }
};

// Keeps posted work until the owning thread runs it, as an event loop would.
class TQueuedUiDispatcher : public IUiDispatcher {
public:
    void Post(std::function<void()> work) override;
    // Runs what has been posted so far, in order, on the calling thread; answers how many.
    std::size_t RunPending();

private:
    std::mutex lock_;
    std::deque<std::function<void()>> pending_;
};

// The installed dispatcher (an inline one until the application installs its own).
IUiDispatcher& UiDispatcher();
// Installs `dispatcher` (borrowed; null restores the inline one). The caller keeps it alive
// until it is replaced.
void SetUiDispatcher(IUiDispatcher* dispatcher);

} // namespace pelvor
