// The log component: records tagged with a kind, translated when added, kept in memory and
// written to log files on each file's trigger. A crash file is rewritten on every change while
// the program runs and removed at a clean stop, so the next start can tell that the previous
// run ended abnormally.
//
// One component per process at most; while it exists the free procedures of log.h reach it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/date_time_text.h"
#include "foundation/log.h"
#include "foundation/special_paths.h"

namespace pelvor {

using TLog_Kinds = std::uint16_t; // one bit per TLog_Kind
constexpr TLog_Kinds LogKindBit(TLog_Kind kind) {
    return static_cast<TLog_Kinds>(1u << kind);
}
constexpr TLog_Kinds kAllUserKinds = 255;        // LK_DECORATION to LK_CRITICAL
constexpr TLog_Kinds kDefaultAcceptKinds = 4095; // every kind but LK_DBG_5

enum TLog_Sorting : std::uint8_t {
    LS_NONE,
    LS_MOST_RECENT_FIRST,
    LS_MOST_RECENT_LAST,
    LS_MOST_VERBOSE_FIRST,
    LS_MOST_VERBOSE_LAST,
    LS_ID,
    LS_ALPHABETICAL,
};

enum TLog_Storage_Style : std::uint8_t {
    LSS_OVERWRITE,
    LSS_APPEND_TOP,
    LSS_APPEND_BOTTOM,
    LSS_TIMED_LOGFILENAME,
};

enum TLog_Save_Trigger : std::uint8_t {
    LST_AT_PROGRAM_CLOSE,
    LST_ON_EVERY_CHANGE,
    LST_CRASH_LOG_FILE,
    LST_ONCE_PER_SECOND,
    LST_ONCE_PER_TEN_SECOND,
    LST_ONCE_PER_MINUTE,
};

// The 12-character text of a kind ("Error       ").
const char* LogKindText(TLog_Kind kind);

struct TLogRecord {
    std::uint32_t Id = 0;
    const void* Source = nullptr;
    std::string Unlocalised;
    std::string localised;
    TLog_Kind Kind = LK_INFO;
    TDateTime When = 0;
    std::int64_t Ticks = 0;

    std::string Kind_AsText() const { return LogKindText(Kind); }
    // Sets the kind whose text equals `text` exactly; any other text changes nothing.
    void SetKind_AsText(std::string_view text);
    // "yyyy-mm-dd hh:nn:ss", tab, kind text, tab, the translated or the untranslated text.
    std::string GetLine(bool use_localised) const;
    // Replaces the first {id}, {date}, {time}, {datetime}, {kind}, {engtext}, {loctext}, {tick}.
    std::string GetFormatedLine(std::string_view format) const;
};

class TCustomLog;

// One output file of the log.
class TLogFile {
public:
    TLogFile(TCustomLog& log, std::string name);
    ~TLogFile(); // gives the final save
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    std::string name;
    Tspecial_Path location = SP_APPDATA;
    std::string path = "log";
    TLog_Sorting sort_style = LS_MOST_RECENT_FIRST;
    TLog_Storage_Style storage_style = LSS_APPEND_TOP;
    TLog_Save_Trigger trigger = LST_AT_PROGRAM_CLOSE;
    TLog_Kinds save_if_contains = kAllUserKinds;
    TLog_Kinds save_in_logfile = kAllUserKinds;
    std::int32_t max_line = 0; // 0: no limit
    bool save_localised = true;

    // Empty means the name followed by ".log".
    std::string filename() const { return Ffilename.empty() ? name + ".log" : Ffilename; }
    void set_filename(std::string_view value);
    // The full path: the crash file carries the process id, a timed file its start time.
    std::string FqFileName() const;
    void set_FqFileName(std::string_view full_name);
    void AssignTo(TLogFile& destination) const;

    TCustomLog& Log() const { return log_; }
    bool SaveRequired(bool app_closing) const;
    // Writes this run's block; false when nothing was to be written or the file failed.
    bool DoSave();
    // At a stop: saves what is due, or, for the crash file, removes it.
    void FinalSave();
    // The lock file standing for the crash marker shared by instances of the program.
    std::string CrashMarkerPath() const;
    // Whether the crash marker is held (taken by the crash check at start).
    bool HoldsCrashMarker() const { return FMutex >= 0; }

private:
    friend class TCustomLog;
    std::string BaseFileName() const; // the full path without the process-id part
    // Takes the crash marker; false when another instance holds it.
    bool TakeCrashMarker();
    std::string FindLeftoverCrashFile() const;

