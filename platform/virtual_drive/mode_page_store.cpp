/*
 * Builds the mode pages of a drive, looks them up by code and applies new contents sent by the
 * host. The constructor fills the list from fixed templates, and after that Select alone changes
 * it, touching only the current bytes. Bytes 0 and 1 of a page, its code and length, are set when
 * it is made and serve as the reference for later requests.
 */
#include "platform/virtual_drive/mode_page_store.h"

#include <algorithm>

#include "foundation/byte_order.h"

namespace pelvor::platform {
namespace {

StoredModePage MakePage(std::uint8_t code, std::vector<std::uint8_t> defaults,
                        std::vector<std::uint8_t> changeable) {
    defaults[0] = code;
    // The length byte leaves out the two header bytes, so the 12-byte page stores 10 and the
    // 52-byte page 50.
    defaults[1] = static_cast<std::uint8_t>(defaults.size() - 2);
    return {code, defaults, defaults, std::move(changeable)};
}

StoredModePage ErrorRecoveryPage() {
    std::vector<std::uint8_t> defaults(12, 0);
    defaults[3] = 0x20; // read retry count
    defaults[8] = 0x20; // write retry count
    std::vector<std::uint8_t> changeable(12, 0);
    changeable[2] = 0xFF;
    changeable[3] = 0xFF;
    changeable[8] = 0xFF;
    return MakePage(0x01, std::move(defaults), std::move(changeable));
}

StoredModePage WriteParametersPage() {
    std::vector<std::uint8_t> defaults(52, 0);
    defaults[2] = 0x41;            // buffer under-run protection, track at once
    defaults[3] = 0x04;            // data track, uninterrupted
    defaults[4] = 0x08;            // mode 1
    StoreBE16(&defaults[14], 150); // audio pause length
    std::vector<std::uint8_t> changeable(52, 0);
    changeable[2] = 0x5F;
    changeable[3] = 0xFF;
    changeable[4] = 0x8F;
    changeable[7] = 0x3F;
    changeable[8] = 0xFF;
    std::fill(changeable.begin() + 10, changeable.end(), std::uint8_t{0xFF});
    return MakePage(0x05, std::move(defaults), std::move(changeable));
}

} // namespace

const std::vector<std::uint8_t>& StoredModePage::Values(PageControl control) const {
    switch (control) {
    case PageControl::Changeable:
        return changeable;
    case PageControl::Default:
        return defaults;
    // Current and Saved both end here, as no separate saved values are kept.
    default:
        return current;
    }
}

ModePageStore::ModePageStore(const VirtualDriveModel& model) {
    pages_.push_back(ErrorRecoveryPage());
    // With an empty writable list page 05h does not exist, so Find returns null for it and Select
    // refuses it.
    if (!model.writable.empty()) pages_.push_back(WriteParametersPage());
}

const StoredModePage* ModePageStore::Find(std::uint8_t code) const {
    const auto it = std::find_if(pages_.begin(), pages_.end(),
                                 [&](const StoredModePage& page) { return page.code == code; });
    return it == pages_.end() ? nullptr : &*it;
}

bool ModePageStore::Select(std::span<const std::uint8_t> page) {
    if (page.size() < 2) return false;
    const auto it = std::find_if(pages_.begin(), pages_.end(), [&](const StoredModePage& stored) {
        return stored.code == (page[0] & 0x3F);
    });
    if (it == pages_.end() || page.size() != it->current.size() || page[1] != it->current[1])
        return false;
    // XOR finds the bits that differ, and the inverted mask keeps the fixed ones. Byte 2 of page
    // 05h has mask 0x5F, so 0x41 to 0x40 passes while 0x41 to 0x61 is refused. The check finishes
    // before the copy starts.
    for (std::size_t i = 2; i < page.size(); ++i)
        if ((page[i] ^ it->current[i]) & ~it->changeable[i]) return false;
    std::copy(page.begin() + 2, page.end(), it->current.begin() + 2);
    return true;
}

} // namespace pelvor::platform
