/*
 * Runs a codec's Cut over the input and finds the times and position of each frame it hands out.
 * Parse notes stamped input as pieces on the FOffset byte count before cutting, since the frame
 * may start in that very input; TakeTimes then looks up the piece that holds the frame's first
 * byte.
 */
#include "media/parsers/audio_frame_parser.h"

namespace pelvor {

namespace {
// Pieces kept for frames that have not ended yet; pieces without timestamps that continue
// the one before join it, so only a frame made of many stamped pieces comes near this.
constexpr std::size_t kAudioParserPiecesKept = 1024;
} // namespace

int TAudioFrameParser::Parse(const std::uint8_t* data, int size, const std::uint8_t** out,
                             int* out_size, std::int64_t pts, std::int64_t dts, std::int64_t pos) {
    *out = nullptr;
    *out_size = 0;
    if (size < 0 || (size > 0 && !data)) return 0;
    if (size > 0 && (pts != AV_NOPTS_VALUE || dts != AV_NOPTS_VALUE || pos >= 0)) {
        Piece* last = FPieces.empty() ? nullptr : &FPieces.back();
        // Input with a position alone joins the last piece when it follows on in both counts: a
        // piece at offset 0, pos 5000 and end 400 is continued at FOffset 400 by pos 5400.
        const bool continues = last && last->end == FOffset && pts == AV_NOPTS_VALUE &&
                               dts == AV_NOPTS_VALUE && last->pos >= 0 &&
                               pos == last->pos + (FOffset - last->offset);
        if (continues) {
            last->end = FOffset + size;
        } else {
            // A frame that began in the dropped piece gets neither times nor position.
            if (FPieces.size() == kAudioParserPiecesKept) FPieces.pop_front();
            FPieces.push_back({FOffset, FOffset + size, pts, dts, pos, false});
        }
    }
    const int used = Cut(size > 0 ? data : nullptr, size, out, out_size);
    FOffset += used;
    // With 1000 bytes used, 8 of them held for the next frame and a frame of 500, the frame
    // started at 492.
    if (*out_size > 0) TakeTimes(FOffset - HeldForNextFrame() - *out_size);
    return used;
}

void TAudioFrameParser::TakeTimes(std::int64_t frame_start) {
    FPts = FDts = AV_NOPTS_VALUE;
    FPos = -1;
    while (!FPieces.empty() && FPieces.front().end <= frame_start)
        FPieces.pop_front();
    for (Piece& piece : FPieces) {
        // The frame starts in bytes that came unstamped, so it stays without times.
        if (piece.offset > frame_start) break;
        if (piece.pos >= 0) FPos = piece.pos + (frame_start - piece.offset);
        if (!piece.times_taken) {
            FPts = piece.pts;
            FDts = piece.dts;
            piece.times_taken = true;
        }
        break;
    }
}

} // namespace pelvor
