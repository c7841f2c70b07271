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

// Empty when the engine can read the host file; else why not. Only a regular file is read: a
// folder or a pipe where the file was would stop the engine (a pipe would hold it for ever),
// whoever runs it. A file in a folder the user may not enter is there, but unreadable.
std::string FileProblem(const std::string& file) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return localise_string("File is missing");
    if (error) return localise_string("File cannot be read") + ": " + error.message();
    if (!std::filesystem::is_regular_file(status))
        return localise_string("File cannot be read") + ": " +
               localise_string("not a regular file");
    return UnreadableReason(file, false);
}

std::string ProblemLine(const std::string& path, const std::string& problem) {
    return SafeFormat("%s (%s)", ShownSourcePath(path), problem);
}

// Whether a job would read any file of the project's image: the image burned as it is, or a
// file a changed image keeps.
bool ReadsItsImage(const TPelvorProject& project, const std::vector<TManagerListLine>& lines) {
    const TISOImageInfos& image = project.ISOImageInfos();
    if (image.OriginalFile().empty()) return false;
    if (image.BurnedAsItIs()) return true;
    std::string imagePath, inner;
    return std::any_of(lines.begin(), lines.end(), [&](const TManagerListLine& line) {
        return line.Entry && SplitIsoSourcePath(line.Entry->OriginalPath, imagePath, inner) &&
               image.IsOriginalImageFile(imagePath);
    });
}

// Every file the image is made of (a sheet and its data file) that cannot be read.
std::vector<TMissingSource> UnreadableImageFiles(const TISOImageInfos& image) {
    std::vector<TMissingSource> missing;
    for (const std::string& file : image.ImageFiles())
        if (const std::string problem = FileProblem(file); !problem.empty())
            missing.push_back({nullptr, ProblemLine(file, problem)});
    return missing;
}

} // namespace

TJobSourceCheck CheckJobSources(TPelvorProject& project) {
    TJobSourceCheck check;
    std::vector<TManagerListLine> lines;
    project.RootDir().BuildFileList(lines, false);
    if (ReadsItsImage(project, lines)) {
        check.Missing = UnreadableImageFiles(project.ISOImageInfos());
        if (!check.Missing.empty()) {
            check.Refusal = localise_string(
                project.ISOImageInfos().BurnedAsItIs()
                    ? "The project burns this image: without it there is nothing to burn."
                    : "The project takes its files from this image: it cannot be burned "
                      "without it.");
            return check;
        }
        if (project.ISOImageInfos().BurnedAsItIs()) return check;
    }
    const TTitleFiles titleFiles = NamedTitleFiles(project);
    bool structureBroken = false, dataLeft = false, dataMissing = false;
    std::vector<std::string> named;
    for (const TManagerListLine& line : lines) {
        if (!line.Entry) continue;
        const std::string& source = line.Entry->OriginalPath;
        const bool holdsData = line.Entry->Size > 0;
        std::string image, inner;
        const std::string problem =
            FileProblem(SplitIsoSourcePath(source, image, inner) ? image : source);
        if (problem.empty()) {
            dataLeft = dataLeft || holdsData;
            continue;
        }
        check.Missing.push_back({line.Entry, ProblemLine(source, problem)});
        named.push_back(std::filesystem::path(source).lexically_normal().string());
        dataMissing = dataMissing || holdsData;
        structureBroken = structureBroken || titleFiles.Held.count(line.Entry) > 0;
    }
    // A title file the project lacks is named once, as the entry it is where it was one.
    for (const std::string& path : titleFiles.Lacking) {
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
