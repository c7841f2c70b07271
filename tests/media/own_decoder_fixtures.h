// Files for the own decoders, made by ffmpeg (and, for QCELP, written here) once per build
// tree: Blu-ray LPCM in m2ts, raw video AVIs of many pixel formats, WMA 1 in ASF and a QCP.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelvor::test {

struct LpcmFile {
    std::filesystem::path path;
    int channels;
    int bits; // 16 or 24
};

struct RawVideoFile {
    std::filesystem::path path;
    std::string pixel_format; // as ffmpeg names it, with the tag when one is written
};

struct OwnDecoderFixtures {
    std::vector<LpcmFile> lpcm;
    std::vector<RawVideoFile> raw_video; // DIB layouts, then FourCC-tagged ones
    std::filesystem::path wmav1;         // WMA 1 in ASF
    std::filesystem::path qcelp;         // full-rate QCELP packets in a QCP file
};

const OwnDecoderFixtures& OwnDecoderFiles();

// `count` deterministic full-rate QCELP packets in a RIFF "QLCM" file.
std::string QcpFile(int count);

} // namespace pelvor::test
