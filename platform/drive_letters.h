// Drive letters for optical drives. Linux has none, but the drive layer and its users
// name drives by letter, so the system hands them out here: each drive identity keeps its
// letter in the machine hive under "\SYSTEM\MountedDevices" (value "\DosDevices\E:", the
// identity as UTF-16 text), so a drive keeps its letter across runs and while other drives
// come and go.
//
// New drives take the first free letter from D on, in the order they are listed (real
// drives by identity, then virtual drives as configured). A letter stays reserved for its
// drive while the drive is away, unless every letter is in use: then the letter of a
// drive that is away is handed on.
#pragma once

#include <string>
#include <vector>

#include "platform/optical_drive_inventory.h"

namespace pelvor::platform {

inline constexpr const char* kMountedDevicesKey = "\\SYSTEM\\MountedDevices";

// One letter per node ('\0' when no letter is left), assigning and storing new ones.
std::vector<char> AssignDriveLetters(const std::vector<OpticalDriveNode>& nodes);

// The identity stored for a letter, empty when none ("GetMountedDeviceName").
std::string MountedDeviceName(char letter);

} // namespace pelvor::platform
