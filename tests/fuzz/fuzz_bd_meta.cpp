// Feeds arbitrary bytes to the disc-library metadata reader as a bdmt file inside a real
// metadata folder, so that thumbnail look-ups meet existing and missing files. The first
// byte picks the file name (and so the language look-up).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "bluray/database/disc_library_metadata.h"
#include "tests/fuzz/work_folder.h"

namespace {

std::string gMetadataFolder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const pelvor::fuzz::TFuzzWorkFolder scratch("meta");
    const std::filesystem::path& root = scratch.path();
    const std::filesystem::path folder = root / "BDMV" / "META" / "DL";
    std::filesystem::create_directories(folder / "sub");
    std::ofstream(folder / "thumb_a.jpg") << "jpeg";
    std::ofstream(folder / "sub" / "Thumb_B.JPG") << "jpeg";
    std::ofstream(root / "BDMV" / "outside.jpg") << "jpeg";
    gMetadataFolder = folder.string() + "/";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const kNames[] = {"bdmt_eng.xml",     "bdmt_fr.xml", "bdmt_french.xml",
                                         "bdmt_klingon.xml", "bdmt_e.xml",  "bdmt.xml"};
    if (size == 0) return 0;
    const std::string fileName = gMetadataFolder + kNames[data[0] % std::size(kNames)];
    pelvor::THdBdmT entry;
    entry.LoadFromBytes(std::span<const std::uint8_t>(data + 1, size - 1), fileName);
    for (const std::string& thumbnail : entry.Thumbnails)
        if (thumbnail.compare(0, gMetadataFolder.size(), gMetadataFolder) != 0) std::abort();
    return 0;
}
