/*
 * Runs the writer selector's list holder against virtual drives and checks the captions, entries,
 * selection and current item it produces. A scripted inventory supplies the drives, each behind a
 * transport that can stall a command, so a test can freeze a check halfway and change things
 * around it. The check runs off the test thread; its results come back through the queued
 * dispatcher and land in the recording sink only when the test thread pumps that queue. Tests
 * therefore add drives first, then make the holder, start a check and wait for it before reading
 * the sink.
 */
#include "drives/writer_list/media_infos_holder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "device_test_support.h"
#include "drive_test_environment.h"
#include "foundation/ui_dispatcher.h"
#include "platform/virtual_drive/virtual_drive.h"
#include "platform/virtual_drive/virtual_drive_model.h"

namespace pelvor {
namespace writer_list_test {

constexpr const char* kProductKey = "\\Software\\Zel\\Pelvor\\5.0";

using platform::MediumFamily;
using platform::MediumProfile;
using platform::MediumState;

// Holds the first command after Arm until Release, as a slow drive would.
class GatedTransport : public platform::IScsiTransport {
public:
    explicit GatedTransport(std::shared_ptr<platform::IScsiTransport> next)
        : next_(std::move(next)) {}
    // The gate is decided under the mutex, but the command is forwarded after the lock is gone, so
    // Arm, WaitUntilHeld and Release never block behind a running command.
    bool SendCommand(const platform::ScsiCommand& command) override {
        {
            std::unique_lock lock(mutex_);
            if (armed_) {
                // Disarming before the wait limits the hold to one command per Arm; later commands
                // pass straight through, even while this one is still held.
                armed_ = false;
                held_ = true;
                changed_.notify_all();
                // Waiting gives up the mutex, which lets Release take it. The test's WaitUntilHeld
                // sleeps on the same condition variable, so both sides use notify_all: notify_one
                // could wake the wrong waiter.
                changed_.wait(lock, [this] { return !held_; });
            }
        }
        return next_->SendCommand(command);
    }
    // Affects the next command only, so it has to come before the action whose command should
    // stall. A Release that comes before that command does not disarm the gate.
    void Arm() {
        const std::lock_guard lock(mutex_);
        armed_ = true;
    }
    // Has no timeout: without an Arm and a following command it blocks forever. It also belongs
    // before Release, because held_ is false again afterwards.
    void WaitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    void Release() {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }

private:
    std::shared_ptr<platform::IScsiTransport> next_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool held_ = false;
};

// Drives that come and go at the test's word; List can be made to fail.
class ScriptedInventory : public platform::OpticalDriveInventory {
public:
    // Builds a fresh node list from the drives present at this moment. A failure is thrown to the
    // caller, and the guard frees the mutex on the way out.
    std::vector<platform::OpticalDriveNode> List() override {
        const std::lock_guard lock(mutex_);
        if (failing) throw std::runtime_error("inventory unreadable");
        std::vector<platform::OpticalDriveNode> nodes;
        platform::AppendVirtualDrives(nodes, drives_);
        return nodes;
    }
    // The medium goes in before the drive joins drives_, so List never shows the drive without it.
    // No change news is sent here, unlike in Remove. The returned gate lets the test stall this
    // drive's commands.
    std::shared_ptr<GatedTransport> Add(const std::string& name, MediumProfile profile,
                                        MediumState state, MediumFamily writer = MediumFamily::Bd) {
        auto drive =
            std::make_shared<platform::VirtualDrive>(platform::StandardWriterModel(writer));
        drive->InsertMedium(platform::MakeMedium(profile, state));
        auto gate = std::make_shared<GatedTransport>(drive);
        const std::lock_guard lock(mutex_);
        drives_.push_back({name, gate});
        return gate;
    }
    void Remove(const std::string& name) {
        {
            const std::lock_guard lock(mutex_);
            std::erase_if(drives_, [&](const auto& drive) { return drive.name == name; });
        }
        // Sent after the mutex is released: a listener that answered by calling List on this
        // thread would otherwise lock the same mutex twice.
        NotifyChange();
    }
    // Atomic because the test flips it while List may run on another thread.
    std::atomic<bool> failing = false;

private:
    std::mutex mutex_;
    std::vector<platform::NamedVirtualDrive> drives_;
};

// The writer selector's list as the tests see it; it must only be called on the
// user-interface thread (the test's).
class RecordingSink : public IWriterListSink {
public:
    // Leaves itemIndex alone, yet CurrentEntry gives null from here until the next fill: index 0
    // finds the text item without an entry, and index 1 is past the single item. The current drive
    // can't be read back from the sink during a check.
    void ShowChecking(const std::string& text) override {
        EXPECT_EQ(std::this_thread::get_id(), uiThread);
        items = {{text, nullptr}};
        enabled = false;
    }
    void ShowItems(std::vector<TWriterListItem> shown, int index) override {
        EXPECT_EQ(std::this_thread::get_id(), uiThread);
        items = std::move(shown);
        itemIndex = index;
        enabled = true;
        // Counts real fills only, not the checking text, so a test can prove that no late fill
        // arrived.
        ++fills;
    }
    std::shared_ptr<TMediaInfos> CurrentEntry() const override {
        if (itemIndex < 0 || itemIndex >= static_cast<int>(items.size())) return nullptr;
        return items[static_cast<std::size_t>(itemIndex)].Entry;
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        for (const auto& item : items)
            captions.push_back(item.Caption);
        return captions;
    }