    TCustomLog& log_;
    std::string Ffilename;
    int FMutex = -1; // descriptor of the locked marker file
    TDateTime FStartDate;
    TDateTime FSaveDate;
    std::uint32_t FSaveID = 0;
    std::size_t FNbSavedLine = 0;
};

// Runs a call on the main thread and waits for it; the application implements it with its
// event loop. Without one, handlers run on the thread that adds the record.
class IMainThreadDispatcher {
public:
    virtual ~IMainThreadDispatcher() = default;
    virtual void Synchronize(const std::function<void()>& call) = 0;
};

class TCustomLog : public ILogTarget {
public:
    // Raises std::runtime_error when a log component exists already.
    TCustomLog();
    ~TCustomLog() override;
    TCustomLog(const TCustomLog&) = delete;
    TCustomLog& operator=(const TCustomLog&) = delete;

    std::vector<std::unique_ptr<TLogFile>>& Files() { return FFiles; }
    TLogFile& AddFile(std::string name);

    TLog_Kinds Accept_kinds = kDefaultAcceptKinds;
    bool Thread_Translation_Requests = true;
    IMainThreadDispatcher* dispatcher = nullptr;

    std::function<void(TCustomLog& sender, TLog_Kind kind, std::string& text)> OnTranslationRequest;
    std::function<void(TCustomLog& sender, const TLogRecord& record)> OnLogAdded;
    std::function<void(TCustomLog& sender, const std::string& crash_file, TLogFile& file)>
        OnCrashFilePresent;

    void Start();
    void Stop();
    bool Started() const { return FStarted.load(); }

    void AddLog(const void* sender, TLog_Kind kind, std::string_view text);
    void AddLogFmt(const void* sender, TLog_Kind kind, std::string_view pattern,
                   std::span<const FormatArg> args);
    // Named placeholders ("{a,b}{a} and {b}").
    void AddLogComposed(const void* sender, TLog_Kind kind, std::string_view pattern,
                        std::span<const std::string> values);
    // "[x] text" or "[ ] text", whatever the started state and the accepted kinds.
    void AddBoolean(const void* sender, std::string_view text, bool value, TLog_Kind kind);
    void AddException(const std::exception& e) override;
    // The last system error (errno) with its text, when there is one.
    void AddWinError();
    void AddBasicInfo(TLog_Kind kind);
    void AddCommandLine(const std::vector<std::string>& arguments, bool hide_key, TLog_Kind kind);
    void AddMemory(TLog_Kind kind);

    // Saves every file whose trigger asks for it; answers how many were written.
    int SaveLog();
    void Clear();
    bool ThreadSave() const { return thread_save_on_.load(); }
    void SetThreadSave(bool value);

    std::string LastLogEntry() const;
    std::vector<TLogRecord> LogEvents() const; // a copy
    std::uint32_t CurrentId() const { return FCurrent_ID.load(); }
    TLog_Kinds LogContent() const { return FLogContent.load(); }

    // ILogTarget, for the free procedures.
    void AddText(const void* sender, TLog_Kind kind, std::string_view text) override {
        AddLog(sender, kind, text);
    }
    void AddFormatted(const void* sender, TLog_Kind kind, std::string_view pattern,
                      std::span<const FormatArg> args) override {
        AddLogFmt(sender, kind, pattern, args);
    }

private:
    friend class TLogFile;
    bool Accepts(TLog_Kind kind) const;
    std::string DoGetTranslation(TLog_Kind kind, std::string_view text);
    void AddRecord(const void* sender, TLog_Kind kind, std::string unlocalised,
                   std::string localised);
    void DoLogAdded(const TLogRecord& record);
    void RunOnMainThread(const std::function<void()>& call);
    void CrashCheck();
    void SessionLine(std::string_view english_event);
    void SaveThreadLoop();

    mutable std::mutex FLogEventsLock;
    std::vector<TLogRecord> FLogEvents;
    std::string FLastLogEntry;
    std::atomic<TLog_Kinds> FLogContent{0};
    std::atomic<std::uint32_t> FCurrent_ID{0};
    std::vector<std::unique_ptr<TLogFile>> FFiles;
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FNeed_Unloc{false};
    // Serialises every save: the save thread, the adding threads and the final saves.
    std::recursive_mutex FLogSaveLock;
    std::mutex handler_lock_; // guards OnLogAdded against its removal by a failing call

    // The save thread and its private wake-up (never shared with other processes).
    std::mutex save_signal_lock_;
    std::condition_variable save_signal_;
    bool save_requested_ = false;
    bool save_stopping_ = false;
    std::thread FthreadSave;
    std::atomic<bool> thread_save_on_{false};
    std::thread::id main_thread_;
};

} // namespace pelvor
