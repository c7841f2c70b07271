/*
 * Exercises the log component from the free logging calls down to the bytes in its files.
 * Constructing a component makes it the global target; Start opens the session, records are then
 * filtered, translated, numbered and kept, and Stop writes the closing lines. Each log file picks
 * its own record kinds, order, storage style and moment of saving, and the tests read the results
 * back from a folder of their own. Further tests cover crash files left by other processes, a
 * failing handler and saving from a separate thread.
 */
#include "foundation/log_component.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace pelvor {
namespace log_component_test {

namespace fs = std::filesystem;

// Points the data and runtime folders at a temporary folder before a component exists, so log
// files from the user's real sessions can neither disturb a test nor be changed by it.
class LogComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("pelvor_log_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        setenv("XDG_DATA_HOME", root_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(root_);
    }

    fs::path LogFolder() const { return root_ / "log"; }
    // The process id in the name separates the crash file of this run from one left behind by
    // another process.
    fs::path CrashFile() const {
        return LogFolder() / ("crash_PID" + std::to_string(::getpid()) + ".log");
    }

    // Reads a log file as a list of lines and checks its form on the way: a UTF-8 mark in front
    // and CR LF behind every line. For "a\r\nb\r\n" after the mark, the position moves from 0 to 3
    // to 6 and two lines result.
    static std::vector<std::string> Lines(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::string content{std::istreambuf_iterator<char>(in), {}};
        EXPECT_TRUE(content.starts_with("\xEF\xBB\xBF")) << file;
        // The mark check does not stop the test, so three bytes are dropped here even when it has
        // failed.
        content.erase(0, 3);
        std::vector<std::string> lines;
        for (std::size_t pos = 0; pos < content.size();) {
            const std::size_t end = content.find("\r\n", pos);
            EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
            // A last line without an ending is reported once; without this break the position
            // would never move past it.
            if (end == std::string::npos) break;
            lines.push_back(content.substr(pos, end - pos));
            pos = end + 2;
        }
        return lines;
    }

    // Takes what follows the last tab. With no tab, rfind gives npos, adding 1 wraps to 0, and the
    // whole line is returned.
    static std::string TextOf(const std::string& line) { return line.substr(line.rfind('\t') + 1); }

    fs::path root_;
};

TEST_F(LogComponentTest, FreeProceduresDoNothingWithoutAComponent) {
    // Holds only if no earlier test in this process left a component alive.
    ASSERT_EQ(GlobalLogTarget(), nullptr);
    AddLog(LK_ERROR, "nobody listens");
    AddLogFmt(LK_INFO, "%d", 1);
    AddLogException(std::runtime_error("x"));
    {
        TCustomLog log;
        EXPECT_EQ(GlobalLogTarget(), &log);
        // The inner handler checks the message and throws again, so that the outer check can also
        // verify the type. The failed second component must leave the first one registered, as the
        // calls below still reach it.
        EXPECT_THROW(
            {
                try {
                    TCustomLog second;
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "Log component can be only added once per application");
                    throw;
                }
            },
            std::runtime_error);
        AddLog(LK_INFO, "before start"); // dropped: not started
        EXPECT_TRUE(log.LogEvents().empty());
        log.Start();
        AddLogFmtFrom(&log, LK_WARNING, "%d files in %s", 3, "dir");
        AddLog(LK_DBG_5, "not accepted");
        log.AddBoolean(nullptr, "Burn proof", true, LK_DBG_5); // whatever the accepted kinds
        const auto events = log.LogEvents();
        // The session start, the formatted warning and the boolean. The record sent before Start
        // and the one of a kind not accepted use up no number, hence Id 2 for the warning.
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[1].localised, "3 files in dir");
        EXPECT_EQ(events[1].Source, &log);
        EXPECT_EQ(events[1].Id, 2u);
        EXPECT_EQ(events[2].localised, "[x] Burn proof");
        EXPECT_EQ(log.LastLogEntry(), "[x] Burn proof");
    }
    EXPECT_EQ(GlobalLogTarget(), nullptr);
}

