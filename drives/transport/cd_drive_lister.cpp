/*
 * Reduces the optical drive inventory to a sorted string of letters and registers that as the
 * answer of ListCdDrives. Drives without a letter are left out.
 */
#include "drives/transport/cd_drive_lister.h"

#include <algorithm>
#include <memory>

#include "foundation/drive_helpers.h"
#include "platform/drive_letters.h"

namespace pelvor {

std::string CdDriveLetters(platform::OpticalDriveInventory& inventory) {
    const std::vector<char> letters = platform::AssignDriveLetters(inventory.List());
    std::string text;
    for (const char letter : letters)
        if (letter) text += letter;
    std::sort(text.begin(), text.end());
    return text;
}

void RegisterCdDriveLister() {
    // Static storage lets the lambda use the inventory without capturing it.
    static const auto machine = std::make_shared<platform::SystemDriveInventory>();
    SetCdDriveLister([] { return CdDriveLetters(*machine); });
}

} // namespace pelvor
