/*
 * Cuts a raw audio file into frames and prints a line for each. The whole file is loaded, and the
 * first offset whose header is confirmed by what follows it selects a parser. That parser is then
 * fed the file from its start in pieces and drained at the end. The search result is only the
 * parser, not the offset, so bytes before the first frame reach the parser too.
 */
#include "frames_command.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "foundation/byte_order.h"
#include "media/parsers/ac3_header.h"
#include "media/parsers/audio_parsers.h"
#include "media/parsers/dts_header.h"
#include "media/parsers/mpa_header.h"

namespace pelvor {

namespace {

// The file is read in pieces of this size, as a demuxer would hand them over.
constexpr int kFramesPieceBytes = 4096;
// The first frame is looked for this far into the file.
constexpr std::size_t kFramesSearchBytes = 65536;

// The length of a frame whose header starts at `at` and the parser of its kind, or 0.
int FrameLengthAt(const std::vector<std::uint8_t>& bytes, std::size_t at,
                  const TOwnParser*& parser) {
    const std::uint8_t* data = bytes.data() + at;
    const int left = static_cast<int>(bytes.size() - at);
    // The MPEG audio check below loads four bytes, so a shorter tail counts as no frame.
    if (left < 4) return 0;
    TDtsHeader dts;
    if (DtsSyncKind(data) != EDtsSync::None && DecodeDtsCoreHeader(data, left, dts)) {
        parser = &kDtsParser;
        return dts.frame_bytes;
    }
    TAc3Header ac3;
    if (left >= kAc3HeaderBytes && DecodeAc3Header(data, ac3)) {
        parser = &kAc3Parser;
        return ac3.frame_bytes;
    }
    TMPA_hdr mpa;
    mpa.hdrl = LoadBE32(data);
    // Free format is kept out here because its header gives no bit rate to compute a length from;
    // the distance to the next header stands in for it below.
    if (data[0] == 0xFF && mpa.decode(false) && !mpa.free_format) {
        parser = &kMpegAudioParser;
        return mpa.frame_length;
    }
    if (data[0] == 0xFF && mpa.decode(false)) {
        // Free format: the next header of the same stream, somewhere after this one.
        TMPA_hdr next = mpa;
        // The bound keeps the four-byte load inside the buffer: with left = 100 the last offset
        // tried is 96. If no later header matches, the frame has no length and the result is 0.
        for (int i = 64; i + 4 <= left; ++i) {
            next.hdrl = LoadBE32(data + i);
            if (next.decode(true) && next.free_format) {
                parser = &kMpegAudioParser;
                return i;
            }
        }
    }
    return 0;
}

// The parser of the first frame whose successor (or the file's end) lies where its header
// says.
const TOwnParser* ParserOfFirstFrame(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t at = 0; at < std::min(bytes.size(), kFramesSearchBytes); ++at) {
        const TOwnParser* parser = nullptr;
        const int length = FrameLengthAt(bytes, at, parser);
        if (length <= 0) continue;
        // A frame at 10 of length 417 puts its successor at 427. A file of 427 bytes confirms it
        // by ending there; a longer one needs a header of the same parser at 427, and a shorter
        // one rejects the candidate, so the search moves on by one byte.
        const std::size_t next = at + static_cast<std::size_t>(length);
        const TOwnParser* next_parser = nullptr;
        if (next == bytes.size() ||
            (next < bytes.size() && FrameLengthAt(bytes, next, next_parser) > 0 &&
             next_parser == parser))
            return parser;
    }
    return nullptr;
}

// Position and stream details come from the parser's current state, so this is called right after
// the Parse that gave the frame, before the next call.
void PrintFrameLine(const IParser& parser, int size) {
    const TParsedStreamInfo info = parser.stream_info();
    std::printf("%" PRId64 " %d %d %d %" PRId64 "\n", parser.pos(), size, info.sample_rate,
                info.channels, info.bit_rate);
}

} // namespace

int PrintAudioFrames(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    const TOwnParser* kind = ParserOfFirstFrame(bytes);
    if (!kind) {
        std::fprintf(stderr, "%s holds no MPEG audio, AC-3 or DTS frame\n", path);
        return 1;
    }
    const std::unique_ptr<IParser> parser = kind->create();
    const int total = static_cast<int>(bytes.size());
    for (int at = 0; at < total; at += kFramesPieceBytes) {
        const int length = std::min(kFramesPieceBytes, total - at);
        for (int used = 0; used < length;) {
            const std::uint8_t* out = nullptr;
            int out_size = 0;
            // The file offset is passed while nothing of the piece is used yet; later calls pass
            // -1.
            const int n = parser->Parse(bytes.data() + at + used, length - used, &out, &out_size,
                                        AV_NOPTS_VALUE, AV_NOPTS_VALUE, used == 0 ? at : -1);
            if (out_size > 0) PrintFrameLine(*parser, out_size);
            // A call may give a frame without taking input, so only one that does neither leaves
            // the piece; without this the loop would not end.
            if (n <= 0 && out_size == 0) break;
            used += std::max(n, 0);
        }
    }
    for (;;) {
        const std::uint8_t* out = nullptr;
        int out_size = 0;
        // Empty input asks for what the parser still holds, until a call gives nothing.
        parser->Parse(nullptr, 0, &out, &out_size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, -1);
        if (out_size == 0) break;
        PrintFrameLine(*parser, out_size);
    }
    return 0;
}

} // namespace pelvor
