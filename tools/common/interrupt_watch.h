// Ctrl-C (SIGINT) and SIGTERM during a long command. Left to their default action they end
// the process where it stands, leaving its partial output behind; watched, they cancel the
// work instead, which cleans up and returns, and the command then exits 128 + the signal's
// number, as a shell expects of a program it interrupted.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include <signal.h>

namespace pelvor {

class TInterruptWatch {
public:
    // Blocks both signals in the calling thread, so also in every thread it starts later (make
    // the watch before the work starts threads), and calls `cancel` once, on a thread of its
    // own, at the first of them. A signal the process ignores stays ignored.
    explicit TInterruptWatch(std::function<void()> cancel);
    // Stops watching and unblocks the signals: one that arrives later has its default action.
    ~TInterruptWatch();
    TInterruptWatch(const TInterruptWatch&) = delete;
    TInterruptWatch& operator=(const TInterruptWatch&) = delete;

    // The signal that arrived, 0 while none has.
    int Signal() const { return FSignal; }
    // What the interrupted command exits with.
    int ExitStatus() const { return 128 + FSignal; }

private:
    void Watch();

    std::function<void()> FCancel;
    sigset_t FSignals{};
    sigset_t FPreviousMask{};
    int FSignalFd = -1;
    int FStopFd = -1;
    std::atomic<int> FSignal = 0;
    std::thread FWatcher;
};

} // namespace pelvor
