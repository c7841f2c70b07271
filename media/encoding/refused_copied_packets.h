// Copied packets the output's muxer refuses: damage in the source (an AC-3 frame zeroed on
// the disc, which MP4 will not take; a time that goes back in a damaged program stream or
// a transport stream's second programme, which FFmpeg's muxers refuse as an invalid
// argument). A stream copy leaves each out, as a decoder passes over it, and goes on; each
// run of them in a stream is said in one line when it ends.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <map>
#include <string>

namespace pelvor {

class TRefusedCopiedPackets {
public:
    // Whether a muxer's answer to a copied packet tells damaged data, not a failed output.
    static bool TellsDamage(int muxer_error) {
        return muxer_error == AVERROR_INVALIDDATA || muxer_error == AVERROR(EINVAL);
    }

    void Refused(const AVStream& stream, const AVPacket& packet);
    // A packet of the stream was written: its run of refused packets, if any, ended.
    void Written(int stream_index);
    // Says every run still open.
    void Finish();

private:
    struct TRun {
        std::string kind; // the stream's media type
        double from = 0, to = 0;
        int count = 0;
    };
    void Say(int stream_index, const TRun& run) const;

    std::map<int, TRun> FOpen;
};

} // namespace pelvor
