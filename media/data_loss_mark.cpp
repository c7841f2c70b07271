#include "media/data_loss_mark.h"

#include <cstdint>

namespace pelvor {
namespace {
// Only its address counts; nothing frees it.
std::uint8_t after_loss_mark = 0;
void KeepMark(void*, std::uint8_t*) {}
} // namespace

void MarkAfterLoss(AVPacket& packet) {
    av_buffer_unref(&packet.opaque_ref);
    packet.opaque_ref =
        av_buffer_create(&after_loss_mark, 1, KeepMark, nullptr, AV_BUFFER_FLAG_READONLY);
}

bool FollowsLoss(const AVPacket& packet) {
    return packet.opaque_ref && packet.opaque_ref->data == &after_loss_mark;
}

} // namespace pelvor
