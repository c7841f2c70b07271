// Files of the codecs the stream tests decode beyond the common media fixtures, made by
// ffmpeg once per build tree.
#pragma once

#include <filesystem>

namespace pelvor::test {

struct CodecFixtures {
    std::filesystem::path mpeg2;  // MPEG-2 video with B-frames
    std::filesystem::path mpeg4;  // MPEG-4 Visual video with B-frames
    std::filesystem::path flac24; // 24-bit stereo FLAC
    std::filesystem::path ac3;    // AC-3 5.1, 48 kHz, 192 kb/s, language "eng", in MPEG-TS
};

const CodecFixtures& CodecFiles();

} // namespace pelvor::test
