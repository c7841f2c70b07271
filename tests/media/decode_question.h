// The ffmpeg command lines the test process answers itself: a stream of one file decoded and
// written whole to standard output, as frame hashes or as its first channel's samples, where
// every argument is one whose answer is made alike here (decode_answer.h).
#pragma once

#include <optional>
#include <string>

namespace pelvor::test {

// What ffmpeg writes of the decoded frames.
enum class DecodedOutput {
    FrameHashes,       // -f framemd5: rawvideo pictures, or 16-bit PCM
    FirstChannelFloats // -af 'pan=mono|c0=c0' -f f32le: the first channel as 32-bit floats
};

// What one command asks.
struct DecodeQuestion {
    int log_level = 0;
    bool copy_ts = false; // -copyts: the file's own times, its start not taken off
    std::string file;
    std::string stream; // the specifier after "-map 0:" ("v:0", "a:1", "i:0x80"), or none
    DecodedOutput output = DecodedOutput::FrameHashes;
    bool passthrough = false;      // -fps_mode passthrough: every picture, at its own time
    bool stream_time_base = false; // -enc_time_base -1: the input stream's time base
    bool video_time_base = false;  // -enc_time_base:v -1: the same for video streams only
};

// `command` as the helpers write it ("ffmpeg -nostdin -v error -i 'FILE' -map 0:v:0 ...
// -f framemd5 -"); nothing where it holds an argument not known here or names no regular file.
std::optional<DecodeQuestion> ReadDecodeQuestion(const std::string& command);

} // namespace pelvor::test
