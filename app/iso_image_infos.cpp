/*
 * Reads an image, either an ISO file or a CUE sheet with its data file, into a tree and then
 * answers questions about it by comparing. ReadOriginalImage fills the tree, the sheet's track
 * fields and the stamps in FReadAs, but it does not set FOriginalFile, which the later re-reads
 * and file checks go by, so SetOriginalFile is needed as well. Changes on disk are found through
 * stamps, and changes in the project by matching its files against the tree. A changed project is
 * written out through a second tree, FPatchedISO.
 */
#include "app/iso_image_infos.h"
#include "foundation/mended_texts.h"

#include <filesystem>
#include <map>
#include <optional>

#include "app/pelvor_project.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/log.h"
#include "foundation/unicode_text.h"
#include "storage/cue_sheet.h"
#include "storage/image_sector.h"
#include "storage/path_text.h"
#include "storage/source_lines.h"

namespace pelvor {
namespace {

// Media paths compared as the medium compares names: without regard to case.
struct MediaPathLess {
    // Paths that differ only in case are one key, so a lookup by the project's spelling finds the
    // image's entry.
    bool operator()(const std::string& a, const std::string& b) const {
        return CompareIgnoringCase(a, b) < 0;
    }
};

// Two names of one file: the same file on disk, or the same path once made absolute and
// normal (a patched copy does not exist yet when it is chosen).
bool NameTheSameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    // Also true for hard links and symbolic links. It reports an error when a file does not exist,
    // and the comparison of paths below then decides.
    if (std::filesystem::equivalent(a, b, error)) return true;
    return std::filesystem::weakly_canonical(a, error) ==
           std::filesystem::weakly_canonical(b, error);
}

// The sheet of a BIN/CUE image; nothing when it cannot be read, with the reason logged and
// given in `failure`.
std::optional<TCueSheet> ReadImageSheet(const std::string& sheetPath, std::string& failure) {
    TCueSheet sheet;
    try {
        // The reader fails in two ways: false gives the general text, an exception gives its own
        // reason. Both end in the log line below.
        if (ReadCueSheet(sheetPath, sheet)) return sheet;
        failure = localise_string("Errors in CUE decoding");
    } catch (const ECueSheetError& e) {
        // The reader's texts start with "CUE error: ", which the sentence already says.
        std::string reason = e.what();
        if (constexpr std::string_view kReaderPrefix = "CUE error: ";
            reason.starts_with(kReaderPrefix))
            reason.erase(0, kReaderPrefix.size());
        failure = Format(Mended(localise_string("Exception in CUE decoder : %s")), reason);
    }
    AddLog(LK_CRITICAL, failure);
    return std::nullopt;
}

} // namespace

// The tree exists from the start, even if empty, because OriginalISO() dereferences it without a
// check.
TISOImageInfos::TISOImageInfos(TPelvorProject& owner)
    : FOwner(owner), FOriginalISO(std::make_unique<TImageTree>()) {}

TISOImageInfos::~TISOImageInfos() = default;

// The tree, its stamps and PatchedFileName stay as they were; ISOImagePatched therefore looks at
// the project's mode before it trusts the tree.
void TISOImageInfos::Clear() {
    FOriginalFile.clear();
    CookedSource = false;
    CueSheetMode2 = false;
    CueSheetSlices.clear();
    CueSheetDataFile.clear();
    FOriginalISOVolumeParams.Clear();
}

bool TISOImageInfos::ReadOriginalImage(const std::string& image, std::string& failure) {
    CookedSource = CueSheetMode2 = false;
    CueSheetSlices.clear();
    CueSheetDataFile.clear();
    // Stamped before the reading, so that a write to the image while it is read shows up later in
    // ChangedSinceRead.
    FReadAs = {StampHostFile(image)};
    FSheetTakenAs.reset();
    if (!IsCueSheetName(image)) return FOriginalISO->ReadIso(image);
    // Set before the sheet is read, so a sheet that fails leaves this size in the project;
    // TakeSheet replaces it with the sheet's own.
    FOwner.SetWriteSectorSize(kImageSectorSize);
    const std::optional<TCueSheet> sheet = ReadImageSheet(image, failure);
    if (!sheet || !FOriginalISO->ReadCueImage(image, *sheet)) return false;
    // Reached only when both sheet and tree were read: after a failure the sheet fields stay
    // cleared.
    TakeSheet(*sheet);
    FSheetTakenAs = FReadAs.front();
    // Image first, then data file: the order of ImageFiles(), since ChangedSinceRead compares the
    // stamps position by position.
    FReadAs.push_back(StampHostFile(CueSheetDataFile));
    return true;
}

