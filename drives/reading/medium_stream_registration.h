// Hands the disc-reading stream to the device interface: once registered (at start-up),
// IDevice::GetStream gives a stream over the whole recorded medium of the drive.
#pragma once

namespace pelvor {

void RegisterMediumStreamMaker();

} // namespace pelvor
