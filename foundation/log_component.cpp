/*
 * Turns log calls into timestamped records, keeps them in memory and writes them to files.
 * Ordinary calls pass the kind filter, are translated and formatted, and reach AddRecord, which
 * numbers and stores the record. DoLogAdded then saves the files that are due, directly or through
 * the save thread, and runs the notification handler. Each save rebuilds this run's block from the
 * records in memory instead of appending single lines. Saving takes FLogSaveLock first and
 * FLogEventsLock second, so a save must not be started with the events lock held.
 */
#include "foundation/log_component.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <typeinfo>

#include "foundation/locale_info.h"
#include "foundation/localise_string.h"
#include "foundation/path_names.h"
#include "foundation/size_texts.h"
#include "foundation/startup_values.h"
#include "foundation/text_helpers.h"
#include "foundation/version_info.h"
#include "platform/atomic_file.h"

namespace pelvor {
namespace {

namespace fs = std::filesystem;

// Indexed by the numeric value of TLog_Kind, so the order must follow the enum. Each text is
// padded to 12 characters, which keeps the columns of a log line aligned.
constexpr const char* kKindTexts[] = {
    "----        ", "Verbose     ", "Info        ", "Important   ", "Hint        ",
    "Warning     ", "Error       ", "Critical    ", "DEBUG LVL 1 ", "DEBUG LVL 2 ",
    "DEBUG LVL 3 ", "DEBUG LVL 4 ", "DEBUG LVL 5 "};
constexpr const char* kBom = "\xEF\xBB\xBF";
const std::string kStars(20, '*');

// Nanoseconds from the monotonic clock: 2 s and 5 ns give 2000000005. Sorting by this value is not
// disturbed when the wall clock is set back.
std::int64_t PerformanceCounter() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string ProcessIdText() {
    return std::to_string(::getpid());
}

void ReplaceFirst(std::string& text, std::string_view placeholder, std::string_view value) {
    const std::size_t at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

// typeid on the reference yields the dynamic type, so a derived exception is named by its own
// class. The demangled buffer is allocated with malloc and must be freed here, after its text has
// been copied; freeing null is harmless.
std::string ClassName(const std::exception& e) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(e).name();
    std::free(demangled);
    return name;
}

// The lines of a log file, without its byte-order mark and line ends.
std::vector<std::string> SplitLines(std::string_view content) {
    if (content.starts_with(kBom)) content.remove_prefix(3);
    std::vector<std::string> lines;
    // A line end at the very end adds no empty line: "a\r\nb\r\n" gives "a" and "b". A last line
    // without a line end is still kept.
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        content.remove_prefix(end + 1);
    }
    return lines;
}

std::string ReadAll(int fd) {
    std::string content;
    char buffer[65536];
    ssize_t n;
    // The offset is the number of bytes gathered so far, so the reads do not depend on the
    // descriptor's file position.
    while ((n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(content.size()))) > 0)
        content.append(buffer, static_cast<std::size_t>(n));
    return content;
}

// Sorted copies of the records, as each file orders them.
void SortRecords(std::vector<TLogRecord>& records, TLog_Sorting style, bool localised) {
    // Every style except LS_NONE falls back to the Id when the main key is equal, which makes the
    // order the same at each save. The verbose styles compare the enum value alone:
    // LS_MOST_VERBOSE_FIRST puts LK_DBG_1 (8) before LK_CRITICAL (7) and LK_DECORATION (0) last.
    auto by = [&](auto less) { std::stable_sort(records.begin(), records.end(), less); };
    switch (style) {
    case LS_NONE:
        break;
    case LS_MOST_RECENT_FIRST:
        by([](const auto& a, const auto& b) {
            return a.Ticks != b.Ticks ? a.Ticks > b.Ticks : a.Id > b.Id;
        });
        break;
    case LS_MOST_RECENT_LAST:
        by([](const auto& a, const auto& b) {
            return a.Ticks != b.Ticks ? a.Ticks < b.Ticks : a.Id < b.Id;
        });
        break;
    case LS_MOST_VERBOSE_FIRST:
        by([](const auto& a, const auto& b) {
            return a.Kind != b.Kind ? a.Kind > b.Kind : a.Id > b.Id;
        });
        break;
    case LS_MOST_VERBOSE_LAST:
        by([](const auto& a, const auto& b) {
            return a.Kind != b.Kind ? a.Kind < b.Kind : a.Id < b.Id;
        });
        break;
    case LS_ID:
        by([](const auto& a, const auto& b) { return a.Id < b.Id; });
        break;
    case LS_ALPHABETICAL:
        by([localised](const auto& a, const auto& b) {
            const std::string& ta = localised ? a.localised : a.Unlocalised;
            const std::string& tb = localised ? b.localised : b.Unlocalised;
            return ta != tb ? ta < tb : a.Id < b.Id;
        });
        break;
    }
}

