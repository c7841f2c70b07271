/*
 * Holds the tree of folders and files that an image is made from. Folders own their sub-folders
 * and files, and a file carries a list of fragments that says where its bytes lie on the medium.
 * Files come from a disk scan, from a file system read back, or as copies of other entries. The
 * tree keeps running totals of bytes and sectors: file constructors add to them, the destructor
 * subtracts, and SetSize and SetFragments correct them in between. An entry must therefore be
 * destroyed while its tree is still alive. Lookups, sums and sorting walk down from a folder
 * through its sub-folders.
 */
#include "storage/image_tree.h"

#include <algorithm>
#include <filesystem>
#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/text_helpers.h"
#include "foundation/unicode_text.h"
#include "storage/fragmented_stream.h"
#include "storage/iso_names.h"
#include "storage/zel_file_stream.h"

namespace pelvor {
namespace {

// Signed 64-bit, so that products of a sector number and the sector size are computed without
// wrapping at 4 GiB.
constexpr std::int64_t kSectorSize = kImageSectorSize;

// Rounds up to whole sectors: 2048 bytes take 1 sector and 2049 take 2. Zero and negative sizes
// take none.
std::uint32_t SectorsOf(std::int64_t bytes) {
    return bytes <= 0 ? 0 : static_cast<std::uint32_t>((bytes + kSectorSize - 1) / kSectorSize);
}

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts keep Latin-1 letters above 127 from turning into negative values before folding.
bool SameIsoName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldCase(static_cast<unsigned char>(x)) ==
                      FoldCase(static_cast<unsigned char>(y));
           });
}

// A source time of 0 stays unset; one after 2100 is taken in the current year.
TDateTime SourceTime(TDateTime time) {
    if (time <= 0) return 0;
    TDateParts parts = DecodeDateTime(time);
    if (parts.Year <= 2100) return time;
    parts.Year = DecodeDateTime(NowUtc()).Year;
    // The current year may not be a leap year, so 29 February becomes the 28th, which exists in
    // any year.
    if (parts.Month == 2 && parts.Day == 29) parts.Day = 28;
    TDateTime result = 0;
    return TryEncodeDateTime(parts, result) ? result : NowUtc();
}

TOn_Media_File_Time TimesOf(const TFindData& fd) {
    TOn_Media_File_Time t;
    t.Biais = -TimeZoneBiasMinutes;
    t.Creation_time = SourceTime(fd.CreationTime);
    t.modification_time = SourceTime(fd.LastWriteTime);
    t.Access_time = SourceTime(fd.LastAccessTime);
    // The source supplies no separate attribute time, so the creation time stands in for it.
    // fix_time runs last, when all the fields are set.
    t.attributes_time = t.Creation_time;
    t.fix_time();
    return t;
}

// The extension must be passed in capitals, since only the name's ASCII letters are raised:
// "film.vob" matches ".VOB".
bool EndsWithUpper(const std::string& name, std::string_view extension) {
    if (name.size() < extension.size()) return false;
    for (std::size_t i = 0; i < extension.size(); ++i) {
        char c = name[name.size() - extension.size() + i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != extension[i]) return false;
    }
    return true;
}

// Sort weight of DVD-Video and DVD-Audio files, so that they are laid out in player order.
std::int32_t DvdFileWeight(const std::string& folderName, const std::string& name) {
    if (folderName != "VIDEO_TS" && folderName != "AUDIO_TS") return 0;
    struct Family {
        const char* Prefix;
        bool Audio;
        bool Numbered;
    };
    static constexpr Family kFamilies[] = {{"VIDEO_TS", false, false},
                                           {"VTS_", false, true},
                                           {"AUDIO_PP", true, false},
                                           {"AUDIO_TS", true, false},
                                           {"ATS_", true, true}};
    const Family* family = nullptr;
    for (const Family& f : kFamilies)
        if (name.rfind(f.Prefix, 0) == 0) {
            family = &f;
            break;
        }
    if (!family) return 0;
    int n = 0, p = 0;
    if (family->Numbered) {
        // A numbered name needs two digits, an underscore and a digit after its prefix:
        // "VTS_01_1.VOB" gives n = 1 and p = 1. Names of another shape get no weight.
        if (name.size() < 8 || !IsAsciiDigit(name[4]) || !IsAsciiDigit(name[5]) || name[6] != '_' ||
            !IsAsciiDigit(name[7]))
            return 0;
        n = (name[4] - '0') * 10 + (name[5] - '0');
        p = name[7] - '0';
    }
    // The unnumbered prefixes and the numbered stems are all eight characters long, so the
    // extension starts at index 8.
    const std::string extension = name.size() > 8 ? name.substr(8) : std::string();
    const int base = family->Audio ? 31000 : 11000;
    // Higher weights come first. A title set uses 12 values: one for the IFO, ten for VOB parts 0
    // to 9 and one for the BUP. VTS_01 gets 11187 for its IFO, 11186 to 11177 for its VOBs and
    // 11176 for its BUP; the IFO of VTS_02 follows with 11175. VIDEO_TS.IFO has n = 0 and leads
    // with 11199. Even the BUP of set 99 still gets 10000, above the 0 of ordinary files.
    if (extension == (family->Audio ? ".AOB" : ".VOB")) return base + 198 - 12 * n - p;
    if (extension == ".IFO")
        return family->Audio && name == "AUDIO_PP.IFO" ? 32000 : base + 199 - 12 * n;
    if (extension == ".BUP") return base + 188 - 12 * n;
    return 0;
}

// On Linux the thread id of a process's first thread equals the process id. DoFileError uses this
// to decide whether it may call its handler.
bool OnMainThread() {
    return getpid() == static_cast<pid_t>(syscall(SYS_gettid));
}

} // namespace

// Folding goes unit by unit, so names of different length never match, and composed and decomposed
// forms of a letter count as different.
bool SameLongName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

// ---- volume parameters ----

