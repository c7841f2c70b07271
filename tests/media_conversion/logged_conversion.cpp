/*
 * Runs TVideoConverter for the tests in two ways: one run records the log and fails the test if
 * the conversion fails, the other reports failure only as an empty result and leaves the verdict
 * to the caller. Both pass the output path as an option line and call Init before Encode.
 */
#include "tests/media_conversion/logged_conversion.h"

#include <gtest/gtest.h>

#include "media/conversion/video_converter.h"

namespace pelvor::test {

std::vector<LoggedLine> ConvertLogged(const std::vector<std::string>& inputs,
                                      TZELEncoderContext& profile,
                                      const std::filesystem::path& output) {
    TVideoConverter converter;
    TOptionLines options{"output_filename=" + output.string()};
    EXPECT_TRUE(converter.Init(inputs, options, profile));
    // Constructed after Init, so lines logged during Init are not in the answer.
    RecordingLog log;
    const bool encoded = converter.Encode();
    std::vector<LoggedLine> lines = log.Lines();
    std::string text;
    for (const LoggedLine& line : lines)
        text += line.text + "\n";
    // EXPECT rather than ASSERT, which cannot be used in a function returning a value; the lines
    // are returned even after a failed run.
    EXPECT_TRUE(encoded) << text;
    return lines;
}

void SetLosslessMkv(TZELEncoderContext& profile) {
    profile.SetDefaultFileExtension("mkv");
    profile.SetVideoProfile("codec=ffv1\n");
    profile.SetAudioProfile("codec=flac\n");
}

std::optional<PacketSpan> ConvertedSpan(const std::filesystem::path& input, const char* video,
                                        const char* audio, const std::filesystem::path& output) {
    TZELEncoderContext profile;
    // Drops the leading dot, ".mkv" giving "mkv"; an output without an extension makes substr
    // throw std::out_of_range.
    profile.SetDefaultFileExtension(output.extension().string().substr(1));
    profile.SetVideoProfile(video);
    profile.SetAudioProfile(audio);
    TOptionLines options{"output_filename=" + output.string()};
    TVideoConverter converter;
    // A refused Init skips Encode.
    if (!converter.Init(std::vector<std::string>{input.string()}, options, profile) ||
        !converter.Encode())
        return std::nullopt;
    return PlayerReadSpan(output);
}

} // namespace pelvor::test
