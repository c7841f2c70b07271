// Feeds arbitrary bytes to the Blu-ray title demuxer as the stream file of a fixed tree (a
// playlist of one clip with H.264, AC-3 and TrueHD streams, two marks and an entry-point map):
// packets, then seeks with the packets after each. The first byte chooses the stream file's
// state (its two low bits: whole, cut to half, empty, missing; the clip information counts
// the whole file's packets) and, in its third bit, whether the stream file is opened rather
// than the playlist; the rest is the stream file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "bluray/database/clip_information_file.h"
#include "bluray/database/playlist_file.h"
#include "bluray/database/stream_attributes.h"
#include "media/codec_registry.h"
#include "media/demux_source.h"
#include "tests/fuzz/work_folder.h"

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

// The tree's files and its clip information, which each input rewrites with its count of
// packets.
struct FuzzTreeFiles {
    fs::path playlist;
    fs::path stream;
    fs::path clip_information_path;
    THdClipInformationFile clip_information;
};

void WriteFuzzTree(FuzzTreeFiles& files) {
    static const pelvor::fuzz::TFuzzWorkFolder folder("bd");
    const fs::path bdmv = folder.path() / "BDMV";
    for (const char* folder : {"PLAYLIST", "CLIPINF", "STREAM"})
        fs::create_directories(bdmv / folder);
    const std::uint8_t codings[] = {0x1B, 0x81, 0x83};
    THdClipInformationFile& clip = files.clip_information;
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
    files.clip_information_path = bdmv / "CLIPINF" / "00001.clpi";
    files.stream = bdmv / "STREAM" / "00001.m2ts";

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
    files.playlist = bdmv / "PLAYLIST" / "00001.mpls";
    playlist.Save(files.playlist.string());
}

enum class EStreamFileState : std::uint8_t { Whole, CutToHalf, Empty, Missing };

// Writes the stream file in the state chosen, and clip information counting `bytes` whole.
void WriteStreamFile(FuzzTreeFiles& tree, EStreamFileState state,
                     std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kSourcePacketSize = 192;
    tree.clip_information.blkClipInfo.NumberOfSourcePackets =
        std::uint32_t(bytes.size() / kSourcePacketSize);
    tree.clip_information.save(tree.clip_information_path.string());
    std::error_code ignored;
    fs::remove(tree.stream, ignored);
    if (state == EStreamFileState::Missing) return;
    const std::size_t written = state == EStreamFileState::Whole       ? bytes.size()
                                : state == EStreamFileState::CutToHalf ? bytes.size() / 2
                                                                       : 0;
    std::ofstream(tree.stream, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(written));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (av_log_set_level(AV_LOG_QUIET), RegisterOwnItemTable(), true);
    (void)ready;
    static FuzzTreeFiles tree;
    static const bool written = (WriteFuzzTree(tree), true);
    (void)written;
    constexpr int kMaxPackets = 2000; // keeps one input's run short
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    WriteStreamFile(tree, EStreamFileState(choice & 3), std::span(data + 1, size - 1));
    const bool open_stream_file = (choice & 4) != 0;

    TDemuxOpenRequest request;
    request.file_name = (open_stream_file ? tree.stream : tree.playlist).string();
    // Named, so that an empty stream file reaches the demuxer rather than failing the probe.
    if (open_stream_file) request.format_name = "AVCHD/BDMV";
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
