// Long operations, the finalizer and the write engine's reading of the medium, against the
// virtual drive. Every wait goes through the fake clock: an hour-long operation runs at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "drives/operations/long_operation.h"
#include "drives/operations/media_finalizer.h"
#include "drives/writing/write_engine.h"
#include "foundation/byte_order.h"
#include "loaded_drive.h"
#include "platform/mmc_profiles.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace long_operation_test {

using platform::MakeMedium;
using platform::MakeMultisessionMedium;
using platform::MediumProfile;
using platform::MediumState;
using platform::VirtualMedium;
using testing::LoadedDrive;

// The learnt durations go to a scratch registry.
class LongOpTest : public ::testing::Test {
protected:
    // Runs before the test body creates a device, so durations are neither read from nor written
    // to the folder the other tests use.
    void SetUp() override {
        const char* old = std::getenv("PELVOR_CONFIG_HOME");
        // Copied into a string at once, because the setenv below may invalidate the pointer getenv
        // returned.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("PELVOR_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
    }
    void TearDown() override {
        // A variable that was not set before is removed again; setting it to an empty string would
        // leave a different environment for later tests.
        if (saved_)
            setenv("PELVOR_CONFIG_HOME", saved_->c_str(), 1);
        else
            unsetenv("PELVOR_CONFIG_HOME");
    }

    test::ScratchFolder scratch_;
    std::optional<std::string> saved_;
};

// Sends READ DISC INFORMATION and keeps the low two bits of byte 2: 0 is an empty disc, 1 one that
// can be appended to, 2 a complete one. A refused command gives 0xFF, which two bits can never
// produce, so it cannot pass for a status.
std::uint8_t DiscStatus(TAbstractDevice& device) {
    std::array<std::uint8_t, 34> info{};
    const std::array<std::uint8_t, 10> cdb{0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0};
    return device.FastSendCommand(cdb, 1000, false, info.data(), info.size()) ? info[2] & 0x03
                                                                              : 0xFF;
}

// Sends WRITE(10) with the address big-endian at byte 2 and the sector count at byte 7; LBA 300
// becomes 00 00 01 2C. The 0x33 fill differs from zero, so a later read can tell written sectors
// from erased ones.
bool WriteSectors(TAbstractDevice& device, std::uint32_t lba, std::uint16_t count) {
    std::vector<std::uint8_t> data(count * 2048u, 0x33);
    std::array<std::uint8_t, 10> cdb{0x2A};
    StoreBE32(&cdb[2], lba);
    StoreBE16(&cdb[7], count);
    return device.FastSendCommand(cdb, 1000, true, data.data(),
                                  static_cast<std::uint32_t>(data.size()));
}

// Collects what an operation reports. The callback holds a pointer to this object, so it must stay
// in place for as long as the operation can report.
struct Progress {
    void Attach(TLongOp& op) {
        op.OnProgress = [this](TLongOp&, TDateTime, TDateTime remaining, std::uint16_t value) {
            values.push_back(value);
            remainingDays.push_back(remaining);
        };
    }
    std::vector<std::uint16_t> values;
    std::vector<TDateTime> remainingDays;
};

