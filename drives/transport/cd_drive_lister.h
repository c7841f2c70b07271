// The drive layer's half of ListCdDrives: the letters the optical drives have now, in
// letter order ("DEG").
#pragma once

#include <string>

#include "platform/optical_drive_inventory.h"

namespace pelvor {

std::string CdDriveLetters(platform::OpticalDriveInventory& inventory);

// Makes ListCdDrives answer with the machine's drives (the application does this at
// start-up).
void RegisterCdDriveLister();

} // namespace pelvor
