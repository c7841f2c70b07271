// The project list file: the saved project and the burn engine's job, one header line per
// setting and one line per file. The same lines without headers form the file depot and
// the file lists other programs leave for the project.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>

#include "app/file_depot.h"
#include "app/list_file_text.h"
#include "app/pelvor_project.h"
#include "app/read_only_folders.h"
#include "app/replaced_disc_files.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "foundation/zel_product.h"
#include "platform/atomic_file.h"

namespace pelvor {
namespace {

namespace fs = std::filesystem;

constexpr int kLastMultisessionDiscPolicy = MDP_WriteThenClose;
constexpr int kLastFileUpdatePolicy = FUP_ASK;

bool HasSettingsHeaders(std::uint8_t mode) {
    return mode <= PM_MP3 || mode == PM_Multisession;
}

bool ParseNumber(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Header values by name (compared without regard to case); the value is everything after
// the first "=".
class THeaderValues {
public:
    explicit THeaderValues(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            if (line.empty() || line.front() != ';') continue;
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos) continue;
            const std::string name = Utf8UpperCase(line.substr(1, equals - 1));
            if (!FValues.contains(name)) FValues[name] = line.substr(equals + 1);
        }
    }
    const std::string* Find(const char* name) const {
        const auto it = FValues.find(Utf8UpperCase(name));
        return it == FValues.end() ? nullptr : &it->second;
    }
    // The number of a header, or `fallback` when it is absent, not a number or out of range.
    int Number(const char* name, int fallback, int lowest, int highest) const {
        const std::string* text = Find(name);
        int value = 0;
        if (!text || !ParseNumber(*text, value) || value < lowest || value > highest)
            return fallback;
        return value;
    }

private:
    std::map<std::string, std::string> FValues;
};

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) || a == b;
}

bool HasFileNameContaining(const std::string& fileName, const char* upperCasePart) {
    return Utf8UpperCase(FileNamePart(fileName)).find(upperCasePart) != std::string::npos;
}

bool ReadLines(TPelvorProject& project, const std::string& fileName,
               std::vector<std::string>& lines) {
    TListFileText text;
    if (!ReadListFileText(fileName, text)) return false;
    lines = std::move(text.Lines);
    for (const std::string& bad : text.BadLines)
        project.SkippedFiles.push_back(
            SafeFormat("%s (%s)", bad, localise_string("Line is not valid text")));
    return true;
}

} // namespace

std::vector<std::string> TPelvorProject::ListFileHeader(bool forWrite) const {
    const std::uint8_t mode = FProjectMode;
    const int typeWritten = forWrite && mode == PM_MP3 ? static_cast<int>(PM_Data) : mode;
    std::vector<std::string> lines = {SafeFormat(";type=%d", typeWritten),
                                      SafeFormat(";v%s", RunningProduct().FileVersion),
                                      SafeFormat(";volumelabel=%s", FProjectName)};
    const auto addWriter = [&] {
        if (!FDefaultWriteSpeed.empty())
            lines.push_back(SafeFormat(";writespeed=%s", FDefaultWriteSpeed));
        if (FDefaultWriter != 0)
            lines.push_back(SafeFormat(";writedevice=%s", std::string(1, FDefaultWriter)));
    };
    if (HasSettingsHeaders(mode)) {
        lines.push_back(FIncludeKRU ? ";IncludeKRU=1" : ";IncludeKRU=0");
        if (FMultisessionInfos.FileUpdatePolicy != FUP_ASK)
            lines.push_back(SafeFormat(";FileUpdatePolicy=%d",
                                       static_cast<int>(FMultisessionInfos.FileUpdatePolicy)));
        if (FMultisessionInfos.MultisessionDiscPolicy != MDP_Ask)
            lines.push_back(
                SafeFormat(";MultisessionDiscPolicy=%d",
                           static_cast<int>(FMultisessionInfos.MultisessionDiscPolicy)));
        addWriter();
        lines.push_back(SafeFormat(";mp3bitrate=%d", FMP3TargetBitrateKps));
    } else if (mode == PM_CreateISO) {
        lines.push_back(SafeFormat(";isoimagefile=%s", FISOImageInfos->OriginalFile()));
    } else if (mode == PM_BurnISO || mode == PM_PatchedISO) {
        addWriter();
        lines.push_back(SafeFormat(";isoimagefile=%s", FISOImageInfos->OriginalFile()));
    }
    return lines;
}

