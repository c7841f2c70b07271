#include "app/burn_sources.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

#include "app/host_listing.h"
#include "app/pelvor_project.h"
#include "app/shown_source_path.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/unicode_text.h"
#include "storage/image_sector.h"
#include "storage/source_lines.h"

namespace pelvor {
namespace {

std::string ProblemLine(const std::string& path, const std::string& problem) {
    return SafeFormat("%s (%s)", ShownSourcePath(path), problem);
}

// Why a stat found no file the engine could read.
std::string StatProblem(int error) {
    if (error == ENOENT || error == ENOTDIR) return localise_string("File is missing");
    return localise_string("File cannot be read") + ": " +
           (error == 0 ? localise_string("not a regular file") : std::string(std::strerror(error)));
}

// Only what the disc plays by its duration is measured for it: an audio CD's tracks and an
// MP3 disc's conversions.
bool PlaysDurations(const TPelvorProject& project, const TManagerFileEntry& file) {
    const std::uint8_t mode = project.ProjectMode();
    return file.State == 0 && (mode == PM_AudioCD || mode == PM_MP3);
}

// The host files the jobs read for an image: all of them for one burned as it is or whose
// files a job takes (a sheet and its data file); "why not" for each the engine cannot read.
std::vector<TSourceProblem> ImageFileProblems(const TISOImageInfos& image) {
    std::vector<TSourceProblem> problems;
    for (const std::string& file : image.ImageFiles()) {
        int error = 0;
        if (!StampHostFile(file, &error))
            problems.push_back({nullptr, ProblemLine(file, StatProblem(error))});
        else if (const std::string reason = UnreadableReason(file, false); !reason.empty())
            problems.push_back({nullptr, ProblemLine(file, reason)});
    }
    return problems;
}

// How many sectors the file holding an image's data has now; the data of a file of the image
// lies within them, or the engine would fail reading it.
std::int64_t ImageSectorsNow(const TPelvorProject& project, const std::string& image) {
    const TISOImageInfos& infos = project.ISOImageInfos();
    const bool ownSheet = infos.IsOriginalImageFile(image) && !infos.CueSheetDataFile.empty();
    const std::optional<TSourceStamp> data =
        StampHostFile(ownSheet ? infos.CueSheetDataFile : image);
    const std::int64_t sectorSize =
        ownSheet ? std::int64_t{project.WriteSectorSize()} : std::int64_t{kImageSectorSize};
    return data && sectorSize > 0 ? data->Size / sectorSize : 0;
}

bool LiesWithin(const TFileEntry& file, std::int64_t sectors) {
    const Tfile_fragments& fragments = file.Fragments();
    return std::all_of(fragments.begin(), fragments.end(), [sectors](const Tfile_fragment& f) {
        const std::int64_t used = (f.ByteOffset + f.Len + kImageSectorSize - 1) / kImageSectorSize;
        return std::int64_t{f.LBA} + used <= sectors;
    });
}

// The project's files taken from images, by image.
using TFilesByImage = std::map<std::string, std::vector<TManagerFileEntry*>>;

class TSourcePass {
public:
    TSourcePass(TPelvorProject& project, TBurnSources& record)
        : FProject(project), FRecord(record) {
        std::vector<TManagerListLine> lines;
        project.RootDir().BuildFileList(lines, false);
        for (const TManagerListLine& line : lines)
            if (line.Entry) FListed.insert(line.Entry);
    }

    void Run() {
        if (!ImageReadable()) return;
        std::vector<TManagerFileEntry*> files;
        FProject.RootDir().GetAllFiles(files, true, Bs_FromPreviousSessions);
        TFilesByImage byImage;
        for (TManagerFileEntry* file : files) {
            std::string image, inner;
            if (SplitIsoSourcePath(file->OriginalPath, image, inner))
                byImage[image].push_back(file);
            else
                Judge(*file, MeasureSourceAgain(FProject, *file, FRecord.Changed));
        }
        for (const auto& [image, taken] : byImage)
            JudgeImageFiles(image, taken);
        JudgeTitleFiles();
        const bool dataLeft = std::any_of(FListed.begin(), FListed.end(), [&](auto* file) {
            return file->Size > 0 && !FMissing.count(file);
        });
        FRecord.NoDataLeft = !FMissing.empty() && !dataLeft &&
                             std::any_of(FMissing.begin(), FMissing.end(),
                                         [](const TManagerFileEntry* f) { return f->Size > 0; });
    }

private:
    bool Listed(const TManagerFileEntry& file) const { return FListed.count(&file) != 0; }

    // A listed file the engine cannot read is named; the others are not in any job.
    void Judge(const TManagerFileEntry& file, const std::string& problem) {
        if (problem.empty() || !Listed(file)) return;
        FRecord.Missing.push_back({&file, ProblemLine(file.OriginalPath, problem)});
        FMissing.insert(&file);
    }

