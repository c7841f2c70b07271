// Virtual drives named by the environment, so tests and a user without an optical drive
// get drives without recompiling.
//
// PELVOR_VIRTUAL_DRIVES holds entries separated by ";", each
//     kind[/state][=image]
// kind: a medium profile name ("cd-r", "dvd+rw", "bd-re", ... see ProfileName);
// state: "blank", "appendable", "closed", or "empty" for a drive of that kind holding no
// disc (default: "closed" with an image or for a read-only kind, else "blank");
// image: the file with the recorded data, 2048 bytes per sector.
// Example: PELVOR_VIRTUAL_DRIVES="dvd-rom=/data/film.iso;bd-re/blank;cd-r/empty"
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/virtual_drive/virtual_drive.h"

namespace pelvor::platform {

inline constexpr const char* kVirtualDrivesVariable = "PELVOR_VIRTUAL_DRIVES";

struct VirtualDriveSpec {
    MediumProfile profile = MediumProfile::DvdRom;
    MediumState state = MediumState::Closed;
    bool empty = false;
    std::filesystem::path image;
};

struct VirtualDriveList {
    std::vector<VirtualDriveSpec> drives;
    std::vector<std::string> errors; // one text per entry that was left out
};

VirtualDriveList ParseVirtualDriveList(std::string_view text);

// A drive of the standard writer model of the kind's family, loaded as the spec says.
std::shared_ptr<VirtualDrive> MakeVirtualDrive(const VirtualDriveSpec& spec);

struct ConfiguredDrives {
    std::vector<std::shared_ptr<VirtualDrive>> drives;
    std::vector<std::string> errors; // entries left out; the device scan logs them
};

// The drives of PELVOR_VIRTUAL_DRIVES, built once per process: they keep their state
// across device scans, as real drives do.
const ConfiguredDrives& ConfiguredVirtualDrives();

} // namespace pelvor::platform
