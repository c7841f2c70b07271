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

} // namespace

bool TAviReadWindow::Read(AVIOContext& pb, std::int64_t position, std::uint32_t size,
                          std::uint8_t* out) {
    if (size == 0) return true;
    if (position < FStart || position > End() + kWindowLongestSkip) {
        FBytes.clear();
        FStart = position;
    }
    const std::int64_t end = position + std::int64_t(size);
    if (end > End() && !ReadUpTo(pb, end)) return false;
    std::memcpy(out, FBytes.data() + (position - FStart), size);
    DropBehind(position);
    return true;
}

bool TAviReadWindow::ReadUpTo(AVIOContext& pb, std::int64_t end) {
    const std::int64_t from = End();
    if (avio_tell(&pb) != from && avio_seek(&pb, from, SEEK_SET) != from) return false;
    const std::size_t old_size = FBytes.size();
    const std::int64_t want = std::max(end - from, kWindowPiece);
    FBytes.resize(old_size + std::size_t(want));
    std::int64_t got = 0;
    while (got < want) {
        const int piece = int(std::min<std::int64_t>(want - got, 1 << 30));
        const int read = avio_read(&pb, FBytes.data() + old_size + got, piece);
        if (read <= 0) break;
        got += read;
    }
    FBytes.resize(old_size + std::size_t(got));
    return End() >= end;
}

void TAviReadWindow::DropBehind(std::int64_t position) {
    if (position - FStart <= 2 * kWindowKeptBehind) return;
    const std::int64_t dropped = position - kWindowKeptBehind - FStart;
    FBytes.erase(FBytes.begin(), FBytes.begin() + dropped);
    FStart += dropped;
}

} // namespace pelvor
