// A source file's own chapters (an MP4's chapter list, Matroska's editions), as an output of
// the file keeps them: ffmpeg's copy and conversion write them into every output that
// carries chapters, each at its time counted from where the file's timeline starts.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>
#include <vector>

#include "media/encoding/encoder_chapters.h"

namespace pelvor {

class TSourceChapters : public IEncoderChapters {
public:
    // At most this many chapters are taken from a file (its list is untrusted).
    static constexpr int kMaxChapters = 4096;

    // The chapters of `source` that do not end before its timeline starts, at `zero` seconds
    // of the file's clock (as ffmpeg, one without an end is left out); one starting before
    // that starts at the timeline's start.
    TSourceChapters(const AVFormatContext& source, double zero);

    bool empty() const { return FChapters.empty(); }
    void prepare() override {}
    int count() const override { return int(FChapters.size()); }
    double start(int index) const override { return FChapters.at(std::size_t(index)).start; }
    double end(int index) const override { return FChapters.at(std::size_t(index)).end; }
    std::int64_t cell_id(int index) const override { return FChapters.at(std::size_t(index)).id; }
    std::string final_label(int index) const override {
        return FChapters.at(std::size_t(index)).title;
    }

private:
    struct TChapter {
        std::int64_t id = 0;
        double start = 0;
        double end = 0;
        std::string title;
    };
    std::vector<TChapter> FChapters;
};

} // namespace pelvor
