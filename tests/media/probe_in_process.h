// ffprobe's and ffmpeg's answers to the questions the tests ask most, given by the same FFmpeg
// libraries without starting the peer: each ffprobe or ffmpeg start binds two hundred shared
// libraries before it reads a byte. The questions are answered by a process forked once from
// the test process, which opens the file as the peer does and prints what it prints (ffprobe's
// records with the libraries' own lines between them; ffmpeg's frame hashes or samples of one
// stream where nothing is said at its log level); what the libraries keep process-wide (their
// log level and callback) is set there, never in the test process.
#pragma once

#include <optional>
#include <string>

#include "tests/common/peer_tools.h"

namespace pelvor::test {

// `command`, an ffprobe command line as the helpers build it ("ffprobe -v error -of compact
// -show_entries ... 'FILE'"): its status and its standard output and error together, as
// `RunPeer` reads them; nothing where the command holds an argument this reader does not
// know or names no regular file, for the caller to ask ffprobe itself.
std::optional<Result> ProbeInProcess(const std::string& command);

// `command`, an ffmpeg command line decoding one stream of a file to standard output
// (tests/media/decode_question.h), answered alike; nothing where this reader does not.
std::optional<Result> DecodeInProcess(const std::string& command);

// `ProbeInProcess`, or ffprobe itself where it does not answer.
Result RunProbe(const std::string& command);

// A read-only peer's command: answered in this process where `ProbeInProcess` or
// `DecodeInProcess` answers it, else run.
Result RunReadingPeer(const std::string& command);

} // namespace pelvor::test
