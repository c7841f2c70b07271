#include "dvd/authoring/dvd_folder_author.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dvd/authoring/input_titleset.h"
#include "dvd/authoring/titleset_conversion.h"
#include "dvd/authoring/vmg_menu_encoding.h"
#include "dvd/mux/dvd_ifo_builder.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "platform/atomic_output.h"

namespace pelvor {
namespace {

constexpr int kMaxAuthoredTitles = 99;
constexpr std::size_t kMaxChapters = 99; // parts of a title
// Of a frame: times this close below a frame's start belong to it (rounding of sums).
constexpr double kFrameTolerance = 1e-3;

bool NonNegativeSeconds(double value) {
    return std::isfinite(value) && value >= 0;
}

// The start of every position after the first, seconds: where its file's first picture is
// encoded. The encode's time 0 is the first file's timeline zero (its earliest picture or
// sound: a sound that starts before the picture is kept), and each file follows the one before
// at the end of its timeline, which may begin before its first picture (a sound's encoder
// delay, a video track that starts late). The picture is encoded as the title's frame whose
// time holds it (a container's length is seldom whole frames); the chapter starts a
// microsecond before that frame so that the encode's frame times, however they round, reach
// it.
std::vector<double> LaterPositionStarts(const Tinput_titleset& set) {
    const double fps = set.Pal() ? 25.0 : 30000.0 / 1001;
    const Tinput_files& files = set.FileSet();
    std::vector<double> starts;
    for (int i = 0; i < static_cast<int>(files.Count()); ++i)
        if (const Tinput_file& file = *files.GetFiles(i); file.Queue_Pos() > 0) {
            const double start = double(file.pos_start_time()) / 1e6 + file.first_picture_offset;
            starts.push_back(std::floor(start * fps + kFrameTolerance) / fps - 1e-6);
        }
    return starts;
}

void SetChapters(Tinput_titleset& set, const TDvdAuthorSettings& settings) {
    TChapter_collection& chapters = set.Chapters();
    chapters.Clear();
    const double duration = set.duration();
    chapters.Setlast_time(duration);
    for (const double start : TitleChapterStarts(LaterPositionStarts(set), duration, settings))
        chapters.Add_New_Chapter(start);
}

bool CheckSettings(const Tinput_titlesets& titles, const TDvdAuthorSettings& settings) {
    const int count = static_cast<int>(titles.Count());
    if (count == 0 || count > kMaxAuthoredTitles) {
        AddLogFmt(LK_ERROR, "A DVD holds 1 to %d titles, not %d", kMaxAuthoredTitles, count);
        return false;
    }
    for (int t = 0; t < count; ++t)
        if (titles.GetSegment(t)->video_stream_count() == 0) {
            AddLogFmt(LK_ERROR, "Title %d has no video", t + 1);
            return false;
        }
    const bool times_ok = std::all_of(settings.chapter_times.begin(), settings.chapter_times.end(),
                                      NonNegativeSeconds);
    if (!NonNegativeSeconds(settings.chapter_period) || !times_ok) {
        AddLog(LK_ERROR, "Chapter times must be seconds of 0 or more");
        return false;
    }
    return true;
}

// Flushes every file of the folder and the folder itself, so that the renamed folder holds
// the whole disc after a crash.
bool SyncFolder(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (!synced) return false;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return !error && synced;
}

// Puts the finished folder in the target's place in one step: renamed onto a missing or
// empty target, exchanged with an existing one, whose files then go.
bool ReplaceFolder(const std::filesystem::path& finished, const std::filesystem::path& target) {
    if (::rename(finished.c_str(), target.c_str()) == 0) return true;
    if (errno != ENOTEMPTY && errno != EEXIST) return false;
    if (::renameat2(AT_FDCWD, finished.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
        return false;
    std::error_code error;
    std::filesystem::remove_all(finished, error); // now the old folder
    return true;
}

// Creates the missing levels of a folder and, unless kept, removes them again (deepest
// first, each only while empty), so that a failed author leaves no folder it made itself.
class TCreatedFolders {
public:
    explicit TCreatedFolders(const std::filesystem::path& folder) {
        std::error_code error;
        std::filesystem::path level = folder.lexically_normal();
        if (!level.has_filename()) level = level.parent_path(); // "out/" names "out"
        for (; !level.empty() && !std::filesystem::exists(level, error);
             level = level.parent_path()) {
            FCreated.push_back(level);
            if (level == level.parent_path()) break;
        }
        std::filesystem::create_directories(folder, FError);
    }
    TCreatedFolders(const TCreatedFolders&) = delete;
    TCreatedFolders& operator=(const TCreatedFolders&) = delete;
    ~TCreatedFolders() {
        std::error_code ignored;
        if (!FKept)
            for (const std::filesystem::path& level : FCreated)
                std::filesystem::remove(level, ignored);
    }
    bool Failed() const { return static_cast<bool>(FError); }
    const std::error_code& Error() const { return FError; }
    void Keep() { FKept = true; }

private:
    std::vector<std::filesystem::path> FCreated; // deepest first
    std::error_code FError;
    bool FKept = false;
};

} // namespace

std::vector<double> TitleChapterStarts(const std::vector<double>& position_starts, double duration,
                                       const TDvdAuthorSettings& settings) {
    std::vector<double> chosen = settings.chapter_times;
    if (settings.chapter_period > 0) {
        chosen.clear();
        for (double t = settings.chapter_period; t < duration; t += settings.chapter_period)
            chosen.push_back(t);
    }
    std::vector<double> starts = {0};
    // The files' starts come first: a chosen start too close to one gives way.
    const auto add = [&](std::vector<double> candidates) {
        std::sort(candidates.begin(), candidates.end());
        for (const double t : candidates) {
            const bool apart = std::none_of(starts.begin(), starts.end(), [t](double s) {
                return std::abs(t - s) < kMinChapterSeconds;
            });
            if (apart && starts.size() < kMaxChapters && t <= duration - kMinChapterSeconds)
                starts.push_back(t);
        }
    };
    add(position_starts);
    add(std::move(chosen));
    std::sort(starts.begin(), starts.end());
    return starts;
}

bool ApplyAuthorSettings(Tinput_titlesets& titles, const TDvdAuthorSettings& settings) {
    if (!CheckSettings(titles, settings)) return false;
    titles.audio_format = settings.audio_format;
    titles.target_size_mb = settings.target_size_mb;
    titles.auto_play = settings.auto_play;
    titles.loop_playback = settings.loop;
    for (int t = 0; t < static_cast<int>(titles.Count()); ++t) {
        Tinput_titleset& set = *titles.GetSegment(t);
        set.SetPal(settings.pal);
        set.SetWide(settings.wide);
        set.Setoutput_resolution(ORM_AUTOMATIC);
        const Tbase_output_streams& audio = set.output().audio();
        for (int a = 0; a < static_cast<int>(audio.Count()); ++a)
            audio.Streams(a)->Setaudio_format(settings.audio_format);
        SetChapters(set, settings);
    }
    if (titles.Compute_video_bitrate(-1) <= 0) {
        AddLogFmt(LK_ERROR, "%d MB leave the video no room", settings.target_size_mb);
        return false;
    }
    return true;
}

bool TDvdFolderAuthor::Author(Tinput_titlesets& titles, const TDvdAuthorSettings& settings,
                              const std::filesystem::path& out_dir) {
    FCancelled = false;
    FMenuFailures.clear();
    if (!ApplyAuthorSettings(titles, settings)) return false;
    TCreatedFolders outDir(out_dir);
    if (outDir.Failed()) {
        AddLogFmt(LK_ERROR, "\"%s\" cannot be created: %s", out_dir.string(),
                  outDir.Error().message());
        return false;
    }
    const std::filesystem::path target = out_dir / "VIDEO_TS";
    errno = 0;
    platform::AtomicOutput partial(target, platform::AtomicOutput::Shape::Folder);
    if (!partial.Opened()) {
        AddLogFmt(LK_ERROR, "\"%s\" cannot be created: %s", partial.PartialPath().string(),
                  std::strerror(errno));
        return false;
    }
    TDVDMux4_IfoBuilder builder;
    builder.SetIFO_Path(partial.PartialPath().string());
    builder.SetAuto_Play(titles.auto_play);
    builder.SetLoop_Playback(titles.loop_playback);
    if (!EncodeAll(titles, partial.PartialPath(), builder) || !builder.Build_DVD()) return false;
    if (FCancelled) return false;
    if (!SyncFolder(partial.PartialPath()) || !ReplaceFolder(partial.PartialPath(), target)) {
        AddLogFmt(LK_ERROR, "\"%s\" cannot be put in place: %s", target.string(),
                  std::strerror(errno));
        return false;
    }
    outDir.Keep();
    return true;
}

bool TDvdFolderAuthor::EncodeAll(Tinput_titlesets& titles, const std::filesystem::path& folder,
                                 TDVDMux4_IfoBuilder& builder) {
    RegisterDvdConverterAuthoring();
    for (int t = 0; t < static_cast<int>(titles.Count()); ++t) {
        TDVDMux4_titleset& domain = *builder.provide_titleset(t + 1, false);
        domain.SetPal(titles.GetSegment(t)->Pal());
        // The project's menu template gives every title set its menus.
        TDVDMux4_titleset* menus = titles.menu_template().pages.Count() > 0
                                       ? builder.provide_titleset(t + 1, true)
                                       : nullptr;
        bool menus_failed = false;
        if (FCancelled ||
            !EncodeTitleset(*titles.GetSegment(t), domain, menus, folder, menus_failed)) {
            AddLogFmt(LK_ERROR, "Title %d was not encoded", t + 1);
            return false;
        }
        if (menus_failed) FMenuFailures.push_back(t + 1);
    }
    return !TemplateHasTitleMenu(titles.menu_template()) || EncodeTitleMenu(titles, builder);
}

bool TDvdFolderAuthor::EncodeTitleMenu(Tinput_titlesets& titles, TDVDMux4_IfoBuilder& builder) {
    TVmgMenuEncoding title_menu;
    {
        const std::lock_guard lock(FConverterLock);
        if (FCancelled) return false;
        FTitleMenu = &title_menu;
    }
    const bool encoded =
        title_menu.Encode(titles, *builder.First_Titleset(), *builder.provide_titleset(0, true));
    const std::lock_guard lock(FConverterLock);
    FTitleMenu = nullptr;
    if (FCancelled) return false;
    if (!encoded) {
        AddLog(LK_WARNING, "The disc is authored without its title menu");
        FMenuFailures.push_back(0);
    }
    return true;
}

bool TDvdFolderAuthor::EncodeTitleset(Tinput_titleset& set, TDVDMux4_titleset& domain,
                                      TDVDMux4_titleset* menus, const std::filesystem::path& folder,
                                      bool& menus_failed) {
    TZELEncoderContext context;
    if (!FillTitlesetContext(set, context)) return false;
    TOptionLines output;
    set.fill_output_options(output);
    output.push_back("output_filename=" +
                     (folder / Format("VTS_%.2d_1.VOB", domain.number())).string());
    TVideoConverter converter;
    converter.set_chapters(
        std::shared_ptr<IEncoderChapters>(std::shared_ptr<void>(), &set.Chapters()));
    if (!converter.Init(TitlesetInputLines(set, &domain, menus, &menus_failed), output, context))
        return false;
    {
        const std::lock_guard lock(FConverterLock);
        if (FCancelled) return false;
        FConverter = &converter;
    }
    const bool encoded = converter.Encode();
    const std::lock_guard lock(FConverterLock);
    FConverter = nullptr;
    return encoded && !FCancelled;
}

void TDvdFolderAuthor::Cancel() {
    const std::lock_guard lock(FConverterLock);
    FCancelled = true;
    if (FConverter) FConverter->Cancel();
    if (FTitleMenu) FTitleMenu->Cancel();
}

} // namespace pelvor
