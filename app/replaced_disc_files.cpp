/*
 * Ties a project's files to the disc whose files they replace, and carries that tie through the
 * saved project. The disc is named by a text made of its last session's start, the volume's
 * creation time and its label. Saving writes a file's replaced path and that text on one line;
 * loading splits the line again and finds the file by its path, so the files must be in the tree
 * before the lines are taken.
 */
#include "app/replaced_disc_files.h"

#include <map>
#include <optional>

#include "app/list_line.h"
#include "app/manager_entries.h"
#include "foundation/format.h"
#include "foundation/unicode_text.h"
#include "storage/image_tree.h"

namespace pelvor {
namespace {

constexpr std::string_view kReplacedDiscFileKey = ";replacesdiscfile=";

// A disc's label may hold anything: what a line cannot carry becomes "_" (invalid UTF-8, the
// replacement character), the same way each time the same disc is read.
std::string ListSafeLabel(const std::string& label) {
    std::string safe = Utf16ToUtf8(Utf8ToUtf16(label));
    for (char& c : safe)
        if (c == '|' || c == '\t' || c == '\r' || c == '\n') c = '_';
    return safe;
}

// The settlement a line gives, "path|disc" after the key; none for another line or a badly
// formed one.
std::optional<TManagerFileEntry::TReplacedDiscFile> SettlementOf(const std::string& line) {
    const std::optional<std::string> value = SettingLineValue(line, kReplacedDiscFileKey);
    if (!value) return std::nullopt;
    // The first bar ends the path: "p|16 1.500000 X" gives the path "p" and the disc "16 1.500000
    // X". A value with no bar, or with nothing after it, is refused.
    const std::size_t bar = value->find('|');
    if (bar == std::string::npos || bar + 1 == value->size()) return std::nullopt;
    return TManagerFileEntry::TReplacedDiscFile{value->substr(bar + 1), value->substr(0, bar)};
}

} // namespace

std::string EarlierSessionsDiscIdentity(const TImageTree& sessions) {
    const TVolumeParameters& volume = sessions.PrecedentSessionVolume();
    return SafeFormat("%u %.6f %s", sessions.PrecedentSessionStartLba(),
                      volume.GetCreationDateTime(), ListSafeLabel(volume.GetVolumeId()));
}

std::vector<std::string> ReplacedDiscFileLines(const TManagerFolderEntry& root) {
    std::vector<TManagerFileEntry*> files;
    root.GetAllFiles(files, true);
    std::vector<std::string> lines;
    for (const TManagerFileEntry* file : files)
        if (file->ReplacesDiscFile())
            lines.push_back(std::string(kReplacedDiscFileKey) + file->ReplacedDiscFile.Path + "|" +
                            file->ReplacedDiscFile.Disc);
    return lines;
}

void TakeReplacedDiscFiles(const std::vector<std::string>& lines, TManagerFolderEntry& root) {
    // Filled at the first well-formed line, so a project without settlements is not walked. Paths
    // must match exactly, case included; of two lines for one path the later stands.
    std::map<std::string, TManagerFileEntry*> byPath;
    for (const std::string& line : lines) {
        const std::optional<TManagerFileEntry::TReplacedDiscFile> settled = SettlementOf(line);
        if (!settled) continue;
        if (byPath.empty()) {
            std::vector<TManagerFileEntry*> files;
            root.GetAllFiles(files, true);
            for (TManagerFileEntry* file : files)
                byPath[file->MediaPath()] = file;
        }
        const auto found = byPath.find(settled->Path);
        if (found != byPath.end()) found->second->ReplacedDiscFile = *settled;
    }
}

} // namespace pelvor
