/*
 * Answers the MP3 job interface with a video converter that each job owns. Init turns the shared
 * audio profile into an encoder context with the project's bit rate and hands it over with the
 * source and output; the other calls go straight to the converter.
 */
#include "app/mp3_converter_job.h"

#include "foundation/format.h"
#include "media/conversion/video_converter.h"
#include "media/encoding/option_lines.h"

namespace pelvor {
namespace {

class TConverterMp3Job : public IMp3ConversionJob {
public:
    bool Init(const std::string& source, const std::string& output, int kps) override {
        TZELEncoderContext context;
        std::string lines;
        // The profile is one comma-separated text, while the context is given one option per line.
        for (const std::string& line : OptionLinesFromDelimitedText(kMp3AudioProfile, ','))
            lines += line + "\n";
        context.SetAudioProfile(lines);
        context.SetDefaultFileExtension(".mp3");
        // Set after the profile is loaded, so that it replaces the profile's 160000: 128 kbit/s
        // gives "ab" 128000.
        if (TOptionLines* audio = context.EncoderProfile(AVMEDIA_TYPE_AUDIO))
            SetOption(*audio, "ab", SafeFormat("%d", kps * 1000));
        TOptionLines outputOptions{"output_filename=" + output};
        return converter_.Init(std::vector<std::string>{source}, outputOptions, context);
    }
    bool Encode() override { return converter_.Encode(); }
    bool Pause() override { return converter_.Pause(); }
    bool Resume() override { return converter_.Resume(); }
    bool Cancel() override { return converter_.Cancel(); }
    double Progress() override { return converter_.Progress(); }
    std::string OutputFilePath() const override { return converter_.OutputFilePath(); }

private:
    TVideoConverter converter_;
};

} // namespace

std::unique_ptr<IMp3ConversionJob> NewConverterMp3Job() {
    return std::make_unique<TConverterMp3Job>();
}

} // namespace pelvor
