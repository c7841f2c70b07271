#include "media/input/damaged_offset_streams.h"

#include <algorithm>

#include "foundation/log.h"
#include "media/input/presentation_stamp_check.h"

namespace pelvor {

std::vector<int> StreamsShownInDecodingOrder(const std::vector<std::uint32_t>& damaged_tracks,
                                             const AVFormatContext& context) {
    std::vector<int> streams;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream& stream = *context.streams[i];
        // Streams whose decoders hold one picture back are checked by their stamps as read,
        // which tells a writer's known stamping habit from damage.
        if (TPresentationStampCheck::Applies(*stream.codecpar) ||
            std::ranges::find(damaged_tracks, std::uint32_t(stream.id)) == damaged_tracks.end())
            continue;
        AddLogFmt(LK_WARNING,
                  "Damaged composition offsets in stream %d: pictures share a time; its "
                  "pictures show in the order they decode to",
                  stream.index);
        streams.push_back(stream.index);
    }
    return streams;
}

} // namespace pelvor