bool TPelvorProject::SaveToFile(const std::string& fileName, bool forWrite) {
    std::string target = fileName;
    target.erase(std::remove(target.begin(), target.end(), '"'), target.end());

    bool withFiles = FProjectMode != PM_None;
    if (FProjectMode == PM_BurnISO || FProjectMode == PM_PatchedISO) {
        withFiles = FISOImageInfos->ISOImagePatched();
        if (withFiles) SetProjectMode(PM_PatchedISO);
    }
    std::vector<std::string> lines = ListFileHeader(forWrite);
    // The burn engine writes what the job lists; which disc a file was settled against, and
    // which folders are a disc structure's, are the project's.
    if (withFiles && !forWrite)
        for (const auto& settings :
             {ReplacedDiscFileLines(*FRootDir), ReadOnlyFolderLines(*FRootDir)})
            lines.insert(lines.end(), settings.begin(), settings.end());
    if (withFiles) {
        std::vector<TManagerListLine> files;
        FRootDir->BuildFileList(files, forWrite);
        for (const TManagerListLine& file : files)
            lines.push_back(file.Text);
    }
    const bool written =
        !target.empty() && platform::WriteFileAtomically(target, ListFileBytes(lines));
    // A burn job is not the project: the project stays as saved (or as changed) as it was.
    if (!forWrite) FUpToDate = written;
    if (written) {
        if (!forWrite) ProjectFileLocation = target;
        NotifyScanProgress(nullptr, Sc_ProjectSaveDone);
    }
    return written;
}

bool TPelvorProject::LoadFromListFile(const std::string& fileName) {
    // The open dialog lets "X.QVC" through, so the extension is compared without case.
    if (Utf8UpperCase(FileExtPart(fileName)) != ".QVC") return false;
    std::vector<std::string> lines;
    if (!ReadLines(*this, fileName, lines)) {
        LoadFailure = localise_string("the file cannot be read");
        return false;
    }
    const THeaderValues headers(lines);
    const int mode = headers.Number("type", -1, 0, PM_None);
    if (mode < 0 || !FindProjectMode(static_cast<std::uint8_t>(mode))) {
        LoadFailure = localise_string("it has no valid \";type=\" line: it is not a project file");
        return false;
    }

    SetProjectMode(static_cast<std::uint8_t>(mode));
    FMP3TargetBitrateKps = headers.Number("mp3bitrate", FMP3TargetBitrateKps, 1, 100000);
    if (const std::string* label = headers.Find("volumelabel")) SetProjectName(*label);
    if (const std::string* writer = headers.Find("writedevice"); writer && !writer->empty())
        FDefaultWriter = writer->front();
    if (const std::string* speed = headers.Find("writespeed")) FDefaultWriteSpeed = *speed;
    const std::string* includeKru = headers.Find("IncludeKRU");
    FIncludeKRU = includeKru && *includeKru == "1";
    FMultisessionInfos.MultisessionDiscPolicy = static_cast<TMultisessionDiscPolicy>(
        headers.Number("MultisessionDiscPolicy", MDP_Ask, 0, kLastMultisessionDiscPolicy));
    FMultisessionInfos.FileUpdatePolicy = static_cast<TFILE_UPDATE_POLICY>(
        headers.Number("FileUpdatePolicy", FUP_ASK, 0, kLastFileUpdatePolicy));
    const std::string* image = headers.Find("isoimagefile");
    FISOImageInfos->SetOriginalFile(image ? *image : std::string());

    bool result = true;
    const std::string imageLine = ";isoimagefile=" + FISOImageInfos->OriginalFile();
    if (mode == PM_BurnISO && !lines.empty() && lines.back() == imageLine) {
        result = LoadISOImageFile(FISOImageInfos->OriginalFile());
    } else if (mode == PM_BurnISO || mode == PM_PatchedISO) {
        // The image stays as read: it is what the changed tree is compared with.
        SetProjectMode(PM_PatchedISO);
        FISOImageInfos->OriginalISO().Clear();
        result = !FISOImageInfos->OriginalFile().empty() &&
                 FISOImageInfos->ReadOriginalImage(FISOImageInfos->OriginalFile(), LoadFailure) &&
                 FISOImageInfos->CopyPrecedentSessionVolmueDesc() && LoadLines(lines);
    } else {
        LoadLines(lines);
        TakeReplacedDiscFiles(lines, *FRootDir);
        TakeReadOnlyFolders(lines, *FRootDir);
    }
    ProjectFileLocation = fileName;
    if (FIncludeKRU) AddKRUPluginInProject();
    return result;
}

