// The ISO image a project burns or patches: the image file, the tree read from it and the
// volume description it had, and the rebuild of a changed tree as a patched image.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/source_stamp.h"
#include "storage/image_tree.h"

namespace pelvor {

class TPelvorProject;
struct TCueSheet;

class TISOImageInfos {
public:
    explicit TISOImageInfos(TPelvorProject& Owner);
    ~TISOImageInfos();
    TISOImageInfos(const TISOImageInfos&) = delete;
    TISOImageInfos& operator=(const TISOImageInfos&) = delete;

    // Empties the file name, both flags, the slice list and the data file, and forgets the
    // volume description.
    void Clear();

    const std::string& OriginalFile() const { return FOriginalFile; }
    // A name is given the extension ".iso" (added, or replacing another), except a CUE
    // sheet's, which keeps its ".cue"; empty stays empty.
    void SetOriginalFile(const std::string& Value);
    std::string PatchedFileName; // where a patched copy is written
    // Of an image opened through its CUE sheet: whether its data file holds 2048-byte
    // sectors, whether its tracks are mode 2, each track's first sector then the data file's
    // sector count, and the data file itself.
    bool CookedSource = false;
    bool CueSheetMode2 = false;
    std::vector<std::uint32_t> CueSheetSlices;
    std::string CueSheetDataFile;
    // Whether a name is that of the image (or of the data file of its sheet), which a
    // patched copy must never replace.
    bool IsOriginalImageFile(const std::string& FileName) const;
    // The files the image is made of, each needed to burn it: the image, and a sheet's data
    // file after it.
    std::vector<std::string> ImageFiles() const;

    // Reads an image file into OriginalISO. A CUE sheet is read first: its tracks are taken
    // here and their sector size by the project; a sheet that cannot be read is logged and
    // its reason left in Failure.
    bool ReadOriginalImage(const std::string& Image, std::string& Failure);
    // The files the image is made of as they are now (none for a file that is not there).
    std::vector<std::optional<TSourceStamp>> ImageStamps() const;
    // Whether they are other than when the tree was read (replaced, grown, written to).
    bool ChangedSinceRead(const std::vector<std::optional<TSourceStamp>>& Now) const {
        return Now != FReadAs;
    }
    // Of an image opened through its sheet, the sheet as it is now, read again when its stamp
    // moved since it was taken: its tracks are taken where they still read the image from
    // the same data file (`Changed` then says whether they differ), else the answer says what
    // changed. Empty for an image without a sheet and for a sheet that still reads it.
    std::string TakeSheetAsItIsNow(bool& Changed);
    // The image's tree as it is now, read apart from the project's; null when it cannot be
    // read. `Take` makes it the project's tree, read at `Now`.
    std::unique_ptr<TImageTree> ReadTreeAgain() const;
    void TakeTree(std::unique_ptr<TImageTree> Tree, std::vector<std::optional<TSourceStamp>> Now);

    // The tree read from the image, and the patched tree built from the project.
    TImageTree& OriginalISO() { return *FOriginalISO; }
    TImageTree* PatchedISO() { return FPatchedISO.get(); }
    const TVolumeParameters& OriginalISOVolumeParams() const { return FOriginalISOVolumeParams; }

    // Whether the project, an image project, has files that differ from the image's: a file
    // added, removed, renamed, moved, or taken from another source or with another size.
    bool ISOImagePatched() const;
    // Whether the project, an image project without changes, burns the image file itself.
    bool BurnedAsItIs() const;
    // Keeps the volume description of the image read; false when it holds no file.
    bool CopyPrecedentSessionVolmueDesc();
    // Builds the project's tree and writes it to PatchedFileName; false when nothing was
    // written.
    bool BuildPatchedISOFile();

private:
    TPelvorProject& FOwner;
    std::string FOriginalFile;
    std::unique_ptr<TImageTree> FOriginalISO;
    std::unique_ptr<TImageTree> FPatchedISO;
    TVolumeParameters FOriginalISOVolumeParams;
    void TakeSheet(const TCueSheet& Sheet);
    std::vector<std::optional<TSourceStamp>> FReadAs; // the image's files when read
    std::optional<TSourceStamp> FSheetTakenAs;        // the sheet whose tracks are taken
};

} // namespace pelvor
