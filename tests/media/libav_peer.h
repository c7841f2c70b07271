// What ffprobe answers of a file, asked of the same FFmpeg libraries in this process: the
// tests ask these questions hundreds of times, and each ffprobe start loads two hundred
// shared libraries first. The file is opened as ffprobe opens it (every transport-stream
// program scanned, the streams looked into).
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace pelvor::test {

// `ffprobe -show_entries format=duration`: the container's duration in seconds; NaN where
// it gives none, 0 where the file does not open.
double PeerDuration(const std::filesystem::path& file);

// What `ffprobe -count_frames` decodes of every stream, by media type: "video" in pictures,
// "audio" in seconds of samples. Each stream's own decoder on one thread, as ffprobe's;
// packets it refuses are passed over, and the decoders drained at the end. Empty where the
// file does not open or its streams cannot be told.
std::map<std::string, double> PeerDecodedFrames(const std::filesystem::path& file);

// `ffprobe -show_entries packet=stream_index,codec_type,pts_time,duration_time`, summed up:
// each stream's media type ("video", "audio" ...) and packet count by stream index, and the
// time from the earliest packet's start to the latest one's end over every stream (0 without
// timed packets). No streams where the file does not open.
struct PeerStreamPackets {
    std::string type;
    int count = 0;
};
struct PeerPacketCounts {
    std::map<int, PeerStreamPackets> streams;
    double span = 0;
};
PeerPacketCounts PeerPacketSummary(const std::filesystem::path& file);

} // namespace pelvor::test
