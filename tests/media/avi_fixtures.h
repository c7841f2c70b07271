// AVI files made by ffmpeg for the AVI demuxer tests, made once per build tree, and the
// packets the peer tools read from a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pelvor::test {

struct AviFixtures {
    std::filesystem::path folder;
    std::filesystem::path dx50_mp3;    // MPEG-4 "DX50" with B-frames, MP3
    std::filesystem::path dx50_global; // the same with a global header: frames start with a VOP
    std::filesystem::path div3_ac3;    // MS-MPEG-4 "DIV3", AC-3
    std::filesystem::path mjpeg_pcm;   // MJPEG, 16-bit PCM
    std::filesystem::path raw_u8;      // uncompressed bgr24, 8-bit PCM
    std::filesystem::path two_audio;   // MJPEG and two PCM tracks titled English and German
    std::filesystem::path dv;          // DV video and PCM
    // Every file above that the demuxer reads itself (the DV file is handed over).
    std::vector<std::filesystem::path> own() const {
        return {dx50_mp3, dx50_global, div3_ac3, mjpeg_pcm, raw_u8, two_audio};
    }
};

const AviFixtures& MadeAviFixtures();
// Rawvideo and PCM over 1 GiB, kOpenDmlSeconds long: ffmpeg's AVI muxer writes an "AVIX" part
// and OpenDML indexes.
const std::filesystem::path& OpenDmlFixture();
constexpr int kOpenDmlSeconds = 119;

struct PeerPacket {
    double dts = 0;
    int size = 0;
    bool key = false;
    std::string md5;
};
// What one ffprobe run tells of a file: per stream, in reading order, the packets' times,
// sizes, key flags and payload hashes; and each stream's codec tag, in stream order.
struct PeerFile {
    std::map<int, std::vector<PeerPacket>> packets;
    std::vector<std::uint32_t> codec_tags;
};
PeerFile ProbePeerFile(const std::filesystem::path& file);
inline std::map<int, std::vector<PeerPacket>> PeerPackets(const std::filesystem::path& file) {
    return ProbePeerFile(file).packets;
}

} // namespace pelvor::test
