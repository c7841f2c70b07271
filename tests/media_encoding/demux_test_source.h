// A source for encodes in tests: one file demuxed by TDemuxSource, one TMultimediaStream per
// FFmpeg stream, packets of the selected streams decoded in file order; at the end of the
// file every decoder is drained, one frame a call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/demux_source.h"
#include "media/encoding/encoder_source.h"

namespace pelvor::test {

class TDemuxTestSource : public IEncoderSource {
public:
    explicit TDemuxTestSource(const std::string& file);

    // The streams by FFmpeg index; empty when the file could not be opened.
    const std::vector<std::shared_ptr<TMultimediaStream>>& streams() const { return FStreams; }
    // The first stream of that type, or null.
    std::shared_ptr<TMultimediaStream> first(AVMediaType type) const;

    bool open() override { return FDemux != nullptr; }
    void close() override {}
    double duration() const override;
    EDecoderStatus decode_packet(std::shared_ptr<TMultimediaStream>& stream) override;

private:
    std::unique_ptr<TDemuxSource> FDemux;
    std::vector<std::shared_ptr<TMultimediaStream>> FStreams;
    std::size_t FDraining = 0; // streams already drained at the end of the file
    bool FEnded = false;
};

} // namespace pelvor::test
