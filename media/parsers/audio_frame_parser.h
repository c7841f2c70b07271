// The part our audio frame parsers share: FFmpeg's parse contract around a cutter, and the
// timestamps and byte positions of the frames it cuts.
//
// Each piece of input that comes with a timestamp or a position is noted with its offset in
// the parser's byte count; a frame takes the timestamps of the piece its first byte lies in
// (each piece's once, as av_parser_parse2 hands them out) and its position within that piece.
#pragma once

#include <deque>

#include "media/own_items.h"

namespace pelvor {

class TAudioFrameParser : public IParser {
public:
    int Parse(const std::uint8_t* data, int size, const std::uint8_t** out, int* out_size,
              std::int64_t pts, std::int64_t dts, std::int64_t pos) final;
    std::int64_t pts() const final { return FPts; }
    std::int64_t dts() const final { return FDts; }
    bool key_frame() const final { return true; }
    std::int64_t pos() const final { return FPos; }
    TParsedStreamInfo stream_info() const final { return FInfo; }

protected:
    // Takes bytes (none: flush) and answers how many it used; a frame cut is handed out in
    // `out`/`out_size`, else `out_size` stays 0.
    virtual int Cut(const std::uint8_t* data, int size, const std::uint8_t** out,
                    int* out_size) = 0;
    // Bytes used already that belong to the frame after the one just handed out.
    virtual int HeldForNextFrame() const { return 0; }

    TParsedStreamInfo FInfo;

private:
    struct Piece {
        std::int64_t offset, end, pts, dts, pos;
        bool times_taken;
    };
    void TakeTimes(std::int64_t frame_start);

    std::deque<Piece> FPieces;
    std::int64_t FOffset = 0; // bytes used so far
    std::int64_t FPts = AV_NOPTS_VALUE;
    std::int64_t FDts = AV_NOPTS_VALUE;
    std::int64_t FPos = -1;
};

} // namespace pelvor