    // Taken when the fixture is built, which happens on the thread that runs the test.
    std::thread::id uiThread = std::this_thread::get_id();
    std::vector<TWriterListItem> items;
    int itemIndex = -1;
    bool enabled = true;
    int fills = 0;
};

// Fixture that wires holder, inventory, dispatcher and sink together. The holder gets plain
// pointers to wait and ui and callbacks that capture the fixture, so it must be destroyed first;
// as a local of each test, it is.
class WriterListTest : public ::testing::Test {
protected:
    WriterListTest() { test::ForgetDriveLetters(); }

    std::unique_ptr<TMediaInfosHolder> MakeHolder() {
        TMediaInfosHolderEnvironment environment;
        environment.aspi.inventory = inventory;
        environment.aspi.wait = &wait;
        // Only the inventory's news wakes the connector's change thread.
        environment.aspi.pollIntervalMs = 3'600'000;
        environment.productKey = kProductKey;
        environment.dispatcher = &ui;
        // Lets the holder run posted work on the test thread while it waits; Check never pumps the
        // queue itself.
        environment.processMessages = [this] { ui.RunPending(); };
        auto holder = std::make_unique<TMediaInfosHolder>(std::move(environment));
        holder->OnDeviceParsingDone = [this](TMediaInfosHolder& sender) {
            EXPECT_FALSE(sender.DeviceParsing()) << "the end of a check comes after the fill";
            // Failed checks count too, so this is the number of checks ended, not of those that
            // succeeded.
            ++checksDone;
        };
        return holder;
    }

    // A check as the writer selector starts it, waited for as the selector does.
    void Check(TMediaInfosHolder& holder, std::uint8_t mode, bool addIso = false,
               char defaultDrive = 0) {
        holder.SetAllowedBurnMode(mode);
        holder.FillComboBox(&sink, true, addIso, defaultDrive);
        // Not a race with a fast check: the fill has to run on this thread, which is busy here
        // until the wait below.
        EXPECT_FALSE(sink.enabled);
        EXPECT_EQ(sink.Captions(), std::vector<std::string>{"Checking burners, please wait..."});
        // The result is ignored on purpose, since it is false after a failed check; tests that
        // care ask again afterwards.
        holder.Initialized();
        EXPECT_FALSE(holder.DeviceParsing());
    }

