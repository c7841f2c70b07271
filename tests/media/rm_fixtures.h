// RealMedia files made by ffmpeg for the RealMedia demuxer tests, made once per build tree.
#pragma once

#include <filesystem>
#include <vector>

namespace pelvor::test {

struct RmFixtures {
    std::filesystem::path rv10_144;       // RealVideo 1.0, RealAudio 14.4
    std::filesystem::path rv20_ac3;       // RealVideo 2.0, stereo AC-3 "dnet"
    std::filesystem::path rv20_aac;       // RealVideo 2.0, mono AAC "raac"
    std::filesystem::path rv20_aac_22050; // the same, stereo at 22050 Hz
    std::vector<std::filesystem::path> all() const {
        return {rv10_144, rv20_ac3, rv20_aac, rv20_aac_22050};
    }
};

const RmFixtures& MadeRmFixtures();

} // namespace pelvor::test
