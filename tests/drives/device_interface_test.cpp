/*
 * Drives the device connector against an inventory of two fake drives, a DVD writer and a BD
 * writer. The fixture connects first; the tests then reach the devices by enumeration through a
 * callback, by index, or as text lists for display. They also check what a device can still do
 * once its connector is destroyed, and how a stream request depends on a maker function that is
 * set globally.
 */
#include "drives/device/device_interface.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "device_test_support.h"
#include "drive_test_environment.h"
#include "drives/transport/aspi.h"
#include "drives/transport/connected_device.h"
#include "tests/common/fake_drive_inventory.h"

namespace pelvor {
namespace device_interface_test {

class Collect : public TDeviceEnumeration {
public:
    // The limit is compared after the device is stored, so 1 ends the enumeration with one device
    // kept, while 99 is never reached with two drives.
    explicit Collect(std::size_t stopAfter) : stopAfter_(stopAfter) {}
    void EnumDevice(std::shared_ptr<IDevice> Device, bool ReadCDROM, bool, bool, bool, bool,
                    bool WriteBDR, bool& Stop) override {
        devices.push_back(std::move(Device));
        flags.push_back({ReadCDROM, WriteBDR});
        Stop = devices.size() >= stopAfter_;
    }
    std::vector<std::shared_ptr<IDevice>> devices;
    std::vector<std::pair<bool, bool>> flags;

private:
    std::size_t stopAfter_;
};

// Each test gets a fresh fixture, and the order in which the drives are added decides their index
// and letter: the DVD writer is 0 and D, the BD writer 1 and E.
class DeviceInterfaceTest : public ::testing::Test {
protected:
    DeviceInterfaceTest() {
        test::ForgetDriveLetters();
        inventory->Add("dvd-rom");
        inventory->Add("bd-re", platform::MediumProfile::BdRe);
        aspi = std::make_unique<TAspi>(TAspiEnvironment{.inventory = inventory, .wait = &wait});
        aspi->Setnotify_device_arrival_removal(false);
        aspi->Setcnx_interface(SIT_Spti);
        // An ASSERT macro returns from its function and cannot be used in a constructor, so a
        // failed connection is only recorded here and the test body still runs.
        EXPECT_TRUE(aspi->Connect());
    }

    // Members are destroyed in reverse order, so the clock, which the connector holds by raw
    // pointer, outlives it. Keep aspi declared last.
    std::shared_ptr<test::FakeDriveInventory> inventory =
        std::make_shared<test::FakeDriveInventory>();
    testing::FakeWait wait;
    std::unique_ptr<TAspi> aspi;
};

TEST_F(DeviceInterfaceTest, EnumerationStopsWhenTheCallbackSaysSo) {
    Collect first(1);
    aspi->Enum_Devices(first);
    ASSERT_EQ(first.devices.size(), 1u);
    EXPECT_EQ(first.devices[0]->DosDevice(), 'D');

    Collect all(99);
    aspi->Enum_Devices(all);
    ASSERT_EQ(all.devices.size(), 2u);
    EXPECT_EQ(all.devices[1]->ProductID(), "VIRTUAL BD-RE   ");
    EXPECT_EQ(all.devices[1]->Index(), 1);
    EXPECT_EQ(all.devices[1]->Interface_Type(), SIT_Spti);
}

TEST_F(DeviceInterfaceTest, EnumerationTellsWhatEachDriveCanDo) {
    Collect all(99);
    aspi->Enum_Devices(all);
    ASSERT_EQ(all.flags.size(), 2u);
    // (ReadCDROM, WriteBDR) of a DVD writer and a BD writer.
    EXPECT_EQ(all.flags[0], std::make_pair(true, false));
    EXPECT_EQ(all.flags[1], std::make_pair(true, true));
}

TEST_F(DeviceInterfaceTest, DeviceListsShowWritersAndWhoHoldsThem) {
    TAspi::TDeviceList list;
    aspi->BuildDeviceList(list, false, false);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].second, 'E');
    // The claim is what puts the exclusive-use mark into the next list. It is given back below so
    // that the later lists start from unclaimed drives.
    ASSERT_TRUE(aspi->GetDevices(0)->Claim_exclusive_use(false));
    aspi->BuildDeviceList(list, false, false,
                          [](TAbstractDevice&, std::string& text) { text = "> " + text; });
    EXPECT_NE(list[0].first.find("[Exclusive use]"), std::string::npos) << list[0].first;
    EXPECT_EQ(list[0].first.rfind("> ", 0), 0u);
    aspi->GetDevices(0)->Unclaim_exclusive_use();
    aspi->BuildDeviceList(list, true, true);
    EXPECT_EQ(list.size(), 2u);

    // Holding the lock file under the device's own lock name makes the drive look taken by a
    // different program. The drive stays in the list and only its text changes.
    platform::TUnitLockFile otherProgram(aspi->GetDevices(1)->LockName());
    ASSERT_TRUE(otherProgram.TryAcquire());
    aspi->BuildDeviceList(list, true, false);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list[1].first.find(" [Used by Another software]"), std::string::npos)
        << list[1].first;
}

// The wrapper shares the device: it stays usable after the connector is gone.
TEST_F(DeviceInterfaceTest, AWrapperKeepsItsDeviceAlive) {
    Collect all(99);
    aspi->Enum_Devices(all);
    aspi.reset();
    IDevice& device = *all.devices[0];
    EXPECT_EQ(device.VendorID(), "PELVOR  ");
    // Byte 4 of this INQUIRY command is the allocation length, 36, and has to match the size of
    // the answer buffer. The 5 expected in answer byte 0 is the SCSI device type for CD and DVD
    // drives.
    const std::array<std::uint8_t, 6> inquiry{0x12, 0, 0, 0, 36, 0};
    std::array<std::uint8_t, 36> answer{};
    EXPECT_TRUE(device.FastSendCommand(inquiry, 5000, false, answer.data(), answer.size(), {}));
    EXPECT_EQ(answer[0], 5);
    EXPECT_EQ(device.CurrentProfile(), 0x0010) << "DVD-ROM";

    // What needs the connector finds it gone and leaves things as they are.
    auto& connected =
        dynamic_cast<TConnectedDevice&>(*static_cast<TDeviceWrapper&>(device).Device());
    EXPECT_EQ(connected.GetParent(), nullptr);
    EXPECT_TRUE(connected.RefreshOnlineStatus());
    connected.Refresh();
    EXPECT_EQ(connected.DosDevice(), 'D');
}

TEST_F(DeviceInterfaceTest, GetStreamWaitsForTheDiscReadingLayer) {
    TDeviceWrapper wrapper(aspi->GetDevices(0));
    // A null output pointer is reported as a bad argument, apart from the E_NOTIMPL given when no
    // stream can be made.
    EXPECT_EQ(wrapper.GetStream(nullptr), E_INVALIDARG);
    std::shared_ptr<IStream> stream;
    EXPECT_EQ(wrapper.GetStream(&stream), E_NOTIMPL);
    EXPECT_EQ(stream, nullptr);

    std::shared_ptr<TAbstractDevice> seen;
    SetDeviceStreamMaker([&](std::shared_ptr<TAbstractDevice> device) {
        seen = device;
        return std::shared_ptr<IStream>();
    });
    EXPECT_EQ(wrapper.GetStream(&stream), E_NOTIMPL) << "a maker that gives nothing";
    // The maker is shared by the whole process and captures a local variable by reference, so it
    // must be cleared before this test returns.
    SetDeviceStreamMaker({});
    EXPECT_EQ(seen, aspi->GetDevices(0));
}

} // namespace device_interface_test
} // namespace pelvor
