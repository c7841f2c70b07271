// The AVI demuxer's payload reads: a window over the file that moves forward. An AVI's streams
// lie a little out of time order in the file (ffmpeg's muxer writes a sound chunk up to a
// picture or so after the pictures of its time) while the index hands packets out in time
// order, so a seek and a read for each payload read the bytes around it again: the whole file
// twice and more. Through the window each byte is read once; a payload before the window, or
// far past it (another part of a file that is not interleaved), is read from a seek.
//
// The window is a ring of fixed size, allocated once and never cleared: the file's bytes are
// read into it and copied out once into each packet, nothing else moves them. A payload too
// large for the ring to hold beside the bytes kept behind is read straight into its packet,
// but for what the window read ahead of it.
#pragma once

extern "C" {
#include <libavformat/avio.h>
}

#include <cstdint>
#include <memory>

namespace pelvor {

class TAviReadWindow {
public:
    // The `size` bytes at `position` into `out`; false when the file ends before them.
    bool Read(AVIOContext& pb, std::int64_t position, std::uint32_t size, std::uint8_t* out);

private:
    std::int64_t End() const { return FStart + FHeld; }
    // Reads on from the window's end to `end` at least, forgetting what lies far behind
    // `position` to make room.
    bool ReadUpTo(AVIOContext& pb, std::int64_t position, std::int64_t end);
    // Reads `count` bytes from the file into the ring after its last byte.
    std::int64_t ReadIntoRing(AVIOContext& pb, std::int64_t count);
    // The ring's index of the file's byte at `position` (in the window).
    std::int64_t RingIndex(std::int64_t position) const;
    // A payload too large for the ring.
    bool ReadLarge(AVIOContext& pb, std::int64_t position, std::int64_t size, std::uint8_t* out);
    void CopyOut(std::int64_t position, std::int64_t size, std::uint8_t* out) const;
    static bool ReadFile(AVIOContext& pb, std::int64_t position, std::int64_t size,
                         std::uint8_t* out);

    std::unique_ptr<std::uint8_t[]> FRing;
    std::int64_t FHead = 0;  // the ring's index of FStart
    std::int64_t FStart = 0; // the file position of the oldest byte held
    std::int64_t FHeld = 0;  // bytes held from FStart on
};

} // namespace pelvor
