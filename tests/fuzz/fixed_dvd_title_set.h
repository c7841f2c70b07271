// The fixed title set the DVD fuzz targets read their bytes through: one PAL chain of one
// cell of 10 s over the whole VOB, an AC-3 and a sub-picture stream, in a folder each process
// makes once and removes at exit.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "dvd/ifo/ifo.h"

namespace pelvor::test {

// The title set's IFO with its one cell ending at `last_sector`.
inline std::vector<std::uint8_t> TitleSetIfo(std::uint32_t last_sector) {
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

inline void WriteFuzzFile(const std::filesystem::path& file, const std::uint8_t* data,
                          std::size_t size) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// The folder this process writes its title set into: made once, removed at exit.
struct FuzzVideoTs {
    explicit FuzzVideoTs(const std::string& prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~FuzzVideoTs() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

} // namespace pelvor::test
