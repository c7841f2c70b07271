/*
 * Builds DVD test data without the cost of real video: a folder with the layout of a dual-layer
 * title set, and small program-stream sectors with chosen stream ids. The folder's IFO tables are
 * real, while its VOBs are files extended to size with nothing written in them. For contents,
 * VobSectorBuilder appends packs to one buffer; `Pack` starts a sector and pads the one before, so
 * it comes before the packets of each sector and `Finish` comes last. WriteSparseVob then puts
 * such buffers at chosen sectors of an otherwise empty file.
 */
#include "sparse_dvd_folder.h"

#include <array>
#include <fstream>
#include <span>
#include <unistd.h>

#include "dvd/ifo/ifo.h"
#include "dvd/mux/nav_pack.h"
#include "dvd/mux/program_stream.h"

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
    // The last VOBU start decides the number of entries: 2620500 with a step of 10000 gives 262,
    // the last of them at sector 2620000. A title set without VOBUs gets no entries, and
    // `timeStep` must not be 0.
    const std::uint32_t entries[] = {vobus.empty() ? 0 : vobus.back() / timeStep};
    t.AllocFor(entries);
    t.SetTimeUnit(0, 1);
    for (std::uint32_t e = 0; e < entries[0]; ++e)
        t.SetSectorOffsetOfNearestVOBU(0, static_cast<int>(e), (e + 1) * timeStep);
    TIfo ifo;
    ifo.AllocVTSFromMultiTables(nullptr, nullptr, nullptr, &t, nullptr, nullptr, &c, &v);
    // The title VOBs are placed right behind the IFO, as there is no menu VOB between them.
    ifo.SetStartSectorOfTitleVob(ifo.LastIfoSector() + 1);
    return {ifo.TableBase(), ifo.TableBase() + ifo.TableSize()};
}

SparseDvdFolder MakeDualLayerVideoTs(const std::filesystem::path& folder) {
    constexpr std::uint32_t vobuSize = 1000;
    // 524288 sectors of 2048 bytes are 1 GiB, so the five parts make 5 GiB, more than a
    // single-layer disc holds.
    constexpr std::uint32_t vobSectors = 524288;
    constexpr std::uint32_t titleSectors = 5 * vobSectors;
    SparseDvdFolder dvd;
    // Seven VOBUs cover 6500 sectors, since the seventh is 500 long: starts run 0, 1000 to 6000,
    // then 6500. That makes 2823 VOBUs and, at one per 300, 10 cells.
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
        // The file is created empty and then extended by truncate, which writes no data. If that
        // fails, the empty result tells the caller.
        std::ofstream(vob).close();
        if (truncate(vob.c_str(), off_t{vobSectors} * 2048) != 0) return {};
    }
    return dvd;
}

VobSectorBuilder& VobSectorBuilder::Pack() {
    Close();
    std::array<std::uint8_t, kPackHeaderSize> header;
    WritePackHeader(header, scr_);
    bytes_.insert(bytes_.end(), header.begin(), header.end());
    open_ = true;
    return *this;
}

VobSectorBuilder& VobSectorBuilder::Nav() {
    bytes_.insert(bytes_.end(), kSystemHeaderTemplate.begin(), kSystemHeaderTemplate.end());
    std::vector<std::uint8_t> packets(kNavPacketsSize);
    TMPEG2_Nav_Pack().SaveToMem(
        std::span<std::uint8_t, kNavPacketsSize>(packets.data(), kNavPacketsSize));
    bytes_.insert(bytes_.end(), packets.begin(), packets.end());
    return *this;
}

VobSectorBuilder& VobSectorBuilder::Pes(std::uint8_t streamId, std::uint8_t subStream,
                                        std::size_t payload) {
    TPesHeaderBuffer header{};
    WritePesHeader(header, streamId, 90000);
    // The length field counts what follows the first 6 header bytes. `payload` includes the
    // sub-stream byte, so it must be at least 1.
    SetPesPacketLength(header, static_cast<std::uint16_t>(PesHeaderSize(header) - 6 + payload));
    bytes_.insert(bytes_.end(), header.begin(), header.begin() + PesHeaderSize(header));
    bytes_.push_back(subStream);
    bytes_.insert(bytes_.end(), payload - 1, 0x55);
    return *this;
}

VobSectorBuilder& VobSectorBuilder::Raw(const std::vector<std::uint8_t>& raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return *this;
}

// Without padding the last pack stays short, which allows for a VOB that ends inside a pack.
std::vector<std::uint8_t> VobSectorBuilder::Finish(bool padLast) {
    if (padLast) Close();
    return bytes_;
}

void VobSectorBuilder::Close() {
    if (!open_) return;
    const std::size_t used = bytes_.size() % 2048;
    if (used != 0) {
        // A padding packet fills the sector: with 100 bytes left, 6 are its header and 94 are
        // filler. At least 6 bytes must be left for that header.
        const std::size_t left = 2048 - used;
        bytes_.insert(bytes_.end(),
                      {0x00, 0x00, 0x01, 0xBE, static_cast<std::uint8_t>((left - 6) >> 8),
                       static_cast<std::uint8_t>(left - 6)});
        bytes_.insert(bytes_.end(), left - 6, 0xFF);
    }
    open_ = false;
}

std::vector<std::uint8_t> VobuWithStreams(const std::vector<std::uint16_t>& ids) {
    VobSectorBuilder vobu;
    vobu.Pack().Nav();
    for (std::uint16_t id : ids) {
        vobu.Pack();
        // Video and MPEG audio ids go out as their low byte, so 0x1C1 becomes stream 0xC1. Other
        // ids, such as 0x80, become a sub-stream of private stream 0xBD.
        if (id == 0xE0 || (id >= 0x1C0 && id <= 0x1C7))
            vobu.Pes(static_cast<std::uint8_t>(id & 0xFF));
        else
            vobu.Pes(0xBD, static_cast<std::uint8_t>(id));
    }
    return vobu.Finish();
}

bool WriteSparseVob(const std::filesystem::path& vob, std::uint64_t size,
                    const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& at) {
    std::fstream file(vob, std::ios::binary | std::ios::out | std::ios::trunc);
    for (const auto& [sector, bytes] : at) {
        // Widening before the multiplication keeps offsets past 4 GiB from wrapping in 32 bits.
        file.seekp(static_cast<std::streamoff>(sector) * 2048);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    file.close();
    // The check follows the close because buffered data may be written there, and a failure then
    // shows in the stream state.
    if (file.fail()) return false;
    // Bytes written past the end are cut: a VOB set can end inside a pack.
    return truncate(vob.c_str(), static_cast<off_t>(size)) == 0;
}

} // namespace pelvor::testing