    // Whether a job would read the project's image: the image burned as it is, or a file a
    // changed image keeps. False when a file of it cannot be read (nothing else is judged).
    bool ImageReadable() {
        const TISOImageInfos& image = FProject.ISOImageInfos();
        if (image.OriginalFile().empty()) return true;
        std::string imagePath, inner;
        const bool readsIt =
            image.BurnedAsItIs() ||
            std::any_of(FListed.begin(), FListed.end(), [&](const TManagerFileEntry* file) {
                return SplitIsoSourcePath(file->OriginalPath, imagePath, inner) &&
                       image.IsOriginalImageFile(imagePath);
            });
        if (!readsIt) return true;
        FRecord.Missing = ImageFileProblems(image);
        // A sheet edited since its tracks were taken is read again: the project's image is
        // gone where it no longer reads the data file the project was opened over.
        if (FRecord.Missing.empty())
            if (const std::string changed =
                    FProject.ISOImageInfos().TakeSheetAsItIsNow(FRecord.Changed);
                !changed.empty())
                FRecord.Missing.push_back({nullptr, ProblemLine(image.OriginalFile(), changed)});
        FRecord.ImageLost = !FRecord.Missing.empty();
        return !FRecord.ImageLost;
    }

    // The files taken from one image, found in its tree as the image is now: a file the
    // image no longer holds is named; one it holds at another size takes that size, unless
    // the project burns the image as it is (its files are then the image's, whatever they
    // are; the tree read at opening stays the project's).
    void JudgeImageFiles(const std::string& image, const std::vector<TManagerFileEntry*>& taken) {
        TISOImageInfos& infos = FProject.ISOImageInfos();
        const bool ownImage = infos.OriginalISO().FileAccessPrefix == "iso<" + image + ">";
        std::unique_ptr<TImageTree> judgedApart;
        const TImageTree* tree = nullptr;
        bool readAgain = false;
        if (ownImage && infos.BurnedAsItIs()) {
            if (!infos.ChangedSinceRead(infos.ImageStamps())) return;
            judgedApart = infos.ReadTreeAgain();
            tree = judgedApart.get();
            readAgain = true;
        } else {
            tree = FProject.ImageTreeAsItIsNow(image, readAgain, FRecord.Gained);
            FRecord.Changed = FRecord.Changed || !FRecord.Gained.empty();
        }
        if (!tree) {
            FRecord.ImageLost = FRecord.ImageLost || ownImage;
            for (const TManagerFileEntry* file : taken)
                Judge(*file, localise_string("The image cannot be read"));
            return;
        }
        if (!readAgain) return;
        const std::int64_t sectors = ImageSectorsNow(FProject, image);
        for (TManagerFileEntry* file : taken) {
            std::string path, inner;
            SplitIsoSourcePath(file->OriginalPath, path, inner);
            const TFileEntry* now = tree->FindMediaFile(Utf8ToUtf16(inner));
            if (!now) {
                Judge(*file, localise_string("No longer in the image"));
                continue;
            }
            if (!LiesWithin(*now, sectors)) {
                Judge(*file, localise_string("Cut off: the image ends before its data"));
                continue;
            }
            if (judgedApart || now->Size() == file->Size) continue;
            file->Size = now->Size();
            FRecord.Changed = true;
        }
    }

    // A title file the project lacks is named once, as the entry it is where it was one.
    void JudgeTitleFiles() {
        const TTitleFiles titleFiles = NamedTitleFiles(FProject);
        for (const TManagerFileEntry* file : FMissing)
            FRecord.TitleFileMissing = FRecord.TitleFileMissing || titleFiles.Held.count(file);
        std::set<std::string> named;
        for (const TManagerFileEntry* file : FMissing)
            named.insert(std::filesystem::path(file->OriginalPath).lexically_normal().string());
        const auto note = [&](const std::vector<std::string>& paths,
                              std::string (*line)(const std::string&)) {
            for (const std::string& path : paths) {
                FRecord.TitleFileMissing = true;
                if (!named.count(std::filesystem::path(path).lexically_normal().string()))
                    FRecord.Missing.push_back({nullptr, line(path)});
            }
        };
        note(titleFiles.Lacking, MissingTitleFileLine);
        note(titleFiles.Damaged, DamagedTitleFileLine);
        note(titleFiles.Cut, CutTitleFileLine);
    }

    TPelvorProject& FProject;
    TBurnSources& FRecord;
    std::unordered_set<const TManagerFileEntry*> FListed; // the files the jobs name
    std::set<const TManagerFileEntry*> FMissing;
};

} // namespace

std::string MeasureSourceAgain(TPelvorProject& project, TManagerFileEntry& file, bool& changed) {
    int error = 0;
    const std::optional<TSourceStamp> stamp = StampHostFile(file.OriginalPath, &error);
    if (!stamp) return StatProblem(error);
    if (file.MeasuredAs == stamp) return {};
    if (std::string reason = UnreadableReason(file.OriginalPath, false); !reason.empty())
        return reason;
    if (file.Size != stamp->Size) {
        file.Size = stamp->Size;
        changed = true;
    }
    if (PlaysDurations(project, file)) {
        double duration = 0;
        std::int32_t audioStreams = 0;
        // A track the prober refuses now plays nothing (bytes of another kind in its place),
        // as it would be refused when added; an MP3 project's conversion says what it cannot
        // convert, and a file the prober cannot tell keeps the duration it was measured at.
        const bool probed =
            ProbeMediaFile(project, file.OriginalPath, duration, audioStreams, true, false);
        if (!probed && project.ProjectMode() == PM_AudioCD)
            return localise_string("Error while opening audio/video file");
        if (probed && duration > 0 && duration != file.Duration) {
            file.Duration = duration;
            changed = true;
        }
    }
    file.MeasuredAs = stamp;
    return {};
}

TBurnSources MeasureBurnSources(TPelvorProject& project) {
    TBurnSources record;
    TSourcePass(project, record).Run();
    return record;
}

} // namespace pelvor
