// Feeds arbitrary bytes to the DVD title demuxer as the VTS_01_1.VOB of a fixed title set:
// one PAL chain of one cell over the whole VOB, an AC-3 and a sub-picture stream. The first
// byte chooses how the title set's IFO lies beside its backup (ifo_copies.h), the rest is the
// VOB. The demuxer's probe looks for the IFO or its backup, then the demuxer opens the VOB
// whatever the probe said (a VOB it refuses goes to FFmpeg's program-stream demuxer, which
// is not fuzzed here). Every packet is read, then the demuxer seeks (by time, per stream,
// past the end) and reads again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dvd/demux/dvd_demuxer.h"
#include "dvd/ifo/ifo.h"
#include "media/codec_registry.h"
#include "media/demux_source.h"
#include "tests/fuzz/fixed_dvd_title_set.h"
#include "tests/fuzz/ifo_copies.h"

using namespace pelvor;
using namespace pelvor::test;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready =
        (av_log_set_level(AV_LOG_QUIET), RegisterDvdDemuxer(), RegisterOwnItemTable(), true);
    (void)ready;
    static const FuzzVideoTs folder("fuzz-dvd-demuxer");
    if (folder.path.empty() || size < 1 + 2048) return 0;
    const std::uint8_t layout = data[0];
    const std::uint8_t* vob = data + 1;
    const std::size_t vob_size = size - 1;
    const std::vector<std::uint8_t> ifo = TitleSetIfo(std::uint32_t(vob_size / 2048 - 1));
    WriteIfoCopies(folder.path, "VTS_01_0.IFO", ifo, layout);
    WriteFuzzFile(folder.path / "VTS_01_1.VOB", vob, vob_size);

    const std::string vob_path = (folder.path / "VTS_01_1.VOB").string();
    static const TInputFormatRef dvd = FindInputFormat("DVD");
    if (!dvd.own || !dvd.own->probe) return 0;
    std::vector<std::uint8_t> probed(vob, vob + std::min<std::size_t>(vob_size, 2048));
    probed.resize(probed.size() + AVPROBE_PADDING_SIZE);
    AVProbeData probe{};
    probe.filename = vob_path.c_str();
    probe.buf = probed.data();
    probe.buf_size = int(probed.size() - AVPROBE_PADDING_SIZE);
    (void)dvd.own->probe(&probe);

    TDemuxOpenRequest request;
    request.file_name = vob_path;
    request.format_name = "DVD";
    std::unique_ptr<TDemuxSource> source;
    if (TDemuxSource::Open(std::move(request), source) != 0) return 0;
    TPacket packet;
    const auto read = [&](int count) {
        for (int n = 0; n < count && source->ReadPacket(packet) != AVERROR_EOF; ++n) {
        }
    };
    read(4000);
    for (const auto& [stream, target] :
         {std::pair{-1, std::int64_t{0}}, std::pair{0, std::int64_t{90000 * 5}},
          std::pair{-1, std::int64_t{10000000}}, std::pair{1, std::int64_t{-1}}}) {
        source->Seek(stream, target, 0);
        read(50);
    }
    return 0;
}
