/*
 * Keeps a fixed table of judges and one atomic mask in which a set bit means off, so the starting
 * value of zero leaves them all running. Names are compared only while the mask is rebuilt; asking
 * whether a judge runs costs one relaxed load and a bit test.
 */
#include "media/encoding/encoder_judges.h"

#include <algorithm>
#include <atomic>

namespace pelvor {
namespace {

constexpr TEncoderJudge kEncoderJudges[] = {
    {EEncoderJudge::RepeatedSound, "repeated-sound", "decoded and copied sound",
     "a unit lying over more than half of it on the sound given before it"},
    {EEncoderJudge::InterleaverWait, "interleaver-wait", "every output",
     "a stream whose next packet lies 10 s behind the others' latest"},
    {EEncoderJudge::OutputRate, "output-rate", "encoded pictures",
     "the stated rate slower than the pictures' fastest regular step"},
    {EEncoderJudge::CopiedPictureTimes, "copied-picture-times", "copied pictures",
     "a picture without a presentation time"},
};

// One bit per judge turned off; read by encoder threads, set by a test between encodes.
std::atomic<unsigned> encoder_judges_off{0};

// The enumerator's value is the bit's place: OutputRate is 2, so its bit is 4.
unsigned JudgeBit(EEncoderJudge judge) {
    return 1u << unsigned(judge);
}

} // namespace

std::span<const TEncoderJudge> EncoderJudges() {
    return kEncoderJudges;
}

bool EncoderJudgeOn(EEncoderJudge judge) {
    return (encoder_judges_off.load(std::memory_order_relaxed) & JudgeBit(judge)) == 0;
}

void SetEncoderJudgesOff(std::initializer_list<std::string_view> names) {
    // Starting from zero makes each call replace the previous choice; an empty list turns every
    // judge on again.
    unsigned off = 0;
    for (const TEncoderJudge& judge : kEncoderJudges)
        if (std::ranges::find(names, judge.name) != names.end()) off |= JudgeBit(judge.judge);
    encoder_judges_off.store(off, std::memory_order_relaxed);
}

} // namespace pelvor
