// ffmpeg's decoding of one stream of a file for a DecodeQuestion, made with the same FFmpeg
// libraries: the file opened and the stream's decoder set up as ffmpeg sets them, each packet
// read and decoded in ffmpeg's steps with its times (ffmpeg_input_clock.h), and the frames
// written as its framemd5 or f32le output writes them.
#pragma once

#include <cstdio>
#include <stdexcept>

#include "tests/media/decode_question.h"

namespace pelvor::test {

// A file or a run this reader does not follow alike (a picture changing size, a frame without
// a time, a channel layout not told): the question goes to ffmpeg itself.
struct DecodeNotTold : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ffmpeg's exit status for `question`, its standard output written to `out`; raises
// DecodeNotTold.
int AnswerDecodeQuestion(const DecodeQuestion& question, FILE* out);

} // namespace pelvor::test
