/*
 * Checks how the TAspi connector picks one of its transports, lists the optical drives and keeps
 * their letters stable. The drives come from a fake inventory, and the choice of transport from
 * registry values or a direct setting. Most tests switch change notices off and call the rescan
 * themselves. The others let the connector's change thread post its work to a queued dispatcher,
 * which runs only when the test asks it to, so rescans and listener calls happen on the test's own
 * thread.
 */
#include "drives/transport/aspi.h"

#include "drives/transport/cd_drive_lister.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "device_test_support.h"
#include "drive_test_environment.h"
#include "foundation/ui_dispatcher.h"
#include "platform/registry.h"
#include "tests/common/fake_drive_inventory.h"

namespace pelvor {
namespace aspi_test {

// SetMachineValues writes below this key and the tests pass the same path to ConnectAsConfigured,
// so the two must stay equal.
constexpr const char* kProductKey = "\\Software\\Zel\\Pelvor\\5.0";

class ConnectorTest : public ::testing::Test {
protected:
    // Letters are remembered beyond the life of a connector. Forgetting them first lets each test
    // count on its drives starting at D.
    ConnectorTest() { test::ForgetDriveLetters(); }

    // Fills in the fixture's inventory only when the test did not bring its own, but sets the
    // clock and dispatcher in every case. The connector gets plain pointers to both, so it must be
    // gone before the fixture is.
    std::unique_ptr<TAspi> MakeConnector(TAspiEnvironment environment = {}) {
        if (!environment.inventory) environment.inventory = inventory;
        environment.wait = &wait;
        environment.dispatcher = &dispatcher;
        return std::make_unique<TAspi>(std::move(environment));
    }

    // Gives one character per device in list order, with a dot for a drive that is known but
    // offline: "D.F" means that the second of three has left.
    static std::string Letters(const TAspi& aspi) {
        std::string letters;
        for (const auto& device : aspi.Devices())
            letters += device->Online() ? device->DosDevice() : '.';
        return letters;
    }

