// Presentation times for the pictures of a video stream copied as it is. Readers leave some
// pictures without one: a program stream or a DVD title times only the pictures whose
// packets start with one, AVI stores decoding times alone. A muxer left to guess them from
// decoding times puts a reference picture before the B pictures it follows; the pictures'
// headers tell where each one shows instead (picture_role.h).
#pragma once

#include <deque>

#include "media/av_records.h"
#include "media/encoding/picture_role.h"

namespace pelvor {

class TCopiedPictureTimes {
public:
    explicit TCopiedPictureTimes(const AVCodecParameters& source);

    // Takes the stream's next packet in decoding order and appends to `ready` the packets
    // whose presentation times are known now, in the order taken. False when the packet has
    // no presentation time and the stream reorders pictures whose order cannot be read
    // (B pictures of H.264 in AVI): where it shows cannot be known. A picture whose time its
    // reader forgot as damage (forgotten_time.h) is placed by its decoding time instead.
    bool Take(TPacket packet, std::deque<TPacket>& ready);
    // The stream's end: what waits, the last reference picture after the last picture.
    void Finish(std::deque<TPacket>& ready);

private:
    // The held reference picture shows when the one decoding at `next_reference_dts` does
    // (its own decoding time when the stream holds no picture back).
    void Release(std::int64_t next_reference_dts, std::deque<TPacket>& ready);
    void Pass(TPacket packet, std::deque<TPacket>& ready);

    TPictureRoleReader FRoles;
    bool FSourceReorders;
    // A reference picture without a presentation time, then the packets decoded after it.
    std::deque<TPacket> FWaiting;
};

} // namespace pelvor
