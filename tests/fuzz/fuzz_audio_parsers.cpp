// Feeds arbitrary bytes in pieces to the MPEG audio, AC-3 and DTS parsers and reads any
// DTS-HD substream header found in them: the first byte picks the parser, the second the
// size of the pieces, the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/parsers/audio_parsers.h"
#include "media/parsers/dts_header.h"

// Every byte of each frame handed out is read into it, so a frame reaching past its buffer
// is caught by the address sanitizer.
static volatile std::uint8_t g_audio_parser_sink = 0;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    if (size < 2) return 0;
    const TOwnParser* const parsers[] = {&kMpegAudioParser, &kAc3Parser, &kDtsParser};
    const TOwnParser& chosen = *parsers[data[0] % 3];
    const int piece = data[1] * 16 + 1;
    data += 2;
    size -= 2;
    const auto parser = chosen.create();
    std::uint8_t sink = 0;
    for (std::size_t at = 0; at < size;) {
        const int length = static_cast<int>(size - at < std::size_t(piece) ? size - at : piece);
        const std::uint8_t* out = nullptr;
        int out_size = 0;
        const int used = parser->Parse(data + at, length, &out, &out_size, static_cast<int>(at),
                                       AV_NOPTS_VALUE, static_cast<std::int64_t>(at));
        for (int i = 0; i < out_size; ++i)
            sink ^= out[i];
        if (used <= 0 && out_size == 0) break;
        at += static_cast<std::size_t>(used > 0 ? used : 0);
    }
    const std::uint8_t* out = nullptr;
    int out_size = 0;
    parser->Parse(nullptr, 0, &out, &out_size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, -1);
    for (int i = 0; i < out_size; ++i)
        sink ^= out[i];
    for (std::size_t at = 0; at + 4 <= size; ++at) {
        if (DtsSyncKind(data + at) != EDtsSync::Substream) continue;
        TDtsHdHeader header;
        ReadDtsHdHeader(data + at, static_cast<int>(size - at), header);
    }
    g_audio_parser_sink = sink;
    return 0;
}
