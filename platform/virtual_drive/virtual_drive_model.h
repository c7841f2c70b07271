// What a virtual drive is, independent of the disc in it: its identity, the media it reads
// and writes, its speeds and the quirks a test may give it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/virtual_drive/virtual_medium.h"

namespace pelvor::platform {

// How the drive treats the 10-byte MODE SENSE/SELECT: some older drives know only the
// 6-byte forms, and some answer the 10-byte form with nothing useful.
enum class ModeSense10Support : std::uint8_t { Full, Missing, AnswersEmpty };

// The speeds a drive offers for the media of one family, in kB/s.
struct MediaSpeeds {
    std::uint16_t maxRead = 0;
    std::vector<std::uint16_t> write; // fastest first
};

struct VirtualDriveModel {
    std::string vendor = "PELVOR";                 // INQUIRY bytes 8-15
    std::string product = "VIRTUAL DRIVE";         // 16-31
    std::string revision = "1.00";                 // 32-35
    std::string firmwareDate = "2026/01/01 00:00"; // 36-55, vendor specific
    std::uint8_t inquiryVersion = 0x05;

    std::vector<MediumProfile> readable;
    std::vector<MediumProfile> writable;

    std::uint16_t bufferKiB = 2048;
    std::uint16_t maxReadSpeed = 0;         // kB/s
    std::vector<std::uint16_t> writeSpeeds; // kB/s, fastest first; empty for a reader
    // Per media family (indexed by MediumFamily); a family without an entry, or no medium,
    // gets maxReadSpeed and writeSpeeds.
    std::vector<MediaSpeeds> familySpeeds;
    std::uint8_t region = 2; // the DVD region the drive is set to (REPORT KEY)
    std::uint8_t regionChangesLeft = 4;
    std::uint8_t loadingMechanism = 1; // tray

    ModeSense10Support modeSense10 = ModeSense10Support::Full;
    bool blockDescriptor = true; // MODE SENSE answers carry an 8-byte block descriptor

    // Vendor-specific features (252 data bytes each) appended to GET CONFIGURATION, as
    // some drives have, so the answer outgrows the usual buffers.
    std::uint16_t vendorFeatures = 0;

    // Commands a freshly loaded medium answers "becoming ready" before it is ready.
    std::uint32_t becomingReadyCommands = 3;

    // The speeds for the loaded medium (null: none loaded).
    MediaSpeeds SpeedsFor(const VirtualMedium* medium) const;

    bool CanRead(MediumProfile profile) const;
    bool CanWrite(MediumProfile profile) const;
};

// A writer of every medium up to the given family (a CD, DVD or BD writer), with the
// speeds such a drive typically reports.
VirtualDriveModel StandardWriterModel(MediumFamily family);

} // namespace pelvor::platform
