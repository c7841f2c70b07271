// Feeds arbitrary bytes to the Blu-ray title demuxer as the stream file of a fixed tree (a
// playlist of one clip with H.264, AC-3 and TrueHD streams, two marks and an entry-point map):
// packets, then seeks with the packets after each.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bluray/database/clip_information_file.h"
#include "bluray/database/playlist_file.h"
#include "bluray/database/stream_attributes.h"
#include "media/codec_registry.h"
#include "media/demux_source.h"

namespace {

namespace fs = std::filesystem;
using namespace pelvor;

constexpr std::uint32_t kFuzzInTime = 45000;
constexpr std::uint32_t kFuzzOutTime = 495000;

std::unique_ptr<TStreamAttributeType> FuzzAttribute(std::uint8_t coding_type) {
    std::unique_ptr<TStreamAttributeType> attribute = CreateStreamAttribute(coding_type);
    if (auto* video = dynamic_cast<TStreamAttributeVideo*>(attribute.get())) {
        video->VideoFormat = 6; // 1080p
        video->FrameRate = 1;
        video->AspectRatio = 3;
    }
    return attribute;
}

// The tree's folder, removed when the process ends.
struct FuzzTreeFolder {
    fs::path root;
    FuzzTreeFolder() {
        std::string pattern = (fs::temp_directory_path() / "pelvor-fuzz-bd-XXXXXX").string();
        if (mkdtemp(pattern.data())) root = pattern;
    }
    ~FuzzTreeFolder() {
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }
};

// Writes the tree once and answers its playlist file.
fs::path FuzzTree() {
    static const FuzzTreeFolder folder;
    const fs::path bdmv = folder.root / "BDMV";
    for (const char* folder : {"PLAYLIST", "CLIPINF", "STREAM"})
        fs::create_directories(bdmv / folder);
    const std::uint8_t codings[] = {0x1B, 0x81, 0x83};
    THdClipInformationFile clip;
    clip.blkClipInfo.TSRecordingRate = 6000000;
    clip.blkSequenceInfo.Items.push_back({0x1011, 0, kFuzzInTime, kFuzzOutTime});
    TPlayItem item;
    for (std::size_t i = 0; i < sizeof codings; ++i) {
        const std::uint16_t pid = std::uint16_t(0x1011 + i);
        TblkStreamCodingInfo& stream = clip.blkProgramInfo.Streams.emplace_back();
        stream.StreamPID = pid;
        stream.StreamCodingType = codings[i];
        stream.blkStreamCodingType = FuzzAttribute(codings[i]);
        TStreamInfoPair row;
        row.StreamEntry.seType = 1;
        row.StreamEntry.StreamEntryDefinition = TStreamEntryTypeOne{pid};
        row.StreamAttribute.StreamCodingType = codings[i];
        row.StreamAttribute.StreamAttributeDefinition = FuzzAttribute(codings[i]);
        (i == 0 ? item.blkSTNTable.PrimaryVideoStreamEntries
                : item.blkSTNTable.PrimaryAudioStreamEntries)
            .push_back(std::move(row));
    }
    TStreamPIDEntry& map = clip.blkCPI.Entries.emplace_back();
    map.StreamPID = 0x1011;
    for (std::uint32_t k = 0; k < 10; ++k)
        map.EntryPointsCollection.addInit(2 * kFuzzInTime + k * 90000, k * 40, 0, 1);
    clip.save((bdmv / "CLIPINF" / "00001.clpi").string());

    THdPlayList playlist;
    playlist.PlaylistFileName = "00001";
    playlist.blkAppInfoPlayList.Initialize();
    item.ClipinformationFileName = "00001";
    item.ConnectionCondition = 1;
    item.InTime = kFuzzInTime;
    item.OutTime = kFuzzOutTime;
    playlist.blkPlayList.PlayItems.push_back(std::move(item));
    playlist.blkPlayListMarks.Items.push_back({1, 0, kFuzzInTime, 0xFFFF, 0});
    playlist.blkPlayListMarks.Items.push_back({1, 0, kFuzzInTime + 90000, 0xFFFF, 45000});
    const fs::path path = bdmv / "PLAYLIST" / "00001.mpls";
    playlist.Save(path.string());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (av_log_set_level(AV_LOG_QUIET), RegisterOwnItemTable(), true);
    (void)ready;
    static const fs::path playlist = FuzzTree();
    constexpr int kMaxPackets = 2000; // keeps one input's run short

    std::ofstream(playlist.parent_path().parent_path() / "STREAM" / "00001.m2ts",
                  std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    TDemuxOpenRequest request;
    request.file_name = playlist.string();
    std::unique_ptr<TDemuxSource> source;
    if (TDemuxSource::Open(std::move(request), source) != 0) return 0;

    TPacket packet;
    auto read = [&](int count) {
        for (int n = 0; n < count && source->ReadPacket(packet) != AVERROR_EOF; ++n) {
        }
    };
    read(kMaxPackets);
    const struct {
        int stream;
        std::int64_t target;
    } seeks[] = {{-1, 0}, {0, 90000 * 4}, {-1, -1000000}, {-1, INT64_MAX / 2}, {0, 90000 * 2}};
    for (const auto& seek : seeks) {
        source->Seek(seek.stream, seek.target, AVSEEK_FLAG_BACKWARD);
        read(20);
    }
    return 0;
}