std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A variable that is set but empty counts as unset.
    return runtime && *runtime ? runtime : fs::temp_directory_path().string();
}

} // namespace

const char* LogKindText(TLog_Kind kind) {
    return kind <= LK_DBG_5 ? kKindTexts[kind] : kKindTexts[0];
}

// ---------------------------------------------------------------------------- records

void TLogRecord::SetKind_AsText(std::string_view text) {
    for (std::size_t i = 0; i < std::size(kKindTexts); ++i)
        if (text == kKindTexts[i]) Kind = static_cast<TLog_Kind>(i);
}

std::string TLogRecord::GetLine(bool use_localised) const {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", When) + "\t" + LogKindText(Kind) + "\t" +
           (use_localised ? localised : Unlocalised);
}

std::string TLogRecord::GetFormatedLine(std::string_view format) const {
    std::string line(format);
    ReplaceFirst(line, "{id}", std::to_string(Id));
    ReplaceFirst(line, "{date}", FormatDateTime("yyyy-mm-dd", When));
    ReplaceFirst(line, "{time}", FormatDateTime("hh:nn:ss", When));
    ReplaceFirst(line, "{datetime}", FormatDateTime("yyyy-mm-dd hh:nn:ss", When));
    ReplaceFirst(line, "{kind}", LogKindText(Kind));
    ReplaceFirst(line, "{engtext}", Unlocalised);
    ReplaceFirst(line, "{loctext}", localised);
    ReplaceFirst(line, "{tick}", std::to_string(Ticks));
    return line;
}

// ---------------------------------------------------------------------------- files

TLogFile::TLogFile(TCustomLog& log, std::string file_name)
    : name(std::move(file_name)), log_(log), FStartDate(Now()), FSaveDate(FStartDate) {}

TLogFile::~TLogFile() {
    FinalSave();
    if (FMutex >= 0) ::close(FMutex);
}

void TLogFile::set_filename(std::string_view value) {
    // While no file name was set, one equal to the name is not stored. Ffilename stays empty and
    // filename() keeps following later changes of the name.
    if (!Ffilename.empty() || value != name) Ffilename = value;
}

std::string TLogFile::BaseFileName() const {
    return BuildSpecialPath(location, path, filename());
}

std::string TLogFile::FqFileName() const {
    const std::string base = BaseFileName();
    // The crash trigger is tested before the storage style, so a crash file carries the process id
    // even with the timed style. With process id 812, "crash.log" becomes "crash_PID812.log",
    // which FindLeftoverCrashFile recognises by its stem.
    if (trigger == LST_CRASH_LOG_FILE) return InsertBeforeExt(base, "_PID" + ProcessIdText());
    if (storage_style == LSS_TIMED_LOGFILENAME)
        return InsertBeforeExt(base, "_" + FormatDateTime("yyyy-mm-dd_hh-nn-ss", FStartDate));
    return base;
}

void TLogFile::set_FqFileName(std::string_view full_name) {
    location = SP_ABSOLUTE;
    path = FilePathPart(full_name, false);
    set_filename(FileNamePart(full_name));
}