// The file lines of a list; lines refused while reading it stay in the skipped list.
bool TPelvorProject::LoadLines(const std::vector<std::string>& lines) {
    const std::vector<std::string> skippedBefore = SkippedFiles;
    const bool added = FRootDir->AddFileList(lines) > 0;
    SkippedFiles.insert(SkippedFiles.begin(), skippedBefore.begin(), skippedBefore.end());
    return added;
}

bool TPelvorProject::LoadFromDepotFile(const std::string& fileName) {
    if (!HasFileNameContaining(fileName, "DEPOTFILE.QVC")) return false;
    // Taken away first, so that lines other programs append meanwhile start a new depot.
    const auto takenAway = TakeAwayFile(fileName);
    if (!takenAway) return false;
    const std::string& taken = *takenAway;
    std::error_code error;
    std::vector<std::string> lines;
    bool result = false;
    if (ReadLines(*this, taken, lines)) {
        if (lines.size() == 1) result = LoadFromFile(lines.front());
        if (!result) result = LoadLines(lines);
    }
    if (result) {
        fs::remove(taken, error);
    } else if (!fs::exists(fileName, error)) {
        fs::rename(taken, fileName, error);
    } else {
        // A new depot was started meanwhile: its lines follow the ones given back.
        TListFileText newer;
        ReadListFileText(fileName, newer);
        lines.insert(lines.end(), newer.Lines.begin(), newer.Lines.end());
        if (platform::WriteFileAtomically(fileName, ListFileBytes(lines))) fs::remove(taken, error);
    }
    return result;
}

bool TPelvorProject::LoadFromFileList(const std::string& fileName) {
    if (!HasFileNameContaining(fileName, "FILELIST.KXC")) return false;
    std::vector<std::string> lines;
    if (!ReadLines(*this, fileName, lines)) return false;
    if (lines.size() == 1 && LoadFromFile(lines.front())) return true;
    LoadLines(lines);
    return !lines.empty();
}

bool TPelvorProject::LoadFromFile(const std::string& givenName) {
    std::error_code error;
    LoadCancelled = false;
    LoadFailure = localise_string("the file does not exist");
    if (!fs::is_regular_file(givenName, error)) return false;
    // A path given relative to the folder the program was started in would mean another file
    // to the burn engine, and to this program once it changed folders.
    const fs::path absolute = fs::absolute(givenName, error);
    const std::string fileName = error ? givenName : absolute.lexically_normal().string();
    LoadFailure = localise_string("the file names itself");
    for (const std::string& opening : FFilesBeingOpened)
        if (SameFile(opening, fileName)) return false;
    FFilesBeingOpened.push_back(fileName);
    LoadFailure.clear();
    Abort_Query = false;

    Clear();
    using Reader = bool (TPelvorProject::*)(const std::string&);
    static constexpr Reader kReaders[] = {
        &TPelvorProject::LoadISOImageFile, &TPelvorProject::LoadDVDIndexFile,
        &TPelvorProject::LoadBDIndexFile,  &TPelvorProject::LoadFromListFile,
        &TPelvorProject::LoadFromFileList, &TPelvorProject::LoadFromDepotFile,
    };
    bool result = false;
    for (const Reader reader : kReaders)
        if ((result = (this->*reader)(fileName))) break;

    FFilesBeingOpened.pop_back();
    // Cancel took out what the lines had added: a part of the project is none of it, and
    // saving it would write that part over the file.
    LoadCancelled = Abort_Query;
    if (Abort_Query) {
        Clear();
        result = false;
        LoadFailure = localise_string("the opening was cancelled");
    }
    if (result)
        LoadFailure.clear();
    else if (LoadFailure.empty())
        LoadFailure = localise_string(
            "it is not a project, an ISO image, a DVD-Video or Blu-ray index or a file list");
    NotifyScanProgress(nullptr, Sc_FileScanDone);
    FUpToDate = result;
    NotifyScanProgress(nullptr, Sc_ProjectLoadDone);
    return result;
}

} // namespace pelvor
