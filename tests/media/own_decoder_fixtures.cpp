#include "tests/media/own_decoder_fixtures.h"

#include <cstdint>
#include <fstream>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/media/media_fixtures.h"

namespace pelvor::test {

namespace {

namespace fs = std::filesystem;

// Five pictures of ffmpeg's test picture a file, at an odd width where the layout allows one
// (DIB lines are padded, chroma rounds up), written by "ffmpeg -y <input> <arguments> FILE".
struct RawVideoMaking {
    const char* name;
    const char* size;
    const char* arguments;
};
constexpr RawVideoMaking kRawVideoMakings[] = {
    {"bgr24", "161x31", "-c:v rawvideo -pix_fmt bgr24"},
    {"bgra", "161x31", "-c:v rawvideo -pix_fmt bgra"},
    {"pal8", "161x31", "-c:v rawvideo -pix_fmt pal8"},
    {"rgb555le", "161x31", "-c:v rawvideo -pix_fmt rgb555le"},
    {"gray", "161x31", "-c:v rawvideo -pix_fmt gray"},
    {"yuv420p", "161x31", "-c:v rawvideo -pix_fmt yuv420p"},
    {"yuyv422", "161x31", "-c:v rawvideo -pix_fmt yuyv422"},
    {"uyvy422", "161x31", "-c:v rawvideo -pix_fmt uyvy422"},
    {"yv12", "161x31", "-c:v rawvideo -pix_fmt yuv420p -vtag YV12"},
    {"yuv422p_P422", "161x31", "-c:v rawvideo -pix_fmt yuv422p -vtag P422"},
    {"yuyv422_V422", "161x31", "-c:v rawvideo -pix_fmt yuyv422 -vtag V422"},
    {"yuv410p_YVU9", "161x31", "-c:v rawvideo -pix_fmt yuv410p -vtag YVU9"},
    // ffmpeg converts into no packed 4:1:1: grey bytes of a picture's size are stored as one.
    {"uyyvyy411_Y411", "240x30",
     "-pix_fmt gray -f rawvideo - | ffmpeg -nostdin -y -v error -f rawvideo -pix_fmt uyyvyy411 "
     "-s 160x30 -r 5 -i - -c:v copy -vtag Y411"},
};

constexpr int kQcelpFullRateBytes = 34; // after the rate byte
constexpr int kQcelpFixturePackets = 50;

void AppendLE(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
}

// 0.3 s of a different tone on every channel, so a channel out of place shows.
std::string LpcmTones(int channels) {
    static const char* const kLayouts[] = {"", "mono",      "stereo", "3.0", "",
                                           "", "5.1(side)", "",       "7.1"};
    std::string tones;
    for (int c = 0; c < channels; ++c)
        tones += (c ? "|" : "") + std::string("0.1*(") + std::to_string(c + 1) + ")*sin(" +
                 std::to_string(300 + 110 * c) + "*2*PI*t)";
    return "-f lavfi -i \"aevalsrc=" + tones + ":s=48000:d=0.3:c=" + kLayouts[channels] + "\" ";
}

} // namespace

std::string QcpFile(int count) {
    std::string format;
    AppendLE(format, 1, 1); // major version
    AppendLE(format, 0, 1); // minor version
    // The QCELP-13K codec GUID as stored.
    const std::uint8_t guid[16] = {0x41, 0x6d, 0x7f, 0x5e, 0x15, 0xb1, 0xd0, 0x11,
                                   0xba, 0x91, 0x00, 0x80, 0x5f, 0xb4, 0xb9, 0x7e};
    format.append(reinterpret_cast<const char*>(guid), sizeof guid);
    AppendLE(format, 2, 2);                       // codec version
    format.append(80, '\0');                      // codec name
    AppendLE(format, 14000, 2);                   // average bits per second
    AppendLE(format, kQcelpFullRateBytes + 1, 2); // packet size
    AppendLE(format, 160, 2);                     // block size
    AppendLE(format, 8000, 2);                    // sampling rate
    AppendLE(format, 16, 2);                      // sample size
    AppendLE(format, 0, 4);                       // no rate map
    format.append(16 + 20, '\0');                 // rate map, reserved
    std::string data;
    std::uint32_t seed = 12345;
    for (int p = 0; p < count; ++p) {
        data += char(4); // full rate
        for (int i = 0; i < kQcelpFullRateBytes; ++i) {
            seed = seed * 1103515245u + 12345u;
            data += char(seed >> 16);
        }
    }
    std::string file = "RIFF";
    AppendLE(file, std::uint32_t(4 + 8 + format.size() + 8 + data.size()), 4);
    file += "QLCMfmt ";
    AppendLE(file, std::uint32_t(format.size()), 4);
    file += format + "data";
    AppendLE(file, std::uint32_t(data.size()), 4);
    return file + data;
}

const OwnDecoderFixtures& OwnDecoderFiles() {
    static const OwnDecoderFixtures files = [] {
        // Bump the name when the made content changes, so stale files are not reused.
        const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "own-decoder-fixtures-v3";
        OwnDecoderFixtures f;
        for (int bits : {16, 24})
            for (int channels : {1, 2, 3, 6, 8})
                f.lpcm.push_back({root / ("lpcm_" + std::to_string(channels) + "ch_" +
                                          std::to_string(bits) + ".m2ts"),
                                  channels, bits});
        for (const RawVideoMaking& making : kRawVideoMakings)
            f.raw_video.push_back({root / (std::string(making.name) + ".avi"), making.name});
        f.wmav1 = root / "wmav1.asf";
        f.qcelp = root / "speech.qcp";
        MakeOnceUnderLock(root, [&](const fs::path&) {
            fs::remove_all(root);
            fs::create_directories(root);
            const std::string ffmpeg = "ffmpeg -nostdin -y -v error ";
            for (const LpcmFile& file : f.lpcm)
                PeerOutput(ffmpeg + LpcmTones(file.channels) + "-c:a pcm_bluray -sample_fmt " +
                           (file.bits == 16 ? "s16 " : "s32 ") + Quote(file.path));
            for (std::size_t i = 0; i < f.raw_video.size(); ++i)
                PeerOutput(ffmpeg + "-f lavfi -i testsrc=size=" + kRawVideoMakings[i].size +
                           ":rate=5:duration=1 " + kRawVideoMakings[i].arguments + " " +
                           Quote(f.raw_video[i].path));
            PeerOutput(ffmpeg + LpcmTones(2) + "-c:a wmav1 " + Quote(f.wmav1));
            std::ofstream(f.qcelp, std::ios::binary) << QcpFile(kQcelpFixturePackets);
            std::ofstream(root / "complete") << "made\n";
        });
        return f;
    }();
    return files;
}

} // namespace pelvor::test