TEST_F(LogComponentTest, RecordLinesAndKindTexts) {
    TLogRecord record;
    // The 500 milliseconds are cut off in the line, not rounded up.
    record.When = EncodeDateTime({2026, 12, 10, 14, 3, 9, 500});
    record.Kind = LK_ERROR;
    record.Unlocalised = "Drive not ready";
    record.localised = "Lecteur pas prêt";
    // The kind is padded to 12 characters to line up the columns: "Error" gets seven blanks. The
    // argument chooses between the translated and the English text.
    EXPECT_EQ(record.GetLine(true), "2026-12-10 14:03:09\tError       \tLecteur pas prêt");
    EXPECT_EQ(record.GetLine(false), "2026-12-10 14:03:09\tError       \tDrive not ready");
    EXPECT_EQ(record.GetFormatedLine("{kind}|{engtext}|{id}"), "Error       |Drive not ready|0");
    for (int k = LK_DECORATION; k <= LK_DBG_5; ++k)
        EXPECT_EQ(std::string(LogKindText(static_cast<TLog_Kind>(k))).size(), 12u);
    record.SetKind_AsText("Hint        ");
    EXPECT_EQ(record.Kind, LK_HINT);
    record.SetKind_AsText("Hint");
    EXPECT_EQ(record.Kind, LK_HINT);
}

