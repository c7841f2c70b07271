// A log target for command-line tools: while it lives, errors, warnings and information
// lines of the layers below (where a conversion's sound starts, a file read through before
// its encode) reach the user on the standard error, one line each.
#pragma once

#include <cstdio>
#include <exception>
#include <span>
#include <string_view>

#include "foundation/format.h"
#include "foundation/log.h"

namespace pelvor {

class TStderrLog : public ILogTarget {
public:
    TStderrLog() : FBefore(GlobalLogTarget()) { SetGlobalLogTarget(this); }
    // The target before this one gets the lines again: a command run inside a longer-lived
    // process leaves its log as it found it.
    ~TStderrLog() override { SetGlobalLogTarget(FBefore); }
    TStderrLog(const TStderrLog&) = delete;
    TStderrLog& operator=(const TStderrLog&) = delete;

    void AddText(const void*, TLog_Kind kind, std::string_view text) override {
        if (kind == LK_ERROR || kind == LK_WARNING || kind == LK_INFO)
            std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
    }
    void AddFormatted(const void* sender, TLog_Kind kind, std::string_view pattern,
                      std::span<const FormatArg> args) override {
        AddText(sender, kind, SafeFormatArgs(pattern, args));
    }
    void AddException(const std::exception& e) override { AddText(nullptr, LK_ERROR, e.what()); }

private:
    ILogTarget* FBefore;
};

} // namespace pelvor
