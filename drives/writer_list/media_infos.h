// One destination of the writer list: an optical drive, or (without a drive) the
// image-file destination, with the assessment of what it holds.
//
// Entries are shared: the user interface may keep one after a drive check dropped it from
// the list, so an entry never refers back to the list itself, only to the settings the
// list shares with its entries.
#pragma once

#include <cstdint>
#include <memory>

#include "drives/media/media_profiles.h"
#include "drives/writer_list/media_inserted_details.h"

namespace pelvor {

class TAbstractDevice;
class TMediaInfos;

// What the entries of one writer list read of their list.
struct TWriterListContext {
    std::uint8_t AllowedBurnMode = 0; // the current project mode
    float DefaultCDWriteSpeed = 0;
    float DefaultDVDWriteSpeed = 0;
    float DefaultBDWriteSpeed = 0;
    std::weak_ptr<TMediaInfos> Selected; // the entry last marked selected

    // The default speed for a medium of this type; 0 for other types.
    float DefaultSpeedFor(e_media_type type) const;
};

class TMediaInfos : public std::enable_shared_from_this<TMediaInfos> {
public:
    // `aDevice` null makes the image-file destination.
    TMediaInfos(std::shared_ptr<TWriterListContext> aParent,
                std::shared_ptr<TAbstractDevice> aDevice);
    TMediaInfos(const TMediaInfos&) = delete;
    TMediaInfos& operator=(const TMediaInfos&) = delete;

    bool IsISO() const { return !FDevice; }
    TAbstractDevice* Device() const { return FDevice.get(); }
    // A later scan makes a new device object for the same drive.
    void SetDevice(std::shared_ptr<TAbstractDevice> aDevice) { FDevice = std::move(aDevice); }
    // The drive's letter; 0 for the image-file destination or a drive without one.
    char DosDevice() const;

    TMediaInsertedDetails& MediaInsertedDetails() { return *FDetails; }
    const TMediaInsertedDetails& MediaInsertedDetails() const { return *FDetails; }
    const TWriterListContext& Context() const { return *FParent; }

    bool Selected() const { return FSelected; }
    // Whatever the value, this entry becomes the list's last selected one.
    void SetSelected(bool value);

private:
    std::shared_ptr<TWriterListContext> FParent;
    std::shared_ptr<TAbstractDevice> FDevice;
    std::unique_ptr<TMediaInsertedDetails> FDetails;
    bool FSelected = false;
};

} // namespace pelvor