void TISOImageInfos::TakeSheet(const TCueSheet& sheet) {
    CookedSource = sheet.Cooked;
    CueSheetMode2 = sheet.Mode2;
    CueSheetSlices = sheet.Slices;
    CueSheetDataFile = sheet.DataFile;
    FOwner.SetWriteSectorSize(sheet.SectorSize);
}

std::string TISOImageInfos::TakeSheetAsItIsNow(bool& changed) {
    if (CueSheetDataFile.empty() || !IsCueSheetName(FOriginalFile)) return {};
    const std::optional<TSourceStamp> now = StampHostFile(FOriginalFile);
    // An unmoved stamp spares reading the sheet again.
    if (now == FSheetTakenAs) return {};
    std::string failure;
    const std::optional<TCueSheet> sheet = ReadImageSheet(FOriginalFile, failure);
    if (!sheet) return failure;
    // The project's files are those of the data file it was opened over.
    if (!NameTheSameFile(sheet->DataFile, CueSheetDataFile))
        return Format(localise_string("The CUE sheet now names another data file: \"%s\""),
                      sheet->DataFile);
    // These three decide how the image is read from the data file. With slices 0, 300, 1000
    // becoming 0, 320, 1000 the image still reads as before, yet the change is reported below.
    const bool readsAsBefore = sheet->SectorSize == FOwner.WriteSectorSize() &&
                               sheet->Mode2 == CueSheetMode2 &&
                               sheet->Slices.front() == CueSheetSlices.front();
    // A trial read into a temporary tree; the project's own tree is untouched whether it succeeds
    // or not.
    if (!readsAsBefore && !TImageTree().ReadCueImage(FOriginalFile, *sheet))
        return Format(localise_string("The CUE sheet's tracks are now %s from sector %d: the data "
                                      "file holds no image there"),
                      std::string(CueTrackModeName(*sheet)),
                      static_cast<std::int64_t>(sheet->Slices.front()));
    // Only ever raised, so the caller must start it at false. It has to be worked out before
    // TakeSheet overwrites the slices it compares.
    changed = changed || !readsAsBefore || sheet->Slices != CueSheetSlices;
    TakeSheet(*sheet);
    // Kept only on success: after a refusal the old stamp remains, and the next call examines the
    // sheet again.
    FSheetTakenAs = now;
    return {};
}

std::vector<std::optional<TSourceStamp>> TISOImageInfos::ImageStamps() const {
    std::vector<std::optional<TSourceStamp>> stamps;
    for (const std::string& file : ImageFiles())
        stamps.push_back(StampHostFile(file));
    return stamps;
}

// Leaves the project's tree and stamps alone, so a failed reading costs nothing; TakeTree puts the
// result in place.
std::unique_ptr<TImageTree> TISOImageInfos::ReadTreeAgain() const {
    auto tree = std::make_unique<TImageTree>();
    if (!IsCueSheetName(FOriginalFile))
        return tree->ReadIso(FOriginalFile) ? std::move(tree) : nullptr;
    std::string failure;
    const std::optional<TCueSheet> sheet = ReadImageSheet(FOriginalFile, failure);
    // Another data file or sector size would be another image: the project's is gone.
    if (!sheet || sheet->DataFile != CueSheetDataFile || !tree->ReadCueImage(FOriginalFile, *sheet))
        return nullptr;
    return tree;
}

// The tree must not be null, as OriginalISO() dereferences it. The former tree is destroyed here,
// so references into it must not be used afterwards. Stamps taken before the reading let a change
// made during it be noticed.
void TISOImageInfos::TakeTree(std::unique_ptr<TImageTree> tree,
                              std::vector<std::optional<TSourceStamp>> now) {
    FOriginalISO = std::move(tree);
    FReadAs = std::move(now);
}

