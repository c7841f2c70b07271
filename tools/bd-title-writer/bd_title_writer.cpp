// Writes the clip information and the playlist of a one-clip Blu-ray title for the demux
// bench: BDMV/CLIPINF/00001.clpi and BDMV/PLAYLIST/00001.mpls beside the stream file
// BDMV/STREAM/00001.m2ts the bench made, holding 720p H.264 at 24000/1001 and AC-3.
//
//   pelvor-bd-title-writer BDMV_DIR START END VIDEO_PID AUDIO_PID
//
// START and END are the clip's first and last presentation times in 90 kHz ticks.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bluray/database/clip_information_file.h"
#include "bluray/database/playlist_file.h"
#include "bluray/database/stream_attributes.h"
#include "tools/common/tool_usage.h"

namespace {

using namespace pelvor;

// These codings are written to both files and also choose the attributes and the stream list in
// the playlist.
constexpr std::uint8_t kH264 = 0x1B;
constexpr std::uint8_t kAc3 = 0x81;

// Any coding other than kH264 gets the audio attributes, so a further kind of stream needs a
// branch of its own here. Each call makes a new object, because the clip and the playlist each own
// theirs.
std::unique_ptr<TStreamAttributeType> AttributeOf(std::uint8_t coding) {
    if (coding == kH264) {
        auto video = std::make_unique<TStreamAttributeVideo>();
        video->VideoFormat = 5; // 720p
        video->FrameRate = 1;   // 24000/1001
        video->AspectRatio = 3; // 16:9
        return video;
    }
    auto audio = std::make_unique<TStreamAttributeAudio>();
    audio->AudioPresentationType = 1; // mono
    audio->SamplingFrequency = 1;     // 48 kHz
    audio->AudioLanguageCode = "und";
    return audio;
}

} // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage =
        "usage: pelvor-bd-title-writer BDMV_DIR START END VIDEO_PID AUDIO_PID\n";
    if (AsksForHelp(argc, argv)) return PrintToolUsage(kUsage, true);
    // The program's name and its five arguments.
    if (argc != 6) return PrintToolUsage(kUsage, false);
    const std::filesystem::path bdmv = argv[1];
    // Halving turns 90 kHz ticks into the 45 kHz ticks stored in both files: 900000, ten seconds,
    // becomes 450000. The division comes before the narrowing, so a 33-bit time still fits into 32
    // bits. Base 0 also accepts hexadecimal with 0x.
    const auto start = std::uint32_t(std::strtoll(argv[2], nullptr, 0) / 2);
    const auto end = std::uint32_t(std::strtoll(argv[3], nullptr, 0) / 2);
    const std::pair<std::uint16_t, std::uint8_t> streams[] = {
        {std::uint16_t(std::strtol(argv[4], nullptr, 0)), kH264},
        {std::uint16_t(std::strtol(argv[5], nullptr, 0)), kAc3}};

    THdClipInformationFile clip;
    clip.blkClipInfo.ClipstreamType = 1;
    clip.blkClipInfo.ApplicationType = 1;
    clip.blkClipInfo.TSRecordingRate = 6000000;
    const std::filesystem::path stream = bdmv / "STREAM" / "00001.m2ts";
    std::error_code error;
    // With an error code the call reports a missing stream file instead of throwing, and the tool
    // ends before it has written anything.
    const std::uintmax_t stream_size = std::filesystem::file_size(stream, error);
    if (error) {
        std::fprintf(stderr, "%s: %s\n", stream.c_str(), error.message().c_str());
        return 1;
    }
    // A source packet in an m2ts file is 192 bytes, a 188-byte transport packet behind a 4-byte
    // header; 19,200,000 bytes make 100,000 packets.
    clip.blkClipInfo.NumberOfSourcePackets = std::uint32_t(stream_size / 192);
    clip.blkClipInfo.TSTypeInfoBlock.Formatidentifier = "HDMV";
    clip.blkSequenceInfo.One = 1;
    // The first entry of streams is the video, so its PID goes here; the order of that array
    // matters.
    clip.blkSequenceInfo.Items.push_back({streams[0].first, 0, start, end});
    clip.blkProgramInfo.One = 1;
    clip.blkProgramInfo.ProgramMapPID = 0x100;

    THdPlayList playlist;
    playlist.PlaylistFileName = "00001";
    playlist.blkAppInfoPlayList.Initialize();
    // The reference stays valid as long as no further play item is added, which could move the
    // items in memory.
    TPlayItem& item = playlist.blkPlayList.PlayItems.emplace_back();
    // Has to match the name the clip information is saved under below, without its extension, as
    // that is how the playlist finds the clip.
    item.ClipinformationFileName = "00001";
    item.ConnectionCondition = 1;
    item.InTime = start;
    item.OutTime = end;
    // One pass fills the clip's program information and the playlist's stream table, so that PIDs
    // and codings agree between the two files.
    for (const auto& [pid, coding] : streams) {
        // Used only within this pass, since the next emplace_back may move the entries.
        TblkStreamCodingInfo& info = clip.blkProgramInfo.Streams.emplace_back();
        info.StreamPID = pid;
        info.StreamCodingType = coding;
        info.blkStreamCodingType = AttributeOf(coding);
        TStreamInfoPair row;
        row.StreamEntry.seType = 1;
        row.StreamEntry.StreamEntryDefinition = TStreamEntryTypeOne{pid};
        row.StreamAttribute.StreamCodingType = coding;
        row.StreamAttribute.StreamAttributeDefinition = AttributeOf(coding);
        (coding == kH264 ? item.blkSTNTable.PrimaryVideoStreamEntries
                         : item.blkSTNTable.PrimaryAudioStreamEntries)
            .push_back(std::move(row));
    }
    // A single mark at the start time gives the title one chapter.
    playlist.blkPlayListMarks.Items.push_back({1, 0, start, 0xFFFF, 0});

    // A folder that cannot be made fails the saves below, which say so.
    std::filesystem::create_directories(bdmv / "CLIPINF", error);
    std::filesystem::create_directories(bdmv / "PLAYLIST", error);
    // Both saves answer 0 on success. When the clip fails, the playlist is not tried; when the
    // playlist fails, the clip file already written stays.
    if (clip.save((bdmv / "CLIPINF" / "00001.clpi").string()) != 0 ||
        playlist.Save((bdmv / "PLAYLIST" / "00001.mpls").string()) != 0) {
        std::fprintf(stderr, "cannot write the title below %s\n", bdmv.c_str());
        return 1;
    }
    return 0;
}