void TIsoParameters::Clear() {
    *this = TIsoParameters();
    // Has to follow the assignment, which would overwrite it. The bias is stored with the opposite
    // sign of TimeZoneBiasMinutes.
    TimeBiais = -TimeZoneBiasMinutes;
}

// Takes over what describes the volume, but not the positions of its descriptor and path tables,
// which belong to the layout of the source volume.
void TIsoParameters::CopyVolumeDescription(const TIsoParameters& src) {
    Level = src.Level;
    ApplicationId = src.ApplicationId;
    DataPreparerId = src.DataPreparerId;
    SystemID = src.SystemID;
    PublisherId = src.PublisherId;
    VolumeId = src.VolumeId;
    VolumeSetId = src.VolumeSetId;
    TimeBiais = src.TimeBiais;
    CreationDateTime = src.CreationDateTime;
    ModificationDateTime = src.ModificationDateTime;
    ExpirationDateTime = src.ExpirationDateTime;
    EffectiveDateTime = src.EffectiveDateTime;
}

void TUdfParameters::Clear() {
    *this = TUdfParameters();
    TimeBiais = -TimeZoneBiasMinutes;
}

// As for ISO 9660, the positions, such as PartitionStart and BVRSLba, are left alone.
void TUdfParameters::CopyVolumeDescription(const TUdfParameters& src) {
    Revision = src.Revision;
    VolumeId = src.VolumeId;
    VolumeSetId = src.VolumeSetId;
    TimeBiais = src.TimeBiais;
    RecordingDateTime = src.RecordingDateTime;
}

void TVolumeParameters::Clear() {
    Iso.Clear();
    Joliet.Clear();
    Udf.Clear();
    EltoritoLba = DataLba = 0;
    DataAllocationSize = VolumeSize = 0;
}

// The first identifier that is not empty wins, in the order UDF, Joliet, ISO 9660; the result is
// empty when none is set.
std::string TVolumeParameters::GetVolumeId() const {
    for (const std::string* id : {&Udf.VolumeId, &Joliet.VolumeId, &Iso.VolumeId})
        if (!id->empty()) return *id;
    return {};
}

std::string TVolumeParameters::GetVolumeSetId() const {
    for (const std::string* id : {&Udf.VolumeSetId, &Joliet.VolumeSetId, &Iso.VolumeSetId})
        if (!id->empty()) return *id;
    return {};
}

void TVolumeParameters::SetVolumeId(const std::string& text) {
    Udf.VolumeId = Joliet.VolumeId = Iso.VolumeId = text;
}

void TVolumeParameters::SetVolumeSetId(const std::string& text) {
    Udf.VolumeSetId = Joliet.VolumeSetId = Iso.VolumeSetId = text;
}

// A time of 0 means unset, so the search moves on to the next file system.
TDateTime TVolumeParameters::GetCreationDateTime() const {
    for (const TDateTime t : {Udf.RecordingDateTime, Joliet.CreationDateTime, Iso.CreationDateTime})
        if (t != 0) return t;
    return 0;
}

TDateTime TVolumeParameters::GetModificationDateTime() const {
    return Joliet.ModificationDateTime != 0 ? Joliet.ModificationDateTime
                                            : Iso.ModificationDateTime;
}

void TVolumeParameters::SetCreationDateTime(TDateTime utc) {
    Udf.RecordingDateTime = Iso.CreationDateTime = Joliet.CreationDateTime = utc;
    // The bias is renewed together with the dates, so that all three file systems describe them in
    // the same time zone.
    Udf.TimeBiais = Iso.TimeBiais = Joliet.TimeBiais = -TimeZoneBiasMinutes;
}

void TVolumeParameters::SetModificationDateTime(TDateTime utc) {
    Iso.ModificationDateTime = Joliet.ModificationDateTime = utc;
    Udf.TimeBiais = Iso.TimeBiais = Joliet.TimeBiais = -TimeZoneBiasMinutes;
}

// Spreads the known values to the file systems that lack them: with only Iso.VolumeId set to
// "DATA", Udf and Joliet get "DATA" too. The four values are fetched before anything is filled in,
// and values already present are kept. What is unset everywhere stays unset.
void TVolumeParameters::Fill_Missing_Parameters() {
    const std::string volumeId = GetVolumeId();
    const std::string volumeSetId = GetVolumeSetId();
    const TDateTime created = GetCreationDateTime();
    const TDateTime modified = GetModificationDateTime();
    for (std::string* id : {&Udf.VolumeId, &Joliet.VolumeId, &Iso.VolumeId})
        if (id->empty()) *id = volumeId;
    for (std::string* id : {&Udf.VolumeSetId, &Joliet.VolumeSetId, &Iso.VolumeSetId})
        if (id->empty()) *id = volumeSetId;
    for (TDateTime* t : {&Iso.CreationDateTime, &Joliet.CreationDateTime, &Udf.RecordingDateTime})
        if (*t == 0) *t = created;
    for (TDateTime* t : {&Iso.ModificationDateTime, &Joliet.ModificationDateTime})
        if (*t == 0) *t = modified;
}

// ---- files ----

TFileEntry::TFileEntry(TDirEntry& parentDir, std::string originalFilePath, const TFindData& fd,
                       const std::u16string& dstFileName)
    : TBaseEntry(false), FParentDir(&parentDir), FAttributes(fd.Attributes), FSize(fd.Size),
      FOriginalFilePath(std::move(originalFilePath)) {
    FTime = TimesOf(fd);
    FJolietName = dstFileName.empty() ? Utf8ToUtf16(fd.FileName) : dstFileName;
    // The ISO identifier is made from the name given by the caller if there is one, else from the
    // short alternate name, else from the long name. FJolietName must be set before this, as it is
    // the last choice.
    const std::u16string isoSource = !dstFileName.empty() ? dstFileName
                                     : !fd.AlternateFileName.empty()
                                         ? Utf8ToUtf16(fd.AlternateFileName)
                                         : FJolietName;
    FIsoName = IsoFileName(isoSource, parentDir.Tree().IsoLevel1, true);
    // The file is not on the medium yet, so one fragment at sector 0 stands for all its data; 5000
    // bytes give 3 sectors.
    FFragments.push_back({0, SectorsOf(FSize), FSize});
    // The flags describe the source that is current when the file is added; a later change of
    // source does not touch entries made before.
    FIsFromNetwork = parentDir.Tree().FRemoteRoot;
    FIsFromRemovableMedia = parentDir.Tree().FRemovableRoot;
    // Comes last because it needs the ISO name, the size and the fragments for the file type, the
    // totals and the sort weight.
    RegisterInParent();
}

