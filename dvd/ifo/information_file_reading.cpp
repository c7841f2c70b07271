#include "dvd/ifo/information_file_reading.h"

#include "foundation/log.h"

namespace pelvor {
namespace {

// A title set's file for a title set's name, a manager's for VIDEO_TS; a manager naming no
// title set or more than a disc holds is damaged (libdvdread refuses it as well).
bool OfItsKind(const TIfo& Ifo, bool TitleSet) {
    if (TitleSet) return Ifo.VTS();
    const int sets = Ifo.VMGNumberOfTitleSets();
    return !Ifo.VTS() && sets >= 1 && sets <= kMaxDvdTitleSets;
}

} // namespace

std::string ReadInformationFileQuietly(TIfo& Ifo,
                                       const std::shared_ptr<const IVideoTsFolder>& Folder,
                                       const std::string& Name) {
    const bool titleSet = TitleSetIndexOfName(Name) > 0;
    for (const std::string& name : {Name, BackupFileName(Name)})
        if (Ifo.LoadFromFolder(Folder, name) && Ifo.GoodIFO() && OfItsKind(Ifo, titleSet))
            return name;
    return {};
}

void LogInformationFileRead(const std::string& Name, const std::string& Read) {
    if (!Read.empty() && Read != Name)
        AddLogFmt(LK_WARNING, "DVD: %s is missing or damaged; its backup %s is read", Name, Read);
    if (!Read.empty()) return;
    // Said aloud: without the set another title may pass for the disc's main feature.
    if (const int set = TitleSetIndexOfName(Name); set > 0)
        AddLogFmt(LK_ERROR,
                  "DVD: title set %d cannot be read: neither %s nor %s is a good information "
                  "file",
                  set, Name, BackupFileName(Name));
    // Without the manager the title sets are found by their files: a set the search misses
    // would go unnoticed, and the disc's menus and title order are gone.
    else if (set == 0)
        AddLogFmt(LK_WARNING,
                  "DVD: neither %s nor %s is a good information file: the disc's menus and "
                  "title order are lost, and its title sets are found by their files",
                  Name, BackupFileName(Name));
}

std::string ReadInformationFile(TIfo& Ifo, const std::shared_ptr<const IVideoTsFolder>& Folder,
                                const std::string& Name) {
    const std::string read = ReadInformationFileQuietly(Ifo, Folder, Name);
    LogInformationFileRead(Name, read);
    return read;
}

} // namespace pelvor
