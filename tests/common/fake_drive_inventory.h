// A drive inventory a test arranges: virtual drives that come and go at the test's word.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/optical_drive_inventory.h"
#include "platform/virtual_drive/virtual_drive.h"
#include "platform/virtual_drive/virtual_drive_model.h"
#include "platform/virtual_drive/virtual_medium.h"

namespace pelvor::test {

class FakeDriveInventory : public platform::OpticalDriveInventory {
public:
    std::vector<platform::OpticalDriveNode> List() override {
        const std::lock_guard lock(mutex_);
        std::vector<platform::OpticalDriveNode> nodes;
        platform::AppendVirtualDrives(nodes, drives_);
        return nodes;
    }

    // A drive of the family's standard model holding a closed medium of `profile`.
    std::shared_ptr<platform::VirtualDrive>
    Add(const std::string& name,
        platform::MediumProfile profile = platform::MediumProfile::DvdRom) {
        auto drive = std::make_shared<platform::VirtualDrive>(
            platform::StandardWriterModel(platform::FamilyOf(profile)));
        drive->InsertMedium(platform::MakeMedium(profile, platform::MediumState::Closed));
        {
            const std::lock_guard lock(mutex_);
            drives_.push_back({name, drive});
        }
        return drive;
    }

    void Remove(const std::string& name) {
        const std::lock_guard lock(mutex_);
        std::erase_if(drives_, [&](const auto& drive) { return drive.name == name; });
    }

    // Tells the listeners, as a hot-plug event would.
    void Announce() { NotifyChange(); }

private:
    std::mutex mutex_;
    std::vector<platform::NamedVirtualDrive> drives_;
};

} // namespace pelvor::test