void TLogFile::AssignTo(TLogFile& d) const {
    d.Ffilename = Ffilename;
    d.path = path;
    d.location = location;
    d.name = name;
    d.storage_style = storage_style;
    d.max_line = max_line;
    d.save_in_logfile = save_in_logfile;
    d.save_if_contains = save_if_contains;
    d.trigger = trigger;
    d.sort_style = sort_style;
}

bool TLogFile::SaveRequired(bool app_closing) const {
    // Ids only grow, so an Id no higher than the one noted at the last save means that nothing was
    // added since.
    if (log_.FCurrent_ID.load() <= FSaveID) return false;
    // FLogContent collects the kinds recorded so far, and Clear does not reset it. With
    // save_if_contains set to LogKindBit(LK_ERROR), which is 64, the file stays unwritten until
    // the first error; from then on save_in_logfile alone selects its lines.
    if ((log_.FLogContent.load() & save_if_contains) == 0) return false;
    // TDateTime counts days, hence 86400000 ms per day. FSaveDate starts at the construction of
    // the file, so a once-per-second file is first due one second after that. The time is looked
    // at only when a save is attempted; no timer runs here.
    const double elapsed_ms = (Now() - FSaveDate) * 86400000.0;
    switch (trigger) {
    case LST_AT_PROGRAM_CLOSE:
        return app_closing;
    case LST_ON_EVERY_CHANGE:
        return true;
    case LST_CRASH_LOG_FILE:
        // The crash file is due on every change while running but never at closing, where
        // FinalSave removes it instead.
        return !app_closing;
    case LST_ONCE_PER_SECOND:
        return app_closing || elapsed_ms >= 1000;
    case LST_ONCE_PER_TEN_SECOND:
        return app_closing || elapsed_ms >= 10000;
    case LST_ONCE_PER_MINUTE:
        return app_closing || elapsed_ms >= 60000;
    }
    return false;
}

bool TLogFile::DoSave() {
    std::lock_guard save_lock(log_.FLogSaveLock);
    std::vector<TLogRecord> records;
    {
        std::lock_guard lock(log_.FLogEventsLock);
        // Ids are handed out under the same lock, so FSaveID matches exactly the records copied
        // here. It moves on even when the filter leaves no record, which keeps SaveRequired false
        // until a new one arrives.
        FSaveID = log_.FCurrent_ID.load();
        for (const TLogRecord& record : log_.FLogEvents)
            if (save_in_logfile & LogKindBit(record.Kind)) records.push_back(record);
    }
    if (records.empty()) return false;
    SortRecords(records, sort_style, save_localised);

    const std::string file = FqFileName();
    std::error_code error;
    fs::create_directories(FilePathPart(file, false), error);
    if (error) return false;

    // The lock keeps other instances' writers out while this run's block is replaced.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return false;
    }
    std::vector<std::string> lines;
    // Only the append styles need the old content; the other two replace the whole file.
    if (storage_style == LSS_APPEND_TOP || storage_style == LSS_APPEND_BOTTOM)
        lines = SplitLines(ReadAll(fd));
    std::vector<std::string> block;
    for (const TLogRecord& record : records)
        block.push_back(record.GetLine(save_localised));
    const std::size_t limit = max_line > 0 ? static_cast<std::size_t>(max_line) : SIZE_MAX;
    // Number of lines that this run's previous save left in the file, capped by what is there now.
    // It is 0 at the first save, so blocks of earlier runs are kept.
    const std::size_t previous = std::min(lines.size(), FNbSavedLine);

    switch (storage_style) {
    case LSS_APPEND_TOP:
        // Takes out this run's old block and puts the new one on top, followed by two separator
        // lines. With 10 old lines, a save of 3 records gives 3 + 2 + 10 = 15 lines; a later save
        // of 4 records removes 5 and gives 4 + 2 + 10 = 16. The limit then cuts from the bottom,
        // where the oldest blocks are.
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(previous));
        lines.insert(lines.begin(), {" ", " "});
        lines.insert(lines.begin(), block.begin(), block.end());
        if (lines.size() > limit) lines.resize(limit);
        break;
    case LSS_APPEND_BOTTOM:
        // Mirror image of the case above: the block and its separators sit at the end, and the
        // limit drops lines from the start of the file.
        lines.erase(lines.end() - static_cast<std::ptrdiff_t>(previous), lines.end());
        lines.insert(lines.end(), {" ", " "});
        lines.insert(lines.end(), block.begin(), block.end());
        if (lines.size() > limit)
            lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(limit));
        break;
    case LSS_OVERWRITE:
    case LSS_TIMED_LOGFILENAME:
        lines = std::move(block);
        // The cut comes after sorting, so sort_style decides which records survive: with the most
        // recent first, the oldest are dropped.
        if (lines.size() > limit) lines.resize(limit);
        break;
    }
    std::string content = kBom;
    for (const std::string& line : lines)
        content += line + "\r\n";
    const bool written = platform::WriteFileAtomically(file, content);
    ::close(fd);
    if (!written) return false;
    // The 2 stands for the separator lines that the append styles write with the block. It must
    // change together with them, or the next save would remove the wrong number of lines.
    FNbSavedLine = records.size() + 2;
    FSaveDate = Now();
    return true;
}

