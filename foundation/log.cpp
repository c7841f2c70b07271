/*
 * Keeps the process-wide log target in one atomic pointer and hands text, patterns and exceptions
 * to it. Text and patterns are first checked against LogThreadQuiet(). The pointer does not own
 * its target.
 */
#include "foundation/log.h"

#include <atomic>

#include "foundation/log_quiet.h"

namespace pelvor {
namespace {
std::atomic<ILogTarget*> global_target{nullptr};
}

ILogTarget* GlobalLogTarget() {
    return global_target.load(std::memory_order_acquire);
}
void SetGlobalLogTarget(ILogTarget* target) {
    // The release store pairs with the acquire load above, so a thread that sees the new pointer
    // also sees the writes made before it was stored.
    global_target.store(target, std::memory_order_release);
}

void AddLog(TLog_Kind kind, std::string_view text) {
    AddLogFrom(nullptr, kind, text);
}

void AddLogFrom(const void* sender, TLog_Kind kind, std::string_view text) {
    if (LogThreadQuiet()) return;
    if (ILogTarget* target = GlobalLogTarget()) target->AddText(sender, kind, text);
}

void AddLogFmtArgs(const void* sender, TLog_Kind kind, std::string_view pattern,
                   std::span<const FormatArg> args) {
    if (LogThreadQuiet()) return;
    if (ILogTarget* target = GlobalLogTarget()) target->AddFormatted(sender, kind, pattern, args);
}

void AddLogException(const std::exception& e) {
    if (ILogTarget* target = GlobalLogTarget()) target->AddException(e);
}

} // namespace pelvor