    std::shared_ptr<ScriptedInventory> inventory = std::make_shared<ScriptedInventory>();
    testing::FakeWait wait;
    TQueuedUiDispatcher ui;
    RecordingSink sink;
    int checksDone = 0;
};

TEST_F(WriterListTest, ImageCreationModeListsOnlyTheImageDestination) {
    inventory->Add("cd-r", MediumProfile::CdR, MediumState::Blank);
    auto holder = MakeHolder();
    Check(*holder, kModeIsoImageCreation);
    EXPECT_TRUE(holder->Initialized());
    EXPECT_EQ(checksDone, 1);
    ASSERT_EQ(sink.Captions(), std::vector<std::string>{"ISO Image creation"});
    EXPECT_TRUE(sink.enabled);
    EXPECT_EQ(sink.itemIndex, 0);
    const auto entry = sink.items[0].Entry;
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->IsISO());
    EXPECT_EQ(entry->MediaInsertedDetails().ReadyStatusID(), RSI_ImageFile);
    EXPECT_EQ(entry->MediaInsertedDetails().DiscInformation().Name, "ISO");
    // The image destination comes out selected without any select call, so the write can start at
    // once. Drive entries start unselected.
    EXPECT_TRUE(entry->Selected());
    EXPECT_EQ(holder->Selected(), entry);
    EXPECT_EQ(holder->Count(), 1);
    EXPECT_TRUE(holder->WriteCanStart());
}

TEST_F(WriterListTest, TheImageDestinationStaysFirstAndDrivesKeepTheirEntries) {
    inventory->Add("cd-r", MediumProfile::CdR, MediumState::Blank);
    inventory->Add("dvd-rom", MediumProfile::DvdRom, MediumState::Closed);
    auto holder = MakeHolder();
    Check(*holder, kModeDataDisc, true);
    ASSERT_EQ(holder->Count(), 3);
    const std::vector<std::string> captions = sink.Captions();
    EXPECT_EQ(captions[0], "ISO Image creation");
    const char first = holder->GetMediaInfo(1)->DosDevice();
    const char second = holder->GetMediaInfo(2)->DosDevice();
    ASSERT_NE(first, 0);
    // With the letter D, for example, the caption is "[D:] PELVOR VIRTUAL BD-RE 1.00". Both drives
    // show the same model because Add uses a BD writer by default, whatever the medium.
    EXPECT_EQ(captions[1], std::string("[") + first + ":] PELVOR VIRTUAL BD-RE 1.00");
    EXPECT_EQ(captions[2], std::string("[") + second + ":] PELVOR VIRTUAL BD-RE 1.00");
    EXPECT_EQ(holder->GetMediaInfo(1)->MediaInsertedDetails().ReadyStatusID(), RSI_CdSuitable);
    EXPECT_EQ(holder->GetMediaInfo(2)->MediaInsertedDetails().ReadyStatusID(), RSI_DvdNotSuitable);

    // Holding both entries keeps their addresses from being reused, so the comparisons below prove
    // that the second check kept the same objects.
    const auto image = holder->GetMediaInfo(0);
    const auto drive = holder->GetMediaInfo(1);
    Check(*holder, kModeDataDisc, true);
    EXPECT_EQ(holder->Count(), 3);
    EXPECT_EQ(holder->GetMediaInfo(0), image);
    EXPECT_EQ(holder->GetMediaInfo(1), drive);
    EXPECT_EQ(sink.Captions(), captions);
    EXPECT_EQ(checksDone, 2);
}

TEST_F(WriterListTest, WithoutDrivesTheListSaysSo) {
    auto holder = MakeHolder();
    Check(*holder, kModeDataDisc, true);
    // The image destination was asked for but is not offered without a drive. The message is an
    // item with a null entry and does not count as a device.
    EXPECT_EQ(holder->Count(), 0);
    ASSERT_EQ(sink.Captions(), std::vector<std::string>{"No burner found on your computer"});
    EXPECT_EQ(sink.items[0].Entry, nullptr);
    EXPECT_TRUE(sink.enabled);
    EXPECT_FALSE(holder->WriteCanStart());
}

// A check that fails leaves a list the user can use, saying why it is empty; the next
// check connects again.
TEST_F(WriterListTest, AFailedCheckLeavesAUsableListWithTheReason) {
    inventory->Add("cd-r", MediumProfile::CdR, MediumState::Blank);
    inventory->failing = true;
    auto holder = MakeHolder();
    Check(*holder, kModeDataDisc);
    EXPECT_FALSE(holder->Initialized());
    EXPECT_TRUE(sink.enabled);
    ASSERT_EQ(sink.items.size(), 1u);
    EXPECT_EQ(sink.items[0].Caption, "The burners could not be checked: inventory unreadable");
    EXPECT_EQ(checksDone, 1);

    inventory->failing = false;
    Check(*holder, kModeDataDisc);
    EXPECT_TRUE(holder->Initialized());
    EXPECT_EQ(holder->Count(), 1);

    // Failing during the scan of a connected connector ends the same way.
    inventory->failing = true;
    Check(*holder, kModeDataDisc);
    EXPECT_TRUE(sink.enabled);
    EXPECT_EQ(sink.items[0].Caption, "The burners could not be checked: inventory unreadable");
    // Two failed checks and one good one: each reported its end once.
    EXPECT_EQ(checksDone, 3);
}

TEST_F(WriterListTest, TheCurrentDriveStaysCurrent) {
    inventory->Add("cd-r", MediumProfile::CdR, MediumState::Blank);
    inventory->Add("dvd+r", MediumProfile::DvdPlusR, MediumState::Blank);
    auto holder = MakeHolder();
    Check(*holder, kModeDataDisc);
    EXPECT_EQ(sink.itemIndex, 0);
    const char second = holder->GetMediaInfo(1)->DosDevice();
    Check(*holder, kModeDataDisc, false, second);
    EXPECT_EQ(sink.itemIndex, 1);
    // Named by nobody, the drive of the current item stays current.
    holder->FillComboBox(&sink, false, false);
    EXPECT_EQ(sink.itemIndex, 1);
    // No letter is passed, so index 1 must survive the checking text, which hides the current
    // entry.
    Check(*holder, kModeDataDisc);
    EXPECT_EQ(sink.itemIndex, 1);
}

TEST_F(WriterListTest, SelectionAndWhetherTheWriteCanStart) {
    inventory->Add("cd-r", MediumProfile::CdR, MediumState::Blank);
    inventory->Add("dvd-rom", MediumProfile::DvdRom, MediumState::Closed);
    auto holder = MakeHolder();
    holder->SetDefaultCDWriteSpeed(24);
    Check(*holder, kModeDataDisc);
    const auto writable = holder->GetMediaInfo(0);
    const auto closed = holder->GetMediaInfo(1);
    EXPECT_EQ(holder->SelectedCount(), 0);
    EXPECT_FALSE(holder->WriteCanStart());

    EXPECT_EQ(holder->SelectByDosDevice(writable->DosDevice(), "8x"), writable);
    EXPECT_EQ(writable->MediaInsertedDetails().DefaultSpeed(), 8);
    EXPECT_TRUE(holder->WriteCanStart());
    // An empty speed falls back to the default of 24 set above, replacing the 8 from "8x".
    EXPECT_EQ(holder->SelectByDosDevice(writable->DosDevice(), ""), writable);
    EXPECT_EQ(writable->MediaInsertedDetails().DefaultSpeed(), 24);

    // Every selected drive must accept the project: the blank CD-R alone could start, but the
    // closed DVD-ROM beside it blocks the write.
    closed->SetSelected(true);
    EXPECT_EQ(holder->SelectedCount(), 2);
    EXPECT_FALSE(holder->WriteCanStart()) << "a selected drive cannot take the project";

    holder->UnselectAllDevices();
    EXPECT_EQ(holder->SelectedCount(), 0);
    // Selected can return an entry that is no longer selected, so only SelectedCount tells whether
    // anything is.
    EXPECT_EQ(holder->Selected(), closed) << "the last entry unselected";
    EXPECT_EQ(holder->SelectByDosDevice(0, "8x"), nullptr);
    EXPECT_EQ(holder->SelectByDosDevice('Z', "8x"), nullptr);
}

// A drive leaves and another arrives while a check is under way. The entries the user
// interface was given stay usable after the list dropped them, and the next check lists
// the drives as they are.
TEST_F(WriterListTest, DrivesComingAndGoingDuringACheck) {
    const auto first = inventory->Add("cd-r", MediumProfile::CdR, MediumState::Blank);
    inventory->Add("dvd+r", MediumProfile::DvdPlusR, MediumState::Blank);
    auto holder = MakeHolder();
    std::atomic<int> arrivals = 0;
    holder->OnDeviceArrivalOrRemoval = [&](TAbstractAspi&) { ++arrivals; };
    Check(*holder, kModeDataDisc);
    ASSERT_EQ(holder->Count(), 2);
    const auto leaving = holder->GetMediaInfo(1);
    const char leavingLetter = leaving->DosDevice();

    // Armed before the fill so that the check's first command to this drive is caught; armed
    // later, it could already have passed.
    first->Arm();
    holder->FillComboBox(&sink, true, false);
    first->WaitUntilHeld();
    EXPECT_TRUE(holder->DeviceParsing());
    inventory->Remove("dvd+r");
    inventory->Add("bd-r", MediumProfile::BdR, MediumState::Blank);
    ui.RunPending(); // the connector's news waits for the check's end
    // Must come before Initialized, which waits on this thread for the check that the gate is
    // holding.
    first->Release();
    holder->Initialized();

    // The connector hears of the change; its rescan ran after the check.
    for (int i = 0; i < 500 && arrivals == 0; ++i) {
        // The news needs this thread to pump the queue; the loop gives up after about 500 x 10 ms,
        // or 5 seconds.
        ui.RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(arrivals.load(), 0);

    Check(*holder, kModeDataDisc);
    ASSERT_EQ(holder->Count(), 2);
    EXPECT_NE(holder->GetMediaInfo(0)->DosDevice(), leavingLetter);
    EXPECT_NE(holder->GetMediaInfo(1)->DosDevice(), leavingLetter);
    EXPECT_EQ(holder->GetMediaInfo(1)->MediaInsertedDetails().DiscInformation().Name, "BD-25");
    for (const auto& item : sink.items)
        EXPECT_NE(item.Entry, leaving);
    // Still the user interface's to read.
    EXPECT_EQ(leaving->MediaInsertedDetails().DiscInformation().Name, "DVD+R SL (DVD-5)");
}

// Destroying the list while a check runs waits for the check; what the check posted
// afterwards touches nothing.
TEST_F(WriterListTest, DestroyingTheListDuringACheck) {
    const auto gate = inventory->Add("cd-r", MediumProfile::CdR, MediumState::Blank);
    auto holder = MakeHolder();
    Check(*holder, kModeDataDisc);
    const int fills = sink.fills;
    gate->Arm();
    holder->FillComboBox(&sink, true, false);
    gate->WaitUntilHeld();
    // Destruction waits for the held check, so doing it on this thread before Release would never
    // return. The queue is not pumped until the join, so a fill can't slip in earlier.
    std::thread destroyer([&] { holder.reset(); });
    gate->Release();
    destroyer.join();
    ui.RunPending();
    EXPECT_EQ(sink.fills, fills);
    EXPECT_EQ(checksDone, 1);
}

TEST_F(WriterListTest, MultisessionOnDvdMinusRFollowsTheHolder) {
    auto holder = MakeHolder();
    holder->SetAllowMultisessionWithDVDMinusR(true);
    EXPECT_TRUE(holder->AllowMultisessionWithDVDMinusR());
    // The lookup takes no holder: the setting shows up in disc data reached from outside it, not
    // just in the holder's own getter.
    EXPECT_TRUE(DiscInfosOf(TDiscKind::DvdMinusRw).ProjectModeCompatible.Contains(7));
    holder->SetAllowMultisessionWithDVDMinusR(false);
    EXPECT_FALSE(DiscInfosOf(TDiscKind::DvdMinusRw).ProjectModeCompatible.Contains(7));
}

} // namespace writer_list_test
} // namespace pelvor
