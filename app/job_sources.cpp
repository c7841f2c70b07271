#include "app/job_sources.h"

#include <algorithm>
#include <filesystem>

#include "app/host_listing.h"
#include "app/pelvor_project.h"
#include "app/shown_source_path.h"
#include "app/title_files.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "storage/source_lines.h"

namespace pelvor {
namespace {

// Empty when the engine can read the source; else why not. An image reference is read
// from its image. Only a regular file is read: a folder or a pipe where the file was would
// stop the engine (a pipe would hold it for ever), whoever runs it.
std::string SourceProblem(const std::string& source) {
    std::string image, inner;
    const std::string& file = SplitIsoSourcePath(source, image, inner) ? image : source;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) return localise_string("File is missing");
    if (!std::filesystem::is_regular_file(status))
        return localise_string("File cannot be read") + ": " +
               localise_string("not a regular file");
    return UnreadableReason(file, false);
}

std::string ProblemLine(const std::string& path, const std::string& problem) {
    return SafeFormat("%s (%s)", ShownSourcePath(path), problem);
}

// The folder of a DVD-Video or Blu-ray project whose files a player reads; null otherwise.
const TManagerFolderEntry* PlayedStructure(const TPelvorProject& project) {
    const std::uint8_t mode = project.ProjectMode();
    if (mode != PM_DVDVideo && mode != PM_BluRay) return nullptr;
    return project.RootDir().FindFolder(mode == PM_DVDVideo ? "VIDEO_TS" : "BDMV", true, false);
}

bool IsBelow(const TManagerBaseEntry& entry, const TManagerFolderEntry* folder) {
    for (const TManagerFolderEntry* at = entry.Parent(); folder && at; at = at->Parent())
        if (at == folder) return true;
    return false;
}

} // namespace

TJobSourceCheck CheckJobSources(TPelvorProject& project) {
    TJobSourceCheck check;
    if (project.ISOImageInfos().BurnedAsItIs()) {
        const std::string& image = project.ISOImageInfos().OriginalFile();
        if (const std::string problem = SourceProblem(image); !problem.empty()) {
            check.Missing.push_back({nullptr, ProblemLine(image, problem)});
            check.Refusal =
                localise_string("The project burns this image: without it there is nothing "
                                "to burn.");
        }
        return check;
    }
    const TManagerFolderEntry* structure = PlayedStructure(project);
    bool structureBroken = false, dataLeft = false, dataMissing = false;
    std::vector<TManagerListLine> lines;
    project.RootDir().BuildFileList(lines, false);
    std::vector<std::string> named;
    for (const TManagerListLine& line : lines) {
        if (!line.Entry) continue;
        const std::string& source = line.Entry->OriginalPath;
        const bool holdsData = line.Entry->Size > 0;
        const std::string problem = SourceProblem(source);
        if (problem.empty()) {
            dataLeft = dataLeft || holdsData;
            continue;
        }
        check.Missing.push_back({line.Entry, ProblemLine(source, problem)});
        named.push_back(std::filesystem::path(source).lexically_normal().string());
        dataMissing = dataMissing || holdsData;
        structureBroken = structureBroken || IsBelow(*line.Entry, structure);
    }
    // A title file deleted since the folder was opened is named once, as the entry it is.
    for (const std::string& path : MissingTitleFiles(project)) {
        structureBroken = true;
        const std::string normal = std::filesystem::path(path).lexically_normal().string();
        if (std::find(named.begin(), named.end(), normal) == named.end())
            check.Missing.push_back({nullptr, MissingTitleFileLine(path)});
    }
    if (structureBroken)
        check.Refusal = localise_string("Without them the disc would not play.");
    else if (dataMissing && !dataLeft)
        check.Refusal = localise_string("Without them the disc would hold no data.");
    return check;
}

} // namespace pelvor
