// The encoder's own-muxer seam onto one DVD domain: the output's streams and chapters
// prepare the title set, every released packet is queued and the complete VOBUs written,
// the end writes the rest.
#pragma once

#include <vector>

#include "dvd/mux/vob_mux_titleset.h"
#include "media/encoding/encoder_muxer.h"

namespace pelvor {

class TDVDTitlesetMuxer : public IEncoderMuxer {
public:
    // The title set is borrowed; its settings and output are made before the encode.
    explicit TDVDTitlesetMuxer(TDVDMux4_titleset& titleset) : Ftitleset(titleset) {}

    bool open(AVFormatContext& context, std::span<const AVCodecContext* const> encoders) override;
    bool write_packet(const AVPacket& packet, const TCodedFrameInfo* frame) override;
    bool finish() override;

private:
    TDVDMux4_titleset& Ftitleset;
    // Per stream: where a packet without time stamps is placed (after the previous one).
    std::vector<std::int64_t> Fnext_time;
};

} // namespace pelvor