    std::shared_ptr<test::FakeDriveInventory> inventory =
        std::make_shared<test::FakeDriveInventory>();
    testing::FakeWait wait;
    // Holds posted work until RunPending is called, which lets a test decide when and on which
    // thread it runs.
    TQueuedUiDispatcher dispatcher;
};

void SetMachineValues(std::initializer_list<std::pair<const char*, std::uint32_t>> values) {
    platform::TRegistry registry(platform::RegistryHive::LocalMachine);
    // Deleting the key first drops the values of the previous case. With an empty list the key is
    // left without values, which means that nothing is forced.
    registry.DeleteKey(kProductKey);
    ASSERT_TRUE(registry.OpenKey(kProductKey, true));
    for (const auto& [name, value] : values)
        registry.WriteInteger(name, value);
    registry.CloseKey();
}

TEST_F(ConnectorTest, ForcingValuesChooseTheTransport) {
    inventory->Add("dvd-rom");
    struct Case {
        // The arrays behind these lists live as long as the table because Case is an aggregate.
        // Giving it a constructor would end them with the declaration and leave the lists
        // dangling.
        std::initializer_list<std::pair<const char*, std::uint32_t>> values;
        SCSI_INTERFACE_TYPE expected;
    };
    // The rows fix the precedence: ASPIMode wins over SPTIMode, which wins over BrevanneMode. A
    // value of 0 counts as not set, and with nothing forced the choice is SPTI.
    const Case cases[] = {
        {{}, SIT_Spti},
        {{{"ASPIMode", 1}}, SIT_AspiDll},
        {{{"BrevanneMode", 1}}, SIT_Brevanne},
        {{{"SPTIMode", 1}, {"BrevanneMode", 1}}, SIT_Spti},
        {{{"ASPIMode", 0}, {"BrevanneMode", 1}}, SIT_Brevanne},
        {{{"ASPIMode", 1}, {"SPTIMode", 1}}, SIT_AspiDll},
    };
    for (const Case& c : cases) {
        SetMachineValues(c.values);
        auto aspi = MakeConnector();
        aspi->Setnotify_device_arrival_removal(false);
        EXPECT_TRUE(aspi->ConnectAsConfigured(kProductKey));
        EXPECT_EQ(aspi->Getcnx_interface(), c.expected);
        EXPECT_EQ(aspi->GetDeviceCount(), 1);
    }
}

// A forced transport that cannot be had leaves the choice to the best one.
TEST_F(ConnectorTest, AFailingForcedTransportFallsBackToTheBest) {
    inventory->Add("dvd-rom");
    SetMachineValues({{"ASPIMode", 1}});
    auto aspi = MakeConnector({.aspiLibraryName = "missing.dll"});
    aspi->Setnotify_device_arrival_removal(false);
    EXPECT_TRUE(aspi->ConnectAsConfigured(kProductKey));
    EXPECT_EQ(aspi->Getcnx_interface(), SIT_Spti);
    EXPECT_EQ(aspi->GetLogReport(), "Using Advanced SPTI interface");
    EXPECT_FALSE(aspi->Connect()) << "a second Connect while connected";
}

// Without exclusive access through the node, the driver is the best transport.
TEST_F(ConnectorTest, TheUserCanTurnExclusiveNodeAccessOff) {
    inventory->Add("dvd-rom");
    SetMachineValues({});
    {
        // The inner scope closes this registry object before the connector is made and reads the
        // setting.
        platform::TRegistry user(platform::RegistryHive::CurrentUser);
        ASSERT_TRUE(user.OpenKey("\\Software\\Zel\\Doziroz_IDI\\CheckSptiLocking", true));
        user.WriteInteger("NoSptiLocking", 1);
    }
    auto aspi = MakeConnector();
    aspi->Setnotify_device_arrival_removal(false);
    EXPECT_FALSE(aspi->Support_Spti_Locking());
    EXPECT_TRUE(aspi->ConnectAsConfigured(kProductKey));
    EXPECT_EQ(aspi->Getcnx_interface(), SIT_Brevanne);
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix
    // and leaves the rest of the report open.
    EXPECT_EQ(aspi->GetLogReport().rfind(
                  "Using Brevanne driver Version , Internal revision 40 Async.", 0),
              0u);
    // The user's setting outlives the connector. Removing it here keeps it from steering later
    // tests, and the new connector below shows that the default is back.
    platform::TRegistry(platform::RegistryHive::CurrentUser)
        .DeleteKey("\\Software\\Zel\\Doziroz_IDI");
    EXPECT_TRUE(MakeConnector()->Support_Spti_Locking());
}

TEST_F(ConnectorTest, DriverLockIsAMachineValue) {
    auto aspi = MakeConnector();
    aspi->SetDriverLocked(true);
    EXPECT_TRUE(aspi->DriverLocked());
    aspi->SetDriverLocked(false);
    EXPECT_FALSE(aspi->DriverLocked());
}

TEST_F(ConnectorTest, OldDriversAreRefusedAsTheSettingSays) {
    auto aspi = MakeConnector({.driverDeviceName = "\\\\.\\nothing"});
    EXPECT_FALSE(aspi->Drv_IsPresent());
    EXPECT_EQ(aspi->Drv_InternalRevision(), -1);
    aspi->Setcnx_interface(SIT_Brevanne);
    // A transport set directly is tried alone. Unlike ConnectAsConfigured with a forced value,
    // Connect does not fall back to another one when it cannot be had.
    EXPECT_FALSE(aspi->Connect());

    auto present = MakeConnector();
    EXPECT_TRUE(present->Drv_IsPresent());
    EXPECT_GE(present->Drv_InternalRevision(), 37);
    EXPECT_FALSE(present->Drv_NeedUpdate());
}

TEST_F(ConnectorTest, EveryTransportFindsTheSameDrivesWithTheSameLetters) {
    inventory->Add("dvd-rom");
    inventory->Add("bd-re", platform::MediumProfile::BdRe);
    inventory->Add("cd-r", platform::MediumProfile::CdR);
    for (const SCSI_INTERFACE_TYPE transport : {SIT_AspiDll, SIT_Brevanne, SIT_Spti}) {
        // A new connector for each transport, while the remembered letters carry over between
        // them, so a transport that identified the drives differently would hand out other
        // letters.
        auto aspi = MakeConnector();
        aspi->Setnotify_device_arrival_removal(false);
        aspi->Setcnx_interface(transport);
        ASSERT_TRUE(aspi->Connect());
        EXPECT_EQ(Letters(*aspi), "DEF") << int(transport);
        EXPECT_EQ(aspi->ListCdDrives(), "DEF");
        EXPECT_EQ(CdDriveLetters(*inventory), "DEF");
        // The lookup accepts a lower-case letter, although letters are stored in upper case.
        EXPECT_EQ(aspi->GetDeviceByDosDevice('e')->ProductID(), "VIRTUAL BD-RE   ");
    }
}

// Letters belong to drives: removing or adding a drive changes no other drive's letter,
// neither while the connector runs nor in a later run.
TEST_F(ConnectorTest, LettersStayWithTheirDrives) {
    inventory->Add("dvd-rom");
    inventory->Add("bd-re", platform::MediumProfile::BdRe);
    inventory->Add("cd-r", platform::MediumProfile::CdR);
    auto aspi = MakeConnector();
    aspi->Setnotify_device_arrival_removal(false);
    aspi->Setcnx_interface(SIT_Spti);
    ASSERT_TRUE(aspi->Connect());
    ASSERT_EQ(Letters(*aspi), "DEF");

    inventory->Remove("bd-re");
    // Notices are off, so the test calls the rescan that the change thread would otherwise post.
    aspi->DeviceArrivalOrRemoval();
    EXPECT_EQ(Letters(*aspi), "D.F") << "the removed drive stays, offline";
    EXPECT_EQ(aspi->GetOnlineDeviceCount(), 2);

    inventory->Add("dvd+rw", platform::MediumProfile::DvdPlusRw);
    aspi->DeviceArrivalOrRemoval();
    EXPECT_EQ(Letters(*aspi), "D.FG") << "E stays reserved for the drive that left";

    inventory->Add("bd-re", platform::MediumProfile::BdRe);
    aspi->DeviceArrivalOrRemoval();
    // The returning drive is recognized and gets back the letter that was held for it, while the
    // drive added in between keeps G.
    EXPECT_EQ(aspi->GetDeviceByDosDevice('E')->ProductID(), "VIRTUAL BD-RE   ");
    EXPECT_EQ(aspi->GetOnlineDeviceCount(), 4);

    // A later run, with the drives listed in another order, gives the same letters.
    auto reordered = std::make_shared<test::FakeDriveInventory>();
    reordered->Add("dvd+rw", platform::MediumProfile::DvdPlusRw);
    reordered->Add("cd-r", platform::MediumProfile::CdR);
    reordered->Add("dvd-rom");
    auto later = MakeConnector({.inventory = reordered});
    later->Setnotify_device_arrival_removal(false);
    later->Setcnx_interface(SIT_Brevanne);
    ASSERT_TRUE(later->Connect());
    // The devices follow the new listing order, but each keeps its own letter: G for the DVD+RW, F
    // for the CD-R and D for the DVD-ROM. The other transport makes no difference.
    EXPECT_EQ(Letters(*later), "GFD");
}

// The change thread notices the drive set changed (here told at once by the inventory,
// as a hot-plug event would) and the rescan and the notification run where the
// dispatcher runs its work.
TEST_F(ConnectorTest, ArrivalAndRemovalReachTheListener) {
    inventory->Add("dvd-rom");
    auto aspi = MakeConnector();
    // A plain int is enough because the listener runs inside RunPending on this thread, which the
    // thread id check below confirms.
    int notifications = 0;
    std::thread::id notifiedOn;
    aspi->SetOnDeviceArrivalOrRemoval([&](TAbstractAspi& sender) {
        EXPECT_EQ(&sender, aspi.get());
        ++notifications;
        notifiedOn = std::this_thread::get_id();
    });
    aspi->Setcnx_interface(SIT_Spti);
    ASSERT_TRUE(aspi->Connect());

    // The change thread works in real time, not on the fake clock, so this polls until some work
    // has run and gives up after 20 seconds. It returns the number of jobs run, or 0 on time-out.
    auto runPostedWork = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::size_t ran = 0;
        while (ran == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ran = dispatcher.RunPending();
        }
        return ran;
    };

