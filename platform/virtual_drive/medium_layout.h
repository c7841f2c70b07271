// The medium as the disc and track commands number it: tracks counted across sessions
// from 1, the sessions, and, on a disc that takes more data, the invisible track that
// holds the rest of the space.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/virtual_drive/virtual_medium.h"

namespace pelvor::platform {

struct LaidOutTrack {
    std::uint16_t number = 0;
    std::uint16_t session = 0;
    std::uint32_t start = 0;
    std::uint32_t length = 0; // recorded sectors; for the invisible track, all it can hold
    bool invisible = false;   // blank, where the next data goes
};

struct MediumLayout {
    std::vector<LaidOutTrack> tracks; // the recorded tracks, then the invisible one if any
    std::uint16_t sessions = 0;       // with the empty session of an appendable disc
    std::uint16_t completeSessions = 0;
    bool appendable = false; // blank or appendable: there is an invisible track

    const LaidOutTrack* Invisible() const;
    const LaidOutTrack* TrackNumber(std::uint32_t number) const;
    const LaidOutTrack* TrackAt(std::uint32_t lba) const;
    const LaidOutTrack* FirstTrackOfSession(std::uint32_t session) const;
    const LaidOutTrack* LastTrackOfSession(std::uint32_t session) const;
};

MediumLayout LayOut(const VirtualMedium& medium);

// Minute, second, frame of a CD address (the 150 frames before LBA 0 included).
struct Msf {
    std::uint8_t minute, second, frame;
};
Msf ToMsf(std::int64_t lba);

} // namespace pelvor::platform
