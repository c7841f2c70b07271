// The samples each Vorbis packet plays, told by its block and the block before it (the block
// sizes come from the stream's headers), for the timing rules to judge its time by. FFmpeg's
// Ogg demuxer measures a page's first packet as if a short block came before it and times it
// back from the page's end by that length: after a long block the packet's stated length falls
// short of its samples, and its time lies past the sound before it by the difference.
#pragma once

#include <map>
#include <span>

#include "media/av_owners.h"

namespace pelvor {

class TVorbisPacketLengths {
public:
    // At the opening: each Vorbis stream whose headers read. Nothing of an earlier opening is
    // kept.
    void Open(std::span<AVStream* const> streams);
    // After a seek: the block before each stream's next packet is unknown.
    void Restart();
    // Sets a Vorbis packet's duration to the samples its blocks play. The first after the
    // opening or a seek, whose block before is unknown, and one its container trims (the
    // skip-samples side data of a stream's first and last packet) to a length its blocks hold
    // keep the container's length.
    void Measure(AVPacket& packet);

private:
    struct TStreamBlocks {
        TAvVorbisParserPtr parser;
        ::AVRational time_base;
        int sample_rate;
        bool block_before_known = false;
    };
    std::map<int, TStreamBlocks> FStreams;
};

} // namespace pelvor
