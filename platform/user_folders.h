// The per-user and shared folders of the XDG base-directory layout. Each root can be
// moved by an environment variable, so tests run in a folder of their own.
#pragma once

#include <filesystem>

namespace pelvor::platform {

// $PELVOR_CONFIG_HOME, else $XDG_CONFIG_HOME/pelvor, else ~/.config/pelvor.
// Holds the registry hives.
std::filesystem::path ConfigFolder();

// The user's home folder ($HOME, else the password database).
std::filesystem::path HomeFolder();

// The special folders (documents, application data, ...) on XDG folders. The all-users
// folders are the user's own: each user runs their own copy of the program family, and a
// folder shared between users would need an administrator to create it.
std::filesystem::path DocumentsFolder();       // $XDG_DOCUMENTS_DIR, else ~/Documents
std::filesystem::path AppDataFolder();         // $XDG_DATA_HOME, else ~/.local/share
std::filesystem::path CommonDocumentsFolder(); // as DocumentsFolder()
std::filesystem::path CommonAppDataFolder();   // as AppDataFolder()
std::filesystem::path FontsFolder();           // $XDG_DATA_HOME/fonts
std::filesystem::path SystemFolder();          // /usr/lib
std::filesystem::path OsFolder();              // /etc
// The folder of the running executable ($PELVOR_EXE_DIR overrides it for tests).
std::filesystem::path ExecutableFolder();

} // namespace pelvor::platform
