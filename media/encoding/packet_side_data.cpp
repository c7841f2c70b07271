/*
 * Copies side data entry by entry into buffers the target packet owns, so they outlive the source
 * packet.
 */
#include "media/encoding/packet_side_data.h"

#include <cstdint>
#include <cstring>

namespace pelvor {

bool CopyPacketSideData(const AVPacket& from, AVPacket& to) {
    for (int i = 0; i < from.side_data_elems; ++i) {
        const AVPacketSideData& side = from.side_data[i];
        std::uint8_t* copy = av_packet_new_side_data(&to, side.type, side.size);
        // Entries copied before the failure stay attached to `to`.
        if (!copy) return false;
        std::memcpy(copy, side.data, side.size);
    }
    return true;
}

} // namespace pelvor
