// An entry of a writer list over one virtual drive, for assessing its medium directly.
#pragma once

#include <memory>
#include <optional>

#include "device_test_support.h"
#include "drives/device/abstract_device.h"
#include "drives/writer_list/media_infos.h"
#include "platform/virtual_drive/virtual_drive.h"

namespace pelvor::testing {

// Members are initialised in declaration order, which the constructor relies on: the device takes
// the address of wait and a share of drive, and the entry takes context and device. Moving a
// declaration would hand over something not yet built.
struct AssessedDrive {
    explicit AssessedDrive(platform::VirtualDriveModel model,
                           std::optional<platform::VirtualMedium> medium, std::uint8_t mode)
        : drive(std::make_shared<platform::VirtualDrive>(std::move(model))),
          device(std::make_shared<TAbstractDevice>(drive, &wait)),
          context(std::make_shared<TWriterListContext>()),
          entry(std::make_shared<TMediaInfos>(context, device)) {
        context->AllowedBurnMode = mode;
        device->SetAddress(0, 2, 7, 0); // names the lock other programs would hold
        device->Refresh();
        // Without a medium the drive stays empty and the wait for readiness is skipped, so a test
        // can insert a disc itself and look at the state before it is ready.
        if (medium) {
            drive->InsertMedium(std::move(*medium));
            device->WaitForNewlyInsertedMediaReadiness(30);
        }
    }

    TMediaInsertedDetails& Details() { return entry->MediaInsertedDetails(); }

    FakeWait wait;
    std::shared_ptr<platform::VirtualDrive> drive;
    std::shared_ptr<TAbstractDevice> device;
    std::shared_ptr<TWriterListContext> context;
    std::shared_ptr<TMediaInfos> entry;
};

} // namespace pelvor::testing
