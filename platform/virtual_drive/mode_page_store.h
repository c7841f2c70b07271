// The mode pages a virtual drive keeps between commands (01h read/write error recovery,
// 05h write parameters), each with its current, default and changeable values. Pages the
// drive computes from its state (2Ah) are built by the MODE SENSE handler instead.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/virtual_drive/virtual_drive_model.h"

namespace pelvor::platform {

// The PC field of MODE SENSE.
enum class PageControl : std::uint8_t { Current = 0, Changeable = 1, Default = 2, Saved = 3 };

struct StoredModePage {
    std::uint8_t code = 0;
    std::vector<std::uint8_t> current; // whole page, from the page-code byte
    std::vector<std::uint8_t> defaults;
    std::vector<std::uint8_t> changeable; // mask of the bits MODE SELECT may change

    const std::vector<std::uint8_t>& Values(PageControl control) const;
};

class ModePageStore {
public:
    explicit ModePageStore(const VirtualDriveModel& model);

    const StoredModePage* Find(std::uint8_t code) const;
    std::span<const StoredModePage> Pages() const { return pages_; }

    // Takes a page of a MODE SELECT parameter list (from its page-code byte on). Refused,
    // and nothing changed, when the page is unknown, its length differs from the drive's,
    // or it changes a bit that is not changeable.
    bool Select(std::span<const std::uint8_t> page);

private:
    std::vector<StoredModePage> pages_;
};

} // namespace pelvor::platform
