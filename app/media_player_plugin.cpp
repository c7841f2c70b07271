// The media player plug-in: the player, a play list of the project's measured files and an
// autorun file, added to the project as plug-in entries.
#include <algorithm>
#include <filesystem>

#include "app/pelvor_project.h"
#include "foundation/path_names.h"
#include "foundation/sibling_programs.h"
#include "foundation/system_folders.h"
#include "platform/atomic_file.h"
#include "storage/path_text.h"

namespace pelvor {
namespace {

// Each name is looked for in the player's own folder, and one that is absent there is skipped
// without failing the plug-in.
constexpr const char* kPlayerFiles[] = {"kru.exe",     "avcodec.dll",   "avformat.dll",
                                        "avutil.dll",  "wmadmod.dll",   "WMVADVD.DLL",
                                        "wmvdmod.dll", "QTMLClient.dll"};
// These paths are read on the finished disc, so they must keep matching the "Plugins" folder and
// the "Pelvor.m3u" name that AddKRUPluginInProject uses.
constexpr const char* kAutorunLines[] = {"[autorun]", "open=Plugins\\KRU.exe /Plugins\\Pelvor.m3u",
                                         "icon=Plugins\\KRU.exe", "action=Play", "label=Pelvor 5"};

std::string SharedZelFile(const std::string& name) {
    return IncludeBackslash(GetCommonAppDataFolder()) + "Zel/" + name;
}

// The error_code overload makes a path that cannot be examined answer false instead of throwing.
bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string CrLfText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace

// Without a player on this computer the plug-in is switched off and the tree stays as it is. With
// no measured file there is nothing to play, so no entries are made, yet the flag is still set.
void TPelvorProject::AddKRUPluginInProject() {
    const std::string player = MediaPlayerProgramPath();
    if (player.empty() || !Exists(player)) {
        FIncludeKRU = false;
        return;
    }
    // The list is built before any plug-in entry exists, and BuildFileList leaves out entries with
    // a state bit, so the play list names just the user's own files. Lines of empty folders carry
    // no entry and are passed over below.
    std::vector<TManagerListLine> listed;
    FRootDir->BuildFileList(listed, false);
    std::vector<std::string> playList;
    for (const TManagerListLine& line : listed)
        if (line.Entry && line.Entry->Duration > 0)
            playList.push_back(ExtractFilePath(line.Entry->MediaPath()) + line.Entry->TargetName());

    if (!playList.empty()) {
        const std::string playListFile = SharedZelFile("Pelvor.m3u");
        const std::string autorunFile = SharedZelFile("AUTORUN.INF");
        // A folder of that name already in the root is taken as it is, without gaining the plug-in
        // bit; removal relies on this to tell it from one made here.
        TManagerFolderEntry& plugins = FRootDir->ForceFolderPath("Plugins", Bs_Plugins);
        if (platform::WriteFileAtomically(playListFile, CrLfText(playList)))
            plugins.NewFile(Bs_Plugins, nullptr, playListFile);
        const std::string playerFolder = FilePathPart(player, true);
        for (const char* name : kPlayerFiles)
            if (Exists(playerFolder + name))
                plugins.NewFile(Bs_Plugins, nullptr, playerFolder + name);
        // The autorun file goes into the root because Windows looks for it there, not in a
        // sub-folder.
        if (platform::WriteFileAtomically(
                autorunFile, CrLfText({std::begin(kAutorunLines), std::end(kAutorunLines)})))
            FRootDir->NewFile(Bs_Plugins, nullptr, autorunFile);
        NotifyStructureChanged();
    }
    FIncludeKRU = true;
}

// Pointers to the files are gathered first, since removing entries while walking the folders' own
// lists would disturb the walk. Each pointer is visited once, so a freed entry is not touched
// again.
void TPelvorProject::RemoveKRUPluginFromProject() {
    std::vector<TManagerFileEntry*> files;
    FRootDir->GetAllFiles(files, true);
    TManagerFolderEntry* pluginFolder = nullptr;
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        TManagerFileEntry& file = **it;
        if (!(file.State & Bs_Plugins)) continue;
        TManagerFolderEntry* parent = file.Parent();
        if (!pluginFolder && (parent->State & Bs_Plugins)) pluginFolder = parent;
        parent->RemoveEntry(file);
    }
    // The folder goes last because it owns the files removed above. Only a folder with the plug-in
    // bit gets here, so a user's own "Plugins" folder stays.
    if (pluginFolder && pluginFolder->Parent()) pluginFolder->Parent()->RemoveEntry(*pluginFolder);
    FIncludeKRU = false;
}

} // namespace pelvor