void TLogFile::FinalSave() {
    std::lock_guard save_lock(log_.FLogSaveLock);
    if (SaveRequired(true)) {
        DoSave();
        return;
    }
    if (trigger != LST_CRASH_LOG_FILE) return;
    FSaveDate = Now();
    // Marks all records as saved, so that a save attempted after the removal does not create the
    // crash file again unless another record is added.
    FSaveID = log_.FCurrent_ID.load();
    FNbSavedLine = 0;
    std::error_code ignored;
    fs::remove(FqFileName(), ignored);
}

std::string TLogFile::CrashMarkerPath() const {
    std::string marker = BaseFileName();
    // Flattens the full path into one file name, so instances using the same log path share a
    // marker: "/home/u/log/crash.log" becomes "_home_u_log_crash.log". A long name keeps its last
    // 200 characters, where the paths are most likely to differ.
    std::replace(marker.begin(), marker.end(), '/', '_');
    std::replace(marker.begin(), marker.end(), '\\', '_');
    if (marker.size() > 200) marker = marker.substr(marker.size() - 200);
    return RuntimeFolder() + "/pelvor_crash" + marker + ".lock";
}

bool TLogFile::TakeCrashMarker() {
    const int fd = ::open(CrashMarkerPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The descriptor stays open because the lock lasts as long as it does. The destructor closes
    // it, and the system releases the lock when the process ends in any way, including a crash.
    FMutex = fd;
    return true;
}

std::string TLogFile::FindLeftoverCrashFile() const {
    const std::string base = BaseFileName();
    const std::string stem = FileNameNoExt(FileNamePart(base)) + "_PID";
    const std::string ext = FileExtPart(base);
    const std::string own = FileNamePart(FqFileName());
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(FilePathPart(base, false), error), end; !error && it != end;
         it.increment(error)) {
        const std::string file = it->path().filename().string();
        // This process's own crash file is skipped; another one with the same stem and extension
        // counts as left over.
        if (file != own && file.starts_with(stem) && file.ends_with(ext))
            found.push_back(it->path());
    }
    // Sorting makes the choice independent of the directory order. It compares text, not numbers
    // or age: "crash_PID10.log" comes before "crash_PID9.log".
    std::sort(found.begin(), found.end());
    return found.empty() ? std::string() : found.front().string();
}

// ---------------------------------------------------------------------------- component

