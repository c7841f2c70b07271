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
    RecordingLog log;
    const bool encoded = converter.Encode();
    std::vector<LoggedLine> lines = log.Lines();
    std::string text;
    for (const LoggedLine& line : lines)
        text += line.text + "\n";
    EXPECT_TRUE(encoded) << text;
    return lines;
}

void SetLosslessMkv(TZELEncoderContext& profile) {
    profile.SetDefaultFileExtension("mkv");
    profile.SetVideoProfile("codec=ffv1\n");
    profile.SetAudioProfile("codec=flac\n");
}

} // namespace pelvor::test
