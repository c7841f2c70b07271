/*
 * Holds the out-of-line parts of the device wrapper and the process-wide stream maker, which
 * SetDeviceStreamMaker and GetStream share under one mutex.
 */
#include "drives/device/device_interface.h"

#include <mutex>

#include "drives/transport/connected_device.h"

namespace pelvor {
namespace {

std::mutex hooksMutex;
TDeviceStreamMaker streamMaker;

} // namespace

TDeviceWrapper::TDeviceWrapper(std::shared_ptr<TAbstractDevice> ADevice)
    : FDevice(std::move(ADevice)) {}

std::int32_t TDeviceWrapper::Index() {
    // A device of another kind has no index and gets -1.
    const auto* connected = dynamic_cast<const TConnectedDevice*>(FDevice.get());
    return connected ? connected->Index() : -1;
}

std::int32_t TDeviceWrapper::GetStream(std::shared_ptr<IStream>* Stream) {
    if (!Stream) return E_INVALIDARG;
    Stream->reset();
    TDeviceStreamMaker maker;
    {
        // Only the copy is made under the lock, so a maker may run long or call
        // SetDeviceStreamMaker itself without deadlock.
        const std::lock_guard lock(hooksMutex);
        maker = streamMaker;
    }
    if (!maker) return E_NOTIMPL;
    *Stream = maker(FDevice);
    return *Stream ? S_OK : E_NOTIMPL;
}

void SetDeviceStreamMaker(TDeviceStreamMaker maker) {
    const std::lock_guard lock(hooksMutex);
    streamMaker = std::move(maker);
}

} // namespace pelvor
