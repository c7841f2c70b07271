#include "sparse_dvd_folder.h"

#include <fstream>
#include <unistd.h>

#include "dvd/ifo/ifo.h"

namespace pelvor::testing {

std::vector<std::uint8_t> Bytes(std::size_t size) {
    return std::vector<std::uint8_t>(size, 0);
}

// A title set whose title cells and VOBUs start at the given sectors, with a time map of
// one entry per `timeStep` sectors at one second each.
std::vector<std::uint8_t> TitleSet(const std::vector<std::uint32_t>& cells,
                                   const std::vector<std::uint32_t>& vobus,
                                   std::uint32_t timeStep) {
    TCell_Address_Table c;
    c.AllocFor(static_cast<std::uint32_t>(cells.size()));
    c.SetNumberOfVOBs(1);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        c.SetVOBIdn(static_cast<int>(i), 1);
        c.SetCellIdn(static_cast<int>(i), static_cast<std::uint8_t>(i + 1));
        c.SetStartingSectorWithinVOB(static_cast<int>(i), cells[i]);
    }
    TVOBU_Address_Map v;
    v.AllocFor(static_cast<std::uint32_t>(vobus.size()));
    for (std::size_t i = 0; i < vobus.size(); ++i)
        v.SetVOBUStartingSectorWithinVob(static_cast<int>(i), vobus[i]);
    TTime_Map t;
    const std::uint32_t entries[] = {vobus.empty() ? 0 : vobus.back() / timeStep};
    t.AllocFor(entries);
    t.SetTimeUnit(0, 1);
    for (std::uint32_t e = 0; e < entries[0]; ++e)
        t.SetSectorOffsetOfNearestVOBU(0, static_cast<int>(e), (e + 1) * timeStep);
    TIfo ifo;
    ifo.AllocVTSFromMultiTables(nullptr, nullptr, nullptr, &t, nullptr, nullptr, &c, &v);
    ifo.SetStartSectorOfTitleVob(ifo.LastIfoSector() + 1);
    return {ifo.TableBase(), ifo.TableBase() + ifo.TableSize()};
}

SparseDvdFolder MakeDualLayerVideoTs(const std::filesystem::path& folder) {
    constexpr std::uint32_t vobuSize = 1000;
    constexpr std::uint32_t vobSectors = 524288;
    constexpr std::uint32_t titleSectors = 5 * vobSectors;
    SparseDvdFolder dvd;
    for (std::uint32_t s = 0; s < titleSectors; s += vobuSize) {
        dvd.vobus.push_back(s);
        // A short VOBU every so often, and cells every 300 VOBUs.
        if (dvd.vobus.size() % 7 == 0) s -= vobuSize / 2;
    }
    for (std::size_t i = 0; i < dvd.vobus.size(); i += 300)
        dvd.cells.push_back(dvd.vobus[i]);
    const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    std::filesystem::create_directories(folder);
    write("VIDEO_TS.IFO", Bytes(2048));
    write("VIDEO_TS.BUP", Bytes(2048));
    write("VTS_01_0.IFO", TitleSet(dvd.cells, dvd.vobus, 10 * vobuSize));
    write("VTS_01_0.BUP", TitleSet(dvd.cells, dvd.vobus, 10 * vobuSize));
    for (int part = 1; part <= 5; ++part) {
        const std::filesystem::path vob = folder / ("VTS_01_" + std::to_string(part) + ".VOB");
        std::ofstream(vob).close();
        if (truncate(vob.c_str(), off_t{vobSectors} * 2048) != 0) return {};
    }
    return dvd;
}

} // namespace pelvor::testing
