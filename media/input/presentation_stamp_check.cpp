/*
 * Tests whether a video's presentation times fit a decoder that holds back one picture, and strips
 * them once they do not. Take expects packets in decoding order; after the first contradiction
 * each later packet loses its presentation time too.
 */
#include "media/input/presentation_stamp_check.h"

#include <algorithm>
#include <iterator>

namespace pelvor {

bool TPresentationStampCheck::Applies(const AVCodecParameters& codec) {
    constexpr AVCodecID kOnePictureHeldBack[] = {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO,
                                                 AV_CODEC_ID_MPEG4};
    return codec.codec_type == AVMEDIA_TYPE_VIDEO &&
           std::find(std::begin(kOnePictureHeldBack), std::end(kOnePictureHeldBack),
                     codec.codec_id) != std::end(kOnePictureHeldBack);
}

// FStampedWrongly is kept, so a restart does not bring presentation times back.
void TPresentationStampCheck::Restart() {
    FHeld.reset();
    FLastShown.reset();
    FLastDecoded.reset();
}

void TPresentationStampCheck::Take(AVPacket& packet) {
    if (FStampedWrongly) {
        packet.pts = AV_NOPTS_VALUE;
        return;
    }
    if (packet.dts == AV_NOPTS_VALUE || packet.pts == AV_NOPTS_VALUE) return;
    if (FLastDecoded && packet.dts <= *FLastDecoded) Restart();
    FLastDecoded = packet.dts;
    const std::int64_t shown = packet.pts;
    // Times 0, 4, 2 leave 2 as last shown and 4 held; a following 1 comes too late, and another 4
    // is a duplicate.
    if ((FHeld && shown == *FHeld) || (FLastShown && shown <= *FLastShown)) {
        FStampedWrongly = true;
        packet.pts = AV_NOPTS_VALUE;
        return;
    }
    // The earlier of the held picture and this one shows now; the later one is held.
    if (FHeld) FLastShown = std::min(*FHeld, shown);
    FHeld = FHeld ? std::max(*FHeld, shown) : shown;
}

} // namespace pelvor
