// Demuxer tests' common steps: open a file through a demux source, read every packet as
// the peer tools list them, and compare both lists.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "media/demux_source.h"
#include "tests/media/avi_fixtures.h"

namespace pelvor::test {

using DemuxedPackets = std::map<int, std::vector<PeerPacket>>;

std::string PacketMd5(const AVPacket& packet);
// Expects the open to succeed; null otherwise.
std::unique_ptr<TDemuxSource> OpenDemuxed(const std::filesystem::path& file);
// Every packet up to AVERROR_EOF, times in seconds.
DemuxedPackets ReadAllDemuxed(TDemuxSource& source);
// same_payloads false: damage may have changed the payloads (and key flags read from them);
// every packet still keeps its time and size, and the last of each stream its bytes.
void ExpectSamePackets(const DemuxedPackets& ours, const DemuxedPackets& peers,
                       bool same_payloads = true);

// Copies every packet of a source as it comes into `output` (its muxer by its extension):
// a stream copy, as a conversion keeping the coded streams writes it. False when the muxer
// refuses the streams or a packet.
bool CopyDemuxed(TDemuxSource& source, const std::filesystem::path& output);
// The key flags of a file's video packets in stored order, as ffprobe reads them.
std::vector<bool> VideoKeyFlags(const std::filesystem::path& file);
// Expects stream 0 (the video) to carry the key flags `video_keys` and every packet of the
// other streams to be a key packet, as ffprobe flags them.
void ExpectKeyFlags(const DemuxedPackets& packets, const std::vector<bool>& video_keys);
// Expects MKV and MP4 stream copies, each of a source `open` gives, to keep `video_keys`
// (a seek index: Cues, stss) as ffprobe reads them back.
void ExpectCopiesKeepKeyFlags(const std::function<std::unique_ptr<TDemuxSource>()>& open,
                              const std::filesystem::path& folder,
                              const std::vector<bool>& video_keys);

using FileBytes = std::vector<std::uint8_t>;
FileBytes ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const FileBytes& bytes);

} // namespace pelvor::test
