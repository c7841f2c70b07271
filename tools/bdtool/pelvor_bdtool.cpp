// pelvor-bdtool: prints what the system's disc structure loads from a Blu-ray or AVCHD
// source, one fact a line, for comparing with other readers by hand and in scripts.
//
//   pelvor-bdtool info PATH
//
// PATH is a folder, a file inside one or an ISO image. Lines:
//   kind BDMV|AVCHD
//   playlist NAME duration SECONDS items N chapters N
//   item PLAYLIST INDEX clip NAME in TICKS out TICKS      (45 kHz ticks)
//   clip NAME stream PID coding 0xTT language LLL         (language "-" when none)
// A load that fails says why on the standard error stream, then "missing: PATH" for each
// file the structure names that the source lacks, and the tool exits 1.
#include <cstdio>
#include <string>

#include "bluray/structure/hd_load_result.h"
#include "bluray/structure/hd_structure.h"
#include "tools/common/tool_usage.h"

using namespace pelvor;

namespace {

std::string LanguageOf(const TStreamAttributeType* attributes) {
    if (const auto* audio = dynamic_cast<const TStreamAttributeAudio*>(attributes))
        return audio->AudioLanguageCode;
    if (const auto* bitmap = dynamic_cast<const TStreamAttributeOverlayBitmap*>(attributes))
        return bitmap->OBLanguageCode;
    if (const auto* menu = dynamic_cast<const TStreamAttributeMenu*>(attributes))
        return menu->MBLanguageCode;
    return "-";
}

void PrintPlaylist(THdPlayList& playlist) {
    const auto& items = playlist.blkPlayList.PlayItems;
    std::uint64_t ticks = 0;
    for (const TPlayItem& item : items)
        ticks += item.OutTime - item.InTime;
    std::printf("playlist %s duration %.3f items %zu chapters %zu\n",
                playlist.PlaylistFileName.c_str(), static_cast<double>(ticks) / 45000.0,
                items.size(), playlist.blkPlayListMarks.Count());
    for (std::size_t i = 0; i < items.size(); ++i)
        std::printf("item %s %zu clip %s in %u out %u\n", playlist.PlaylistFileName.c_str(), i,
                    items[i].ClipinformationFileName.c_str(), items[i].InTime, items[i].OutTime);
}

void PrintClip(const THdClipInformationFile& clip) {
    for (const TblkStreamCodingInfo& stream : clip.blkProgramInfo.Streams)
        std::printf("clip %s stream %u coding 0x%02x language %s\n", clip.ClipInfFileName.c_str(),
                    stream.StreamPID, stream.StreamCodingType,
                    LanguageOf(stream.blkStreamCodingType.get()).c_str());
}

} // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: pelvor-bdtool info PATH\n";
    if (AsksForHelp(argc, argv)) return PrintToolUsage(kUsage, true);
    if (argc != 3 || std::string(argv[1]) != "info") return PrintToolUsage(kUsage, false);
    auto structure = THdStructure::CreateSpecializedStructureHD(argv[2], nullptr);
    if (!structure) {
        std::fprintf(stderr, "no Blu-ray or AVCHD structure found at %s\n", argv[2]);
        return 1;
    }
    const std::uint16_t code = structure->Load(2, 2);
    std::printf("kind %s\n", dynamic_cast<TAVCHD*>(structure.get()) ? "AVCHD" : "BDMV");
    for (std::size_t i = 0; i < structure->PlayLists.Count(); ++i)
        PrintPlaylist(structure->PlayLists.GetItem(i));
    for (std::size_t i = 0; i < structure->ClipInf.Count(); ++i)
        PrintClip(structure->ClipInf.GetItem(i));
    if (code != 0)
        std::fprintf(stderr, "%s: %s\n", argv[2], HdLoadFailureText(code, *structure).c_str());
    return code == 0 ? 0 : 1;
}
