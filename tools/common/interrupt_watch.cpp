#include "tools/common/interrupt_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace pelvor {

TInterruptWatch::TInterruptWatch(std::function<void()> cancel) : FCancel(std::move(cancel)) {
    sigemptyset(&FSignals);
    sigaddset(&FSignals, SIGINT);
    sigaddset(&FSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &FSignals, &FPreviousMask);
    FSignalFd = signalfd(-1, &FSignals, SFD_CLOEXEC);
    FStopFd = eventfd(0, EFD_CLOEXEC);
    // Without the descriptors the signals keep their default action.
    if (FSignalFd < 0 || FStopFd < 0) {
        pthread_sigmask(SIG_SETMASK, &FPreviousMask, nullptr);
        return;
    }
    FWatcher = std::thread([this] { Watch(); });
}

TInterruptWatch::~TInterruptWatch() {
    if (FWatcher.joinable()) {
        const std::uint64_t stop = 1;
        // An eventfd takes a write of 1 until its counter nears 2^64.
        [[maybe_unused]] const ssize_t written = ::write(FStopFd, &stop, sizeof stop);
        FWatcher.join();
    }
    pthread_sigmask(SIG_SETMASK, &FPreviousMask, nullptr);
    if (FSignalFd >= 0) ::close(FSignalFd);
    if (FStopFd >= 0) ::close(FStopFd);
}

// Only the first signal cancels: later ones are read and dropped, so that a second Ctrl-C
// cannot end the process while the cancelled work is removing what it wrote.
void TInterruptWatch::Watch() {
    pollfd watched[] = {{FSignalFd, POLLIN, 0}, {FStopFd, POLLIN, 0}};
    while (::poll(watched, 2, -1) >= 0 || errno == EINTR) {
        if (watched[1].revents != 0) return;
        if (watched[0].revents == 0) continue;
        signalfd_siginfo info{};
        if (::read(FSignalFd, &info, sizeof info) != sizeof info) continue;
        int expected = 0;
        if (FSignal.compare_exchange_strong(expected, static_cast<int>(info.ssi_signo))) FCancel();
    }
}

} // namespace pelvor