// Runs each operation on a medium it suits and then asks the drive, not the operation, what state
// the disc is in. The operations are synchronous here, so the start call returns with the outcome
// settled and no Tick is needed.
TEST_F(LongOpTest, EachOperationRunsToItsMediumState) {
    struct Case {
        const char* name;
        VirtualMedium medium;
        std::uint16_t written; // sectors written first
        std::function<bool(TAbstractDevice&)> start;
        // Expected DiscStatus afterwards: closing a session leaves the disc appendable (1),
        // closing the disc makes it complete (2), and blanking empties it (0).
        std::uint8_t status;
    };
    std::unique_ptr<TLongOp> op;
    const auto make = [&](auto* created, auto run) {
        // op takes ownership before the run, which keeps the operation alive after the start call
        // for the checks on its result and text.
        op.reset(created);
        return run(*created);
    };
    const Case cases[] = {
        {"flush", MakeMedium(MediumProfile::CdR, MediumState::Blank), 0,
         [&](TAbstractDevice& d) {
             return make(new TSynchronizeCache(&d), [](auto& o) { return o.StartSync(); });
         },
         0},
        {"close session", MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank), 32,
         [&](TAbstractDevice& d) {
             return make(new TCloseSession(&d), [](auto& o) { return o.StartCloseSession(0x1B); });
         },
         1},
        {"close disc", MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank), 32,
         [&](TAbstractDevice& d) {
             return make(new TCloseDisc(&d), [](auto& o) { return o.StartCloseDisc(0x1B); });
         },
         2},
        {"close track", MakeMedium(MediumProfile::CdR, MediumState::Blank), 32,
         [&](TAbstractDevice& d) {
             return make(new TCloseTrack(&d), [](auto& o) { return o.StartCloseTrack(mmc::kCdR); });
         },
         1},
        {"blank", MakeMultisessionMedium(MediumProfile::CdRw, {500}, true), 0,
         [&](TAbstractDevice& d) {
             return make(new TBlankMedia(&d), [](auto& o) {
                 o.SetQuickOp(true);
                 return o.StartBlank();
             });
         },
         0},
        {"format", MakeMedium(MediumProfile::DvdPlusRw, MediumState::Blank), 0,
         [&](TAbstractDevice& d) {
             return make(new TFormatMedia(&d),
                         [](auto& o) { return o.StartFormat(mmc::kDvdPlusRw); });
         },
         2},
        {"format BD-RE", MakeMedium(MediumProfile::BdRe, MediumState::Blank), 0,
         [&](TAbstractDevice& d) {
             return make(new TFormatMedia(&d), [](auto& o) { return o.StartFormat(mmc::kBdRe); });
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedDrive loaded(c.medium);
        // The closing operations need recorded data to close; the others take the medium as it was
        // made.
        if (c.written) {
            ASSERT_TRUE(WriteSectors(loaded.device, 0, c.written));
        }
        ASSERT_TRUE(c.start(loaded.device));
        EXPECT_TRUE(op->Success()) << op->ErrorText();
        EXPECT_FALSE(op->InProgress());
        EXPECT_EQ(op->ErrorText(), op->OpName() + " completed successfully");
        EXPECT_EQ(DiscStatus(loaded.device), c.status);
        EXPECT_LT(loaded.wait.now, 60000u); // a few polls of the fake clock
    }
}

TEST_F(LongOpTest, ProgressAndTheLearntDuration) {
    LoadedDrive loaded(MakeMultisessionMedium(MediumProfile::CdRw, {500}, true));
    // Makes the erase last over many commands, so that polling sees it under way and several
    // progress values arrive.
    loaded.drive->SetLongOperationCommands(40);
    TBlankMedia blank(&loaded.device);
    Progress progress;
    progress.Attach(blank);
    ASSERT_TRUE(blank.StartBlank());
    ASSERT_TRUE(blank.Success());
    ASSERT_GE(progress.values.size(), 3u);
    // Progress may repeat a value but never goes back, and it ends at 65535, the full scale.
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    EXPECT_EQ(progress.values.back(), 65535);
    // The drive's first report says 0 done: the remaining time stays a number.
    EXPECT_EQ(progress.values.front(), 0);
    for (const TDateTime remaining : progress.remainingDays)
        EXPECT_TRUE(std::isfinite(remaining) && remaining >= 0);
    // The first estimate came from the work and the drive's write speed; the next one is
    // what this run took, kept for this drive, medium and speed.
    EXPECT_NE(blank.Uid().find("_CD-RW_"), std::string::npos);
    // Read after the run, so this is the learnt duration and no longer the first estimate.
    const double took = blank.EstimatedMs();
    EXPECT_GT(took, 0);
    // The same kind of medium again, so that the second run looks up the entry the first one
    // stored.
    loaded.drive->InsertMedium(MakeMultisessionMedium(MediumProfile::CdRw, {500}, true));
    loaded.device.WaitForNewlyInsertedMediaReadiness(30);
    // A tenth of the first run's 40 commands, so an estimate equal to the old duration can only
    // come from the stored entry and not from this run.
    loaded.drive->SetLongOperationCommands(4);
    TBlankMedia again(&loaded.device);
    bool checked = false;
    again.OnStart = [&](TLongOp& o) {
        // Compared at the start, because finishing the run replaces the estimate with the new
        // duration.
        EXPECT_DOUBLE_EQ(o.EstimatedMs(), took);
        checked = true;
    };
    ASSERT_TRUE(again.StartBlank());
    // Without this the test would also pass if OnStart were never called.
    EXPECT_TRUE(checked);
}

