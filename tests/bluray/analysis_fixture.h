// In-memory HD projects for the playlist analysis tests: clips of chosen lengths and sizes,
// and titles playing them with chosen streams. Nothing is read from a disc.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bluray/analysis/hd_discriminator.h"

namespace pelvor::testing {

constexpr std::uint32_t kTicksPerSecond = 45'000;
constexpr std::uint32_t SecondsTicks(double s) {
    return static_cast<std::uint32_t>(s * kTicksPerSecond);
}
constexpr std::uint32_t MinutesTicks(double m) {
    return SecondsTicks(m * 60);
}

// A play item: a whole clip, or the range in..out (ticks) of it.
struct TitleItem {
    std::string clip;
    std::uint32_t in = 0;
    std::uint32_t out = 0; // 0: to the clip's end
};

struct TitleStreams {
    std::uint8_t audioCoding = 0x81; // AC-3
    std::vector<std::uint16_t> audioPids = {0x1100};
    std::size_t subtitles = 1;
    bool secondaryVideo = false;
    bool externalAudio = false;
    bool menu = false;         // an IG stream on every play item
    bool externalMenu = false; // ... that is external
    std::uint8_t videoFormat = 6;
    std::uint8_t connection = 1; // of every play item
    std::size_t chapters = 0;    // on the first play item
};

class AnalysisProject {
public:
    explicit AnalysisProject(EVscSourceType type = EVscSourceType::pstBDMV);

    // A clip of `minutes`, of `bytesPerMinute` per minute of its length.
    void Clip(const std::string& name, double minutes, std::int64_t bytesPerMinute = 1'000'000);
    TVscHdPlaylist& Title(const std::string& name, const std::vector<TitleItem>& items,
                          const TitleStreams& streams = {});
    TVscHdPlaylist* Find(const std::string& name) const;
    static std::string ClipPath(const std::string& clip);

    THdVsController project;

private:
    struct ClipSpec {
        std::uint32_t ticks;
        std::int64_t bytes;
    };
    std::map<std::string, ClipSpec> clips_;
};

// The playlist names of a list's titles, children included as "name[child, ...]".
std::vector<std::string> Names(const TDscrHdList& list);

} // namespace pelvor::testing
