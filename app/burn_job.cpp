// A burn job: the project written as a list file for the burn engine, which is started with
// that file and then runs on its own. Every job has a file of its own, never rewritten, so an
// engine still reading its job is not disturbed by the next one, nor by another instance.
#include <unistd.h>

#include <filesystem>

#include "app/pelvor_project.h"
#include "app/user_prompt.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/path_names.h"
#include "foundation/sibling_programs.h"
#include "foundation/system_folders.h"
#include "foundation/zel_product.h"
#include "platform/process.h"

namespace pelvor {
namespace {

namespace fs = std::filesystem;

// A name no earlier job of this or another instance holds: the process id keeps instances
// apart, the counter this instance's jobs; a name left by an earlier process is skipped.
std::string NewJobFileName() {
    static int counter = 0;
    const std::string folder = BurnJobFolder();
    std::error_code error;
    fs::create_directories(folder, error);
    for (;;) {
        const std::string name =
            folder + SafeFormat("Manager-%d-%d.qvc", static_cast<int>(getpid()), ++counter);
        if (!fs::exists(name, error)) return name;
    }
}

void ReportEngineNotStarted(const std::string& engine, const std::string& jobFile) {
    UserPrompt().ShowMessage(
        Format(localise_string("The burn engine \"%s\" could not be started."), engine) + "\n\n" +
            Format(localise_string("The burn job was saved as \"%s\"."), jobFile),
        RunningProduct().ProductNameWithVersion(false), mtError, {mbOK});
}

} // namespace

std::string BurnJobFolder() {
    return IncludeBackslash(GetCommonAppDataFolder()) + "Zel/BurnJobs/";
}

bool TPelvorProject::StartWrite(char Writer, const std::string& WriteSpeed) {
    if (Writer != 0) FDefaultWriter = Writer;
    if (!WriteSpeed.empty()) SetDefaultWriteSpeed(WriteSpeed);
    const std::string jobFile = NewJobFileName();
    if (!SaveToFile(jobFile, true)) {
        UserPrompt().ShowMessage(
            Format(localise_string("The burn job could not be written to \"%s\"."), jobFile),
            RunningProduct().ProductNameWithVersion(false), mtError, {mbOK});
        return false;
    }
    const std::string engine = BurnProgramPath();
    if (engine.empty() || !platform::StartDetachedProcess({engine, "/fl=" + jobFile})) {
        ReportEngineNotStarted(engine, jobFile);
        return false;
    }
    return true;
}

} // namespace pelvor
