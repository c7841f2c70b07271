/*
 * Keeps one flag per thread that scoped objects raise and then put back, so nested ones unwind
 * correctly.
 */
#include "foundation/log_quiet.h"

namespace pelvor {
namespace {
thread_local bool quiet_log_thread = false;
}

TQuietLogThread::TQuietLogThread() : FPrevious(quiet_log_thread) {
    quiet_log_thread = true;
}

TQuietLogThread::~TQuietLogThread() {
    quiet_log_thread = FPrevious;
}

bool LogThreadQuiet() {
    return quiet_log_thread;
}

} // namespace pelvor
