#include "app/job_sources.h"

#include <algorithm>
#include <filesystem>

#include "app/host_listing.h"
#include "app/pelvor_project.h"
#include "app/title_files.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "storage/source_lines.h"

namespace pelvor {
namespace {

// Empty when the engine can read the source; else why not. An image reference is read
// from its image.
std::string SourceProblem(const std::string& source) {
    std::string image, inner;
    const std::string& file = SplitIsoSourcePath(source, image, inner) ? image : source;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return localise_string("File is missing");
    return UnreadableReason(file, false);
}

std::string ProblemLine(const std::string& path, const std::string& problem) {
    return SafeFormat("%s (%s)", path, problem);
}

// The image an image project burns as it is; a changed one names its files instead.
bool BurnsTheImageItself(TPelvorProject& project) {
    const std::uint8_t mode = project.ProjectMode();
    return (mode == PM_BurnISO || mode == PM_PatchedISO) &&
           !project.ISOImageInfos().ISOImagePatched();
}

} // namespace

std::vector<TMissingSource> MissingJobSources(TPelvorProject& project) {
    std::vector<TMissingSource> missing;
    if (BurnsTheImageItself(project)) {
        const std::string& image = project.ISOImageInfos().OriginalFile();
        if (const std::string problem = SourceProblem(image); !problem.empty())
            missing.push_back({nullptr, ProblemLine(image, problem)});
        return missing;
    }
    std::vector<TManagerListLine> lines;
    project.RootDir().BuildFileList(lines, false);
    std::vector<std::string> named;
    for (const TManagerListLine& line : lines) {
        if (!line.Entry) continue;
        const std::string& source = line.Entry->OriginalPath;
        if (const std::string problem = SourceProblem(source); !problem.empty()) {
            missing.push_back({line.Entry, ProblemLine(source, problem)});
            named.push_back(std::filesystem::path(source).lexically_normal().string());
        }
    }
    // A title file deleted since the folder was opened is named once, as the entry it is.
    for (const std::string& path : MissingTitleFiles(project)) {
        const std::string normal = std::filesystem::path(path).lexically_normal().string();
        if (std::find(named.begin(), named.end(), normal) == named.end())
            missing.push_back({nullptr, MissingTitleFileLine(path)});
    }
    return missing;
}

} // namespace pelvor
