// One file's conversion to MP3 as the conversion window runs it: prepared on the
// user-interface thread, encoded on a worker of the window's job queue, paused, resumed,
// cancelled and asked for its progress from the user-interface thread meanwhile. The
// converter of the media layer answers it; tests answer it with fakes.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pelvor {

class IMp3ConversionJob {
public:
    virtual ~IMp3ConversionJob() = default;
    // Prepares the conversion of `Source` into `OutputPath` at `BitrateKps`; false when the
    // source cannot be converted.
    virtual bool Init(const std::string& Source, const std::string& OutputPath, int BitrateKps) = 0;
    // Runs the whole conversion; true only when the output was written completely.
    virtual bool Encode() = 0;
    virtual bool Pause() = 0;
    virtual bool Resume() = 0;
    // Ends a running conversion and returns once it has ended.
    virtual bool Cancel() = 0;
    // 0 to 1.
    virtual double Progress() = 0;
    // After Encode, the file actually written; it may differ from the path asked for when
    // that name was taken.
    virtual std::string OutputFilePath() const = 0;
};

using TMp3ConversionJobFactory = std::function<std::unique_ptr<IMp3ConversionJob>()>;

// The encoder profile of every conversion, before its "ab" is set to the project's bit rate.
inline constexpr const char* kMp3AudioProfile =
    "ar=44100,sample_fmt=s16,ac=2,codec=CODEC_ID_MP3,ab=160000,threads=1";

} // namespace pelvor