TEST_F(LongOpTest, FirstEstimateFromTheWorkAndTheSpeed) {
    LoadedDrive loaded(MakeMedium(MediumProfile::DvdPlusRw, MediumState::Blank));
    for (const bool quick : {false, true}) {
        TFormatMedia format(&loaded.device);
        format.SetQuickOp(quick);
        // StartFormat now returns with the format still running, so the first estimate can be read
        // before a measured duration replaces it.
        format.SetSynchronous(false);
        ASSERT_TRUE(format.StartFormat(mmc::kDvdPlusRw));
        const double speed = loaded.drive->CurrentWriteSpeed();
        // The estimate is the amount of work divided by the write speed, in milliseconds. At a
        // speed of 8000 a full format would be put at 101640 ms and a quick one at 3960 ms.
        EXPECT_NEAR(format.EstimatedMs(), (quick ? 31680.0 : 813120.0) / speed * 1000, 1);
        EXPECT_TRUE(format.InProgress());
        while (format.InProgress()) {
            // Sleeping only moves the fake clock; Tick is what polls the drive and ends the
            // operation. Both are needed, or the loop would not finish.
            loaded.wait.SleepMs(format.PollIntervalMs());
            format.Tick();
        }
        // The quick round must start from a blank disc as well, not from the one just formatted.
        loaded.drive->InsertMedium(MakeMedium(MediumProfile::DvdPlusRw, MediumState::Blank));
        loaded.device.WaitForNewlyInsertedMediaReadiness(30);
    }
}