TFileEntry::TFileEntry(TDirEntry& parentDir, std::string originalFilePath, std::uint32_t attributes,
                       const TOn_Media_File_Time& fileTime, std::int64_t size,
                       const std::u16string& name, const Tfile_fragments& fragments)
    : TBaseEntry(false), FParentDir(&parentDir), FAttributes(attributes), FSize(size),
      FImported(true), FIsFromRemovableMedia(true), FFragments(fragments),
      FOriginalFilePath(std::move(originalFilePath)) {
    FTime = fileTime;
    // The fragments handed in are the real positions on the medium, so none is made up here as it
    // is for a file from disk.
    FJolietName = name;
    FIsoName = IsoFileName(name, parentDir.Tree().IsoLevel1, true);
    RegisterInParent();
}

TFileEntry::TFileEntry(TDirEntry& parentDir, const TFileEntry& source,
                       const std::u16string& newName)
    : TBaseEntry(false), FParentDir(&parentDir), FAttributes(source.FAttributes),
      FSize(source.FSize), FIsFromNetwork(source.FIsFromNetwork),
      FIsFromRemovableMedia(source.FIsFromRemovableMedia),
      FOriginalFilePath(source.FOriginalFilePath), FSource_FileEntry(&source) {
    // The copy keeps a plain pointer to its source and reads its data through it, so the source
    // entry must outlive the copy.
    FTime = source.FTime;
    FJolietName = newName.empty() ? source.FJolietName : newName;
    FIsoName = source.FIsoName;
    FFragments.push_back({0, SectorsOf(FSize), FSize});
    RegisterInParent();
}

void TFileEntry::RegisterInParent() {
    FIsAvStream = EndsWithUpper(FIsoName, ".VOB") || EndsWithUpper(FIsoName, ".M2TS");
    TImageTree& tree = FParentDir->Tree();
    FFileIndex = tree.FCurrentFileIndex++;
    // The destructor subtracts the same two amounts. Whatever changes the size or the fragments in
    // the meantime must adjust these totals as well.
    tree.FScannedFilestotalSize += FSize;
    tree.FScannedFilestotalSectors += AllocationSize();
    ComputeWeight();
}

// Subtracts the current size and allocation, not those the file was created with. This comes out
// even because SetSize and SetFragments keep the totals in step.
TFileEntry::~TFileEntry() {
    TImageTree& tree = FParentDir->Tree();
    tree.FScannedFilestotalSize -= FSize;
    tree.FScannedFilestotalSectors -= AllocationSize();
    --tree.FCurrentFileIndex;
    // An entry flagged this way removes its source file from disk when it goes; a failed removal
    // is ignored.
    if (FDeleteSourceFileWhenDestroy && !FOriginalFilePath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(FOriginalFilePath, ignored);
    }
}

void TFileEntry::ComputeWeight() {
    FWeight = 0;
    // The weighted names start with A or V and lie in a sub-folder, so a look at the first letter
    // spares the other files the full comparison.
    if (FParentDir->Root() || FIsoName.empty() || (FIsoName[0] != 'A' && FIsoName[0] != 'V'))
        return;
    FWeight = DvdFileWeight(FParentDir->CompIsoName(), FIsoName);
}

void TFileEntry::SetFragments(const Tfile_fragments& fragments) {
    TImageTree& tree = FParentDir->Tree();
    // The old allocation has to be taken off before the list is replaced, since AllocationSize is
    // summed from the list itself.
    tree.FScannedFilestotalSectors -= AllocationSize();
    FFragments = fragments;
    tree.FScannedFilestotalSectors += AllocationSize();
}

std::uint32_t TFileEntry::AllocationSize() const {
    std::uint32_t sectors = 0;
    for (const Tfile_fragment& f : FFragments)
        sectors += f.alloc_len;
    return sectors;
}

// The fragments need not be in ascending order, so all are compared. A file without fragments
// gives kHoleLba.
std::uint32_t TFileEntry::MediaStartLba() const {
    std::uint32_t lowest = kHoleLba;
    for (const Tfile_fragment& f : FFragments)
        lowest = std::min(lowest, f.LBA);
    return lowest;
}

void TFileEntry::SetMediaStartLba(std::uint32_t lba) {
    if (FFragments.empty()) return;
    const std::uint32_t start = FFragments.front().LBA;
    if (FFragments.size() == 1 && lba < start) {
        FFragments.front().LBA = lba;
    } else if (FFragments.size() == 2 && lba == start) {
        FFragments[1].LBA = lba;
    } else {
        // All fragments move by the same distance, which keeps the gaps between them. Unsigned
        // wrap-around makes a move downwards work: from 500 to 200, a fragment at 700 ends up at
        // 400. The old start was saved above because the loop changes the first fragment too.
        for (Tfile_fragment& f : FFragments)
            f.LBA += lba - start;
    }
}

// The last sector occupied, not the one after it: a fragment of 10 sectors at 100 ends at 109.
// Holes take no part.
std::uint32_t TFileEntry::MediaEndLba() const {
    std::uint32_t highest = 0;
    for (const Tfile_fragment& f : FFragments)
        if (!f.IsHole()) highest = std::max(highest, f.LBA + f.alloc_len - 1);
    return highest;
}

