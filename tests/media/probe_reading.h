// ffprobe's reading of a file for one question, made with the same FFmpeg libraries: the file
// opened with every transport-stream programme scanned and the streams looked into, a decoder
// opened for each stream, the packets read (and decoded for "-count_frames") in file order,
// then the programmes, streams, chapters and format printed as ffprobe prints them.
#pragma once

#include <cstdio>
#include <stdexcept>

#include "tests/media/probe_question.h"

namespace pelvor::test {

// A file that holds what this reader does not print alike (a side data type's own fields, a
// tag that is not plain ASCII): the question goes to ffprobe itself.
struct ProbeNotTold : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ffprobe's exit status for `question`, its text written to `out`; raises ProbeNotTold.
int AnswerProbeQuestion(const ProbeQuestion& question, FILE* out);

} // namespace pelvor::test
