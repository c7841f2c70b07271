// HD projects for the tests: a Blu-ray tree of three fixture clips whose clip information
// files the projects load, and play items made by hand where a test needs chosen streams.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "bluray/project/hd_project_controller.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::testing {

// Clips 00001 (1080p at 23.976), 00002 (720p50, LPCM) and 00003 (time stamps past 2^32
// ticks of 90 kHz), each with video 0x1011 and audio 0x1100; playlist 00001 plays the three
// whole.
class ProjectDisc {
public:
    ProjectDisc();
    std::filesystem::path Disc() const { return disc_; } // the folder holding BDMV
    std::string ClipInf(std::string_view name) const;

private:
    test::ScratchFolder folder_;
    std::filesystem::path disc_;
    std::string index_;
};

// The program's data folder while the object lives: the source tree's copy (with the intro
// clip), or an empty folder.
class DataFolder {
public:
    explicit DataFolder(bool withIntro);
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

private:
    test::ScratchFolder empty_;
};

// A playlist with the settings of a generated one; an empty name gives "Playlist <n>".
TVscHdPlaylist& AddPlaylist(THdVsController& project, const std::string& name = {},
                            EHDCheckState state = EHDCheckState::hdcsYes);

// A play item of `clipPath` (not loaded) with the range in..out, registered with the
// project at `fileSize` bytes.
TVscHdPlayItem& AddBareItem(TVscHdPlaylist& playlist, const std::string& clipPath, std::uint32_t in,
                            std::uint32_t out, std::int64_t fileSize = 1000);

template <typename Streams>
auto& AddStream(Streams& streams, std::uint16_t pid, std::uint8_t codingType) {
    auto& stream = streams.Add();
    stream.PID = pid;
    stream.StreamCodingType = codingType;
    return stream;
}

} // namespace pelvor::testing
