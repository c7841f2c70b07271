// The encoder's own-muxer seam onto one DVD domain: the output's streams and chapters
// prepare the title set, every released packet is queued and the complete VOBUs written,
// the end writes the rest. A menu page's encode passes the page's buttons, which the NAV
// packs of its sub-picture's VOBUs then carry (see TDVDMux4_titleset).
#pragma once

#include <vector>

#include "dvd/mux/vob_mux_titleset.h"
#include "media/encoding/encoder_muxer.h"

namespace pelvor {

class TDVDTitlesetMuxer : public IEncoderMuxer {
public:
    // The title set and the buttons are borrowed for the encode; the title set's settings
    // and output are made before it.
    explicit TDVDTitlesetMuxer(TDVDMux4_titleset& titleset, const TMenu_Buttons* buttons = nullptr)
        : Ftitleset(titleset), Fbuttons(buttons) {}

    bool open(AVFormatContext& context, std::span<const AVCodecContext* const> encoders) override;
    bool write_packet(const AVPacket& packet, const TCodedFrameInfo* frame) override;
    bool finish() override;

private:
    TDVDMux4_titleset& Ftitleset;
    const TMenu_Buttons* Fbuttons;
    // Per stream: where a packet without time stamps is placed (after the previous one).
    std::vector<std::int64_t> Fnext_time;
};

} // namespace pelvor
