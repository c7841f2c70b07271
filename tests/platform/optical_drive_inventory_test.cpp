/*
 * Tests how optical drives are listed, how they get drive letters and which kernel events concern
 * them. A made-up sysfs tree in a scratch folder feeds the inventory, which gives real drives
 * sorted by their place and then the virtual ones. The letter tests pass nodes that carry only an
 * identity, and point the configuration folder at a scratch folder because assignments persist
 * between calls. The event tests hand raw messages to the classifier and count the process's open
 * descriptors around a live monitor.
 */
#include "platform/optical_drive_inventory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/drive_letters.h"
#include "platform/registry_hive.h"
#include "platform/uevent_monitor.h"
#include "platform/virtual_drive/virtual_drive.h"
#include "platform/virtual_drive/virtual_drive_model.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::platform {
namespace optical_drive_inventory_test {

namespace fs = std::filesystem;

// A sysfs tree with block devices linked to their places, as the kernel lays it out.
class FakeSysfs {
public:
    void AddDrive(const std::string& name, const std::string& place) {
        const fs::path device = folder.path() / "sys" / place;
        fs::create_directories(device);
        const fs::path entry = folder.path() / "sys" / "class" / "block" / name;
        fs::create_directories(entry);
        // The link target ends in host:channel:target:lun, such as 6:0:0:0, and the tests expect
        // the drive's address to equal it.
        fs::create_directory_symlink(device, entry / "device");
    }
    SystemDriveInventory Inventory(std::vector<NamedVirtualDrive> drives = {}) {
        return SystemDriveInventory(folder.path() / "sys", "/dev", std::move(drives));
    }
    test::ScratchFolder folder;
};

// The host number stands in three places because the kernel repeats it in the host, target and
// device names.
constexpr const char* kUsbPlace =
    "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host%d/target%d:0:0/%d:0:0:0";
constexpr const char* kSataPlace = "devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0";

// Searches again from the start after each replacement, which ends because a number never contains
// "%d". UsbPlace(6) ends in host6/target6:0:0/6:0:0:0.
std::string UsbPlace(int host) {
    std::string place = kUsbPlace;
    for (auto at = place.find("%d"); at != std::string::npos; at = place.find("%d"))
        place.replace(at, 2, std::to_string(host));
    return place;
}

TEST(OpticalDriveInventoryTest, RealDrivesByPlaceThenVirtualDrivesInOrder) {
    FakeSysfs sysfs;
    sysfs.AddDrive("sr0", kSataPlace);
    sysfs.AddDrive("sr1", UsbPlace(6));
    // A hard disk, which must not show up among the four expected nodes.
    sysfs.AddDrive("sda", "devices/pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0");
    auto virtualDrive = std::make_shared<VirtualDrive>(StandardWriterModel(MediumFamily::Dvd));
    // One name is given twice, so the second drive needs the "#2" suffix to keep the identities
    // distinct.
    const auto nodes =
        sysfs.Inventory({{"bd-re/blank", virtualDrive}, {"bd-re/blank", virtualDrive}}).List();

    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0].devicePath, "/dev/sr1"); // 0000:00:14.0 sorts first
    EXPECT_EQ(nodes[0].busType, kBusUsb);
    EXPECT_EQ(nodes[0].address, (ScsiAddress{6, 0, 0, 0}));
    EXPECT_EQ(nodes[1].devicePath, "/dev/sr0");
    EXPECT_EQ(nodes[1].busType, kBusAtapi);
    EXPECT_EQ(nodes[2].identity, "virtual:bd-re/blank");
    EXPECT_EQ(nodes[3].identity, "virtual:bd-re/blank#2");
    // Both virtual drives share host 7, which neither real drive (hosts 6 and 0) uses, and differ
    // in the target number.
    EXPECT_EQ(nodes[2].address, (ScsiAddress{7, 0, 0, 0}));
    EXPECT_EQ(nodes[3].address, (ScsiAddress{7, 0, 1, 0}));
    EXPECT_TRUE(nodes[2].IsVirtual());
}

// Plugged in again, a USB drive gets a new host number from the kernel but keeps its
// place, and so its identity.
TEST(OpticalDriveInventoryTest, IdentityIgnoresTheHostNumber) {
    // The node name changes too, from sr1 to sr0, so the identity can rest on neither the name nor
    // the host.
    FakeSysfs before, after;
    before.AddDrive("sr1", UsbPlace(6));
    after.AddDrive("sr0", UsbPlace(9));
    const auto first = before.Inventory().List();
    const auto second = after.Inventory().List();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].identity, second[0].identity);
    EXPECT_EQ(second[0].address.host, 9);
}

TEST(OpticalDriveInventoryTest, NoSysfsMeansNoRealDrives) {
    SystemDriveInventory inventory("/nonexistent", "/dev", {});
    EXPECT_TRUE(inventory.List().empty());
}

