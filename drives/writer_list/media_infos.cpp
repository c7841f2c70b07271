/*
 * Looks up default write speeds by medium type and ties a destination entry to its drive, its
 * assessment and the settings it shares with its list.
 */
#include "drives/writer_list/media_infos.h"

#include "drives/device/abstract_device.h"

namespace pelvor {

float TWriterListContext::DefaultSpeedFor(e_media_type type) const {
    switch (type) {
    case MT_CD:
        return DefaultCDWriteSpeed;
    case MT_DVD:
        return DefaultDVDWriteSpeed;
    case MT_BD:
        return DefaultBDWriteSpeed;
    default:
        return 0;
    }
}

TMediaInfos::TMediaInfos(std::shared_ptr<TWriterListContext> aParent,
                         std::shared_ptr<TAbstractDevice> aDevice)
    : FParent(std::move(aParent)), FDevice(std::move(aDevice)),
      FDetails(std::make_unique<TMediaInsertedDetails>(*this)) {}

char TMediaInfos::DosDevice() const {
    return FDevice ? FDevice->DosDevice() : 0;
}

void TMediaInfos::SetSelected(bool value) {
    FSelected = value;
    // weak_from_this is empty until a shared_ptr owns the entry, so entries must be created
    // through one.
    FParent->Selected = weak_from_this();
}

} // namespace pelvor
