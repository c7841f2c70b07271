// The streams of the DVD title demuxer, from a title set's IFO (the chain's stream controls
// and the attribute block) or from a title of the source-DVD model. Stream ids are the
// stream's start code (video 0x1E0, MPEG audio 0x1C0 + n) or private stream 1 substream
// (AC-3 0x80 + n, DTS 0x88 + n, LPCM 0xA0 + n, sub-pictures 0x20 + n).
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <functional>

namespace pelvor {

class TIFOVideoAttributes;
class TPGC_Table;
class TVscDvdVtst;

struct TDvdPicture {
    unsigned width = 0;
    unsigned height = 0;
    unsigned aspect_code = 0; // 0: 4:3, 3: 16:9
    bool pal = true;
};

// Stream 0. 0 or FFmpeg's error code, as all of these.
int AddDvdVideoStream(AVFormatContext& context, const TDvdPicture& picture);
// Whether the title's data carries the sound stream of an id (its start code or substream id).
using TCarriedSound = std::function<bool(int id)>;
// Audio streams whose control word in the chain is set, and which the data carries (one it
// lacks is left out, said in the log); sub-pictures up to the block's count.
int AddIfoAudioStreams(AVFormatContext& context, const TIFOVideoAttributes& attributes,
                       const TPGC_Table& chain, const TCarriedSound& carried);
int AddIfoSubpictureStreams(AVFormatContext& context, const TIFOVideoAttributes& attributes,
                            const TPGC_Table& chain, bool pal);
// The title's enabled audio streams with a PID that the data carries, and its enabled
// sub-picture streams, each number once.
int AddTitleAudioStreams(AVFormatContext& context, const TVscDvdVtst& title,
                         const TCarriedSound& carried);
int AddTitleSubpictureStreams(AVFormatContext& context, const TVscDvdVtst& title,
                              const TPGC_Table& chain);

// Bytes after the substream id that a private stream 1 payload of this codec starts with;
// -1 for a codec the demuxer does not deliver.
int PrivateStreamHeaderSkip(AVCodecID codec);

} // namespace pelvor