bool TFileEntry::Contiguous() const {
    if (FFragments.empty()) return true;
    std::uint64_t expected = FFragments.front().LBA;
    for (const Tfile_fragment& f : FFragments) {
        if (f.LBA != expected || f.Len % kSectorSize != 0) return false;
        expected += static_cast<std::uint64_t>(f.Len / kSectorSize);
    }
    return true;
}

// Compares byte positions: a fragment must begin at the very byte where the one before it ends.
// With 4096 bytes at sector 100, a next fragment at 102 follows on; with 4000 bytes there it does
// not, and the file counts as fragmented.
bool TFileEntry::Fragmented() const {
    if (FFragments.size() < 2) return false;
    std::int64_t expected = static_cast<std::int64_t>(FFragments.front().LBA) * kSectorSize;
    for (const Tfile_fragment& f : FFragments) {
        if (static_cast<std::int64_t>(f.LBA) * kSectorSize != expected) return true;
        expected += f.Len;
    }
    return false;
}

// Joins fragments that follow each other on the medium: 2 sectors at 100, 3 at 102 and 1 at 200
// become 5 at 100 and 1 at 200. Returns false when there were several fragments and none could be
// joined.
bool TFileEntry::Defragment() {
    if (FFragments.size() < 2) return true;
    Tfile_fragments merged{FFragments.front()};
    for (std::size_t i = 1; i < FFragments.size(); ++i) {
        Tfile_fragment& last = merged.back();
        const Tfile_fragment& f = FFragments[i];
        if (static_cast<std::int64_t>(f.LBA) * kSectorSize ==
            static_cast<std::int64_t>(last.LBA) * kSectorSize + last.Len) {
            last.Len += f.Len;
            last.alloc_len += f.alloc_len;
        } else {
            merged.push_back(f);
        }
    }
    if (merged.size() >= FFragments.size()) return false;
    // The list can be replaced directly, without SetFragments: joining adds up the sector counts,
    // so the file's allocation and the tree's total do not change.
    FFragments = std::move(merged);
    return true;
}

void TFileEntry::SetSize(std::int64_t newSize) {
    if (newSize == FSize) return;
    TImageTree& tree = FParentDir->Tree();
    // The sectors are taken off before the fragments are edited and added again at the end, so the
    // total follows whatever the branches below do.
    tree.FScannedFilestotalSectors -= AllocationSize();
    tree.FScannedFilestotalSize += newSize - FSize;
    // Shrinking to 0 removes all fragments, so a file that grows again needs a new one to extend.
    if (FFragments.empty()) FFragments.push_back({0, 0, 0});
    // Growth goes into the last fragment: from 3000 to 5000 bytes its allocation rises from 2 to 3
    // sectors.
    if (newSize > FSize) {
        Tfile_fragment& last = FFragments.back();
        last.Len += newSize - FSize;
        last.alloc_len = SectorsOf(last.Len);
    } else {
        std::int64_t toRemove = FSize - newSize;
        // Shrinking eats fragments from the end. With fragments of 4096 and 2048 bytes, a new size
        // of 3000 removes 3144 bytes: the second fragment goes completely and the first loses
        // 1096, leaving 3000 bytes in 2 sectors.
        while (toRemove > 0 && !FFragments.empty()) {
            Tfile_fragment& last = FFragments.back();
            const std::int64_t taken = std::min(toRemove, last.Len);
            last.Len -= taken;
            last.alloc_len = SectorsOf(last.Len);
            toRemove -= taken;
            // Dropping a fragment as soon as it is empty also lets the loop move past one that had
            // no bytes to give.
            if (last.Len == 0) FFragments.pop_back();
        }
    }
    FSize = newSize;
    tree.FScannedFilestotalSectors += AllocationSize();
}

