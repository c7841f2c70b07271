// Presentation times a writer stamped wrongly in a stream that stores its decoding order. A
// program stream times only the pictures whose packets start with a time; FFmpeg's stream
// copy of one into MP4 stamps each picture left without a time with its decoding time, which
// for a reference picture that B pictures follow is a time already used, or one before
// pictures already shown. Such a time is no damage of the picture: the stream's decoding
// order tells where every picture shows (a decoder shows a picture as the next one decodes,
// the copy road reads the pictures' headers), as FFmpeg's best-effort times have it.
//
// Only codecs whose decoders hold at most one picture back (MPEG-1, MPEG-2, MPEG-4 Visual):
// there every healthy stream's presentation times, passed through one picture held back,
// come out rising, so any other order is the writer's fault, never a deeper reordering.
#pragma once

#include <cstdint>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace pelvor {

class TPresentationStampCheck {
public:
    // Whether a stream of the codec is checked.
    static bool Applies(const AVCodecParameters& codec);

    // Takes the stream's next packet in decoding order. From the first presentation time
    // that repeats one or falls before a picture already shown, every packet of the stream
    // loses its presentation time, so that it is found from the decoding order.
    void Take(AVPacket& packet);
    // After a seek, or where the decoding times go back (a joined source): the pictures
    // before tell nothing of the ones after. A stream found stamped wrongly stays so.
    void Restart();
    bool stamped_wrongly() const { return FStampedWrongly; }

private:
    bool FStampedWrongly = false;
    // The picture the decoder holds back: the latest time taken not yet shown.
    std::optional<std::int64_t> FHeld;
    std::optional<std::int64_t> FLastShown;
    std::optional<std::int64_t> FLastDecoded;
};

} // namespace pelvor