// For a drive that accepts a command and then stays busy: the start call still returns true, and
// the failure shows only in Success, IsTimedOut and the error text.
TEST_F(LongOpTest, ADriveThatNeverFinishesIsAFailure) {
    struct Case {
        const char* name;
        VirtualMedium medium;
        std::function<std::unique_ptr<TLongOp>(TAbstractDevice&)> start;
        // The least fake time that must pass before the operation gives up: 15 seconds for a
        // flush, three minutes for the others. Giving up sooner would fail slow but working
        // drives.
        std::uint64_t atLeastMs;
    };
    const Case cases[] = {
        {"flush", MakeMedium(MediumProfile::CdR, MediumState::Blank),
         [](TAbstractDevice& d) {
             auto op = std::make_unique<TSynchronizeCache>(&d);
             EXPECT_TRUE(op->StartSync());
             return op;
         },
         15000},
        {"close session", MakeMultisessionMedium(MediumProfile::DvdPlusR, {100}, false),
         [](TAbstractDevice& d) {
             // The session is open: the drive has one to close.
             auto op = std::make_unique<TCloseSession>(&d);
             EXPECT_TRUE(op->StartCloseSession(0x1B));
             return op;
         },
         180000},
        {"format", MakeMedium(MediumProfile::DvdPlusRw, MediumState::Blank),
         [](TAbstractDevice& d) {
             auto op = std::make_unique<TFormatMedia>(&d);
             EXPECT_TRUE(op->StartFormat(mmc::kDvdPlusRw));
             return op;
         },
         180000},
        {"blank", MakeMultisessionMedium(MediumProfile::CdRw, {500}, true),
         [](TAbstractDevice& d) {
             auto op = std::make_unique<TBlankMedia>(&d);
             EXPECT_TRUE(op->StartBlank());
             return op;
         },
         180000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, since the table is const and the DVD+R case needs its last session reopened;
        // with that session closed there would be nothing to close.
        VirtualMedium medium = c.medium;
        if (c.medium.profile == MediumProfile::DvdPlusR) medium.sessions.back().closed = false;
        LoadedDrive loaded(medium);
        // No number of commands at all means that the operation never ends.
        loaded.drive->SetLongOperationCommands(std::nullopt);
        // Measured from here, because loading the medium may already have moved the fake clock.
        const std::uint64_t start = loaded.wait.now;
        const auto op = c.start(loaded.device);
        EXPECT_FALSE(op->Success());
        EXPECT_FALSE(op->InProgress());
        EXPECT_TRUE(op->IsTimedOut());
        EXPECT_GE(loaded.wait.now - start, c.atLeastMs);
        EXPECT_NE(op->ErrorText(), op->OpName() + " completed successfully");
    }
}

TEST_F(LongOpTest, FormatTimedOutIsStopped) {
    LoadedDrive loaded(MakeMedium(MediumProfile::BdRe, MediumState::Blank));
    loaded.drive->SetLongOperationCommands(std::nullopt);
    TFormatMedia format(&loaded.device);
    // True although the format fails: the drive took the command, and the time-out came later.
    EXPECT_TRUE(format.StartFormat(mmc::kBdRe));
    EXPECT_FALSE(format.Success());
    EXPECT_FALSE(loaded.drive->LongOperationRunning()); // the stop list reached it
    // With the stuck format stopped, the drive is usable again without waiting.
    EXPECT_TRUE(loaded.device.Ready(0));
}

TEST_F(LongOpTest, RefusedCommandsAndProfilesWithoutAnOperation) {
    LoadedDrive cdr(MakeMedium(MediumProfile::CdR, MediumState::Closed));
    TBlankMedia blank(&cdr.device);
    EXPECT_FALSE(blank.CanBlank());
    EXPECT_FALSE(blank.IsBlank());
    // The drive refuses the erase of a closed write-once disc outright, so here the start call
    // itself returns false, unlike a time-out.
    EXPECT_FALSE(blank.StartBlank());
    EXPECT_FALSE(blank.Success());
    EXPECT_NE(blank.ErrorText().find("30"), std::string::npos); // the sense of the refusal

    TCloseSession session(&cdr.device);
    // The profile passed in decides, not the CD-R in the drive. With nothing to close the call
    // counts as done and Success is true; an unsuitable profile gives false for both.
    EXPECT_TRUE(session.StartCloseSession(0x43)); // a BD-RE has no session to close
    EXPECT_TRUE(session.Success());
    EXPECT_FALSE(session.StartCloseSession(0x08)); // nor can a CD-ROM be closed
    EXPECT_FALSE(session.Success());

    TFormatMedia format(&cdr.device);
    EXPECT_TRUE(format.StartFormat(mmc::kCdR)); // nothing to do without HD-burn
    // The other outcome for a profile without a format: plain CD-R is accepted as nothing to do,
    // sequential BD-R is refused.
    EXPECT_FALSE(format.StartFormat(mmc::kBdRSequential));
    EXPECT_FALSE(format.CanFormat());
}

TEST_F(LongOpTest, CloseTrackClosesTheTrackBeforeABlankOne) {
    LoadedDrive loaded(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    ASSERT_TRUE(WriteSectors(loaded.device, 0, 32));
    // Wrapped around the drive after the write, so the log holds only what the second device and
    // the close send. Both devices share one drive and one fake clock.
    auto log = std::make_shared<testing::RecordingTransport>(loaded.drive);
    TAbstractDevice device(log, &loaded.wait);
    TCloseTrack close(&device);
    ASSERT_TRUE(close.StartCloseTrack(mmc::kCdR));
    // 0x5B is CLOSE TRACK/SESSION. Finding it shows that the operation sent a real close and did
    // not succeed by skipping the work.
    const auto it = std::find(log->opcodes.begin(), log->opcodes.end(), 0x5B);
    ASSERT_NE(it, log->opcodes.end());
    EXPECT_TRUE(close.Success());
}

// A clock safe to share with the erase's worker thread.
class SharedWait final : public IDeviceWaitServices {
public:
    std::uint64_t NowMs() override { return now; }
    // Derived from the same counter, so the two clocks cannot drift apart: 5 ms reads as 5000 us.
    std::uint64_t NowUs() override { return now * 1000; }
    void SleepMs(std::uint32_t ms) override { now += ms; }
    bool ProcessMessage() override {
        // Time moves only through SleepMs, so a caller waiting here must give up its time slice
        // for the worker thread to get on.
        std::this_thread::yield();
        return true;
    }
    void Beep(std::uint32_t, std::uint32_t) override {}
    // Atomic because the test thread and the worker both advance and read it.
    std::atomic<std::uint64_t> now = 0;
};

TEST_F(LongOpTest, DvdPlusRwEraseWritesAnEmptyVolume) {
    SharedWait wait;
    auto drive = std::make_shared<platform::VirtualDrive>(
        platform::StandardWriterModel(platform::MediumFamily::Bd));
    VirtualMedium medium = MakeMedium(MediumProfile::DvdPlusRw, MediumState::Closed);
    drive->InsertMedium(medium);
    TAbstractDevice device(drive, &wait);
    ASSERT_TRUE(device.WaitForNewlyInsertedMediaReadiness(30));
    // Puts non-zero data at sector 300, inside the range a quick erase covers, so the zero read
    // back later proves the overwrite.
    ASSERT_TRUE(WriteSectors(device, 300, 1));

    TBlankPlusRW erase(&device);
    erase.SetQuickOp(true);
    ASSERT_TRUE(erase.StartBlank());
    EXPECT_FALSE(erase.StartBlank()); // one at a time
    // The erase runs alongside this loop; Tick lets the operation notice on the caller's thread
    // that the work has ended.
    while (erase.InProgress()) {
        wait.SleepMs(erase.PollIntervalMs());
        erase.Tick();
    }
    ASSERT_TRUE(erase.Success()) << erase.ErrorText();
    // A quick erase stops at sector 1024, well past both sectors read below.
    EXPECT_EQ(erase.CurrentLba(), 1024);
    std::vector<std::uint8_t> data(2048);
    // READ(10) of sector 16, where ISO 9660 puts the first volume descriptor. Type 1 and "CD001"
    // mark a primary descriptor, and the volume size stands at byte 80.
    const std::array<std::uint8_t, 10> read16{0x28, 0, 0, 0, 0, 16, 0, 0, 1, 0};
    ASSERT_TRUE(device.FastSendCommand(read16, 1000, false, data.data(), 2048));
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(std::string(data.begin() + 1, data.begin() + 6), "CD001");
    EXPECT_EQ(LoadLE32(&data[80]), 0u); // an empty volume
    // 0x012C is sector 300, which held 0x33 before the erase.
    const std::array<std::uint8_t, 10> read300{0x28, 0, 0, 0, 0x01, 0x2C, 0, 0, 1, 0};
    ASSERT_TRUE(device.FastSendCommand(read300, 1000, false, data.data(), 2048));
    EXPECT_EQ(data[0], 0);

    TWriteEngine engine(&device);
    // The disc carries a valid descriptor and still counts as blank, because the volume it
    // describes has no sectors.
    EXPECT_TRUE(engine.IsBlank());
}

// --- finalizer -------------------------------------------------------------------------

std::vector<std::string> Messages(const TMediaFinalizer& finalizer) {
    std::vector<std::string> messages;
    for (const std::string& line : finalizer.Report()) {
        // Looking backwards from position 0 makes this a test for the start of the line. The part
        // in brackets varies, so the text after "]: " is all that the tests compare.
        EXPECT_EQ(line.rfind("FINALISATION [", 0), 0u);
        messages.push_back(line.substr(line.find("]: ") + 3));
    }
    return messages;
}

// Runs the whole chain of closing operations for each profile and mode. The number of steps is
// read off the report, and the resulting state of the disc off the drive.
TEST_F(LongOpTest, FinalizerChainsByProfile) {
    struct Case {
        const char* name;
        VirtualMedium medium;
        std::uint16_t profile;
        bool tao;
        bool multisession;
        // How many operations the finalizer is to run one after another for this profile and mode.
        std::size_t steps;
        std::uint8_t status;
    };
    const Case cases[] = {
        {"CD-R track at once", MakeMedium(MediumProfile::CdR, MediumState::Blank), 0x09, true,
         false, 4, 2},
        {"CD-R session at once, multisession", MakeMedium(MediumProfile::CdR, MediumState::Blank),
         0x09, false, true, 2, 2}, // the write parameters ask for no next session
        {"DVD+R multisession", MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank), 0x1B, false,
         true, 3, 1},
        {"DVD+R", MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank), 0x1B, false, false, 3,
         2},
        {"DVD+RW", MakeMedium(MediumProfile::DvdPlusRw, MediumState::Closed), 0x1A, false, false, 2,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedDrive loaded(c.medium);
        // Gives each chain recorded data to close.
        ASSERT_TRUE(WriteSectors(loaded.device, 0, 32));
        TMediaFinalizer finalizer(&loaded.device);
        finalizer.SetMediaProfile(c.profile);
        finalizer.SetTaoWritingMode(c.tao);
        finalizer.SetMultisession(c.multisession);
        std::vector<std::uint16_t> progress;
        finalizer.OnProgress = [&](TMediaFinalizer&, TDateTime, TDateTime, std::uint16_t p) {
            progress.push_back(p);
        };
        bool completed = false;
        // Stores InProgress instead of plain true: the callback must come while the finalizer
        // still counts as running.
        finalizer.OnCompleted = [&](TMediaFinalizer& f) { completed = f.InProgress(); };
        ASSERT_TRUE(finalizer.StartFinalize());
        finalizer.SetMultisession(!c.multisession); // ignored while it runs
        EXPECT_EQ(finalizer.Multisession(), c.multisession);
        ASSERT_TRUE(finalizer.WaitCompletion());
        EXPECT_TRUE(completed);
        EXPECT_TRUE(finalizer.Success());
        const auto messages = Messages(finalizer);
        // Start, then a start and an end line per step, then the end.
        EXPECT_EQ(messages.size(), 2 + 2 * c.steps);
        EXPECT_EQ(messages.front(), "finalisation started");
        EXPECT_EQ(messages.back(), "Finalisation complete");
        EXPECT_EQ(progress.back(), 65535);
        // Each finished step must report its exact share of 65535. With four steps these are
        // 16383, 32767 and 49151, rounded down by the integer division.
        for (std::size_t step = 1; step < c.steps; ++step)
            EXPECT_NE(std::find(progress.begin(), progress.end(), step * 65535 / c.steps),
                      progress.end())
                << step;
        EXPECT_EQ(DiscStatus(loaded.device), c.status);
    }
}

TEST_F(LongOpTest, FinalizerReportOfAFlushAlone) {
    LoadedDrive loaded(MakeMedium(MediumProfile::BdRe, MediumState::Closed));
    TMediaFinalizer finalizer(&loaded.device);
    // A rewritable BD has no track, session or disc to close, so the flush is the only step and
    // the report has 2 + 2 * 1 = 4 lines.
    finalizer.SetMediaProfile(0x43);
    ASSERT_TRUE(finalizer.StartFinalize());
    ASSERT_TRUE(finalizer.WaitCompletion());
    EXPECT_EQ(Messages(finalizer),
              (std::vector<std::string>{"finalisation started", "Flushing device cache",
                                        "Flush device cache - Completed with success",
                                        "Finalisation complete"}));
}

TEST_F(LongOpTest, FinalizerFailures) {
    TMediaFinalizer none;
    // With no device the chain never starts, so the report has the reason alone, without a start
    // or end line.
    EXPECT_FALSE(none.StartFinalize());
    EXPECT_EQ(Messages(none), (std::vector<std::string>{"No selected device"}));

    LoadedDrive loaded(MakeMedium(MediumProfile::DvdRom, MediumState::Closed));
    TMediaFinalizer rom(&loaded.device);
    rom.SetMediaProfile(0x10);
    bool completed = false;
    rom.OnCompleted = [&](TMediaFinalizer&) { completed = true; };
    // A read-only profile is refused, yet OnCompleted is still called, so a caller waiting for
    // that callback is not left hanging.
    EXPECT_FALSE(rom.StartFinalize());
    EXPECT_TRUE(completed);
    EXPECT_FALSE(rom.Success());
    EXPECT_FALSE(rom.InProgress());

    // A step that fails leaves a warning and the chain goes on.
    LoadedDrive hung(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    ASSERT_TRUE(WriteSectors(hung.device, 0, 32));
    // The steps of this chain can now end only by timing out.
    hung.drive->SetLongOperationCommands(std::nullopt);
    TMediaFinalizer cd(&hung.device);
    cd.SetMediaProfile(0x09);
    ASSERT_TRUE(cd.StartFinalize());
    // WaitCompletion tells that the chain reached its end, not that it went well; Success carries
    // the outcome and one failed step is enough to make it false.
    ASSERT_TRUE(cd.WaitCompletion());
    EXPECT_FALSE(cd.Success());
    const auto messages = Messages(cd);
    // Start, two lines for each of two steps, and the end: the second step ran although the first
    // had timed out. Index 2 is the line that ends the first step.
    EXPECT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[2].rfind("Flush device cache - Completed with warning \"", 0), 0u);
}

// --- write engine ----------------------------------------------------------------------

TEST_F(LongOpTest, WriteEngineSpaceAndRewritabilityPerMedium) {
    struct Case {
        const char* name;
        VirtualMedium medium;
        std::uint16_t profile;
        // In sectors: real is what can still be written to the disc as it is, blank is the figure
        // for the disc when empty. They part on an appendable disc, where real loses what is
        // recorded and blank does not.
        std::int64_t real, blank;
        bool rewritable;
    };
    const std::uint32_t cd = platform::NominalCapacity(MediumProfile::CdR);
    const std::uint32_t dvd = platform::NominalCapacity(MediumProfile::DvdPlusR);
    const std::uint32_t dl = platform::NominalCapacity(MediumProfile::DvdPlusRDualLayer);
    // This drive offers BD formats only with spare areas (a type parameter), which the
    // blank capacity of a BD-R does not count.
    const std::uint32_t bd = platform::NominalCapacity(MediumProfile::BdR);
    // A CD loses this gap as well when another session is added, so an open CD-R with 1000 sectors
    // has cd - 1000 - gap left; the DVD and BD rows subtract the 1000 alone.
    const std::uint32_t gap = platform::SessionGap(platform::MediumFamily::Cd, true);
    // A CD's last possible lead-out start comes as M:S:F, two seconds ahead of block 0: a
    // blank disc holds exactly its capacity, not 150 sectors more.
    const std::int64_t cdLeadOut = cd;
    // One recorded session of 1000 sectors on a disc that is not finalized.
    const auto appendable = [](MediumProfile profile) {
        return MakeMultisessionMedium(profile, {1000}, false);
    };
    const Case cases[] = {
        {"blank CD-R", MakeMedium(MediumProfile::CdR, MediumState::Blank), 0x09, cdLeadOut,
         cdLeadOut, false},
        {"appendable CD-R", MakeMultisessionMedium(MediumProfile::CdR, {1000}, false), 0x09,
         cd - 1000 - gap, cdLeadOut, false},
        // A finalized disc: nothing writable; its capacity descriptor holds what it recorded.
        {"finalized CD-R", MakeMultisessionMedium(MediumProfile::CdR, {1000}, true), 0x09, 0, 1000,
         false},
        {"blank CD-RW", MakeMedium(MediumProfile::CdRw, MediumState::Blank), 0x0A, cdLeadOut,
         cdLeadOut, true},
        {"blank DVD-R", MakeMedium(MediumProfile::DvdMinusR, MediumState::Blank), 0x11, dvd, dvd,
         false},
        {"blank DVD+R", MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank), 0x1B, dvd, 0,
         false},
        {"blank DVD+RW", MakeMedium(MediumProfile::DvdPlusRw, MediumState::Blank), 0x1A, dvd, dvd,
         true},
        {"blank DVD+R DL", MakeMedium(MediumProfile::DvdPlusRDualLayer, MediumState::Blank), 0x2B,
         dl, dl, false},
        {"blank BD-R", MakeMedium(MediumProfile::BdR, MediumState::Blank), 0x41, bd, 0, false},
        // Formatted again, a BD-RE holds what it is formatted to.
        {"blank BD-RE", MakeMedium(MediumProfile::BdRe, MediumState::Blank), 0x43, bd, bd, true},
        {"DVD-ROM", MakeMedium(MediumProfile::DvdRom, MediumState::Closed), 0x10, 0, 0, false},
        // A disc with a session of 1000 sectors has the rest left, whatever the whole disc
        // would hold.
        {"appendable DVD-R", appendable(MediumProfile::DvdMinusR), 0x11, dvd - 1000, dvd, false},
        {"appendable DVD-RW", appendable(MediumProfile::DvdMinusRwSequential), 0x14, dvd - 1000,
         dvd, true},
        {"appendable DVD+R", appendable(MediumProfile::DvdPlusR), 0x1B, dvd - 1000, 0, false},
        {"appendable DVD+RW", appendable(MediumProfile::DvdPlusRw), 0x1A, dvd - 1000, dvd, true},
        {"appendable BD-R", appendable(MediumProfile::BdR), 0x41, bd - 1000, 0, false},
        {"appendable BD-RE", appendable(MediumProfile::BdRe), 0x43, bd - 1000, bd, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedDrive loaded(c.medium);
        TWriteEngine engine(&loaded.device);
        EXPECT_EQ(engine.GetProfile(), c.profile);
        EXPECT_EQ(engine.RealFreeSpace(), c.real);
        EXPECT_EQ(engine.BlankFreeSpace(), c.blank);
        // With true, FreeSpace must agree with the blank figure, including the rows where that is
        // 0.
        EXPECT_EQ(engine.FreeSpace(true), c.blank);
        EXPECT_EQ(engine.Rewritable(), c.rewritable);
    }
}

// A drive that reports a high-density CD (HD-BURN) as the current profile of the blank CD-R
// it holds.
class HighDensityCdTransport : public platform::IScsiTransport {
public:
    explicit HighDensityCdTransport(std::shared_ptr<platform::IScsiTransport> drive)
        : drive_(std::move(drive)) {}
    bool SendCommand(const platform::ScsiCommand& command) override {
        // The real drive answers first and only a successful answer is altered, so failures and
        // their sense pass through untouched.
        const bool answered = drive_->SendCommand(command);
        constexpr std::uint8_t kGetConfiguration = 0x46;
        // The current profile is in bytes 6 and 7 of the GET CONFIGURATION header, high byte
        // first. A caller that asked for fewer than 8 bytes has no room for it, and writing there
        // would overrun its buffer.
        if (answered && !command.cdb.empty() && command.cdb[0] == kGetConfiguration &&
            command.dataLength >= 8) {
            command.data[6] = 0;
            // Only the low byte is kept, so profile must be below 0x100.
            command.data[7] = static_cast<std::uint8_t>(profile);
        }
        return answered;
    }
    std::uint16_t profile = mmc::kCdAtipR;

private:
    std::shared_ptr<platform::IScsiTransport> drive_;
};

// A high-density CD holds twice the blocks before its lead-out, which its ATIP gives as an
// address two seconds after block 0, as every other CD's.
TEST_F(LongOpTest, AHighDensityCdHoldsTwiceItsBlocks) {
    const std::int64_t cd = platform::NominalCapacity(MediumProfile::CdR);
    for (const std::uint16_t profile : {mmc::kCdAtipR, mmc::kCdAtipRw}) {
        SCOPED_TRACE(profile);
        LoadedDrive loaded(MakeMedium(MediumProfile::CdR, MediumState::Blank));
        // The disc was made ready through the plain drive; the altered profile is seen only by the
        // second device, which the engine uses.
        auto transport = std::make_shared<HighDensityCdTransport>(loaded.drive);
        transport->profile = profile;
        TAbstractDevice device(transport, &loaded.wait);
        TWriteEngine engine(&device);
        // Stops here if the altered profile did not get through, as the capacity would then be
        // that of an ordinary CD.
        ASSERT_EQ(engine.GetProfile(), profile);
        EXPECT_EQ(engine.RealFreeSpace(), 2 * cd);
    }
}

TEST_F(LongOpTest, WriteEngineDiscStateAndProfileFallback) {
    LoadedDrive appendable(MakeMultisessionMedium(MediumProfile::CdR, {1000, 2000}, false));
    TWriteEngine engine(&appendable.device);
    // Called for its reading of the disc, not its result; the getters below report what that
    // reading found.
    engine.RealFreeSpace();
    EXPECT_EQ(engine.DiscStatus(), 1);
    // Two recorded sessions and the empty one that is open for the next write; the last track
    // number is 3 for the same reason.
    EXPECT_EQ(engine.SessionCount(), 3);
    EXPECT_EQ(engine.LastTrackNumber(), 3);
    // The next session starts after 1000 + 2000 sectors and the gaps between sessions, hence
    // beyond 3000.
    EXPECT_GT(engine.FirstSectorIndex(), 3000);
    EXPECT_EQ(engine.LastMediaType(), MT_CD);
    EXPECT_FLOAT_EQ(engine.ReferenceSpeed(), 176.4f);

    LoadedDrive rw(MakeMedium(MediumProfile::CdRw, MediumState::Closed));
    // The sense 5/20/00 means an invalid command code, as from a drive that lacks the command. The
    // engine must then find the CD-RW profile some other way.
    rw.drive->InjectFault({5, 0x20, 0x00}, 3, 0x46); // no GET CONFIGURATION
    TWriteEngine fallback(&rw.device);
    EXPECT_EQ(fallback.GetProfile(), 0x0A);
    EXPECT_EQ(fallback.Device(), &rw.device);
}

// A drive that fails its readiness test after the capacity reading earns one warning, and the tray
// may move only if the caller allowed it. The capacity already read is returned in both cases.
TEST_F(LongOpTest, CapacityCheckWarnsAndReloadsOnlyWhenAsked) {
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload);
        LoadedDrive loaded(MakeMedium(MediumProfile::DvdMinusR, MediumState::Blank));
        auto log = std::make_shared<testing::RecordingTransport>(loaded.drive);
        TAbstractDevice device(log, &loaded.wait);
        TWriteEngine engine(&device);
        engine.SetReloadTrayWhenStuck(reload);
        std::vector<std::string> warnings;
        engine.OnLog = [&](TWriteEngine&, TLog_Kind kind, std::string_view text, auto) {
            // Other kinds of log lines are left out, so the count below covers warnings alone.
            if (kind == LK_WARNING) warnings.emplace_back(text);
        };
        // The pages' own readiness tests go on past a drive that is not in transition;
        // the one after the reading finds the drive still failing.
        loaded.drive->InjectFault({4, 0x3E, 0x02}, 3, 0x00);
        EXPECT_EQ(engine.BlankFreeSpace(), platform::NominalCapacity(MediumProfile::DvdMinusR));
        ASSERT_EQ(warnings.size(), 1u);
        // 0x1B is START STOP UNIT, which moves the tray; two of them make one reload, out and back
        // in.
        const auto trayMoves = std::count(log->opcodes.begin(), log->opcodes.end(), 0x1B);
        EXPECT_EQ(trayMoves, reload ? 2 : 0);
    }
}

// Covers both ways to the answer: a disc with nothing recorded, and one whose volume descriptor
// has to be read.
TEST_F(LongOpTest, WriteEngineBlankTest) {
    LoadedDrive blank(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank));
    EXPECT_TRUE(TWriteEngine(&blank.device).IsBlank());
    test::ScratchFolder images;
    std::string volume(64 * 2048, '\0');
    // Sector 16 gets descriptor type 1 and, at byte 80, a size of 64 sectors. That non-zero size
    // sets it apart from the empty volume an erase leaves behind, which counts as blank.
    volume[16 * 2048] = 1;
    volume[16 * 2048 + 80] = 64; // a volume of 64 sectors
    volume[256 * 0 + 300] = 7;
    const auto image = images.Write("v.iso", volume);
    LoadedDrive recorded(MakeMedium(MediumProfile::DvdRom, MediumState::Closed, image));
    EXPECT_FALSE(TWriteEngine(&recorded.device).IsBlank());
}

} // namespace long_operation_test
} // namespace pelvor
