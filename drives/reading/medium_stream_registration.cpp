#include "drives/reading/medium_stream_registration.h"

#include <memory>

#include "drives/device/device_interface.h"
#include "drives/reading/scsi_device_stream.h"
#include "storage/zel_istream.h"

namespace pelvor {
namespace {

// The stream keeps its device alive for as long as someone reads through it.
class TSharedDeviceStream : public TSCSIDevice_Stream {
public:
    explicit TSharedDeviceStream(std::shared_ptr<TAbstractDevice> device)
        : TSCSIDevice_Stream(device.get()), FKeep(std::move(device)) {}

private:
    std::shared_ptr<TAbstractDevice> FKeep;
};

} // namespace

void RegisterMediumStreamMaker() {
    SetDeviceStreamMaker([](std::shared_ptr<TAbstractDevice> device) -> std::shared_ptr<IStream> {
        if (!device) return nullptr;
        return std::make_shared<TZelIStream>(new TSharedDeviceStream(std::move(device)), true);
    });
}

} // namespace pelvor
