// Converts arbitrary bytes as the VTS_01_1.VOB of a fixed title set (fixed_dvd_title_set.h,
// whose IFO says 10 s) through the encoder, pictures and sound coded again small into
// Matroska, and fails when the output lasts longer than the VOB's data can cover: a VOBU
// lasts at most a second, and its packets lie within two seconds of it either way. A fill
// (held picture, silence) covers only what the data lacks, so no NAV pack, PES time or IFO
// field sets the output's length alone; nor the memory the conversion takes (peak_memory.h).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "dvd/demux/dvd_demuxer.h"
#include "dvd/demux/vob_sectors.h"
#include "media/codec_registry.h"
#include "media/conversion/video_converter.h"
#include "tests/fuzz/fixed_dvd_title_set.h"
#include "tests/fuzz/ifo_copies.h"
#include "tests/fuzz/peak_memory.h"
#include "tests/media/packet_span.h"

using namespace pelvor;
using namespace pelvor::test;

namespace {

// The seconds the VOB's data can cover: each NAV pack a VOBU of at most a second, the packets
// of each within two seconds of it either way, and those before the first NAV pack as one.
double DataSpanMost(std::span<const std::uint8_t> vob) {
    std::size_t vobus = 1;
    for (std::size_t at = 0; at + kVobSectorSize <= vob.size(); at += kVobSectorSize)
        if (ParseNavPack(vob.subspan(at, kVobSectorSize))) ++vobus;
    return double(vobus) * (1 + 2 * 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready =
        (av_log_set_level(AV_LOG_QUIET), RegisterDvdDemuxer(), RegisterOwnItemTable(), true);
    (void)ready;
    static const FuzzVideoTs folder("fuzz-dvd-title-span");
    if (folder.path.empty() || size < kVobSectorSize) return 0;
    // The converter's side files stay in the folder.
    static const bool side_files = (setenv("XDG_DATA_HOME", folder.path.c_str(), 1), true);
    (void)side_files;
    const std::span<const std::uint8_t> vob(data, size);
    WriteIfoCopies(folder.path, "VTS_01_0.IFO",
                   TitleSetIfo(std::uint32_t(size / kVobSectorSize - 1)),
                   std::uint8_t(EIfoCopies::IfoAlone));
    WriteFuzzFile(folder.path / "VTS_01_1.VOB", data, size);

    const std::filesystem::path output = folder.path / "output.mkv";
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension("mkv");
    profile.SetVideoProfile("codec=mpeg2video\nwidth=32\nheight=32\nb=100000\n");
    profile.SetAudioProfile("codec=mp2\n");
    TOptionLines options{"output_filename=" + output.string()};
    const PeakMemory memory;
    TVideoConverter converter;
    if (converter.Init(std::vector<std::string>{(folder.path / "VTS_01_0.IFO").string()}, options,
                       profile))
        converter.Encode();
    memory.Bound(ConversionMemoryBound(size), "the conversion");
    const double seconds = PlayerReadSpan(output).Seconds();
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    if (seconds > DataSpanMost(vob)) {
        std::fprintf(stderr, "the output lasts %.3f s, past the %.3f s its data can cover\n",
                     seconds, DataSpanMost(vob));
        std::abort();
    }
    return 0;
}
