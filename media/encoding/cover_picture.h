// A source's cover picture (an attached picture: a song's front cover in an M4A, MP3 or FLAC
// file) copied into an output that keeps one (an MP3's ID3 picture frame, FLAC's picture
// block, an M4A's cover), as ffmpeg's copy writes it: a stream of its own whose one packet is
// the picture. It is written right after the header, before any other packet, and holds
// nothing back: the muxers gather the sound until the picture is there. Matroska keeps it as
// an attached file of the picture's type, which readers (ffmpeg among them) show as the
// cover again; ffmpeg itself would make it a video track of one picture.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/av_records.h"
#include "picture/core/av_owners.h"

namespace pelvor {

class TCoverPicture {
public:
    // Whether the muxer writes a cover picture from an attached picture stream.
    static bool OutputKeeps(const AVOutputFormat& format);
    // Whether `stream` is a cover picture that holds its picture.
    static bool IsCover(const AVStream& stream);

    // A copy of the cover of `source` (IsCover), independent of the source afterwards.
    explicit TCoverPicture(const AVStream& source);
    ~TCoverPicture();
    TCoverPicture(const TCoverPicture&) = delete;
    TCoverPicture& operator=(const TCoverPicture&) = delete;

    // Adds the picture's stream to `output` before its header; false when it cannot.
    bool AddStream(AVFormatContext& output);
    // The stream's index in the output (-1 before AddStream).
    int index() const { return FIndex; }
    // Whether the picture went into the header as an attached file: no packet follows.
    bool attached_file() const { return FAttachedFile; }
    // The picture as the stream's one packet (after AddStream and the header).
    TPacket Packet() const;

private:
    TAvCodecParametersPtr FParameters;
    AVDictionary* FMetadata = nullptr;
    TPacket FPicture;
    int FIndex = -1;
    bool FAttachedFile = false;
};

} // namespace pelvor
