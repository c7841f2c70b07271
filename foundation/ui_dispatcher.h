// Hands work to the user-interface thread. The application installs a dispatcher over its
// event loop; without one, posted work runs at once on the posting thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace pelvor {

class IUiDispatcher {
public:
    virtual ~IUiDispatcher() = default;
    // Runs `work` on the user-interface thread, later or at once; never waits for it.
    virtual void Post(std::function<void()> work) = 0;
    // Returns once `finished` answers true, running the posted work meanwhile when called on
    // the user-interface thread, so that a thread being waited for can finish what it handed
    // over to it. `finished` is asked again after each post: whoever makes it true posts
    // afterwards (any work, even an empty one). Never called from work it runs.
    // Dispatchers that hand their work on to the installed one wait through it; an installed
    // dispatcher overrides this (one that does not returns at once).
    virtual void RunPendingUntil(const std::function<bool()>& finished);
};

// Wakes the waits of RunPendingUntil on every post: the part of a dispatcher that lets a
// thread other than the one running the work wait.
class TPostSignal {
public:
    void Notify();
    void WaitUntil(const std::function<bool()>& finished);

private:
    std::mutex lock_;
    std::condition_variable posted_;
};

// Runs posted work at once on the posting thread.
class TInlineUiDispatcher : public IUiDispatcher {
public:
    void Post(std::function<void()> work) override;
    void RunPendingUntil(const std::function<bool()>& finished) override;

private:
    TPostSignal signal_;
};

// Keeps posted work until the owning thread runs it, as an event loop would.
class TQueuedUiDispatcher : public IUiDispatcher {
public:
    void Post(std::function<void()> work) override;
    // Runs what has been posted so far, in order, on the calling thread; answers how many.
    std::size_t RunPending();
    // Runs posted work on the calling thread until `finished` answers true.
    void RunPendingUntil(const std::function<bool()>& finished) override;

private:
    std::mutex lock_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> pending_;
};

// The installed dispatcher (an inline one until the application installs its own).
IUiDispatcher& UiDispatcher();
// Installs `dispatcher` (borrowed; null restores the inline one). The caller keeps it alive
// until it is replaced.
void SetUiDispatcher(IUiDispatcher* dispatcher);

} // namespace pelvor
