// The judgements the encoder makes of its sources' times where the reader hands a time on that
// the encoder must still place: each has a name, what it judges and the contradiction in the
// data it needs. A test turns one off by name and shows the row the judge is needed for: a
// conversion that comes out as ffmpeg's with it and worse without it.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

namespace pelvor {

enum class EEncoderJudge {
    RepeatedSound,      // sound lying over the sound given before it is given once
    InterleaverWait,    // a stream sending nothing holds the output back a bounded while
    OutputRate,         // the output rate is the source's fastest regular step
    CopiedPictureTimes, // a copied picture without a presentation time gets one
};

struct TEncoderJudge {
    EEncoderJudge judge;
    std::string_view name;
    std::string_view applies_to;
    std::string_view contradiction;
};

// Every judge of the encoder.
std::span<const TEncoderJudge> EncoderJudges();

// Whether the judge runs: every one does unless a test turned it off.
bool EncoderJudgeOn(EEncoderJudge judge);

// Turns the judges named off (an unknown name is ignored) and every other one on, for the
// encodes that start after; for tests alone, which read a row with one judge left out.
void SetEncoderJudgesOff(std::initializer_list<std::string_view> names);

} // namespace pelvor
