// Silence inside decoded sound: one audio stream decoded by ffmpeg, and the longest run of
// near-silent samples in it, so that a gap an encode opens shows against its source's own.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/kept_peer_answers.h"
#include "tests/common/peer_tools.h"
#include "tests/media/media_fixtures.h"

namespace pelvor::test {

// The first channel of the audio stream of `file` that ffmpeg's stream specifier names ("a:1",
// "i:0x80"), decoded by ffmpeg as floats at its own rate (kept: tests decode the same sources).
inline std::vector<float> DecodedAudioStream(const std::filesystem::path& file,
                                             const std::string& specifier) {
    const std::string command = "ffmpeg -nostdin -v error -i " + Quote(file) +
                                " -map 0:" + specifier +
                                " -af 'pan=mono|c0=c0' -f f32le -c:a pcm_f32le -";
    const std::string raw = KeptPeerAnswer("ffmpeg", command, {file}, [&command] {
        return Result{0, PeerOutput(command)};
    });
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

// The longest stretch of near-silence inside [from, to), in seconds.
inline double LongestQuiet(const std::vector<float>& samples, double from, double to, int rate) {
    std::size_t longest = 0, run = 0;
    const auto begin = std::size_t(from * rate),
               end = std::min(samples.size(), std::size_t(to * rate));
    for (std::size_t i = begin; i < end; ++i) {
        run = std::abs(samples[i]) < 0.001f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return double(longest) / rate;
}

// The longest stretch of near-silence from the first sample to 50 ms before the last: a
// coded stream's last frame fades out, and how much of the fade counts as silence depends on
// the sample format it is decoded in.
inline double LongestQuietBeforeTheEnd(const std::vector<float>& samples, int rate) {
    return LongestQuiet(samples, 0, double(samples.size()) / rate - 0.05, rate);
}

} // namespace pelvor::test
