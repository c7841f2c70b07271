#include "media/blank_packets.h"

#include <array>
#include <cstddef>

namespace pelvor {

namespace {

// Enough for the packets a stream copy drops between two it makes.
constexpr std::size_t kKeptBlankPackets = 32;

// Plain thread storage, alive to the thread's very end: a packet given back after the store
// was emptied at thread exit (one held by another thread-local or a static object) is freed.
thread_local std::array<AVPacket*, kKeptBlankPackets> kept_blank_packets{};
thread_local std::size_t kept_blank_count = 0;
thread_local bool blank_store_closed = false;

// Frees the kept packets when the thread ends.
struct TBlankPacketStoreCloser {
    ~TBlankPacketStoreCloser() {
        blank_store_closed = true;
        while (kept_blank_count > 0)
            av_packet_free(&kept_blank_packets[--kept_blank_count]);
    }
};

} // namespace

AVPacket* TakeBlankPacket() {
    if (kept_blank_count == 0) return av_packet_alloc();
    return kept_blank_packets[--kept_blank_count];
}

void GiveBackPacket(AVPacket* packet) {
    if (!packet) return;
    av_packet_unref(packet);
    if (blank_store_closed || kept_blank_count == kKeptBlankPackets) {
        av_packet_free(&packet);
        return;
    }
    // Made on the thread's first keep, so that its end frees what is kept.
    [[maybe_unused]] static thread_local const TBlankPacketStoreCloser closer;
    kept_blank_packets[kept_blank_count++] = packet;
}

} // namespace pelvor
