// Logging by kind from anywhere in the system.
//
// The free procedures forward to the process-wide log component when one exists and do
// nothing otherwise, so library code logs without knowing whether anyone listens.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>

#include "foundation/format.h"

namespace pelvor {

enum TLog_Kind : std::uint8_t {
    LK_DECORATION,
    LK_VERBOSE,
    LK_INFO,
    LK_IMPORTANT,
    LK_HINT,
    LK_WARNING,
    LK_ERROR,
    LK_CRITICAL,
    LK_DBG_1,
    LK_DBG_2,
    LK_DBG_3,
    LK_DBG_4,
    LK_DBG_5,
};

// What the free procedures talk to; the log component implements it and registers itself
// as the global target for its lifetime.
class ILogTarget {
public:
    virtual ~ILogTarget() = default;
    virtual void AddText(const void* sender, TLog_Kind kind, std::string_view text) = 0;
    virtual void AddFormatted(const void* sender, TLog_Kind kind, std::string_view pattern,
                              std::span<const FormatArg> args) = 0;
    virtual void AddException(const std::exception& e) = 0;
};

// The registered target, or null. Set and cleared by the log component only.
ILogTarget* GlobalLogTarget();
void SetGlobalLogTarget(ILogTarget* target);

void AddLog(TLog_Kind kind, std::string_view text);
void AddLogFrom(const void* sender, TLog_Kind kind, std::string_view text);
void AddLogFmtArgs(const void* sender, TLog_Kind kind, std::string_view pattern,
                   std::span<const FormatArg> args);
void AddLogException(const std::exception& e);

template <typename... Args>
void AddLogFmt(TLog_Kind kind, std::string_view pattern, const Args&... args) {
    if (!GlobalLogTarget()) return;
    const FormatArg list[] = {FormatArg(args)..., FormatArg(std::int64_t{0})};
    AddLogFmtArgs(nullptr, kind, pattern, std::span<const FormatArg>(list, sizeof...(Args)));
}

template <typename... Args>
void AddLogFmtFrom(const void* sender, TLog_Kind kind, std::string_view pattern,
                   const Args&... args) {
    if (!GlobalLogTarget()) return;
    const FormatArg list[] = {FormatArg(args)..., FormatArg(std::int64_t{0})};
    AddLogFmtArgs(sender, kind, pattern, std::span<const FormatArg>(list, sizeof...(Args)));
}

} // namespace pelvor
