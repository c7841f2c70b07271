/*
 * Keeps the state of a burning project around its entry tree: mode, duplicate policy, writer and
 * speed defaults, sizes, and the image trees that "iso<" references are looked up in. Changes to
 * the tree pass through NotifyStructureChanged, which tells the views and marks the project as
 * unsaved. Imports run inside an ImportScope, which numbers the run and keeps the entries it
 * replaces, so that a cancelled import can be taken back before the outermost scope ends.
 */
#include "app/pelvor_project.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include "drives/device/write_speed_text.h"
#include "foundation/localise_string.h"
#include "foundation/pelvor_settings.h"
#include "foundation/sibling_programs.h"
#include "foundation/unicode_text.h"
#include "storage/path_text.h"
#include "storage/source_lines.h"

namespace pelvor {
namespace {

bool MediaPlayerExists() {
    const std::string player = MediaPlayerProgramPath();
    std::error_code error;
    return !player.empty() && std::filesystem::is_regular_file(player, error);
}

} // namespace

// Scopes nest, and only the outermost one starts an import: it forgets an earlier cancel, makes
// older name indexes out of date and takes a new run number, by which RemoveImported later finds
// the entries made.
TPelvorProject::ImportScope::ImportScope(TPelvorProject& project) : FProject(project) {
    if (FProject.FImportDepth++ > 0) return;
    FProject.Abort_Query = false;
    ++FProject.FNameIndexGeneration;
    ++FProject.FImportRun;
    FProject.FUpToDateBeforeImport = FProject.FUpToDate;
}

TPelvorProject::ImportScope::~ImportScope() {
    // The import stands: what it replaced goes for good.
    if (--FProject.FImportDepth == 0) FProject.FReplacedEntries.clear();
}

// Has to be called while the outermost scope still lives, because its destructor drops the
// replaced entries for good. An inner scope answers false and leaves the undoing to the outer one.
bool TPelvorProject::ImportScope::UndoIfCancelled() {
    TPelvorProject& project = FProject;
    if (project.FImportDepth != 1 || !project.Abort_Query) return false;
    project.FRootDir->RemoveImported(project.FImportRun);
    // Latest first: an entry replaced inside a folder that was replaced later goes back into
    // that folder once the folder is back.
    for (auto it = project.FReplacedEntries.rbegin(); it != project.FReplacedEntries.rend(); ++it)
        it->Folder->PutBack(std::move(it->Entry), it->Index);
    project.FReplacedEntries.clear();
    project.NotifyStructureChanged();
    // Restored only now, since NotifyStructureChanged has just cleared it.
    project.FUpToDate = project.FUpToDateBeforeImport;
    ++project.FImportsUndone;
    return true;
}

// The entry is owned here from now on, while its folder is held by plain pointer and must outlive
// the record.
void TPelvorProject::KeepReplacedEntry(std::unique_ptr<TManagerBaseEntry> entry,
                                       TManagerFolderEntry& folder, std::int32_t index) {
    FReplacedEntries.push_back({std::move(entry), &folder, index});
}

TPelvorProject::TPelvorProject(TPelvorSettings& settings)
    : FSettings(settings), FExtensionTypes(ExtensionTypesOf({ET_AnyFile})),
      FRootDir(std::make_unique<TManagerFolderEntry>(*this)),
      FISOImageInfos(std::make_unique<TISOImageInfos>(*this)) {
    RegisterProjectExtensions(FExtensionFilter);
    // Runs last, as it uses the root folder and the image infos made in the initialiser list.
    Clear();
}

TPelvorProject::~TPelvorProject() = default;

void TPelvorProject::Clear() {
    FRootDir->ClearContent();
    FEarlierSessionsDisc.clear();
    FProjectName = localise_string("New project");
    FHasOwnName = false;
    // The file types follow the mode, which a new project keeps.
    const TProjectModeInfo* mode = FindProjectMode(FProjectMode);
    FExtensionTypes = mode ? mode->Types : ExtensionTypesOf({ET_AnyFile});
    FFileDuplicatePolicy = {FDP_Ask};
    FWriteSectorSize = 0;
    NotifyStructureChanged();
    SkippedFiles.clear();
    FISOImageInfos->Clear();
    FImageSources.clear();
    // Must follow NotifyStructureChanged, which would otherwise leave an empty new project marked
    // as changed.
    FUpToDate = true;
    ProjectFileLocation.clear();
    Converting = 0;
    FCanAskForKRU = MediaPlayerExists();
    FIncludeKRU = false;
}

// An unknown mode or the present one changes nothing, so the switch handler runs only on a real
// change.
void TPelvorProject::SetProjectMode(std::uint8_t mode) {
    const TProjectModeInfo* info = FindProjectMode(mode);
    if (!info || mode == FProjectMode) return;
    FProjectMode = mode;
    // An MP3 project names measured files otherwise.
    ++FNameIndexGeneration;
    FMultisessionInfos.MultisessionDiscPolicy = MDP_EjectDisc;
    if (mode == PM_Multisession) {
        FMultisessionInfos.MultisessionDiscPolicy = MDP_Ask;
        FMultisessionInfos.FileUpdatePolicy = FUP_ALWAYS;
    }
    if (info->Title) {
        FProjectModeTitle = info->Title();
        FProjectModeDescription = info->Description();
    }
    FExtensionTypes = info->Types;
    FExtensionFilterStr = FExtensionFilter.BuildExtFilter(
        FExtensionTypes, TFilterSortType::fstDescription,
        foIncludeAnyFiles | foCompactByGroup | foIncludeExtension, nullptr);
    if (OnProjectTypeSwitched) OnProjectTypeSwitched();
}

// An empty set of types stands for the project's own. With ET_AnyFile among them the name is not
// looked at.
bool TPelvorProject::FileMatch(const std::string& fileName, const TExtensionTypes& extTypes) const {
    const TExtensionTypes& types = extTypes.none() ? FExtensionTypes : extTypes;
    if (types.test(ET_AnyFile)) return true;
    return FExtensionFilter.Matches(Utf8UpperCase(ExtractFileName(fileName)), types, nullptr);
}

// The handler runs before the flag drops, so a caller that wants the project up to date sets the
// flag after this call.
void TPelvorProject::NotifyStructureChanged() {
    if (OnStructureChanged) OnStructureChanged();
    FUpToDate = false;
}

// Answers whether the import may go on. The handler receives Abort_Query itself and can cancel by
// setting it.
bool TPelvorProject::NotifyScanProgress(TManagerBaseEntry* entry, TFileScanProgressOp op) {
    // A start inside a list walked belongs to the import under way (a list file's line).
    if (op == Sc_FileScanStart && FScanShare.Idle()) {
        ScannedFiles = ScannedFolders = 0;
        FScanShare.Restart();
    }
    if (op == Sc_AskForKRU) {
        // The handler's answer goes into a copy of the include flag rather than Abort_Query, so
        // declining the player does not cancel the import. The question then counts as asked, even
        // without a handler.
        bool include = FIncludeKRU;
        if (OnFileScanProgress) OnFileScanProgress(entry, op, include, 100.0);
        FIncludeKRU = include;
        FCanAskForKRU = false;
        return !Abort_Query;
    }
    if (OnFileScanProgress) {
        double progress = 100.0;
        if (op == Sc_FileScanStart)
            progress = 0.0;
        else if (op == Sc_FileScanProgress)
            progress = FScanShare.Share();
        OnFileScanProgress(entry, op, Abort_Query, progress);
    }
    return !Abort_Query;
}

// With no handler, `answer` stays as the caller passed it and the choice is None.
void TPelvorProject::NotifyFoundFileDoublon(TManagerBaseEntry& existing,
                                            const std::string& suggestedName,
                                            TFileDuplicatePolicySet& answer,
                                            TFileCompareResult compare, TConflictChoice& choice) {
    choice = TConflictChoice::None;
    if (!OnFoundFileDoublon) return;
    answer = FFileDuplicatePolicy;
    OnFoundFileDoublon(existing, suggestedName, answer, compare, choice);
}

void TPelvorProject::SetFileDuplicatePolicy(TFileDuplicatePolicySet policy) {
    FFileDuplicatePolicy = NormaliseDuplicatePolicy(policy);
}

// Converted sizes follow the bit rate, so the views must be told as for a changed tree.
void TPelvorProject::SetMP3TargetBitrateKps(std::int32_t kps) {
    if (kps == FMP3TargetBitrateKps) return;
    FMP3TargetBitrateKps = kps;
    NotifyStructureChanged();
}

// A project without files has nothing to save and counts as up to date whatever the flag says.
bool TPelvorProject::UpToDate() const {
    return FRootDir->FileCount(true) == 0 || FUpToDate;
}

std::int64_t TPelvorProject::TotalSize() const {
    std::int64_t total =
        FProjectMode == PM_MP3 ? FRootDir->MP3ConvertedSize() : FRootDir->TotalSize();
    if (FIncludeKRU) total += kMediaPlayerPluginBytes;
    return total;
}

double TPelvorProject::TotalDuration() const {
    return FProjectMode == PM_AudioCD ? FRootDir->AudioDuration() : 0.0;
}

// The mode's setting is read once and then kept, so a later mode change does not replace it.
// Taking the default does not mark the project as changed.
char TPelvorProject::DefaultWriter() {
    if (FDefaultWriter != 0) return FDefaultWriter;
    const TProjectModeInfo* info = FindProjectMode(FProjectMode);
    if (info && info->DefaultWriter) FDefaultWriter = FSettings.*(info->DefaultWriter);
    return FDefaultWriter;
}

// The text is the master value and the number is parsed from it on each call. An empty text takes
// the mode's setting, or "4x" when the mode has none.
std::string TPelvorProject::DefaultWriteSpeed() {
    if (FDefaultWriteSpeed.empty()) {
        const TProjectModeInfo* info = FindProjectMode(FProjectMode);
        if (info && info->DefaultSpeed)
            FDefaultWriteSpeed = SpeedFactorText(FSettings.*(info->DefaultSpeed), 1);
    }
    if (FDefaultWriteSpeed.empty()) FDefaultWriteSpeed = "4x";
    FDefaultWriteSpeedFloat = SpeedTextToFloat(FDefaultWriteSpeed);
    return FDefaultWriteSpeed;
}

void TPelvorProject::SetDefaultWriter(char letter) {
    if (letter == FDefaultWriter) return;
    FDefaultWriter = letter;
    FUpToDate = false;
}

void TPelvorProject::SetDefaultWriteSpeed(const std::string& text) {
    if (text == FDefaultWriteSpeed) return;
    FDefaultWriteSpeed = text;
    FUpToDate = false;
}

float TPelvorProject::DefaultWriteSpeedFloat() {
    // Called for its side effect of refreshing the number from the text.
    DefaultWriteSpeed();
    return FDefaultWriteSpeedFloat;
}

void TPelvorProject::SetDefaultWriteSpeedFloat(float speed) {
    // Written this way round so that NaN is refused along with zero and negative speeds.
    if (!(speed > 0)) return;
    FDefaultWriteSpeedFloat = speed;
    // A speed of 8 is written without decimals, 2.4 with one. Later reads parse this text again,
    // so it decides the speed that lasts.
    const bool whole = std::floor(speed) == speed;
    SetDefaultWriteSpeed(SpeedFactorText(speed, whole ? 0 : 1));
}

// A size set explicitly wins; otherwise audio CDs use 2352-byte raw sectors and the other modes
// 2048 bytes of data.
std::int32_t TPelvorProject::WriteSectorSize() const {
    if (FWriteSectorSize != 0) return FWriteSectorSize;
    return FProjectMode == PM_AudioCD ? 2352 : 2048;
}

// Removes the folder itself with its content; a failure is ignored.
void TPelvorProject::CleanTemporaryFolder() {
    std::error_code error;
    std::filesystem::remove_all(FSettings.MP3TemporaryFolder(), error);
}

void TPelvorProject::RemoveFilesBurnedWithout() {
    // The set is emptied at once, so a second call removes nothing. Its pointers are only compared
    // with files still in the tree, not followed.
    const std::set<const TManagerFileEntry*> entries = std::exchange(FBurnedWithout, {});
    std::vector<TManagerFileEntry*> files;
    FRootDir->GetAllFiles(files, true);
    bool removed = false;
    for (TManagerFileEntry* file : files)
        if (entries.count(file)) removed |= file->Parent()->RemoveEntry(*file);
    if (removed) NotifyStructureChanged();
}

// Looks in the project's own image first, then in those read earlier, and reads the image only
// when neither has it. The answer points into the tree and lasts no longer than that tree.
const TFileEntry* TPelvorProject::FindImageFile(const std::string& reference) const {
    std::string image, inner;
    if (!SplitIsoSourcePath(reference, image, inner)) return nullptr;
    const std::string prefix = "iso<" + image + ">";
    TImageTree* tree = nullptr;
    if (FISOImageInfos->OriginalISO().FileAccessPrefix == prefix)
        tree = &FISOImageInfos->OriginalISO();
    for (const TImageSource& source : FImageSources)
        if (!tree && source.Tree->FileAccessPrefix == prefix) tree = source.Tree.get();
    if (!tree) {
        // Stamped before reading, so a change made during the read shows up as a difference at the
        // next comparison.
        const std::optional<TSourceStamp> readAs = StampHostFile(image);
        auto source = std::make_unique<TImageTree>();
        if (!source->ReadIso(image)) return nullptr;
        // The trees sit behind unique pointers, so growing the list does not move a tree already
        // handed out.
        tree = FImageSources.emplace_back(TImageSource{std::move(source), readAs}).Tree.get();
    }
    return tree->FindMediaFile(Utf8ToUtf16(inner));
}

// Null means the image could not be read as it is now; the earlier tree is then still kept.
const TImageTree* TPelvorProject::ImageTreeAsItIsNow(const std::string& image, bool& readAgain,
                                                     std::vector<std::string>& gained) {
    readAgain = false;
    const std::string prefix = "iso<" + image + ">";
    if (FISOImageInfos->OriginalISO().FileAccessPrefix == prefix) {
        std::vector<std::optional<TSourceStamp>> now = FISOImageInfos->ImageStamps();
        if (!FISOImageInfos->ChangedSinceRead(now)) return &FISOImageInfos->OriginalISO();
        std::unique_ptr<TImageTree> tree = FISOImageInfos->ReadTreeAgain();
        if (!tree) return nullptr;
        readAgain = true;
        // The two trees must be compared before TakeTree replaces the old one.
        gained = TakeFilesGained(FISOImageInfos->OriginalISO(), *tree);
        FISOImageInfos->TakeTree(std::move(tree), std::move(now));
        return &FISOImageInfos->OriginalISO();
    }
    const auto source =
        std::find_if(FImageSources.begin(), FImageSources.end(),
                     [&](const TImageSource& s) { return s.Tree->FileAccessPrefix == prefix; });
    std::optional<TSourceStamp> now = StampHostFile(image);
    // Two missing stamps also compare equal, so a tree read without a stamp is still used while
    // the image cannot be stamped.
    if (source != FImageSources.end() && source->ReadAs == now) return source->Tree.get();
    auto tree = std::make_unique<TImageTree>();
    if (!now || !tree->ReadIso(image)) return nullptr;
    readAgain = source != FImageSources.end();
    // The old tree is dropped only once the new one has been read, and pointers into it end here.
    if (source != FImageSources.end()) FImageSources.erase(source);
    return FImageSources.emplace_back(TImageSource{std::move(tree), now}).Tree.get();
}

} // namespace pelvor
