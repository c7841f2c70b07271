#include "platform/virtual_drive/cue_sheet_form.h"

#include <algorithm>
#include <array>

namespace pelvor::platform {
namespace {

constexpr std::size_t kEntry = 8;
constexpr std::uint8_t kLeadOut = 0xAA;
constexpr std::uint8_t kMaxTrack = 99;

// The data forms of main data a drive knows (CD-DA, mode 1, XA, mode 2, each as host
// data, raw data or made by the drive).
constexpr std::array<std::uint8_t, 13> kDataForms{0x00, 0x01, 0x10, 0x11, 0x14, 0x20, 0x21,
                                                  0x24, 0x30, 0x31, 0x34, 0x40, 0x41};

struct CueEntry {
    std::uint8_t adr;
    std::uint8_t track;
    std::uint8_t index;
    std::uint8_t form;
    std::uint32_t frame; // valid only when `msfValid`
    bool msfValid;
};

CueEntry EntryAt(std::span<const std::uint8_t> sheet, std::size_t at) {
    const std::uint8_t m = sheet[at + 5], s = sheet[at + 6], f = sheet[at + 7];
    return {static_cast<std::uint8_t>(sheet[at] & 0x0F),
            sheet[at + 1],
            sheet[at + 2],
            static_cast<std::uint8_t>(sheet[at + 3] & 0x3F),
            (std::uint32_t{m} * 60 + s) * 75 + f,
            m < 100 && s < 60 && f < 75};
}

bool KnownForm(std::uint8_t form) {
    return std::find(kDataForms.begin(), kDataForms.end(), form) != kDataForms.end();
}

} // namespace

bool CueSheetWellFormed(std::span<const std::uint8_t> sheet) {
    // At least the lead-in, one track's index 1 and the lead-out.
    if (sheet.size() % kEntry != 0 || sheet.size() < 3 * kEntry) return false;
    const std::size_t count = sheet.size() / kEntry;
    const CueEntry leadIn = EntryAt(sheet, 0);
    const CueEntry leadOut = EntryAt(sheet, (count - 1) * kEntry);
    if (leadIn.track != 0 || leadIn.index != 0) return false;
    if (leadOut.track != kLeadOut || leadOut.index != 1) return false;

    std::uint8_t track = 0, index = 0;
    bool trackHasIndex1 = true;
    std::uint32_t lastFrame = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const CueEntry entry = EntryAt(sheet, i * kEntry);
        if (entry.adr != 1 || !entry.msfValid || !KnownForm(entry.form)) return false;
        if (i == 0) continue;
        if (entry.frame < lastFrame) return false;
        lastFrame = entry.frame;
        if (i == count - 1) break;
        if (entry.track == track) {
            if (entry.index != index + 1) return false; // indexes follow one another
        } else {
            // The next track, starting with its pregap (index 0) or at index 1.
            if (entry.track != track + 1 || entry.track > kMaxTrack || !trackHasIndex1)
                return false;
            if (entry.index > 1) return false;
            track = entry.track;
        }
        index = entry.index;
        if (index == 1)
            trackHasIndex1 = true;
        else if (index == 0)
            trackHasIndex1 = false;
    }
    return track >= 1 && trackHasIndex1;
}

} // namespace pelvor::platform
