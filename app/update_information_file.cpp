/*
 * Reads the update-information file into lines, lets LinesWithRunningVersion decide on the new top
 * line, and writes the whole text back.
 */
#include "app/update_information_file.h"

#include <fstream>
#include <sstream>

#include "app/update_check.h"
#include "foundation/published_property_text.h"
#include "platform/atomic_file.h"

namespace pelvor {

bool WriteUpdateInformationFile(const std::filesystem::path& file, std::string_view running_version,
                                TDateTime now) {
    std::vector<std::string> lines;
    if (std::ifstream in{file, std::ios::binary}) {
        std::ostringstream bytes;
        bytes << in.rdbuf();
        lines = TextToLines(bytes.str());
    }
    const auto updated = LinesWithRunningVersion(std::move(lines), running_version, now);
    // Having nothing to add counts as success, and the file is left untouched.
    if (!updated) return true;
    std::string text;
    // Each line gets CR LF, the last one too, whatever line ends the file had before.
    for (const std::string& line : *updated)
        text += line + "\r\n";
    return platform::WriteFileAtomically(file, text);
}

} // namespace pelvor
