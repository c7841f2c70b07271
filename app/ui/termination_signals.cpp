#include "app/ui/termination_signals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "app/ui/frm_manager_main.h"
#include "app/user_prompt.h"

namespace pelvor {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int signal_pipe[2] = {-1, -1};

// How often, and how long at most, the closer waits for the loops of dismissed questions to
// return before it closes the window all the same.
constexpr int kUnwindWaitMilliseconds = 20;
constexpr int kMostUnwindWaits = 100;

// Only async-signal-safe calls here: the event loop reads the byte and does the rest.
extern "C" void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe[0], &byte, 1);
}

// Every open question answers as its close box would; `done` is what a refused close box
// cannot refuse, so a question offering none goes too.
void DismissOpenQuestions() {
    NoteQuestionsDismissed();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* question = qobject_cast<QDialog*>(window); question && question->isVisible())
            question->done(QDialog::Rejected);
}

} // namespace

TTerminationCloser::TTerminationCloser(TFrm_ManagerMain& mainWindow, int mainLoopLevel)
    : QObject(&mainWindow), FMainWindow(mainWindow), FMainLoopLevel(mainLoopLevel) {}

void TTerminationCloser::Request() {
    DismissOpenQuestions();
    // A request while the window's own close asks about the project ends without asking.
    if (FClosing) {
        FForce = true;
        return;
    }
    if (FPending) return;
    FPending = true;
    // The questions' loops return only once this handler has: the window is closed after.
    QTimer::singleShot(0, this, [this] { CloseWhenUnwound(); });
}

void TTerminationCloser::CloseWhenUnwound() {
    // A loop above the main one is a dismissed question's that has not returned yet.
    if (QThread::currentThread()->loopLevel() > FMainLoopLevel && FWaits++ < kMostUnwindWaits) {
        DismissOpenQuestions();
        QTimer::singleShot(kUnwindWaitMilliseconds, this, [this] { CloseWhenUnwound(); });
        return;
    }
    FPending = false;
    FWaits = 0;
    CloseMainWindow();
}

void TTerminationCloser::CloseMainWindow() {
    FClosing = true;
    FMainWindow.close();
    if (FForce && FMainWindow.isVisible()) FMainWindow.CloseWithoutQuestions();
    FClosing = FForce = false;
    // Cancel in the save question keeps the window, as it would for the user.
    if (FMainWindow.isVisible()) return;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) window->hide();
    // Quitting ends every loop still running, so the process ends even where one is left.
    if (FMainLoopLevel > 0) QCoreApplication::quit();
}

void CloseOnTerminationSignals(TFrm_ManagerMain& mainWindow) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_pipe) != 0) return;
    auto* closer = new TTerminationCloser(mainWindow);
    auto* notifier = new QSocketNotifier(signal_pipe[1], QSocketNotifier::Read, closer);
    QObject::connect(notifier, &QSocketNotifier::activated, closer, [closer] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signal_pipe[1], &byte, 1);
        closer->Request();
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
