// The ffprobe command lines the test process answers itself: what each one asks, where every
// argument is one whose answer is made alike here.
#pragma once

#include <optional>
#include <string>

#include "tests/media/probe_writer.h"

namespace pelvor::test {

// What one command asks.
struct ProbeQuestion {
    // Without "-v", ffprobe's banner and its dump of the file would come first: not told here.
    std::optional<int> log_level;
    ProbeSelection selection;
    ProbeFormatOptions format = {true, '|', false, true, false}; // ffprobe's default writer
    std::string hash;                                            // -show_data_hash
    std::string streams;                                         // -select_streams
    bool count_frames = false;
    bool count_packets = false;
    std::string file;
};

// `command` as the helpers write it ("ffprobe -v error ... 'FILE'"); nothing where it holds a
// word the shell would read otherwise, an argument not known here, or names no regular file.
std::optional<ProbeQuestion> ReadProbeQuestion(const std::string& command);

} // namespace pelvor::test
