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
#include "tests/fuzz/ifo_copies.h"

namespace {

using namespace pelvor;
using namespace pelvor::test;

// The title set's IFO with its one cell ending at `last_sector`.
std::vector<std::uint8_t> TitleSetIfo(std::uint32_t last_sector) {
    TTitle_Program_Chain_Table chains;
    chains.AllocFor(std::vector<std::uint8_t>{1}, std::vector<std::uint8_t>{1}, {});
    TIfo built;
    built.AllocVTSFromMultiTables(nullptr, &chains, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr);
    TIFOVideoAttributes& attributes = built.VTS_VOBS_Attributes();
    attributes.SetStandard(1);
    attributes.SetNumberOfAudioStreams(1);
    attributes.SetNumberOfsubpicStreams(1);
    TIfo ifo;
    ifo.LoadFromBuffer(std::span(built.TableBase(), std::size_t(built.TableSize())));
    TPGC_Table& chain = *ifo.VTS_PGCI_Table().GetVTS_PGC(0);
    chain.SetFps(25);
    chain.SetNumberOfPrograms(1);
    chain.SetNumberOfCells(1);
    chain.SetPlaybackTime(250);
    chain.SetCpiCellPlaybackTime(0, 250);
    chain.SetCpiFirstVOBUStartSector(0, 0);
    chain.SetCpiLastVOBUEndSector(0, last_sector);
    chain.SetCpoVobID(0, 1);
    chain.SetCpoCellID(0, 1);
    chain.SetAudioStreamControl(0, 0x8000);
    return std::vector<std::uint8_t>(ifo.TableBase(), ifo.TableBase() + ifo.TableSize());
}

void WriteFuzzFile(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// The folder this process writes its title set into: made once, removed at exit.
struct FuzzVideoTs {
    FuzzVideoTs() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fuzz-dvd-demuxer-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~FuzzVideoTs() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready =
        (av_log_set_level(AV_LOG_QUIET), RegisterDvdDemuxer(), RegisterOwnItemTable(), true);
    (void)ready;
    static const FuzzVideoTs folder;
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