TCustomLog::TCustomLog() : main_thread_(std::this_thread::get_id()) {
    // Checked before registering, so a failed construction leaves the existing component in place.
    // The constructing thread is remembered as the main thread, so the component must be created
    // there for RunOnMainThread to work.
    if (GlobalLogTarget())
        throw std::runtime_error("Log component can be only added once per application");
    SetGlobalLogTarget(this);
    TLogFile& main = AddFile("main");
    main.storage_style = LSS_APPEND_TOP;
    main.trigger = LST_AT_PROGRAM_CLOSE;
    main.max_line = 5000;
    TLogFile& crash = AddFile("crash");
    crash.storage_style = LSS_OVERWRITE;
    crash.trigger = LST_CRASH_LOG_FILE;
    crash.max_line = 0;
}

TCustomLog::~TCustomLog() {
    // Unregistering comes first so that new free-procedure calls no longer find this object. The
    // handlers are dropped before Stop, so the closing session line is recorded and saved without
    // calling back into the application.
    if (GlobalLogTarget() == this) SetGlobalLogTarget(nullptr);
    {
        std::lock_guard lock(handler_lock_);
        OnLogAdded = nullptr;
    }
    OnTranslationRequest = nullptr;
    Stop();
    SetThreadSave(false);
    // The file destructors call FinalSave, which uses FLogSaveLock and the record counters. Those
    // members are declared after FFiles and would be destroyed before it, so the files must go
    // here, while they still exist.
    FFiles.clear();
    Clear();
}

TLogFile& TCustomLog::AddFile(std::string name) {
    // With the two files made by the constructor, the first unnamed one becomes "logfile3". Files
    // are held by unique_ptr, so the returned reference stays valid when the vector grows.
    if (name.empty()) name = "logfile" + std::to_string(FFiles.size() + 1);
    FFiles.push_back(std::make_unique<TLogFile>(*this, std::move(name)));
    return *FFiles.back();
}

bool TCustomLog::Accepts(TLog_Kind kind) const {
    return FStarted.load() && (Accept_kinds & LogKindBit(kind)) != 0;
}

void TCustomLog::RunOnMainThread(const std::function<void()>& call) {
    // Calls directly when already on the main thread, since waiting there for the main thread
    // would block forever.
    if (dispatcher && std::this_thread::get_id() != main_thread_)
        dispatcher->Synchronize(call);
    else
        call();
}

std::string TCustomLog::DoGetTranslation(TLog_Kind kind, std::string_view text) {
    if (!OnTranslationRequest) return localise_string(text);
    std::string translated(text);
    // The request changes a local string by reference, which works because Synchronize returns
    // only after the call has run.
    auto request = [&] { OnTranslationRequest(*this, kind, translated); };
    if (Thread_Translation_Requests)
        request();
    else
        RunOnMainThread(request);
    return translated;
}

void TCustomLog::SessionLine(std::string_view english_event) {
    const TDateTime now = Now();
    const std::string pid = " PID " + ProcessIdText();
    std::string english = kStars + " " + std::string(english_event) + " " +
                          FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", now) + pid + kStars;
    const std::string event = english_event.starts_with("Log session start")
                                  ? localise_string("Log session start")
                                  : localise_string("Log session stop") + "  ";
    std::string translated = kStars + " " + event + " " +
                             FormatDateTime(localise_string("dd-mmm hh:nn:ss.zzz"), now) + pid +
                             kStars;
    // Goes straight to AddRecord, so session lines are recorded even when Accept_kinds leaves out
    // LK_DECORATION.
    AddRecord(nullptr, LK_DECORATION, std::move(english), std::move(translated));
}

void TCustomLog::Start() {
    if (FStarted.load()) return;
    // Tells the formatting methods whether any file needs the untranslated text. It is worked out
    // once per start, so save_localised has to be set before Start; otherwise formatted records
    // carry an empty Unlocalised.
    FNeed_Unloc =
        std::any_of(FFiles.begin(), FFiles.end(), [](const auto& f) { return !f->save_localised; });
    CrashCheck();
    // Must be set before the session line, because SaveLog does nothing while the log is not
    // started. With the default kinds and no save thread, that line already creates the crash
    // file.
    FStarted = true;
    SessionLine("Log session start");
}

