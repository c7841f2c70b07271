// The ready-made menu VOB: a title set that describes a VOB copied to disc as it is, in
// place of one muxed from encoded packets.
#include <array>

#include "dvd/mux/vob_mux_titleset.h"
#include "foundation/byte_order.h"
#include "foundation/log.h"
#include "platform/user_folders.h"

namespace pelvor {
namespace {

// The NAV pack's presentation start and end, in its PCI after the pack and PES headers.
constexpr std::size_t kReadyMadeTimesOffset = 57;
constexpr std::uint32_t kReadyMadePackStart = 0x000001BA;
constexpr std::uint32_t kReadyMadeNavStart = 0x000001BF;
constexpr std::size_t kReadyMadeNavStartOffset = 38;
// The NAV pack and at least one video sector.
constexpr std::int64_t kReadyMadeMinSectors = 2;

} // namespace

std::filesystem::path ReadyMadeVobPath(bool pal) {
    return platform::ExecutableFolder() / (pal ? "EMPTYVOB_PAL" : "EMPTYVOB_NTSC");
}

void TDVDMux4_titleset::EmptyContent() {
    FVobs.clear();
    FVobus.clear();
    FFirst_vobu = Flast_vobu = fsri_vobu = Fprepared_after = nullptr;
    Fchapter_base = 0;
    Fready_made = false;
    FStreamInfos.clear();
    FRawPacket_stacks.clear();
    FChapterStarts.clear();
    FChapterIds.clear();
    Faudio = {};
    FSubt = {};
    Faudio_Count = FSubt_Count = 0;
    Fvideo_stream = -1;
    Fstarting_lba = Fnext_lba = 0;
    Fduration = Fmux_time = 0;
    header_sector_count = audio_sector_count = video_sector_count = subtt_sector_count = 0;
}

TDVDMux4_Vobu* TDVDMux4_titleset::prepare_dummy(TStream& S) {
    EmptyContent();
    const std::int64_t size = S.GetSize();
    std::array<std::uint8_t, kReadyMadeTimesOffset + 8> head{};
    S.SetPosition(0);
    const bool read = S.Read(head.data(), std::int32_t(head.size())) == std::int32_t(head.size());
    S.SetPosition(0);
    const std::int64_t sectors = size / std::int64_t(kVobPackSize);
    if (!read || size % std::int64_t(kVobPackSize) != 0 || sectors < kReadyMadeMinSectors ||
        sectors > UINT32_MAX || LoadBE32(&head[0]) != kReadyMadePackStart ||
        LoadBE32(&head[kReadyMadeNavStartOffset]) != kReadyMadeNavStart) {
        AddLog(LK_ERROR, "The ready-made menu VOB is missing or damaged");
        return nullptr;
    }
    const std::uint32_t spt = LoadBE32(&head[kReadyMadeTimesOffset]);
    const std::uint32_t ept = LoadBE32(&head[kReadyMadeTimesOffset + 4]);
    if (ept <= spt) {
        AddLog(LK_ERROR, "The ready-made menu VOB has no playing time");
        return nullptr;
    }
    Fnb_streams = 1;
    Fvideo_stream = 0;
    Fduration = ept - spt;
    // One VOBU over the whole file, so that the tables and the start sectors of the files
    // after it agree with the VOB copied to disc.
    Fnext_lba = std::uint32_t(sectors);
    header_sector_count = 1;
    video_sector_count = Fnext_lba - 1;
    TDVDMux4_Vob& vob = add_vob(1, video_frame_duration());
    TDVDMux4_Cell& cell = vob.add_cell(1, -1);
    TDVDMux4_Vobu& vobu = add_vobu();
    vobu.have_video = true;
    vobu.vobu_spt = spt;
    vobu.vobu_ept = ept;
    vobu.sector_size = Fnext_lba;
    cell.update_vobu(vobu);
    Fready_made = true;
    return &vobu;
}

} // namespace pelvor