bool TISOImageInfos::IsOriginalImageFile(const std::string& fileName) const {
    return NameTheSameFile(fileName, FOriginalFile) ||
           (!CueSheetDataFile.empty() && NameTheSameFile(fileName, CueSheetDataFile));
}

// Without an image the list still holds one empty name, which callers have to expect.
std::vector<std::string> TISOImageInfos::ImageFiles() const {
    std::vector<std::string> files{FOriginalFile};
    if (!CueSheetDataFile.empty()) files.push_back(CueSheetDataFile);
    return files;
}

void TISOImageInfos::SetOriginalFile(const std::string& value) {
    if (value.empty()) {
        FOriginalFile.clear();
        return;
    }
    // A CUE sheet names its image: the engine takes the sheet with its data file.
    const std::string extension = Utf8UpperCase(ExtractFileExt(value));
    // The extension is compared in upper case but the name is kept as typed: "disc.Iso" stays,
    // "disc.img" becomes "disc.iso".
    FOriginalFile =
        extension == ".ISO" || IsCueSheetName(value) ? value : ChangeFileExt(value, ".iso");
}

// The mode is tested here too, because ISOImagePatched also answers false for projects of other
// kinds.
bool TISOImageInfos::BurnedAsItIs() const {
    const std::uint8_t mode = FOwner.ProjectMode();
    return (mode == PM_BurnISO || mode == PM_PatchedISO) && !ISOImagePatched();
}

bool TISOImageInfos::ISOImagePatched() const {
    // The tree read stays after the project became another kind: only an image project
    // can be a changed image.
    const std::uint8_t mode = FOwner.ProjectMode();
    if (mode != PM_BurnISO && mode != PM_PatchedISO) return false;
    // The image's files by path with their sizes, which the project's files are matched against.
    std::map<std::string, std::int64_t, MediaPathLess> original;
    FOriginalISO->rootdir().EnumFile(
        [&original](TDirEntry&, TFileEntry& file) {
            original[file.MediaFilePath()] = file.Size();
            return true;
        },
        true);
    // With no files read there is nothing to compare with, so the project counts as unchanged
    // whatever it holds.
    if (original.empty()) return false;

    std::vector<TManagerFileEntry*> files;
    FOwner.RootDir().GetAllFiles(files, true);
    // Equal counts let the loop check one direction only. If one of three files is removed and
    // another added, the count is still three, but the added file fails a test below.
    if (files.size() != original.size()) return true;
    const std::string prefix = FOriginalISO->FileAccessPrefix;
    for (const TManagerFileEntry* file : files) {
        // Unchanged means: still the image's own file, at its own place, with its own size.
        std::string image, inner;
        if (!SplitIsoSourcePath(file->OriginalPath, image, inner) || "iso<" + image + ">" != prefix)
            return true;
        const std::string mediaPath = file->MediaPath();
        // The place in the project against the place in the image: this finds renamed and moved
        // files, whose source is still the image.
        if (CompareIgnoringCase(mediaPath, inner) != 0) return true;
        const auto it = original.find(mediaPath);
        if (it == original.end() || it->second != file->Size) return true;
    }
    return false;
}

// When the tree holds no file, the description kept before is left as it is.
bool TISOImageInfos::CopyPrecedentSessionVolmueDesc() {
    if (FOriginalISO->TotalFilecount() == 0) return false;
    const TVolumeParameters& read = FOriginalISO->PrecedentSessionVolume();
    FOriginalISOVolumeParams.Iso.CopyVolumeDescription(read.Iso);
    FOriginalISOVolumeParams.Joliet.CopyVolumeDescription(read.Joliet);
    FOriginalISOVolumeParams.Udf.CopyVolumeDescription(read.Udf);
    FOriginalISOVolumeParams.Fill_Missing_Parameters();
    return true;
}

bool TISOImageInfos::BuildPatchedISOFile() {
    // Drops the tree of an earlier build, so that PatchedISO() does not go on giving it out while
    // a new one is made.
    FPatchedISO.reset();
    if (!FOwner.PutFsToImageTree(FPatchedISO)) return false;
    // Set between the two calls because the tree exists only once PutFsToImageTree has made it,
    // and BuildStructures then works with the setting.
    FPatchedISO->CacheStrategy = cache_all;
    return FPatchedISO->BuildStructures(PatchedFileName, true);
}

} // namespace pelvor
