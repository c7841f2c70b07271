#include "media/demux/avi/avi_read_window.h"

#include <algorithm>
#include <cstring>

namespace pelvor {

namespace {

// Each read from the file takes at least this much: a few system calls a second of a film.
constexpr std::int64_t kWindowPiece = 256 * 1024;
// How far behind the furthest payload read another may still come: the streams of an
// interleaved file lie out of time order by a fraction of a second, far less than this.
constexpr std::int64_t kWindowKeptBehind = 8 * 1024 * 1024;
// A payload further past the window than this is reached by a seek, not by reading the
// bytes between.
constexpr std::int64_t kWindowLongestSkip = 1024 * 1024;
// The ring holds what is kept behind, the payload asked for and a piece read ahead of it.
constexpr std::int64_t kWindowLargestPayload = 4 * 1024 * 1024;
constexpr std::int64_t kWindowRing = kWindowKeptBehind + kWindowLargestPayload + kWindowPiece;

} // namespace

bool TAviReadWindow::Read(AVIOContext& pb, std::int64_t position, std::uint32_t size,
                          std::uint8_t* out) {
    if (size == 0) return true;
    if (size > kWindowLargestPayload) return ReadLarge(pb, position, size, out);
    if (position < FStart || position > End() + kWindowLongestSkip) {
        FStart = position;
        FHeld = 0;
    }
    const std::int64_t end = position + std::int64_t(size);
    if (end > End() && !ReadUpTo(pb, position, end)) return false;
    CopyOut(position, size, out);
    return true;
}

bool TAviReadWindow::ReadUpTo(AVIOContext& pb, std::int64_t position, std::int64_t end) {
    if (!FRing) FRing.reset(new std::uint8_t[std::size_t(kWindowRing)]);
    if (FHeld == 0) FHead = 0;
    const std::int64_t want = std::max(end - End(), kWindowPiece);
    const std::int64_t dropped =
        std::clamp(FHeld + want - kWindowRing, std::int64_t(0), position - FStart);
    FStart += dropped;
    FHeld -= dropped;
    FHead = (FHead + dropped) % kWindowRing;
    if (avio_tell(&pb) != End() && avio_seek(&pb, End(), SEEK_SET) != End()) return false;
    FHeld += ReadIntoRing(pb, std::min(want, kWindowRing - FHeld));
    return End() >= end;
}

std::int64_t TAviReadWindow::ReadIntoRing(AVIOContext& pb, std::int64_t count) {
    std::int64_t got = 0;
    while (got < count) {
        const std::int64_t at = RingIndex(End() + got);
        const int piece = int(std::min({count - got, kWindowRing - at, std::int64_t(1) << 30}));
        const int read = avio_read(&pb, FRing.get() + at, piece);
        if (read <= 0) break;
        got += read;
    }
    return got;
}

std::int64_t TAviReadWindow::RingIndex(std::int64_t position) const {
    return (FHead + (position - FStart)) % kWindowRing;
}

// The part of the payload the window read ahead is taken from it, the rest read from the file
// into the packet; the window goes on after the payload.
bool TAviReadWindow::ReadLarge(AVIOContext& pb, std::int64_t position, std::int64_t size,
                               std::uint8_t* out) {
    std::int64_t held = 0;
    if (position >= FStart && position < End()) {
        held = std::min(End() - position, size);
        CopyOut(position, held, out);
    }
    const std::int64_t end = position + size;
    FStart = end;
    FHeld = 0;
    return ReadFile(pb, position + held, size - held, out + held);
}

void TAviReadWindow::CopyOut(std::int64_t position, std::int64_t size, std::uint8_t* out) const {
    const std::int64_t from = RingIndex(position);
    const std::int64_t first = std::min(size, kWindowRing - from);
    std::memcpy(out, FRing.get() + from, std::size_t(first));
    std::memcpy(out + first, FRing.get(), std::size_t(size - first));
}

bool TAviReadWindow::ReadFile(AVIOContext& pb, std::int64_t position, std::int64_t size,
                              std::uint8_t* out) {
    if (avio_tell(&pb) != position && avio_seek(&pb, position, SEEK_SET) != position) return false;
    std::int64_t got = 0;
    while (got < size) {
        const int read =
            avio_read(&pb, out + got, int(std::min<std::int64_t>(size - got, 1 << 30)));
        if (read <= 0) return false;
        got += read;
    }
    return true;
}

} // namespace pelvor
