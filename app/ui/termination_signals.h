// SIGTERM, SIGINT and SIGHUP (a session ending, Ctrl+C in the terminal) close the main window
// the way the user would, so the program ends through its ordinary shutdown with exit code 0.
#pragma once

#include <QObject>

namespace pelvor {

class TFrm_ManagerMain;

// What a termination request does, apart from the signals that bring it. Every question open
// at the time is dismissed (it answers as its close box would), and once the loops of those
// questions have returned the main window is closed like the user closes it: a changed
// project is asked about. A request arriving while that close is under way (its save question
// open) closes the window without asking again. Once the window has closed, every other
// window closes and the main loop ends.
class TTerminationCloser : public QObject {
public:
    // `MainLoopLevel`: the loop level of the main loop, 1 under `exec`; 0 where the caller
    // handles the events itself (nothing to quit then).
    explicit TTerminationCloser(TFrm_ManagerMain& MainWindow, int MainLoopLevel = 1);

    void Request();

private:
    void CloseWhenUnwound();
    void CloseMainWindow();

    TFrm_ManagerMain& FMainWindow;
    int FMainLoopLevel;
    bool FPending = false;
    bool FClosing = false;
    bool FForce = false;
    int FWaits = 0;
};

// Installs the handlers and unblocks the signals (a signal that arrived while they were
// blocked is handled now). Call once, after the main window exists.
void CloseOnTerminationSignals(TFrm_ManagerMain& MainWindow);

} // namespace pelvor
