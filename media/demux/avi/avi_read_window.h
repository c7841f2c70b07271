// The AVI demuxer's payload reads: a window over the file that moves forward. An AVI's streams
// lie a little out of time order in the file (ffmpeg's muxer writes a sound chunk up to a
// picture or so after the pictures of its time) while the index hands packets out in time
// order, so a seek and a read for each payload read the bytes around it again: the whole file
// twice and more. Through the window each byte is read once; a payload before the window, or
// far past it (another part of a file that is not interleaved), is read from a seek.
#pragma once

extern "C" {
#include <libavformat/avio.h>
}

#include <cstdint>
#include <vector>

namespace pelvor {

class TAviReadWindow {
public:
    // The `size` bytes at `position` into `out`; false when the file ends before them.
    bool Read(AVIOContext& pb, std::int64_t position, std::uint32_t size, std::uint8_t* out);

private:
    std::int64_t End() const { return FStart + std::int64_t(FBytes.size()); }
    // Reads on from the window's end to `end` at least.
    bool ReadUpTo(AVIOContext& pb, std::int64_t end);
    // Forgets what lies far behind `position`, a long stretch at a time.
    void DropBehind(std::int64_t position);

    std::vector<std::uint8_t> FBytes; // the file from FStart on
    std::int64_t FStart = 0;
};

} // namespace pelvor