void TCustomLog::Stop() {
    if (!FStarted.load()) return;
    SessionLine("Log session stop  ");
    // FStarted is still true here, so the session line is in memory and goes through the normal
    // path before each file gets its final save.
    for (const auto& file : FFiles)
        file->FinalSave();
    FStarted = false;
}

void TCustomLog::CrashCheck() {
    if (!OnCrashFilePresent) return;
    for (const auto& file : FFiles) {
        // A marker already held comes from an earlier start of this component, so the check is not
        // repeated for that file.
        if (file->trigger != LST_CRASH_LOG_FILE || file->HoldsCrashMarker()) continue;
        // Another running instance holds the marker: its crash file is alive, not left over.
        if (!file->TakeCrashMarker()) continue;
        const std::string leftover = file->FindLeftoverCrashFile();
        if (!leftover.empty()) {
            OnCrashFilePresent(*this, leftover, *file);
            return;
        }
    }
}

void TCustomLog::AddRecord(const void* sender, TLog_Kind kind, std::string unlocalised,
                           std::string localised) {
    TLogRecord record;
    record.Ticks = PerformanceCounter();
    record.Source = sender;
    record.When = Now();
    record.Unlocalised = std::move(unlocalised);
    record.localised = std::move(localised);
    record.Kind = kind;
    {
        std::lock_guard lock(FLogEventsLock);
        // Numbering and storing under one lock keeps FLogEvents in Id order. The vector gets a
        // copy; the local record is used after the unlock, when other threads may already be
        // growing the vector.
        record.Id = ++FCurrent_ID;
        FLogEvents.push_back(record);
        FLogContent |= LogKindBit(kind);
        FLastLogEntry = record.localised;
    }
    // Called after the lock is released: DoLogAdded may save, DoSave takes the same non-recursive
    // mutex, and a handler may read the log or add to it.
    DoLogAdded(record);
}

void TCustomLog::DoLogAdded(const TLogRecord& record) {
    if (ThreadSave()) {
        {
            std::lock_guard lock(save_signal_lock_);
            save_requested_ = true;
        }
        save_signal_.notify_one();
    } else {
        SaveLog();
    }
    std::function<void(TCustomLog&, const TLogRecord&)> handler;
    {
        std::lock_guard lock(handler_lock_);
        // The handler is copied and then called without the lock, so it may add records itself,
        // and another thread may remove OnLogAdded meanwhile.
        handler = OnLogAdded;
    }
    if (!handler) return;
    std::string failure;
    RunOnMainThread([&] {
        try {
            handler(*this, record);
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown";
        }
    });
    if (failure.empty()) return;
    {
        std::lock_guard lock(handler_lock_);
        // The failing handler is removed before its failure is logged; otherwise the new record
        // would call it again and could fail without end.
        OnLogAdded = nullptr;
    }
    const std::string text =
        "Exception raised during log notification. Message \"" + failure + "\"";
    AddRecord(nullptr, LK_CRITICAL, text, text);
}

void TCustomLog::AddLog(const void* sender, TLog_Kind kind, std::string_view text) {
    if (!Accepts(kind)) return;
    AddRecord(sender, kind, std::string(text), DoGetTranslation(kind, text));
}

void TCustomLog::AddLogFmt(const void* sender, TLog_Kind kind, std::string_view pattern,
                           std::span<const FormatArg> args) {
    if (!Accepts(kind)) return;
    // The English text is formatted only when a file will write it. The translation is looked up
    // for the pattern, not for the finished text, so one catalogue entry serves all argument
    // values.
    std::string english = FNeed_Unloc ? SafeFormatArgs(pattern, args) : std::string();
    AddRecord(sender, kind, std::move(english),
              SafeFormatArgs(DoGetTranslation(kind, pattern), args));
}

