#include "app/ui/termination_signals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace pelvor {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int signal_pipe[2] = {-1, -1};

// Only async-signal-safe calls here: the event loop reads the byte and does the rest.
extern "C" void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe[0], &byte, 1);
}

} // namespace

void CloseOnTerminationSignals(QWidget& main_window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_pipe) != 0) return;
    auto* notifier = new QSocketNotifier(signal_pipe[1], QSocketNotifier::Read, &main_window);
    QObject::connect(notifier, &QSocketNotifier::activated, &main_window, [&main_window] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signal_pipe[1], &byte, 1);
        // A question open at the time is dismissed first, so that its own loop ends.
        while (QWidget* modal = QApplication::activeModalWidget())
            if (!modal->close()) break;
        main_window.close();
    });

    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t unblock;
    sigemptyset(&unblock);
    for (int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
        sigaddset(&unblock, signal);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
}

} // namespace pelvor