// Points PELVOR_CONFIG_HOME at a scratch folder for one test, so that stored letters reach neither
// the next test nor the user's own configuration.
class DriveLettersTest : public ::testing::Test {
protected:
    DriveLettersTest() {
        const char* old = std::getenv("PELVOR_CONFIG_HOME");
        // Copied before setenv runs, since that call may invalidate the pointer getenv returned.
        if (old) saved = old;
        setenv("PELVOR_CONFIG_HOME", folder.path().c_str(), 1);
    }
    ~DriveLettersTest() override {
        // An empty string stands for a variable that was not set.
        if (saved.empty())
            unsetenv("PELVOR_CONFIG_HOME");
        else
            setenv("PELVOR_CONFIG_HOME", saved.c_str(), 1);
    }
    static std::vector<OpticalDriveNode> Nodes(std::initializer_list<std::string> identities) {
        std::vector<OpticalDriveNode> nodes;
        for (const auto& identity : identities)
            nodes.push_back({.identity = identity});
        return nodes;
    }
    static std::string Letters(const std::vector<char>& letters) {
        return std::string(letters.begin(), letters.end());
    }
    // Members are destroyed after the destructor's body, so the variable is already restored when
    // the folder goes.
    test::ScratchFolder folder;
    std::string saved;
};

TEST_F(DriveLettersTest, LettersAreKeptPerDriveAndStored) {
    // Letters begin at D and follow the order of the nodes: a gets D, b gets E, c gets F.
    EXPECT_EQ(Letters(AssignDriveLetters(Nodes({"a", "b", "c"}))), "DEF");
    // The lookup takes a lower case letter as well.
    EXPECT_EQ(MountedDeviceName('e'), "b");
    // "b" is away: its letter waits for it; a new drive takes the next free one.
    EXPECT_EQ(Letters(AssignDriveLetters(Nodes({"a", "c", "d"}))), "DFG");
    // The answer follows the order of the nodes passed in: d keeps G, and b gets E back after
    // missing a call.
    EXPECT_EQ(Letters(AssignDriveLetters(Nodes({"d", "b"}))), "GE");
    EXPECT_TRUE(fs::exists(HivePath(RegistryHive::LocalMachine)));
}

// With every letter taken, a new drive gets the letter of one that is away.
TEST_F(DriveLettersTest, AFullMapHandsOnTheLettersOfAbsentDrives) {
    std::vector<OpticalDriveNode> many;
    // D to Z makes 23 letters, so these drives fill the map exactly: drive0 has D, drive2 has F
    // and drive22 has Z.
    for (int i = 0; i < 23; ++i)
        many.push_back({.identity = "drive" + std::to_string(i)});
    const auto letters = AssignDriveLetters(many);
    EXPECT_EQ(letters.front(), 'D');
    EXPECT_EQ(letters.back(), 'Z');

    many.erase(many.begin() + 2); // F is away
    many.push_back({.identity = "newcomer"});
    EXPECT_EQ(AssignDriveLetters(many).back(), 'F');
    many.push_back({.identity = "one too many"});
    // The 23 drives before it are all present and hold every letter, so none can be handed on and
    // '\0' reports a drive without one.
    EXPECT_EQ(AssignDriveLetters(many).back(), '\0');
}

} // namespace optical_drive_inventory_test
} // namespace pelvor::platform

namespace pelvor::platform {
namespace optical_drive_inventory_test {

TEST(UeventMonitorTest, OnlyOpticalDrivesComingAndGoingCount) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes between the fields; a plain literal would end at the first
    // one. A field must not begin with an octal digit, or the \0 before it would absorb that
    // digit. The cases show that the order of fields is free and that DEVNAME may carry "/dev/" or
    // not.
    const std::vector<std::pair<std::string, bool>> cases{
        {"add@/devices/x/block/sr0\0ACTION=add\0SUBSYSTEM=block\0DEVNAME=sr0\0"s, true},
        {"remove@/x\0ACTION=remove\0DEVNAME=/dev/sr1\0SUBSYSTEM=block\0"s, true},
        {"change@/x\0ACTION=change\0SUBSYSTEM=block\0DEVNAME=sr0\0DISK_MEDIA_CHANGE=1\0"s, true},
        {"add@/x\0ACTION=add\0SUBSYSTEM=block\0DEVNAME=sda\0"s, false},
        {"add@/x\0ACTION=add\0SUBSYSTEM=scsi_generic\0DEVNAME=sg0\0"s, false},
        {"bind@/x\0ACTION=bind\0SUBSYSTEM=block\0DEVNAME=sr0\0"s, false},
        {"ACTION=add\0SUBSYSTEM=block\0DEVNAME=sr0"s, false}, // no header: first field skipped
        {""s, false},
    };
    for (const auto& [message, expected] : cases)
        EXPECT_EQ(IsOpticalDriveEvent(message), expected) << message;
}

// The iterator's own descriptor for the directory is part of each count, so it cancels out when
// two counts are compared.
std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                      std::filesystem::directory_iterator()));
}

// Where the kernel's socket cannot be had the monitor holds nothing; where it can, it holds
// the socket and its stop pipe while it lives and gives them back when it stops (its
// thread joined).
TEST(UeventMonitorTest, HoldsItsDescriptorsOnlyWhileListening) {
    const std::size_t before = OpenDescriptors();
    {
        UeventMonitor monitor([] {});
        // Three descriptors: the socket and both ends of the pipe.
        EXPECT_EQ(OpenDescriptors(), before + (monitor.Listening() ? 3 : 0));
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace optical_drive_inventory_test
} // namespace pelvor::platform