    inventory->Add("bd-re", platform::MediumProfile::BdRe);
    // Announced only after the drive was added, so the thread finds the new set when it looks.
    inventory->Announce();
    ASSERT_EQ(runPostedWork(), 1u);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(notifiedOn, std::this_thread::get_id());
    EXPECT_EQ(Letters(*aspi), "DE");

    inventory->Remove("dvd-rom");
    inventory->Announce();
    ASSERT_EQ(runPostedWork(), 1u);
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(Letters(*aspi), ".E");
}

// Without news from the inventory the thread still sees the change on its next look.
TEST_F(ConnectorTest, TheChangeThreadPollsAndStopsWithTheConnector) {
    inventory->Add("dvd-rom");
    // The short interval keeps the test quick, because nothing is announced and only the next poll
    // can find the new drive.
    auto aspi = MakeConnector({.pollIntervalMs = 10});
    aspi->Setcnx_interface(SIT_Brevanne);
    ASSERT_TRUE(aspi->Connect());
    inventory->Add("cd-r", platform::MediumProfile::CdR);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (dispatcher.RunPending() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(aspi->GetOnlineDeviceCount(), 2);

    // Work posted after the connector went away does nothing.
    inventory->Remove("cd-r");
    inventory->Announce();
    // Gives the thread time to post its work before the connector is destroyed. RunPending then
    // meets a job whose connector no longer exists and must not touch it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    aspi.reset();
    dispatcher.RunPending();
}

TEST_F(ConnectorTest, SelectionAndIndexes) {
    inventory->Add("dvd-rom");
    inventory->Add("bd-re", platform::MediumProfile::BdRe);
    auto aspi = MakeConnector();
    aspi->Setnotify_device_arrival_removal(false);
    aspi->Setcnx_interface(SIT_Spti);
    ASSERT_TRUE(aspi->Connect());

    // -1 is the allowed way to select nothing. Other indexes must name an existing device, so with
    // two drives both 2 and -2 throw.
    aspi->SetDeviceIndex(-1);
    EXPECT_FALSE(aspi->HasSelectedDevice());
    EXPECT_THROW(aspi->SetDeviceIndex(2), std::out_of_range);
    // Connected over SPTI the connector lists no hosts, so even the first index is out of range.
    // The ASPI test below does get one.
    EXPECT_THROW(aspi->SetHostIndex(0), std::out_of_range);
    try {
        aspi->SetDeviceIndex(-2);
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Device index out of bound");
    }

    EXPECT_TRUE(aspi->SelectDeviceByDosDevice('e'));
    EXPECT_EQ(aspi->DeviceIndex(), 1);
    EXPECT_EQ(aspi->DeviceUnitCode(), 'E');
    EXPECT_TRUE(aspi->SelectDeviceById('D'));
    EXPECT_EQ(aspi->GetSelectedDevice(), aspi->GetDevices(0).get());
    EXPECT_FALSE(aspi->SelectDeviceByDosDevice('Q'));
    // A failed selection clears the previous one instead of keeping it, so callers have to check
    // the result before they use the selected device.
    EXPECT_EQ(aspi->GetSelectedDevice(), nullptr);
}

TEST_F(ConnectorTest, AspiHostsDescribeTheirAdapters) {
    inventory->Add("dvd-rom");
    auto aspi = MakeConnector();
    aspi->Setnotify_device_arrival_removal(false);
    aspi->Setcnx_interface(SIT_AspiDll);
    ASSERT_TRUE(aspi->Connect());
    ASSERT_EQ(aspi->HostCount(), 1);
    const THost& host = *aspi->GetHosts(0);
    EXPECT_TRUE(host.HostPresent());
    EXPECT_EQ(host.MaxTargets(), 8);
    EXPECT_EQ(host.MaxTxSize(), 65536u);
    EXPECT_EQ(host.HostString(), "Virtual drives Pelvor ASPI");
    EXPECT_TRUE(aspi->GetDevices(0)->Reset_device());
    EXPECT_EQ(aspi->GetLogReport(), "4.60");
}

// Drives listed by the machine, with no node to open: only their letters matter here.
class ListedDrives : public platform::OpticalDriveInventory {
public:
    std::vector<platform::OpticalDriveNode> List() override { return nodes; }
    std::vector<platform::OpticalDriveNode> nodes;
};

TEST_F(ConnectorTest, FindMountPointMatchesAddressesThenHandsOutUsbDrivesOnce) {
    auto listed = std::make_shared<ListedDrives>();
    // The drives get the letters D to H in this order, which makes F and H the two on USB.
    const std::int32_t buses[] = {platform::kBusAtapi, platform::kBusScsi, platform::kBusUsb,
                                  platform::kBusScsi, platform::kBusUsb};
    for (std::uint8_t i = 0; i < 5; ++i) {
        platform::OpticalDriveNode node;
        node.identity = "/devices/drive" + std::to_string(i);
        node.devicePath = "/nonexistent/sr" + std::to_string(i);
        node.address = {i, 0, 0, 0};
        node.busType = buses[i];
        listed->nodes.push_back(node);
    }
    auto aspi = MakeConnector({.inventory = listed});
    std::int32_t bus = -1;
    // Host 1 matches the address of the second drive exactly, so that drive's letter and bus type
    // are returned.
    EXPECT_EQ(aspi->NTFindMountPoint(1, 0, 0, bus), 'E');
    EXPECT_EQ(bus, platform::kBusScsi);
    // No drive has this address, so the USB drives are handed out instead, starting from the end
    // of the list: H, then F. Once both are used the letter and the bus type are 0.
    EXPECT_EQ(aspi->NTFindMountPoint(9, 9, 0, bus), 'H');
    EXPECT_EQ(bus, platform::kBusUsb);
    EXPECT_EQ(aspi->NTFindMountPoint(9, 9, 0, bus), 'F');
    EXPECT_EQ(aspi->NTFindMountPoint(9, 9, 0, bus), 0);
    EXPECT_EQ(bus, 0);
}

TEST(LockNameTest, KeepsOnlyLockNameCharacters) {
    // Blanks and brackets are dropped while the dot stays, and the number is padded to six digits
    // after an underscore.
    EXPECT_EQ(MakeLockName("My Burner (2).exe", 1234), "MyBurner2.exe_001234");
    // 80 letters and a 7-character suffix would make 87, so the name is cut to its limit of 63.
    EXPECT_EQ(MakeLockName(std::string(80, 'a'), 1).size(), 63u);
}

} // namespace aspi_test
} // namespace pelvor
