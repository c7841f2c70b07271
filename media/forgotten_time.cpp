#include "media/forgotten_time.h"

namespace pelvor {
namespace {
// Only its address counts.
char forgotten_time_mark = 0;
} // namespace

void MarkTimeForgotten(AVPacket& packet) {
    packet.opaque = &forgotten_time_mark;
}

bool TimeForgotten(const AVPacket& packet) {
    return packet.opaque == &forgotten_time_mark;
}

} // namespace pelvor