TEST_F(LogComponentTest, CrashFileLivesWhileRunningAndMainFileIsWrittenAtStop) {
    {
        TCustomLog log;
        log.Start();
        ASSERT_TRUE(fs::exists(CrashFile()));
        EXPECT_FALSE(fs::exists(LogFolder() / "main.log")); // written at program close
        AddLog(LK_ERROR, "first failure");
        // The newest record stands first, so the session start is the last line.
        const auto crash = Lines(CrashFile());
        ASSERT_EQ(crash.size(), 2u);
        EXPECT_TRUE(std::regex_match(
            crash[0],
            std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\tError       \tfirst failure)")));
        EXPECT_TRUE(std::regex_match(
            TextOf(crash[1]),
            std::regex(R"(\*{20} Log session start \d\d-[A-Z][a-z]{2} [\d:.]{12} PID \d+\*{20})")));
        log.Stop();
        EXPECT_FALSE(fs::exists(CrashFile()));
        const auto main = Lines(LogFolder() / "main.log");
        // From the top: session stop, the error, session start, and two lines with a single blank
        // that separate this run from earlier ones.
        ASSERT_EQ(main.size(), 5u);
        EXPECT_NE(TextOf(main[0]).find(" Log session stop   "), std::string::npos);
        EXPECT_EQ(TextOf(main[1]), "first failure");
        EXPECT_EQ(main[3], " ");
        EXPECT_EQ(main[4], " ");
    }
    EXPECT_FALSE(fs::exists(CrashFile()));
}

TEST_F(LogComponentTest, AppendTopKeepsOneBlockOfThisRunAboveEarlierRuns) {
    fs::create_directories(LogFolder());
    std::ofstream(LogFolder() / "main.log", std::ios::binary) << "\xEF\xBB\xBF"
                                                              << "old 1\r\nold 2\r\n";
    TCustomLog log;
    // The component comes with its files in place: the first is main.log, the second is the crash
    // file.
    TLogFile& main = *log.Files()[0];
    main.trigger = LST_ON_EVERY_CHANGE;
    // Session lines are of another kind, so this mask leaves only the three records of the test.
    main.save_in_logfile = LogKindBit(LK_INFO); // no session lines
    log.Start();
    for (const char* text : {"one", "two", "three"})
        AddLog(LK_INFO, text);
    const auto lines = Lines(LogFolder() / "main.log");
    std::vector<std::string> texts;
    for (const auto& line : lines)
        texts.push_back(line.find('\t') == std::string::npos ? line : TextOf(line));
    // The file is saved after each record, yet the run's lines appear once: a save replaces the
    // block of this run and keeps the old lines beneath it.
    EXPECT_EQ(texts, (std::vector<std::string>{"three", "two", "one", " ", " ", "old 1", "old 2"}));
}

TEST_F(LogComponentTest, LineLimitDropsTheOldestLines) {
    fs::create_directories(LogFolder());
    std::ofstream old(LogFolder() / "main.log", std::ios::binary);
    old << "\xEF\xBB\xBF";
    for (int i = 0; i < 10; ++i)
        old << "old\r\n";
    // Closed before the component starts, so that all ten lines are on disk when it reads the
    // file.
    old.close();
    TCustomLog log;
    TLogFile& main = *log.Files()[0];
    main.trigger = LST_ON_EVERY_CHANGE;
    main.max_line = 5;
    log.Start();
    for (int i = 0; i < 7; ++i) {
        AddLogFmt(LK_INFO, "line %d", i);
        // Checked after each record, since the limit covers the whole file, old lines and
        // separators included, and not just the records of this run.
        EXPECT_LE(Lines(LogFolder() / "main.log").size(), 5u);
    }
    const auto lines = Lines(LogFolder() / "main.log");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(TextOf(lines[0]), "line 6");
}

TEST_F(LogComponentTest, AppendBottomAndOverwriteStyles) {
    TCustomLog log;
    TLogFile& bottom = log.AddFile("bottom");
    bottom.storage_style = LSS_APPEND_BOTTOM;
    bottom.sort_style = LS_ID;
    bottom.trigger = LST_ON_EVERY_CHANGE;
    bottom.save_in_logfile = LogKindBit(LK_INFO);
    TLogFile& alpha = log.AddFile("");
    alpha.storage_style = LSS_OVERWRITE;
    alpha.sort_style = LS_ALPHABETICAL;
    alpha.trigger = LST_ON_EVERY_CHANGE;
    alpha.save_in_logfile = LogKindBit(LK_INFO);
    // An empty name is replaced by a numbered one; this file comes after main, crash and bottom,
    // which makes it the fourth.
    EXPECT_EQ(alpha.filename(), "logfile4.log");
    log.Start();
    for (const char* text : {"b", "c", "a"})
        AddLog(LK_INFO, text);
    auto bottom_lines = Lines(LogFolder() / "bottom.log");
    // Two separator lines, then b, c, a in the order they were added. Here the separators stand
    // above the run, as it goes below older content.
    ASSERT_EQ(bottom_lines.size(), 5u);
    EXPECT_EQ(bottom_lines[0], " ");
    EXPECT_EQ(TextOf(bottom_lines[2]), "b");
    EXPECT_EQ(TextOf(bottom_lines[4]), "a");
    auto alpha_lines = Lines(LogFolder() / "logfile4.log");
    // Overwriting needs no separators, so only the three sorted records remain.
    ASSERT_EQ(alpha_lines.size(), 3u);
    EXPECT_EQ(TextOf(alpha_lines[0]), "a");
    EXPECT_EQ(TextOf(alpha_lines[2]), "c");
}

TEST_F(LogComponentTest, LeftoverCrashFileIsReportedUnlessAnotherInstanceRuns) {
    fs::create_directories(LogFolder());
    std::ofstream(LogFolder() / "crash_PID999999.log") << "x";
    // Both rounds use the same leftover file. It must survive the first round unreported, or the
    // second would have nothing to find.
    for (bool other_instance : {true, false}) {
        SCOPED_TRACE(other_instance);
        int marker = -1;
        std::vector<std::string> reported;
        {
            TCustomLog log;
            log.OnCrashFilePresent = [&](TCustomLog&, const std::string& file, TLogFile&) {
                reported.push_back(file);
            };
            if (other_instance) {
                marker = ::open(log.Files()[1]->CrashMarkerPath().c_str(), O_RDWR | O_CREAT, 0600);
                // An flock lock belongs to the opened file and not to the process, so this lock
                // blocks the component just as one held by another program would. It has to be in
                // place before Start.
                ASSERT_EQ(::flock(marker, LOCK_EX | LOCK_NB), 0);
            }
            log.Start();
            log.Stop();
        }
        // Released only after the component is gone, so the other instance seems to run for its
        // whole life.
        if (marker >= 0) ::close(marker);
        if (other_instance) {
            EXPECT_TRUE(reported.empty());
        } else {
            EXPECT_EQ(reported,
                      (std::vector<std::string>{(LogFolder() / "crash_PID999999.log").string()}));
        }
    }
}

TEST_F(LogComponentTest, TranslationAndFailingNotification) {
    TCustomLog log;
    TLogFile& english = *log.Files()[0];
    english.save_localised = false;
    // The handler sees the format text before the numbers are filled in: "%d files" becomes "%d
    // fichiers", and only then "2 fichiers".
    log.OnTranslationRequest = [](TCustomLog&, TLog_Kind, std::string& text) {
        if (text == "%d files") text = "%d fichiers";
    };
    int calls = 0;
    log.OnLogAdded = [&](TCustomLog&, const TLogRecord& record) {
        ++calls;
        if (record.Kind == LK_WARNING) throw std::runtime_error("handler broke");
    };
    log.Start();
    AddLogFmt(LK_INFO, "%d files", 2);
    AddLog(LK_WARNING, "warn");
    AddLog(LK_INFO, "after");
    const auto events = log.LogEvents();
    // Session start, the translated text, the warning, the report on the failed handler, and
    // "after". The warning is kept although its notification threw, and logging goes on.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[1].localised, "2 fichiers");
    EXPECT_EQ(events[1].Unlocalised, "2 files"); // kept because a file stores English
    EXPECT_EQ(events[3].Kind, LK_CRITICAL);
    EXPECT_EQ(events[3].localised,
              "Exception raised during log notification. Message \"handler broke\"");
    EXPECT_EQ(calls, 3); // start, "2 fichiers", the failing one; then removed
}

TEST_F(LogComponentTest, ExceptionsAndCommandLine) {
    TCustomLog log;
    log.Start();
    AddLogException(std::invalid_argument("bad size"));
    // The serial key argument is left out, but the others keep their positions: the numbers go
    // from 00 to 02.
    log.AddCommandLine({"pelvor", "/serial_key=123", "-co"}, true, LK_INFO);
    log.AddMemory(LK_INFO);
    const auto events = log.LogEvents();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[1].localised, "Exception \"std::invalid_argument\" : \"bad size\"");
    EXPECT_EQ(events[2].localised, "Paramstr #00 : \"pelvor\"");
    EXPECT_EQ(events[3].localised, "Paramstr #02 : \"-co\"");
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the line and leaves the amount of memory open.
    EXPECT_EQ(events[4].localised.rfind("Total Physical Memory : ", 0), 0u);
}

// Records added from several threads while the save thread writes; runs under
// ThreadSanitizer as well.
TEST_F(LogComponentTest, SaveThreadWritesRecordsFromManyThreads) {
    TCustomLog log;
    TLogFile& every = log.AddFile("every");
    every.trigger = LST_ON_EVERY_CHANGE;
    every.storage_style = LSS_OVERWRITE;
    every.sort_style = LS_ID;
    // Without the session lines the file holds exactly the test's records, 4 threads with 50 each,
    // which gives the 200 lines expected below.
    every.save_in_logfile = LogKindBit(LK_INFO);
    log.SetThreadSave(true);
    log.Start();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                AddLogFmt(LK_INFO, "thread %d line %d", t, i);
        });
    // All records must be in before thread saving is switched off, as the last save happens there.
    for (auto& thread : threads)
        thread.join();
    log.SetThreadSave(false); // saves once more and ends
    // Counted before Stop, so the lines must come from the save thread and not from the save at
    // the end of the session.
    EXPECT_EQ(Lines(LogFolder() / "every.log").size(), 200u);
    log.Stop();
}

} // namespace log_component_test
} // namespace pelvor