void TCustomLog::AddLogComposed(const void* sender, TLog_Kind kind, std::string_view pattern,
                                std::span<const std::string> values) {
    if (!Accepts(kind)) return;
    std::string english = FNeed_Unloc ? FormatNamed(pattern, values) : std::string();
    AddRecord(sender, kind, std::move(english),
              FormatNamed(DoGetTranslation(kind, pattern), values));
}

void TCustomLog::AddBoolean(const void* sender, std::string_view text, bool value, TLog_Kind kind) {
    const std::string translated_pattern =
        value ? DoGetTranslation(kind, "[x] %s") : DoGetTranslation(kind, "[ ] %s");
    // The text is translated on its own and then placed into the translated check-box pattern,
    // while the English side uses both untranslated.
    AddRecord(sender, kind, SafeFormat(value ? "[x] %s" : "[ ] %s", text),
              SafeFormat(translated_pattern, DoGetTranslation(kind, text)));
}

void TCustomLog::AddException(const std::exception& e) {
    AddLog(nullptr, LK_ERROR, "Exception \"" + ClassName(e) + "\" : \"" + e.what() + "\"");
}

void TCustomLog::AddWinError() {
    // Read before anything else, since later library calls may overwrite errno.
    const int code = errno;
    if (code == 0) return;
    AddLog(nullptr, LK_ERROR,
           SafeFormat("Windows Error 0x%.8X - ", code) + "\"" + std::strerror(code) + "\"");
}

// The information lines go through the free procedures, which reach this component (the only
// one while it lives), so that their patterns are literals of the translation catalogue.
void TCustomLog::AddBasicInfo(TLog_Kind kind) {
    // Calls below are qualified with pelvor:: because the member AddLogFmt would otherwise hide
    // the free template.
    const std::string exe = GetModuleFileNameStr();
    pelvor::AddLogFmt(kind, "OS : %s", OsDescription);
    pelvor::AddLogFmt(kind, "ExeName : %s", exe);
    std::string version;
    if (GetFileVersionText(exe, version)) pelvor::AddLogFmt(kind, "Version : %s", version);
    pelvor::AddLogFmt(kind, "User default language   : %s",
                      GetLocaleInfoText(UserDefaultLCID(), TLocaleInfo::LocalisedLanguage));
    pelvor::AddLogFmt(kind, "System default language : %s",
                      GetLocaleInfoText(SystemDefaultLCID(), TLocaleInfo::LocalisedLanguage));
}

void TCustomLog::AddCommandLine(const std::vector<std::string>& arguments, bool hide_key,
                                TLog_Kind kind) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string lowered = arguments[i];
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Leaves out each argument containing "key" in any letter case, so "--KEY=1" and
        // "keyboard" are both dropped. The others keep their index, which leaves a gap in the
        // numbering.
        if (hide_key && lowered.find("key") != std::string::npos) continue;
        AddLog(nullptr, kind, SafeFormat("Paramstr #%.2d : ", i) + "\"" + arguments[i] + "\"");
    }
}

