// ffprobe's answer to the questions the tests ask most, given by the same FFmpeg libraries
// without starting ffprobe: each ffprobe start binds two hundred shared libraries before it
// reads a byte. The questions are answered by a process forked once from the test process,
// which opens the file as ffprobe does and prints what ffprobe prints, the libraries' own
// lines between the records as in ffprobe's output; what the libraries keep process-wide
// (their log level and callback) is set there, never in the test process.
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

// `ProbeInProcess`, or ffprobe itself where it does not answer.
Result RunProbe(const std::string& command);

} // namespace pelvor::test
