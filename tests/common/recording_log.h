// A log target for tests: keeps every line with its kind while it is registered.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "foundation/log.h"

namespace pelvor::test {

struct LoggedLine {
    TLog_Kind kind;
    std::string text;
    friend bool operator==(const LoggedLine&, const LoggedLine&) = default;
};

// Destruction clears the global target instead of restoring an earlier one, so two recorders must
// not overlap.
class RecordingLog : public ILogTarget {
public:
    RecordingLog() { SetGlobalLogTarget(this); }
    ~RecordingLog() override { SetGlobalLogTarget(nullptr); }

    void AddText(const void*, TLog_Kind kind, std::string_view text) override {
        Add(kind, std::string(text));
    }
    // The arguments are only viewed, so the text is formatted now and stored as a string.
    void AddFormatted(const void*, TLog_Kind kind, std::string_view pattern,
                      std::span<const FormatArg> args) override {
        Add(kind, SafeFormatArgs(pattern, args));
    }
    // An exception brings no kind of its own, so it is recorded as an error.
    void AddException(const std::exception& e) override { Add(LK_ERROR, e.what()); }

    // Returns a copy taken under the lock, so callers can walk it while other threads log.
    std::vector<LoggedLine> Lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    void Add(TLog_Kind kind, std::string text) {
        const std::lock_guard lock(mutex_);
        lines_.push_back({kind, std::move(text)});
    }

    mutable std::mutex mutex_;
    std::vector<LoggedLine> lines_;
};

} // namespace pelvor::test
