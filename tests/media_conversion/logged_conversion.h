// One conversion run as the tables of this folder need it: the lines it logged, and a failed
// run failing the test with all of them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "media/conversion/encoder_profile.h"
#include "tests/common/recording_log.h"
#include "tests/media/packet_span.h"

namespace pelvor::test {

// Converts `inputs` (converter input lines) into `output` with `profile`; answers the lines
// logged meanwhile.
std::vector<LoggedLine> ConvertLogged(const std::vector<std::string>& inputs,
                                      TZELEncoderContext& profile,
                                      const std::filesystem::path& output);

// Sets `profile` to the lossless road the timing tables judge a conversion on: FFV1 and FLAC in
// Matroska.
void SetLosslessMkv(TZELEncoderContext& profile);

// Converts `input` into `output` (its extension names the container) with the `video` and
// `audio` profiles; answers the output as a player reads it, none when the converter refused the
// input, as it may a damaged one.
std::optional<PacketSpan> ConvertedSpan(const std::filesystem::path& input, const char* video,
                                        const char* audio, const std::filesystem::path& output);

} // namespace pelvor::test
