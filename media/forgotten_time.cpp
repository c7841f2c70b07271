/*
 * Marks a packet by pointing its opaque field at a static variable, and recognises the mark by
 * that address.
 */
#include "media/forgotten_time.h"

namespace pelvor {
namespace {
// Only its address counts.
char forgotten_time_mark = 0;
char time_by_place_mark = 0;
} // namespace

void MarkTimeForgotten(AVPacket& packet) {
    packet.opaque = &forgotten_time_mark;
}

bool TimeForgotten(const AVPacket& packet) {
    return packet.opaque == &forgotten_time_mark;
}

// Both marks share one field, so the later replaces the earlier.
void MarkTimeByPlace(AVPacket& packet) {
    packet.opaque = &time_by_place_mark;
}

bool TimeByPlace(const AVPacket& packet) {
    return packet.opaque == &time_by_place_mark;
}

} // namespace pelvor
