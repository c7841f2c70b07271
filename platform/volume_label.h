// The label of the file system that holds a path: the /dev/disk/by-label entry naming the
// device of the mount that holds it, found through the process's mount table.
#pragma once

#include <filesystem>
#include <string>

namespace pelvor::platform {

// Where the mount table and the label links are read; tests give fakes.
struct TVolumeLabelSources {
    std::filesystem::path mountTable = "/proc/self/mountinfo";
    std::filesystem::path labelFolder = "/dev/disk/by-label";
};

// Empty when no mount holds the path, the table cannot be read or the device has no label.
std::string VolumeLabelOfPath(const std::filesystem::path& path,
                              const TVolumeLabelSources& sources = {});

} // namespace pelvor::platform
