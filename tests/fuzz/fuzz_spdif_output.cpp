// Pushes arbitrary bytes through the S/PDIF pass-through into the memory sink: the first byte
// picks AC-3 or DTS, the second the size of the pieces the rest arrives in.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/playback/mci_out.h"
#include "platform/audio/memory_audio_sink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    if (size < 2) return 0;
    const bool dts = data[0] & 1;
    const std::size_t piece = std::size_t{data[1]} * 16 + 1;
    data += 2;
    size -= 2;
    auto tape = std::make_shared<platform::TMemoryAudioTape>();
    TMCI_Out output(platform::MemoryAudioSinkFactory(tape));
    if (!output.openAC3ToSpdif()) return 0;
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t length = size - at < piece ? size - at : piece;
        dts ? output.writeDTS(data + at, length) : output.writeAC3(data + at, length);
    }
    output.AvPlaybackPosition();
    output.rawclose();
    return 0;
}