// The limits are 1 GiB for VOB and M2TS files and 2 GiB for the rest; a file of exactly that size
// is not huge yet.
bool TFileEntry::IsHugeFile() const {
    return (FIsAvStream && FSize > 1'073'741'824) || FSize > 2'147'483'648;
}

bool TFileEntry::OutOfBound() const {
    const std::uint32_t maxLba = FParentDir->Tree().MediaMaxLba;
    // A limit of 0 means that none is set, so nothing lies outside it.
    if (maxLba == 0) return false;
    return std::any_of(FFragments.begin(), FFragments.end(), [maxLba](const Tfile_fragment& f) {
        // The sum is made in 64 bits so that a damaged fragment near the top of the 32-bit range
        // cannot wrap to a small sector and pass. A fragment that ends exactly at the limit is
        // still inside.
        return !f.IsHole() && static_cast<std::uint64_t>(f.LBA) + f.alloc_len > maxLba;
    });
}

// Compares this file with all others in the tree, so asking for every file costs time that grows
// with the square of their number. The list is emptied first.
std::int32_t TFileEntry::GetOverlapList(std::vector<TFileEntry*>& list) const {
    list.clear();
    FParentDir->Tree().rootdir().EnumFile(
        [&](TDirEntry&, TFileEntry& other) {
            if (&other != this && FragmentsOverlap(FFragments, other.FFragments))
                list.push_back(&other);
            return true;
        },
        true);
    return static_cast<std::int32_t>(list.size());
}

bool TFileEntry::Overlap() const {
    std::vector<TFileEntry*> list;
    return GetOverlapList(list) > 0;
}

std::uint32_t TFileEntry::OverlapCount() const {
    std::vector<TFileEntry*> list;
    GetOverlapList(list);
    std::uint32_t sectors = 0;
    for (const TFileEntry* other : list)
        sectors += FragmentsOverlapSize(FFragments, other->FFragments);
    return sectors;
}

bool TFileEntry::IsNameDuplicated() const {
    return FParentDir->Isduplicated(*this);
}

// A copy passes the request to its source. Otherwise a given raw stream, or the tree's media
// stream for an imported file, is read through the fragment list; a new file without a raw stream
// is read from disk. Returns null when an imported file has no medium to read from or the disk
// file cannot be opened, so callers must check.
std::unique_ptr<TStream> TFileEntry::GetMediaReadStream(TStream* rawStream) const {
    if (FSource_FileEntry) return FSource_FileEntry->GetMediaReadStream(rawStream);
    if (!rawStream && FImported) {
        const std::shared_ptr<IStream>& media = FParentDir->Tree().MediaStream();
        if (media) rawStream = media->GetNativeStream();
    }
    if (rawStream) return std::make_unique<TFragmented_stream>(rawStream, FFragments, 0);
    if (FImported) return nullptr;
    auto file = TZelFileStream::Create_to_read(FOriginalFilePath);
    if (!file || !file->Opened()) return nullptr;
    return file;
}

void TFileEntry::TakeMediaCopy(std::string accessPath, std::uint32_t attributes, std::int64_t size,
                               const Tfile_fragments& fragments) {
    FOriginalFilePath = std::move(accessPath);
    FAttributes = attributes;
    FImported = true;
    // SetSize comes before SetFragments. In the other order it would stretch or cut the medium's
    // own fragments to make up the difference from the old disk size.
    SetSize(size);
    SetFragments(fragments);
}

std::string TFileEntry::MediaFilePath() const {
    return FParentDir->MediaPath() + "\\" + Utf16ToUtf8(FJolietName);
}

// ---- folders ----

TDirEntry::TDirEntry(TImageTree& tree)
    : TBaseEntry(true), FRoot(true), FOnMediaDirIndex(1), FTree(&tree) {
    FTime.Now();
    FTime.fix_time();
}

TDirEntry::TDirEntry(TImageTree& tree, TDirEntry& parentDir, const TFindData& fd)
    : TBaseEntry(true), FParentDir(&parentDir), FAttributes(fd.Attributes), FTree(&tree) {
    FTime = TimesOf(fd);
    FJolietName = Utf8ToUtf16(fd.FileName);
    const std::u16string isoSource =
        fd.AlternateFileName.empty() ? FJolietName : Utf8ToUtf16(fd.AlternateFileName);
    // Works as for files: the short alternate name is preferred as the source, and the long name
    // is used when there is none.
    FIsoName = IsoFolderName(isoSource, tree.IsoLevel1, true);
    FDir_Index = tree.FCurrentDirIndex++;
}

TDirEntry::TDirEntry(TImageTree& tree, TDirEntry& parentDir, const std::u16string& name,
                     const TOn_Media_File_Time& time, std::uint32_t onMediaDirIndex)
    : TBaseEntry(true), FParentDir(&parentDir), FOnMediaDirIndex(onMediaDirIndex), FTree(&tree) {
    FTime = time;
    FJolietName = name;
    FIsoName = IsoFolderName(name, tree.IsoLevel1, true);
    FDir_Index = tree.FCurrentDirIndex++;
}

// The list holds pointers to the folders, so the returned reference stays valid when more are
// added, until the folder itself is removed.
TDirEntry& TDirEntry::AddDir(const TFindData& fd) {
    FDirList.push_back(std::make_unique<TDirEntry>(*FTree, *this, fd));
    FHighestSubDirIndex = std::max(FHighestSubDirIndex, FDirList.back()->FOnMediaDirIndex);
    return *FDirList.back();
}

TDirEntry& TDirEntry::AddDir(const std::u16string& name, const TOn_Media_File_Time& dirTime,
                             std::uint32_t onMediaDirIndex) {
    // Must run before the new folder joins the list, or the new one would itself be found holding
    // the number and be moved.
    RenumberMediaDirIndex(onMediaDirIndex);
    FHighestSubDirIndex = std::max(FHighestSubDirIndex, onMediaDirIndex);
    FDirList.push_back(std::make_unique<TDirEntry>(*FTree, *this, name, dirTime, onMediaDirIndex));
    return *FDirList.back();
}

// Keeps the on-medium numbers of siblings distinct: the one holding Index moves to Index + 1,
// and so on down the chain. Numbers are read from media in increasing order, so the common
// case costs nothing.
void TDirEntry::RenumberMediaDirIndex(std::uint32_t index) {
    if (index > FHighestSubDirIndex) return;
    std::vector<TDirEntry*> byNumber;
    for (const auto& dir : FDirList)
        if (dir->FOnMediaDirIndex >= index) byNumber.push_back(dir.get());
    // The list is in order of insertion, not of number, while the chain below has to be followed
    // from the lowest number up.
    std::sort(byNumber.begin(), byNumber.end(), [](const TDirEntry* a, const TDirEntry* b) {
        return a->FOnMediaDirIndex < b->FOnMediaDirIndex;
    });
    for (TDirEntry* dir : byNumber) {
        // With siblings 3, 4 and 6 and a new 3, the old 3 becomes 4 and the old 4 becomes 5.
        // Number 6 is not touched by the chain, which stops at the first gap.
        if (dir->FOnMediaDirIndex != index) break;
        index = ++dir->FOnMediaDirIndex;
        FHighestSubDirIndex = std::max(FHighestSubDirIndex, index);
    }
}

TFileEntry& TDirEntry::AddFile(const std::string& fqFileName, const TFindData& fd,
                               const std::u16string& dstFileName) {
    FFileList.push_back(std::make_unique<TFileEntry>(*this, fqFileName, fd, dstFileName));
    return *FFileList.back();
}

TFileEntry& TDirEntry::AddFile(const TFileEntry& source, const std::u16string& newName) {
    FFileList.push_back(std::make_unique<TFileEntry>(*this, source, newName));
    return *FFileList.back();
}

TFileEntry& TDirEntry::AddFile(const std::string& fqFileName, std::uint32_t attributes,
                               const TOn_Media_File_Time& fileTime, const std::u16string& name,
                               const Tfile_fragments& fragments, std::int64_t size) {
    FFileList.push_back(std::make_unique<TFileEntry>(*this, fqFileName, attributes, fileTime, size,
                                                     name, fragments));
    return *FFileList.back();
}

// Looks for the very object, not for an equal name. Erasing destroys the entry, so the reference
// passed in must not be used after true is returned.
template <typename List, typename Entry> bool RemoveFromList(List& list, const Entry& entry) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const auto& item) { return item.get() == &entry; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

bool TDirEntry::RemoveFile(const TFileEntry& file) {
    return RemoveFromList(FFileList, file);
}
bool TDirEntry::RemoveDir(const TDirEntry& dir) {
    return RemoveFromList(FDirList, dir);
}

void TDirEntry::Clear() {
    FFileList.clear();
    FDirList.clear();
}

// Names are compared exactly here, unlike in SameLongName: "A.TXT" and "a.txt" are not duplicates
// of each other.
bool TDirEntry::Isduplicated(const TFileEntry& file) const {
    return std::any_of(FFileList.begin(), FFileList.end(), [&](const auto& other) {
        return other.get() != &file && other->JolietName() == file.JolietName();
    });
}

// Keeps src and destroys the other files of this folder with the same name; sub-folders are not
// searched. Pointers to the removed files become invalid.
std::int32_t TDirEntry::RemoveDuplicate(const TFileEntry& src) {
    const std::size_t before = FFileList.size();
    std::erase_if(FFileList, [&](const auto& other) {
        return other.get() != &src && other->JolietName() == src.JolietName();
    });
    return static_cast<std::int32_t>(before - FFileList.size());
}

void TDirEntry::SelectAll() {
    for (const auto& file : FFileList)
        file->SetSelected(true);
}

// Returns how many files were selected before the call.
std::int32_t TDirEntry::ClearSelection() {
    std::int32_t count = 0;
    for (const auto& file : FFileList) {
        count += file->Selected() ? 1 : 0;
        file->SetSelected(false);
    }
    return count;
}

std::int32_t TDirEntry::RemoveSelected() {
    const std::size_t before = FFileList.size();
    std::erase_if(FFileList, [](const auto& file) { return file->Selected(); });
    return static_cast<std::int32_t>(before - FFileList.size());
}

// Appends to the list without clearing it and returns the number of files added by this call. The
// files of a folder come before those of its sub-folders.
std::int32_t TDirEntry::GetAllFiles(std::vector<TFileEntry*>& list, bool recurse) const {
    const std::size_t before = list.size();
    for (const auto& file : FFileList)
        list.push_back(file.get());
    if (recurse)
        for (const auto& dir : FDirList)
            dir->GetAllFiles(list, true);
    return static_cast<std::int32_t>(list.size() - before);
}

// A false from proc ends the whole walk, through all levels, and is passed back to the caller.
// proc must not add or remove entries in the folders being walked, because that would invalidate
// the loops here.
bool TDirEntry::EnumFile(const std::function<bool(TDirEntry&, TFileEntry&)>& proc, bool recurse) {
    for (const auto& file : FFileList)
        if (!proc(*this, *file)) return false;
    if (recurse)
        for (const auto& dir : FDirList)
            if (!dir->EnumFile(proc, true)) return false;
    return true;
}

// Sums a measure of the files of a folder (and below, with Recurse) that Keep accepts.
template <typename Measure, typename Predicate>
std::int64_t SumOverFiles(const TDirEntry& dir, bool recurse, Measure measure, Predicate keep) {
    std::int64_t total = 0;
    std::vector<TFileEntry*> files;
    dir.GetAllFiles(files, recurse);
    for (const TFileEntry* file : files)
        if (keep(*file)) total += measure(*file);
    return total;
}

namespace {
std::int64_t BytesOf(const TFileEntry& f) {
    return f.Size();
}
std::int64_t AllocationOf(const TFileEntry& f) {
    return f.AllocationSize();
}
bool Any(const TFileEntry&) {
    return true;
}
bool IsImported(const TFileEntry& f) {
    return f.Imported();
}
bool IsNew(const TFileEntry& f) {
    return !f.Imported();
}
} // namespace

std::int64_t TDirEntry::ContainedFileSize(bool recurse) const {
    return SumOverFiles(*this, recurse, BytesOf, Any);
}

std::int64_t TDirEntry::ImportedFileSize() const {
    return SumOverFiles(*this, true, BytesOf, IsImported);
}

std::int64_t TDirEntry::NewFileSize() const {
    return SumOverFiles(*this, true, BytesOf, IsNew);
}

// The result is in sectors, whereas the three sums above are in bytes.
std::int64_t TDirEntry::DataAllocationSize() const {
    return SumOverFiles(*this, true, AllocationOf, Any);
}

// Files already on the medium are left out, because their data stays where it is.
std::int64_t TDirEntry::ThisSessionDataAllocationSize() const {
    return SumOverFiles(*this, true, AllocationOf, IsNew);
}

bool TDirEntry::HasSourceFileInDrive(char driveLetter) const {
    std::vector<TFileEntry*> files;
    GetAllFiles(files, true);
    return std::any_of(files.begin(), files.end(), [driveLetter](const TFileEntry* f) {
        return f->OriginalFileDrive() == driveLetter;
    });
}

// Imported files are skipped, so the list holds the ones whose data has to come from outside the
// medium.
void TDirEntry::PopulateFileList(std::vector<TFileEntry*>& list) const {
    for (const auto& file : FFileList)
        if (!file->Imported()) list.push_back(file.get());
    for (const auto& dir : FDirList)
        dir->PopulateFileList(list);
}

// A folder is listed before its sub-folders, so a parent comes ahead of its children in the
// result.
void TDirEntry::PopulateDirList(std::vector<TDirEntry*>& list) {
    list.push_back(this);
    for (const auto& dir : FDirList)
        dir->PopulateDirList(list);
}

bool TDirEntry::HasHugeFile() const {
    return std::any_of(FFileList.begin(), FFileList.end(),
                       [](const auto& file) { return file->IsHugeFile(); }) ||
           std::any_of(FDirList.begin(), FDirList.end(),
                       [](const auto& dir) { return dir->HasHugeFile(); });
}

std::int32_t TDirEntry::FindIsoSubDirIndex(const std::string& name) const {
    for (std::size_t i = 0; i < FDirList.size(); ++i)
        if (SameIsoName(FDirList[i]->CompIsoName(), name)) return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t TDirEntry::FindIsoSubFileIndex(const std::string& name) const {
    for (std::size_t i = 0; i < FFileList.size(); ++i)
        if (SameIsoName(FFileList[i]->CompIsoName(), name)) return static_cast<std::int32_t>(i);
    return -1;
}

// The direct sub-folders are checked first; only then are they searched one after another, each
// down to its bottom.
TDirEntry* TDirEntry::FindAnyDirEntry(const std::u16string& name, bool recurse) {
    const std::int32_t index = FindSubDirIndex(name);
    if (index >= 0) return FDirList[index].get();
    if (recurse)
        for (const auto& dir : FDirList)
            if (TDirEntry* found = dir->FindAnyDirEntry(name, true)) return found;
    return nullptr;
}

std::int32_t TDirEntry::FindSubDirIndex(const std::u16string& name) const {
    for (std::size_t i = 0; i < FDirList.size(); ++i)
        if (SameLongName(FDirList[i]->JolietName(), name)) return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t TDirEntry::FindSubFileIndex(const std::u16string& name) const {
    for (std::size_t i = 0; i < FFileList.size(); ++i)
        if (SameLongName(FFileList[i]->JolietName(), name)) return static_cast<std::int32_t>(i);
    return -1;
}

TFileEntry* TDirEntry::FindAnyFileEntry(const std::u16string& name, bool recurse,
                                        bool checkFullPath) const {
    // The pattern stands for the first file there is. An empty folder falls through to the search
    // of its sub-folders, which is how FirstFile finds a file deeper down.
    if (name == u"*.*" && !FFileList.empty()) return FFileList.front().get();
    if (checkFullPath) {
        const std::string path = Utf16ToUtf8(name);
        // Source paths are compared exactly, with case, unlike the names in the other branch.
        for (const auto& file : FFileList)
            if (file->OriginalFilePath() == path) return file.get();
    } else {
        const std::int32_t index = FindSubFileIndex(name);
        if (index >= 0) return FFileList[index].get();
    }
    if (recurse)
        for (const auto& dir : FDirList)
            if (TFileEntry* found = dir->FindAnyFileEntry(name, true, checkFullPath)) return found;
    return nullptr;
}

TDirEntry* TDirEntry::FindPath(const std::u16string& path) {
    TDirEntry* dir = this;
    std::size_t start = 0;
    // Empty parts are skipped, so leading, doubled and trailing backslashes do no harm, and an
    // empty path gives this folder. At the last part, end is the path's size and start becomes one
    // more, which ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string::npos) end = path.size();
        if (end > start) {
            const std::int32_t index = dir->FindSubDirIndex(path.substr(start, end - start));
            if (index < 0) return nullptr;
            dir = dir->FDirList[index].get();
        }
        start = end + 1;
    }
    return dir;
}

std::int32_t TDirEntry::RecurseDirCount() const {
    std::int32_t count = DirCount();
    for (const auto& dir : FDirList)
        count += dir->RecurseDirCount();
    return count;
}

std::int32_t TDirEntry::RecurseFileCount() const {
    std::int32_t count = FileCount();
    for (const auto& dir : FDirList)
        count += dir->RecurseFileCount();
    return count;
}

std::int32_t TDirEntry::Udf_directory_link_count() const {
    // Counts the folders above this one: 0 for the root, 1 for its direct sub-folders, 2 for
    // theirs.
    std::int32_t depth = 0;
    for (const TDirEntry* dir = FParentDir; dir; dir = dir->FParentDir)
        ++depth;
    return depth;
}

std::string TDirEntry::GetAccessPath() const {
    if (FRoot || !FParentDir) {
        std::string prefix = FTree->FileAccessPrefix;
        // Trailing separators are cut from the prefix because the sub-folders add their own
        // backslash in front of their names.
        while (!prefix.empty() && (prefix.back() == '\\' || prefix.back() == '/'))
            prefix.pop_back();
        return prefix;
    }
    return FParentDir->GetAccessPath() + "\\" + Utf16ToUtf8(FJolietName);
}

std::string TDirEntry::MediaPath() const {
    if (FRoot || !FParentDir) return Utf16ToUtf8(FJolietName);
    return FParentDir->MediaPath() + "\\" + Utf16ToUtf8(FJolietName);
}

void TDirEntry::Sort() {
    std::stable_sort(FFileList.begin(), FFileList.end(), [](const auto& a, const auto& b) {
        // Heavier files come first, so DVD files lie in player order ahead of those with weight 0.
        // Equal weights are ordered by name in UTF-16 units, which puts capitals before small
        // letters.
        if (a->Weight() != b->Weight()) return a->Weight() > b->Weight();
        return a->JolietName() < b->JolietName();
    });
    std::stable_sort(FDirList.begin(), FDirList.end(), [](const auto& a, const auto& b) {
        return a->JolietName() < b->JolietName();
    });
    for (const auto& dir : FDirList)
        dir->Sort();
}

// ---- tree ----

TImageTree::TImageTree() : FRootDir(std::make_unique<TDirEntry>(*this)) {
    FVol.Clear();
}

TImageTree::~TImageTree() {
    // The files are destroyed here, while the tree's members still exist: their destructors reach
    // back into the tree to correct its totals.
    FRootDir->Clear();
}

void TImageTree::Clear() {
    // Has to come before the counters are reset. The destructors of the files subtract from them
    // and would otherwise leave them below their starting values.
    FRootDir->Clear();
    FCurrentDirIndex = FCurrentFileIndex = 1;
    FVol.Clear();
    FScannedFilestotalSize = FScannedFilestotalSectors = 0;
    FCacheSize = FCacheProgress = 0;
    FNewSessionStartLba = 0;
    FNewSessionFreeBlocks = 0;
    FPsVol.Clear();
    FPrecedentSessionStartLba = 0;
    FHasPrecedentSession = FHasHDFiles = false;
    FIso_Sources.clear();
    FSkippedSources.clear();
    FFileOp_Global_Pos = FFileOp_Global_Max = 0;
}

std::int32_t TImageTree::TotalDirCount() const {
    return FRootDir->RecurseDirCount();
}
std::int32_t TImageTree::TotalFilecount() const {
    return FRootDir->RecurseFileCount();
}

std::int64_t TImageTree::ScannedFilestotalSizeWithGranularity() const {
    const std::int64_t files = TotalFilecount();
    const std::int64_t folders = TotalDirCount();
    std::int64_t size = FScannedFilestotalSectors * kSectorSize;
    // Two sectors per file and a fixed 512 are added for UDF: 10 files give 532 sectors, or
    // 1,089,536 bytes.
    if (IncludeUdf) size += (2 * files + 512) * kSectorSize;
    if (IncludeIso || IncludeJoliet) {
        // Each file and folder is counted with a record of 120 bytes, rounded up to whole sectors,
        // plus a fixed 20 sectors. For 10 files and 2 folders that is 1440 bytes, rounded to 2048,
        // and 43,008 with the fixed part.
        const std::int64_t records = (files + folders) * 120;
        size += (records + kSectorSize - 1) / kSectorSize * kSectorSize + 40960;
    }
    return size;
}

bool TImageTree::HasSourceFileInDrive(char driveLetter) const {
    // The folders compare the letter as it is, so it is raised to a capital once here.
    if (driveLetter >= 'a' && driveLetter <= 'z') driveLetter = static_cast<char>(driveLetter - 32);
    return FRootDir->HasSourceFileInDrive(driveLetter);
}

// Takes effect only after ReadFileSystem has found a previous session; that call also resets both
// values, so it has to come first. Without a session both are set to 0 and false is returned.
bool TImageTree::SetSessionLimit(std::uint32_t start, std::int32_t size) {
    FNewSessionStartLba = FHasPrecedentSession ? start : 0;
    FNewSessionFreeBlocks = FHasPrecedentSession ? size : 0;
    return FHasPrecedentSession;
}

TFileEntry* TImageTree::FindAnyFileEntry(const std::u16string& name) const {
    return FRootDir->FindAnyFileEntry(name, true);
}

TFileEntry* TImageTree::FindMediaFile(const std::u16string& fileName) const {
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (start <= fileName.size()) {
        std::size_t end = fileName.find(u'\\', start);
        if (end == std::u16string::npos) end = fileName.size();
        if (end > start) parts.push_back(fileName.substr(start, end - start));
        start = end + 1;
    }
    // A path that is empty or made of backslashes alone names no file.
    if (parts.empty()) return nullptr;
    const TDirEntry* dir = FRootDir.get();
    // All parts but the last are folders: for "VIDEO_TS\VTS_01_0.IFO" the loop goes into VIDEO_TS,
    // and the file is then looked for in that folder alone.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::int32_t index = dir->FindSubDirIndex(parts[i]);
        if (index < 0) return nullptr;
        dir = &dir->GetDirList(index);
    }
    return dir->FindAnyFileEntry(parts.back(), false);
}

TFileEntry* TImageTree::FirstFile() const {
    return FRootDir->FindAnyFileEntry(u"*.*", true);
}

void TImageTree::SetProposedLayerBreakSector(std::int32_t sector) {
    // A negative sector is logged and the earlier proposal stays in force.
    if (sector < 0) {
        AddLog(LK_WARNING, "Proposed Layer break sector is outside the bounds: %d - Value ignored",
               {sector});
        return;
    }
    FProposedLayerBreakSector = sector;
}

void TImageTree::AddLog(TLog_Kind kind, const std::string& text, std::vector<FormatArg> params) {
    // The message goes to the tree's own handler, if one is set, and to the general log as well.
    if (OnLog) OnLog(*this, kind, text, params);
    AddLogFmtArgs(this, kind, text, params);
}

void TImageTree::DoBuildProgress(std::uint16_t value, TBUILD_IMAGE_OP opCode) {
    if (OnBuildProgress) OnBuildProgress(*this, value, opCode);
}

bool TImageTree::DoFileProgress(TFileEntry* file, std::int64_t localMax, std::int64_t localPos) {
    bool opOk = true;
    if (!OnFileOp) return opOk;
    // Calls that come too soon after the last notification are dropped and return true, so a
    // handler can stop the work only in a call that reaches it. The monotonic clock keeps the
    // interval right when the system time is changed.
    if (NotifyTimeSlice > 0) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const std::int64_t ms = std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
        if (ms - FLastNotifyMs <= NotifyTimeSlice) return opOk;
        FLastNotifyMs = ms;
    }
    OnFileOp(*this, file, localPos, localMax, FFileOp_Global_Pos, FFileOp_Global_Max, opOk);
    return opOk;
}

bool TImageTree::DoImportFile(TFileEntry& file) {
    // The handler receives this verdict as its starting value and may overturn it either way. On
    // false, AddImportedFile takes the file out of the tree again.
    bool keep = rfs_StoreOutOfBound || !file.OutOfBound();
    if (OnFileOp)
        OnFileOp(*this, &file, FFileOp_Global_Pos, FFileOp_Global_Max, FFileOp_Global_Pos,
                 FFileOp_Global_Max, keep);
    return keep;
}

bool TImageTree::DoFileError(TFILE_PROBLEM_KIND kind, const std::string& fileName) {
    // A source that cannot be read, or whose size changed since the scan, stops the build
    // unless the handler says to go on: the image would otherwise hold a cut file, or zeros
    // in place of data, with nothing to show it.
    bool correctAndContinue = false;
    // Off the main thread the handler is not called, so the answer there is to stop.
    if (OnFileError && OnMainThread()) OnFileError(*this, kind, fileName, correctAndContinue);
    return correctAndContinue;
}

} // namespace pelvor
