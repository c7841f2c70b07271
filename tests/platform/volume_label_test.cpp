/*
 * Checks how a path is turned into the label of the volume it lies on, using a made-up mount table
 * and label folder instead of the system's own. The lookup goes from the path to its mount point,
 * from there to the device, and then to the link in the label folder that points at that device.
 * The sources are passed in, so real mounts play no part.
 */
#include "platform/volume_label.h"

#include <fstream>

#include <gtest/gtest.h>

#include "tests/common/scratch_folder.h"

namespace pelvor::platform {
namespace volume_label_test {

namespace fs = std::filesystem;

TEST(VolumeLabel, TheDeepestMountHoldingThePathNamesTheDevice) {
    test::ScratchFolder folder;
    const fs::path labels = folder.path() / "by-label";
    fs::create_directories(labels);
    for (const char* device : {"root", "sr0", "sdb1"})
        std::ofstream(folder.path() / device).put('x');
    // Both escapes stand for a blank: \x20 in the link name and \040 in the mount table. One link
    // is relative and the other absolute, so targets must be resolved before they are compared.
    fs::create_symlink("../sr0", labels / "FILM\\x20DISC");
    fs::create_symlink(folder.path() / "root", labels / "system");
    const fs::path table = folder.path() / "mountinfo";
    std::ofstream(table) << "22 1 8:1 / / rw,relatime shared:1 - ext4 "
                         << (folder.path() / "root").string() << " rw\n"
                         << "40 22 11:0 / /media/my\\040disc ro,nosuid shared:9 - udf "
                         << (folder.path() / "sr0").string() << " ro,utf8\n"
                         << "41 22 8:17 / /mnt/usb rw - vfat " << (folder.path() / "sdb1").string()
                         << " rw\n"
                         << "42 22 0:5 / /proc rw - proc proc rw\n"
                         << "garbage line\n";
    const TVolumeLabelSources sources{table, labels};
    struct Row {
        fs::path path;
        std::string label;
    };
    // An unlabelled deeper mount gives an empty label and does not fall back to the root's
    // "system".
    const Row rows[] = {
        {"/media/my disc/BDMV/index.bdmv", "FILM DISC"},
        {"/media/my disc", "FILM DISC"},
        {"/media/my discs/x", "system"}, // not under the disc's mount point
        {"/home/user/film", "system"},
        {"/mnt/usb/BDMV", ""}, // no label for that device
        {"/proc/self", ""},    // not a device
    };
    for (const Row& row : rows)
        EXPECT_EQ(VolumeLabelOfPath(row.path, sources), row.label) << row.path;
    EXPECT_EQ(VolumeLabelOfPath("/x", {folder.path() / "missing", labels}), "");
}

} // namespace volume_label_test
} // namespace pelvor::platform
