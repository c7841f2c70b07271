// What the picture headers of a video stream tell of each packet's place in display order,
// for the codecs whose decoders hold at most one reference picture back (MPEG-1, MPEG-2 and
// MPEG-4 Visual video): a B picture, or an MPEG-4 picture that is not coded, shows as it
// decodes; a reference picture shows when the next reference picture decodes, in a stream
// whose decoder holds pictures back at all, else as it decodes. Of other codecs that may
// reorder their pictures, FFmpeg's parser tells whether B pictures come (their order is not
// read).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <memory>

#include "picture/core/av_owners.h"

namespace pelvor {

enum class EPictureRole { Unknown, Reference, ShownAsDecoded };

class TPictureRoleReader {
public:
    // The stream's codec and its extra data (headers read before any packet; may be empty).
    TPictureRoleReader(AVCodecID codec, const std::uint8_t* extradata, int extradata_size);
    TPictureRoleReader(const TPictureRoleReader&) = delete;
    TPictureRoleReader& operator=(const TPictureRoleReader&) = delete;

    // Whether the roles of the codec's pictures can be read.
    bool readable() const { return FFamily == EFamily::Mpeg12 || FFamily == EFamily::Mpeg4; }
    // The role of the picture a packet holds (its first picture when it holds more), from
    // its headers; Unknown when they cannot be read. Headers the packet carries (sequence,
    // object layer) are taken in too. The bytes are untrusted: every read stays inside them.
    EPictureRole Read(const std::uint8_t* data, int size);
    // Whether the stream's decoder holds a reference picture back: the headers say so, or a
    // B picture was met.
    bool holds_back() const { return FHoldsBack; }

private:
    enum class EFamily { None, Mpeg12, Mpeg4, Parsed };
    void OpenParser(AVCodecID codec, const std::uint8_t* extradata, int extradata_size);
    void ParsePictureType(const std::uint8_t* data, int size);
    // Reads the headers from `data` on; answers the role of the first picture met.
    EPictureRole Scan(const std::uint8_t* data, int size, bool pictures);
    EPictureRole Mpeg12Unit(std::uint8_t code, const std::uint8_t* payload, int size);
    EPictureRole Mpeg4Unit(std::uint8_t code, const std::uint8_t* payload, int size);
    void ReadObjectLayer(const std::uint8_t* payload, int size);

    EFamily FFamily = EFamily::None;
    bool FHoldsBack = false;
    // MPEG-4: the bits of a picture's time increment, from the object layer (0 while none
    // was read: whether a picture is coded cannot be told then).
    int FTimeIncrementBits = 0;
    // Parsed: FFmpeg's parser and the context it fills.
    TAvParserPtr FParser;
    TAvCodecContextPtr FParsed;
};

} // namespace pelvor