void TCustomLog::AddMemory(TLog_Kind kind) {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return;
    // sysinfo reports sizes in multiples of mem_unit; a unit of 0 is taken as 1 byte.
    const std::uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    const std::uint64_t total_ram = info.totalram * unit;
    std::uint64_t available_ram = (info.freeram + info.bufferram) * unit;
    std::ifstream meminfo("/proc/meminfo");
    for (std::string key; meminfo >> key;) {
        std::uint64_t kib = 0;
        meminfo >> kib;
        // MemAvailable also counts reclaimable cache, so it replaces the rougher sum of free and
        // buffer memory whenever the kernel provides it. The file gives KiB.
        if (key == "MemAvailable:") available_ram = kib * 1024;
        meminfo.ignore(256, '\n');
    }
    rlimit address_space{};
    // Without an address-space limit, the total is taken as 2^47 bytes, or 128 TiB.
    const std::uint64_t user_space = 1ull << 47;
    const std::uint64_t total_virtual =
        ::getrlimit(RLIMIT_AS, &address_space) == 0 && address_space.rlim_cur != RLIM_INFINITY
            ? address_space.rlim_cur
            : user_space;
    std::uint64_t used_virtual = 0;
    std::ifstream status("/proc/self/status");
    for (std::string key; status >> key;) {
        if (key == "VmSize:") status >> used_virtual;
        status.ignore(256, '\n');
    }
    used_virtual *= 1024;
    // Percentage in use, in whole numbers: with 16 GiB in total and 4 GiB available, 100 - 25 =
    // 75. A total of 0 gives 0 instead of a division by zero.
    const std::uint64_t load = total_ram ? 100 - available_ram * 100 / total_ram : 0;
    const auto mb = [](std::uint64_t bytes) {
        return SizeToMbText(static_cast<std::int64_t>(bytes));
    };
    pelvor::AddLogFmt(kind, "Total Physical Memory : %s", mb(total_ram));
    pelvor::AddLogFmt(kind, "Available Physical Memory : %s", mb(available_ram));
    pelvor::AddLogFmt(kind, "Memory Load  : %d%%", load);
    pelvor::AddLogFmt(kind, "Total Virtual Memory : %s", mb(total_virtual));
    pelvor::AddLogFmt(kind, "Available Virtual Memory : %s",
                      mb(total_virtual > used_virtual ? total_virtual - used_virtual : 0));
    pelvor::AddLogFmt(kind, "Available extended Virtual Memory : %s", mb(0));
    pelvor::AddLogFmt(kind, "Total Memory : %s", mb(total_ram + info.totalswap * unit));
    pelvor::AddLogFmt(kind, "Available Memory : %s", mb(available_ram + info.freeswap * unit));
}

int TCustomLog::SaveLog() {
    if (!FStarted.load()) return 0;
    // Held across both the check and the write, so two threads cannot both find a file due for the
    // same records. DoSave locks it again, which the recursive mutex allows.
    std::lock_guard save_lock(FLogSaveLock);
    int saved = 0;
    for (const auto& file : FFiles)
        if (file->SaveRequired(false) && file->DoSave()) ++saved;
    return saved;
}

void TCustomLog::Clear() {
    std::lock_guard lock(FLogEventsLock);
    // Ids, the last entry and the collected kinds are kept, so comparisons with a file's FSaveID
    // stay valid.
    FLogEvents.clear();
}

std::string TCustomLog::LastLogEntry() const {
    std::lock_guard lock(FLogEventsLock);
    return FLastLogEntry;
}

std::vector<TLogRecord> TCustomLog::LogEvents() const {
    std::lock_guard lock(FLogEventsLock);
    return FLogEvents;
}

void TCustomLog::SetThreadSave(bool value) {
    if (value == ThreadSave()) return;
    if (value) {
        // No lock is needed for these flags, as the save thread does not exist yet.
        save_stopping_ = false;
        save_requested_ = false;
        FthreadSave = std::thread([this] { SaveThreadLoop(); });
        thread_save_on_ = true;
        return;
    }
    {
        std::lock_guard lock(save_signal_lock_);
        // Set under the lock so that the thread cannot miss the change between testing its
        // condition and going to sleep. The join then waits for its last save.
        save_stopping_ = true;
    }
    save_signal_.notify_one();
    FthreadSave.join();
    thread_save_on_ = false;
}

void TCustomLog::SaveThreadLoop() {
    for (bool stopping = false; !stopping;) {
        {
            std::unique_lock lock(save_signal_lock_);
            save_signal_.wait(lock, [this] { return save_requested_ || save_stopping_; });
            // Cleared before saving, so a record added during the save causes another round, while
            // several requests made before this point share one save. The save itself runs outside
            // the signal lock, so adding threads are not held up there.
            save_requested_ = false;
            stopping = save_stopping_;
        }
        SaveLog();
    }
}

} // namespace pelvor
