// Synthetic VIDEO_TS folders: title-set IFOs with chosen cell and VOBU starts for the
// layer-break tests, and title VOBs that are sparse files, so a folder larger than one layer
// of a dual-layer disc costs no disc space, with packs written where the title analysis
// reads. Built VOB sectors for the VOBU scan tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace pelvor::testing {

std::vector<std::uint8_t> Bytes(std::size_t size);

// A title set whose title cells and VOBUs start at the given sectors, with a time map of
// one entry per `timeStep` sectors at one second each.
std::vector<std::uint8_t> TitleSet(const std::vector<std::uint32_t>& cells,
                                   const std::vector<std::uint32_t>& vobus,
                                   std::uint32_t timeStep = 100);

struct SparseDvdFolder {
    std::vector<std::uint32_t> cells; // title cell starts, sectors within the title VOBs
    std::vector<std::uint32_t> vobus; // VOBU starts, sectors within the title VOBs
};

// Fills `folder` with VIDEO_TS.IFO/BUP, VTS_01_0.IFO/BUP and five sparse 1-GiB title VOBs:
// more than one layer of a dual-layer disc.
SparseDvdFolder MakeDualLayerVideoTs(const std::filesystem::path& folder);

// Builds VOB sectors: each pack a pack header followed by the packets added to it, the rest
// of the sector a padding packet.
class VobSectorBuilder {
public:
    VobSectorBuilder& Pack();
    VobSectorBuilder& Nav();
    // A PES packet of `payload` bytes; for private stream 1 the first payload byte is the
    // sub-stream id.
    VobSectorBuilder& Pes(std::uint8_t streamId, std::uint8_t subStream = 0,
                          std::size_t payload = 100);
    VobSectorBuilder& Raw(const std::vector<std::uint8_t>& raw);
    std::vector<std::uint8_t> Finish(bool padLast = true);

private:
    void Close();

    std::vector<std::uint8_t> bytes_;
    std::uint64_t scr_ = 0;
    bool open_ = false;
};

// One pack a stream id after a NAV pack: 0xE0 video, 0x1C0-0x1C7 MPEG audio, any other id
// a private stream 1 sub-stream (0x80 AC-3, 0x89 DTS ...).
std::vector<std::uint8_t> VobuWithStreams(const std::vector<std::uint16_t>& ids);

// Writes a sparse file of `size` bytes with the given bytes at the given sectors. False when
// it cannot be written.
bool WriteSparseVob(const std::filesystem::path& vob, std::uint64_t size,
                    const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& at);

} // namespace pelvor::testing
