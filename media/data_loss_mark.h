// A packet its demuxer read right after passing over damaged data (zeroed bytes it resynced
// past, a disc's unreadable sectors): whatever the stretch before it held is lost. The mark
// rides in the packet's reference for its user's own data, which FFmpeg copies with the
// packet's properties and never reads (the plain field beside it carries the reader's marks
// of forgotten times, set later on the same packets).
#pragma once

extern "C" {
#include <libavcodec/packet.h>
}

namespace pelvor {

void MarkAfterLoss(AVPacket& packet);
bool FollowsLoss(const AVPacket& packet);

} // namespace pelvor
