/*
 * Derives the track and session numbering from the sessions of a medium, anew on each call to
 * LayOut. The lookup methods search that result and return pointers into its track vector, so they
 * are valid only while the layout lives unchanged. ToMsf stands apart and only converts addresses.
 */
#include "platform/virtual_drive/medium_layout.h"

namespace pelvor::platform {

MediumLayout LayOut(const VirtualMedium& medium) {
    MediumLayout layout;
    // Ends up just past the last track listed, where free space begins.
    std::uint32_t end = 0;
    for (const VirtualSession& session : medium.sessions) {
        ++layout.sessions;
        if (session.closed) ++layout.completeSessions;
        for (const VirtualTrack& track : session.tracks) {
            const auto number = static_cast<std::uint16_t>(layout.tracks.size() + 1);
            layout.tracks.push_back({number, layout.sessions, track.start, track.length, false});
            end = track.start + track.length;
        }
    }
    layout.appendable = medium.state != MediumState::Closed;
    if (!layout.appendable) return layout;

    std::uint32_t next = end;
    const bool lastClosed = !medium.sessions.empty() && medium.sessions.back().closed;
    if (lastClosed) {
        next += SessionGap(FamilyOf(medium.profile), medium.sessions.size() == 1);
        ++layout.sessions; // the empty session the next data opens
    }
    // A blank disc reports session 1, with the invisible track as track 1 from sector 0.
    if (medium.sessions.empty()) layout.sessions = 1;
    const auto number = static_cast<std::uint16_t>(layout.tracks.size() + 1);
    // Stops at zero when the gap reaches past the capacity; the subtraction would wrap.
    const std::uint32_t room = medium.capacity > next ? medium.capacity - next : 0;
    layout.tracks.push_back({number, layout.sessions, next, room, true});
    return layout;
}

const LaidOutTrack* MediumLayout::Invisible() const {
    // Relies on LayOut adding the invisible track last.
    return appendable ? &tracks.back() : nullptr;
}

const LaidOutTrack* MediumLayout::TrackNumber(std::uint32_t number) const {
    if (number == 0 || number > tracks.size()) return nullptr;
    return &tracks[number - 1];
}

const LaidOutTrack* MediumLayout::TrackAt(std::uint32_t lba) const {
    // Testing the start first keeps the unsigned subtraction from wrapping.
    for (const LaidOutTrack& track : tracks)
        if (lba >= track.start && lba - track.start < track.length) return &track;
    return nullptr;
}

const LaidOutTrack* MediumLayout::FirstTrackOfSession(std::uint32_t session) const {
    for (const LaidOutTrack& track : tracks)
        if (track.session == session) return &track;
    return nullptr;
}

const LaidOutTrack* MediumLayout::LastTrackOfSession(std::uint32_t session) const {
    const LaidOutTrack* last = nullptr;
    for (const LaidOutTrack& track : tracks)
        if (track.session == session) last = &track;
    return last;
}

Msf ToMsf(std::int64_t lba) {
    std::int64_t frames = lba + 150;
    // LBA -151 gives -1, then 449999, which is 99:59:74; LBA -150 is 00:00:00.
    if (frames < 0) frames += 450000; // lead-in addresses count back from 100 minutes
    return {static_cast<std::uint8_t>(frames / 4500 % 100),
            static_cast<std::uint8_t>(frames / 75 % 60), static_cast<std::uint8_t>(frames % 75)};
}

} // namespace pelvor::platform
