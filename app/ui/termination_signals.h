// SIGTERM, SIGINT and SIGHUP (a session ending, Ctrl+C in the terminal) close the main window
// the way the user would, so the program ends through its ordinary shutdown with exit code 0.
#pragma once

class QWidget;

namespace pelvor {

// Installs the handlers and unblocks the signals (a signal that arrived while they were
// blocked is handled now). Call once, after the main window exists.
void CloseOnTerminationSignals(QWidget& main_window);

} // namespace pelvor
