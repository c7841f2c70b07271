// Authoring a playable VIDEO_TS folder from a project's title sets: the disc-wide settings go
// into the model, each title set is encoded as one conversion job muxed into its title
// domain, then the folder builder writes the information files. Everything is written into
// a partial folder that replaces OUT_DIR/VIDEO_TS only once the whole disc is there.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include "dvd/authoring/authoring_types.h"

namespace pelvor {

class TDVDMux4_IfoBuilder;
class TDVDMux4_titleset;
class Tinput_titleset;
class Tinput_titlesets;
class TVideoConverter;
class TVmgMenuEncoding;

struct TDvdAuthorSettings {
    bool pal = true;
    bool wide = false;
    std::int64_t target_size_mb = 4300; // megabytes of 1,024,000 bytes
    e_audio_format audio_format = af_automatic;
    // Chapters every so many seconds (0: none), else at the chosen starts in seconds.
    double chapter_period = 0;
    std::vector<double> chapter_times;
    bool auto_play = false;
    bool loop = false;
};

// Chapters closer than this to each other or to the title's end would make cells too short
// to hold a VOBU of their own.
inline constexpr double kMinChapterSeconds = 1.0;

// A title's chapter starts in seconds, sorted: 0, the start of every later position
// (`position_starts`), then every `chapter_period` seconds or each of `chapter_times`; a
// start too close to one kept before or to the end is left out, and at most 99 are kept.
std::vector<double> TitleChapterStarts(const std::vector<double>& position_starts, double duration,
                                       const TDvdAuthorSettings& settings);

// Puts the settings into the model: TV system, aspect and automatic resolution of every title
// set, the audio format of every audio output, the chapters, the target size and the video
// rates. False, after a log line, for a project a DVD cannot hold (no title set, more than
// 99, a title set without video, a negative chapter time or period, a target that leaves a
// title set's video no room).
bool ApplyAuthorSettings(Tinput_titlesets& titles, const TDvdAuthorSettings& settings);

class TDvdFolderAuthor {
public:
    // Applies the settings, encodes every title set and writes the information files, then
    // moves the folder to out_dir/VIDEO_TS (an existing one is replaced; a missing out_dir is
    // created). False, after a log line, when anything fails or the author is cancelled;
    // out_dir is then as it was (or missing again).
    bool Author(Tinput_titlesets& titles, const TDvdAuthorSettings& settings,
                const std::filesystem::path& out_dir);
    // From any thread: ends the running encode; Author answers false.
    void Cancel();
    // The menus the last Author could not make, each left with the ready-made menu in its
    // place although the disc is authored: title set numbers, 0 for the disc's title menu.
    const std::vector<int>& MenuFailures() const { return FMenuFailures; }

private:
    bool EncodeAll(Tinput_titlesets& titles, const std::filesystem::path& folder,
                   TDVDMux4_IfoBuilder& builder);
    // With menu domain `menus` the title set's menus follow its titles; `menus_failed` is set
    // when they could not be made.
    bool EncodeTitleset(Tinput_titleset& set, TDVDMux4_titleset& domain, TDVDMux4_titleset* menus,
                        const std::filesystem::path& folder, bool& menus_failed);
    // The disc's title menu into the VMG's menu domain; one that cannot be made leaves the
    // disc its ready-made menu. False only when cancelled.
    bool EncodeTitleMenu(Tinput_titlesets& titles, TDVDMux4_IfoBuilder& builder);

    std::vector<int> FMenuFailures;
    std::atomic<bool> FCancelled = false;
    std::mutex FConverterLock;
    TVideoConverter* FConverter = nullptr;  // the encode running now
    TVmgMenuEncoding* FTitleMenu = nullptr; // or the title menu's
};

} // namespace pelvor
