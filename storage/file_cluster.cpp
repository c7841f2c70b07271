/*
 * Presents an ordered list of files as one continuous range of bytes, each member holding its
 * offset, its data size and the span reserved for it. Builders find or name the members by the
 * numbering schemes of split recordings, DVD title sets and spanned files; the factories make a
 * cluster, give it a folder and run one builder. The folder should be set before members are
 * added, because their names are stored relative to it. The stream getters then hand the finished
 * list to a stream, which may take over ownership of the cluster.
 */
#include "storage/file_cluster.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "foundation/drive_helpers.h"
#include "foundation/format.h"
#include "foundation/host_file_lookup.h"
#include "foundation/long_path_files.h"
#include "foundation/text_helpers.h"
#include "storage/file_cluster_stream.h"
#include "storage/file_cluster_void_stream.h"
#include "storage/host_files.h"
#include "storage/path_text.h"
#include "storage/vob_names.h"

namespace pelvor {

namespace {

bool IsNameSeparator(char c) {
    return c == ' ' || c == ',' || c == ';' || c == '\t' || c == '\r' || c == '\n';
}

// Shares IsNameSeparator with SplitNameList, so a name is quoted exactly when it holds a character
// the split would cut at.
bool NeedsQuotes(std::string_view name) {
    return std::any_of(name.begin(), name.end(), IsNameSeparator);
}

// Splits at blanks, commas and semicolons; a part in single or double quotes is kept whole.
std::vector<std::string> SplitNameList(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsNameSeparator(text[i])) {
            ++i;
            continue;
        }
        // A quote counts only at the start of a part: it's.vob stays one name, while "b c.vob"
        // loses its quotes and keeps its blank.
        if (text[i] == '"' || text[i] == '\'') {
            const char quote = text[i];
            const std::size_t end = text.find(quote, i + 1);
            // Without a closing quote the part runs to the end of the text.
            const std::size_t stop = end == std::string_view::npos ? text.size() : end;
            parts.emplace_back(text.substr(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !IsNameSeparator(text[end]))
            ++end;
        parts.emplace_back(text.substr(i, end - i));
        i = end;
    }
    std::erase_if(parts, [](const std::string& p) { return p.empty(); });
    return parts;
}

std::string_view TrimWhiteSpace(std::string_view text) {
    // The cast matters: isspace is undefined for the negative values that UTF-8 bytes take where
    // char is signed.
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Equal lengths turn the prefix test into a test of the whole text.
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Value of the decimal digit at `index` of `name`, or -1.
int DigitAt(std::string_view name, std::size_t index) {
    return index < name.size() && IsAsciiDigit(name[index]) ? name[index] - '0' : -1;
}

// The host file a VIDEO_TS member's path names, in whatever letter case the folder was
// copied ("video_ts/vts_01_1.vob"); empty when there is none.
std::string ExistingVideoTsFile(const std::string& path) {
    std::string found = FindHostPathIgnoringCase(path);
    return !found.empty() && FileExistsLong(found) ? found : std::string();
}

} // namespace

std::string SpannedPartName(std::string_view BaseName, int k) {
    // The number goes in front of the extension: for "disc.iso" and k 0 the new extension is
    // "00.iso". A name without one gets "00.".
    std::string ext = ExtractFileExt(BaseName);
    if (ext.empty()) ext = ".";
    return ChangeFileExt(BaseName, Format("%2.2d", k) + ext);
}

TFileCluster::~TFileCluster() {
    // This erases the member files themselves, not just the list.
    if (FDeleteOnDestroy) Delete();
}

// ---- members ----

TFileAtom& TFileCluster::AppendMember(std::shared_ptr<IFileEntry> entry, const std::string& name,
                                      std::int64_t fileSize, std::int64_t Max_Size) {
    // Read before the new member is appended, since back() would then be that member. It starts
    // after the previous member's span, not after its data.
    const std::int64_t offset =
        FItems.empty() ? 0 : FItems.back()->FCluster_offset + FItems.back()->FMaxFileSize;
    TFileAtom& atom = *FItems.emplace_back(std::make_unique<TFileAtom>(this));
    atom.FIFile = std::move(entry);
    atom.SetFileName(name);
    atom.FFileSize = fileSize;
    atom.FOriginalSizeLimit = Max_Size;
    // A Max_Size of 0 sets no limit, so the span is just the size; a file already above its limit
    // keeps its full size as span.
    atom.FMaxFileSize = std::max(Max_Size, fileSize);
    atom.FCluster_offset = offset;
    // With 300 bytes in a span of 1000 at offset 0, a new member that has data moves from 1000 to
    // 300. If either of the two is empty the reserved span stays, which keeps the members of a
    // fresh writer cluster one limit apart.
    if (atom.FFileSize > 0 && FItems.size() > 1) {
        TFileAtom& previous = *FItems[FItems.size() - 2];
        if (previous.FFileSize > 0) {
            // The previous member holds data up to its size only: its span shrinks to it, and
            // the new member must start right there, or the stream would show a gap.
            previous.FMaxFileSize = previous.FFileSize;
            atom.FCluster_offset = previous.FCluster_offset + previous.FMaxFileSize;
        }
    }
    return atom;
}

TFileAtom* TFileCluster::AddFileAtom(const std::string& FileName, std::int64_t Max_Size) {
    // The size is measured now and becomes the expected size that Check and opening for read
    // compare against.
    return &AppendMember(nullptr, FileName, static_cast<std::int64_t>(GetFileSize64(FileName)),
                         Max_Size);
}

TFileAtom* TFileCluster::AddInterfacedFileAtom(const std::shared_ptr<IFileEntry>& Intf_File,
                                               std::int64_t Max_Size) {
    // A null entry adds nothing, so the VOB builder can pass on the result of a lookup without
    // testing it.
    if (!Intf_File) return nullptr;
    return &AppendMember(Intf_File, Intf_File->GetJolietName(), Intf_File->GetSize(), Max_Size);
}

TFileAtom* TFileCluster::InsertFileAtom(std::int32_t index, const std::string& FileName,
                                        std::int64_t Max_Size) {
    // An index out of range is not an error: a negative one inserts at the front, one past the end
    // appends.
    if (index < 0) index = 0;
    if (index >= Count()) return AddFileAtom(FileName, Max_Size);
    const auto at = static_cast<std::size_t>(index);
    auto atom = std::make_unique<TFileAtom>(this);
    atom->SetFileName(FileName);
    atom->FFileSize = static_cast<std::int64_t>(GetFileSize64(FileName));
    atom->FOriginalSizeLimit = Max_Size;
    atom->FMaxFileSize = std::max(Max_Size, atom->FFileSize);
    atom->FCluster_offset = FItems[at]->FCluster_offset;
    TFileAtom* inserted = FItems.insert(FItems.begin() + index, std::move(atom))->get();
    // The new member takes the offset of the one it displaces, and the rest move up by its data
    // size. With sizes 100 and 200 at offsets 0 and 100, inserting 50 bytes at index 1 puts it at
    // 100 and the old second member at 150.
    ShiftOffsetsFrom(at + 1, inserted->FFileSize);
    return inserted;
}

bool TFileCluster::RemoveFileAtom(std::int32_t index) {
    if (index < 0 || index >= Count()) return false;
    const auto at = static_cast<std::size_t>(index);
    // Read before the erase destroys the member; the followers then close the gap, so at has to
    // name the first of them.
    const std::int64_t removedSize = FItems[at]->FFileSize;
    FItems.erase(FItems.begin() + index);
    ShiftOffsetsFrom(at, -removedSize);
    return true;
}

void TFileCluster::ShiftOffsetsFrom(std::size_t first, std::int64_t delta) {
    for (std::size_t i = first; i < FItems.size(); ++i)
        FItems[i]->FCluster_offset += delta;
}

// ---- names and checks ----

std::string TFileCluster::Path() const {
    // Without a folder of its own the cluster takes that of the first member's stored name.
    // SetFileName relies on the empty result for a first, still unnamed member to know that it
    // must set the folder.
    if (FPath.empty() && !FItems.empty() && !FItems.front()->FFileName.empty())
        return ExtractFilePath(FItems.front()->FFileName);
    return FPath;
}

void TFileCluster::SetPath(std::string_view Value) {
    // The trailing delimiter is required because GetFileName joins folder and name by plain
    // concatenation. Names already stored are not rewritten, so relative ones resolve under the
    // new folder from then on.
    FPath = IncludeTrailingPathDelimiter(Value);
}

std::string TFileCluster::file_names() const {
    if (FItems.empty()) return {};
    const auto quoted = [](const std::string& name) { return "\"" + name + "\""; };
    if (FItems.size() == 1) {
        // Quoted only when the name would not survive the split of Setfile_names.
        const std::string name = FItems.front()->GetFileName();
        return NeedsQuotes(name) ? quoted(name) : name;
    }
    // Several names are quoted without exception and parted by a blank, the form Setfile_names
    // reads back. Limits are not part of the text and are lost on the way.
    std::string names;
    for (const auto& atom : FItems) {
        if (!names.empty()) names += ' ';
        names += quoted(atom->GetFileName());
    }
    return names;
}

void TFileCluster::Setfile_names(std::string_view Value) {
    Clear();
    // Members come back with sizes measured afresh and no limit.
    for (const std::string& name : SplitNameList(Value))
        AddFileAtom(name, 0);
}

std::int64_t TFileCluster::size() const {
    // Sums the data, not the spans: a writer cluster whose files are all empty has size 0.
    std::int64_t total = 0;
    for (const auto& atom : FItems)
        total += atom->FFileSize;
    return total;
}

bool TFileCluster::Check(std::string& Mf) const {
    for (const auto& atom : FItems) {
        // Set before the comparison, so on failure Mf names the first member that differs; later
        // ones are not looked at, and stored sizes stay as they were.
        Mf = atom->GetFileName();
        if (atom->CurrentSize() != atom->FFileSize) return false;
    }
    Mf.clear();
    return true;
}

std::int32_t TFileCluster::Check_and_fix(std::vector<std::string>* Sl) {
    std::int32_t changed = 0;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        TFileAtom& atom = *FItems[i];
        const std::int64_t actual = atom.CurrentSize();
        if (actual == atom.FFileSize) continue;
        // The report is optional; with a null Sl the sizes are still corrected and counted.
        if (Sl) {
            const std::string name = atom.GetFileName();
            // A member with a file-system entry counts as present, so a difference there is
            // reported as a change of size.
            const bool exists = atom.FIFile || FileExistsLong(name);
            Sl->push_back(
                exists ? SafeFormat("File \"%s\" changed: expected size %d bytes, got %d.\r\n",
                                    ExtractFileName(name), atom.FFileSize, actual)
                       : SafeFormat("File \"%s\" not found: expected size %d bytes.\r\n", name,
                                    atom.FFileSize));
        }
        ++changed;
        // The shift has to come before the new size is stored, since the difference is taken from
        // the old one. A member that grew from 100 to 130 bytes moves all later ones up by 30.
        ShiftOffsetsFrom(i + 1, actual - atom.FFileSize);
        atom.FFileSize = actual;
    }
    return changed;
}

std::int32_t TFileCluster::Get_FileList(std::vector<std::string>& Sl, bool with_size) const {
    // Appends to Sl without clearing it, and the result counts the members, not the lines in Sl.
    // With sizes, a line reads "name,123".
    for (const auto& atom : FItems) {
        Sl.push_back(with_size ? atom->GetFileName() + "," + std::to_string(atom->FFileSize)
                               : atom->GetFileName());
    }
    return Count();
}

bool TFileCluster::Exists() const {
    // An empty cluster exists by this test, and a member with a file-system entry is taken as
    // present without asking the host.
    return std::all_of(FItems.begin(), FItems.end(), [](const auto& atom) {
        return atom->FIFile || FileExistsLong(atom->GetFileName());
    });
}

bool TFileCluster::Delete() {
    bool all = true;
    for (const auto& atom : FItems)
        all = atom->Delete_File() && all;
    return all;
}

bool TFileCluster::Equals(const TFileCluster* Obj) const {
    if (Obj == this) return true;
    // Two separate clusters without members are not equal, although an empty one equals itself.
    if (!Obj || Obj->Count() != Count() || FItems.empty()) return false;
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->GetFileName() != Obj->FItems[i]->GetFileName()) return false;
    return true;
}

void TFileCluster::Assign(const TFileCluster& Source) {
    // Needed because Clear would otherwise empty the source before it is copied.
    if (&Source == this) return;
    Clear();
    FPath = Source.FPath;
    for (const auto& atom : Source.FItems) {
        // Each copy is created with this cluster as owner, since AssignFrom leaves the owner as it
        // is. The delete-on-destroy flag is not taken over.
        auto copy = std::make_unique<TFileAtom>(this);
        copy->AssignFrom(*atom);
        FItems.push_back(std::move(copy));
    }
}

// ---- stream getters ----

std::unique_ptr<TFileClusterReadOnlyStream>
TFileCluster::GetReadStream(bool FreeClusterWhenFreeStream, std::uint16_t aErrorsTolerated) {
    // Only EStreamError becomes a null result; any other exception reaches the caller. With
    // FreeClusterWhenFreeStream set, the caller must not use the cluster after a null result.
    try {
        auto stream = std::make_unique<TFileClusterReadOnlyStream>(this, FreeClusterWhenFreeStream);
        stream->SetErrosTolerated(aErrorsTolerated);
        return stream;
    } catch (const EStreamError&) {
        return nullptr; // an owned cluster went with the failed stream
    }
}

std::unique_ptr<TFileClusterRWStream> TFileCluster::GetRWStream(bool FreeClusterWhenFreeStream) {
    try {
        return std::make_unique<TFileClusterRWStream>(this, FreeClusterWhenFreeStream);
    } catch (const EStreamError&) {
        return nullptr;
    }
}

std::unique_ptr<TFileClusterVoidStream>
TFileCluster::GetVoidStream(bool FreeClusterWhenFreeStream) {
    // Unlike the two getters above, this one lets an EStreamError from the constructor through.
    return std::make_unique<TFileClusterVoidStream>(this, FreeClusterWhenFreeStream);
}

// ---- builders ----

void TFileCluster::BuildSingleFileCluster(const std::string& aFile) {
    // Members are not cleared here; BuildVobWriterCluster does that before it falls back to this.
    SetPath(ExtractFilePath(aFile));
    AddFileAtom(aFile, 0);
}

void TFileCluster::BuildMultiFileCluster(const std::vector<std::string>& FileList) {
    Clear();
    // Missing files are skipped without notice, and a name listed twice becomes two members.
    for (const std::string& name : FileList)
        if (FileExistsLong(name)) AddFileAtom(name, 0);
}

void TFileCluster::BuildCluster(const std::string& FirstFile) {
    SetPath(ExtractFilePath(FirstFile));
    const std::string ext = ExtractFileExt(FirstFile);
    // Chooses by extension alone. An AVI file that exists stands by itself; one that is missing
    // goes to the last branch, which still lists it as first member.
    if (EqualsNoCase(ext, ".vob"))
        BuildVobReaderCluster(FirstFile, nullptr);
    else if (EqualsNoCase(ext, ".avi") && FileExistsLong(FirstFile))
        AddFileAtom(FirstFile, 0);
    else
        BuildTsReaderCluster(FirstFile);
}

void TFileCluster::BuildTsReaderCluster(const std::string& FirstFile) {
    Clear();
    const std::string dir = ExtractFilePath(FirstFile);
    std::string name = ExtractFileName(FirstFile);
    const std::string stem = ChangeFileExt(name, "");
    // Added without testing that it exists, so the result has at least this member.
    AddFileAtom(FirstFile, 0);

    // name.ext.001, name.ext.002, ... or, when name.001 exists, name.001, name.002, ...
    if (FileExistsLong(dir + Format("%s.%.3d", stem, 1))) name = stem;
    for (int i = 1; i < 999 && FileExistsLong(dir + Format("%s.%.3d", name, i)); ++i)
        AddFileAtom(dir + Format("%s.%.3d", name, i), 0);
    // Any numbered follower settles the scheme, and the one below is not tried.
    if (Count() > 1) return;

    // name.001.ext, name.002.ext, ...: the number sits before the extension.
    const std::string ext = ExtractFileExt(name);
    std::string base = ChangeFileExt(name, "");
    std::size_t digits = 0;
    while (digits < base.size() && IsAsciiDigit(base[base.size() - 1 - digits]))
        ++digits;
    // Requires digits with a dot and some text before them: clip.007.ts passes, clip007.ts and
    // 007.ts do not. The middle test also keeps the index in the last one inside base.
    if (digits == 0 || digits >= base.size() || base[base.size() - 1 - digits] != '.') return;
    std::int64_t number = 0;
    const char* first = base.data() + base.size() - digits;
    // Parsed before base is cut, because first points at its digits. A number too large for 64
    // bits counts as 0.
    if (std::from_chars(first, base.data() + base.size(), number).ec != std::errc()) number = 0;
    base.resize(base.size() - digits - 1);
    // Keeps the width of the original number: clip.007.ts gives "%s.%.3d%s", and the search goes
    // on with clip.008.ts until a number is missing.
    const std::string pattern = "%s.%." + std::to_string(digits) + "d%s";
    for (std::int64_t n = number + 1; FileExistsLong(dir + Format(pattern, base, n, ext)); ++n)
        AddFileAtom(dir + Format(pattern, base, n, ext), 0);
}

void TFileCluster::BuildVobReaderCluster(const std::string& FirstFile,
                                         const std::shared_ptr<IFileSystem>& FileSystem) {
    Clear();
    std::string folder = ExcludeTrailingPathDelimiter(ExtractFilePath(FirstFile));
    std::string name = ExtractFileName(FirstFile);
    // In VTS_01_2.VOB the character at index 7 is the part, here 2. Part 0 is a menu, and -1 means
    // that the name has no digit there.
    int part = EqualsNoCase(name, "VIDEO_TS.VOB") ? 0 : DigitAt(name, 7);
    const auto nextPart = [&name, &part] {
        // Runs only for a part above 0, which proves that index 7 exists. After part 9 it writes
        // ':', but part is then 10 and both loops stop on it.
        name[7] = static_cast<char>('0' + part + 1);
        ++part;
    };

    std::shared_ptr<IFolderEntry> root = FileSystem ? FileSystem->GetRootDir() : nullptr;
    // No file system, or one with an empty root, means that the files are looked up on the host.
    if (!root || root->GetEmpty()) {
        if (part <= 0) {
            AddFileAtom(FirstFile, 0);
            return;
        }
        // Starts at the part given, not at the first: VTS_01_3.VOB takes parts 3, 4 and so on up
        // to 9 or the first one missing.
        for (std::string file = ExistingVideoTsFile(JoinPath(folder, name));
             !file.empty() && part <= 9; file = ExistingVideoTsFile(JoinPath(folder, name))) {
            AddFileAtom(file, 0);
            nextPart();
        }
        return;
    }

    // A bare file name or one in the root is looked for in the DVD's video folder; the factory
    // that takes a title set number passes bare names and depends on this.
    if (folder.empty() || folder == "\\") folder = "\\VIDEO_TS";
    const std::shared_ptr<IFolderEntry> dir = FileSystem->FindMediaPath(folder);
    // Without that folder the cluster stays empty.
    if (!dir) return;
    if (part < 0) {
        AddInterfacedFileAtom(dir->FindFileEntry(FirstFile), 0);
        return;
    }
    if (part == 0) {
        AddInterfacedFileAtom(dir->FindFileEntry(name), 0);
        return;
    }
    for (auto entry = dir->FindFileEntry(name); entry && part < 10;
         entry = dir->FindFileEntry(name)) {
        AddInterfacedFileAtom(entry, 0);
        nextPart();
    }
}

void TFileCluster::BuildVobSetReaderCluster(const std::string& FileSet, bool Menu) {
    Clear();
    const std::string dir = ExtractFilePath(FileSet);
    const std::string name = ExtractFileName(FileSet);
    // VTS_02_0.IFO has 0 and 2 at these places, giving title set 2. VIDEO_TS.IFO has no digits
    // there and falls to 0, where Menu makes no difference.
    const int tens = DigitAt(name, 4);
    const int units = DigitAt(name, 5);
    const int titleSet = tens >= 0 && units >= 0 ? tens * 10 + units : 0;
    const auto addWhenPresent = [this](const std::string& file) {
        // The member is named as the file is spelled on the host, not as it was composed here.
        const std::string found = ExistingVideoTsFile(file);
        if (found.empty()) return false;
        AddFileAtom(found, 0);
        return true;
    };
    if (titleSet == 0) {
        addWhenPresent(dir + ChangeFileExt(name, ".VOB"));
    } else if (Menu) {
        addWhenPresent(dir + Format("VTS_%.2d_%d.VOB", titleSet, 0));
    } else {
        // Titles start at part 1, as part 0 is the menu; the first missing part ends the set.
        int part = 1;
        while (part <= 9 && addWhenPresent(dir + Format("VTS_%.2d_%d.VOB", titleSet, part)))
            ++part;
    }
}

void TFileCluster::BuildVobWriterCluster(const std::string& vob_name) {
    Clear();
    int titleSet = 0;
    int part = 0;
    // A name that is no VOB name is written as one file without a limit.
    if (!ParseVobFileName(vob_name, titleSet, part)) {
        BuildSingleFileCluster(vob_name);
        return;
    }
    // A bare name keeps the folder the cluster already has.
    if (!ExtractFilePath(vob_name).empty()) SetPath(ExtractFilePath(vob_name));
    // The part only decides between menu and titles: any title part stands for the whole set of
    // nine.
    BuildVobWriterCluster(titleSet, titleSet == 0 || part == 0);
}

void TFileCluster::BuildVobWriterCluster(int TitleSet_Number, bool Menu) {
    Clear();
    // Read after Clear, so the folder set by the caller has to survive it; CreateVobWriterCluster
    // depends on that.
    const std::string path = Path();
    if (Menu) {
        AddFileAtom(path + VobFileName(TitleSet_Number, true), kVobFileSizeLimit);
        return;
    }
    // All nine parts are listed up front, whether or not they will be needed. While they are
    // empty, part n begins at (n - 1) * kVobFileSizeLimit.
    for (int part = 1; part <= 9; ++part)
        AddFileAtom(path + Format("VTS_%.2d_%d.VOB", TitleSet_Number, part), kVobFileSizeLimit);
}

void TFileCluster::BuildSpannedWriterFileCluster(const std::string& BaseName,
                                                 std::int32_t FileCount, std::int64_t BaseSize) {
    Clear();
    const std::string path = Path();
    if (FileCount > 0) AddFileAtom(path + BaseName, BaseSize);
    // The base file counts as one of FileCount: with 3, the members are the base name and the
    // parts for k 0 and 1.
    for (std::int32_t k = 0; k + 2 <= FileCount; ++k)
        AddFileAtom(path + SpannedPartName(BaseName, k), BaseSize);
}

void TFileCluster::BuildSpannedReaderFileCluster(const std::string& BaseName) {
    Clear();
    const std::string path = Path();
    // Without the base file the cluster stays empty, even if numbered parts exist.
    if (!FileExistsLong(path + BaseName)) return;
    AddFileAtom(path + BaseName, 0);
    // Parts are taken up to the first gap, at most 100 besides the base file. Having no limits,
    // they lie end to end by their real sizes.
    for (int k = 0; k < 100 && FileExistsLong(path + SpannedPartName(BaseName, k)); ++k)
        AddFileAtom(path + SpannedPartName(BaseName, k), 0);
}

// ---- factories ----

namespace {
std::unique_ptr<TFileCluster> ClusterIn(std::string_view folderOf) {
    auto cluster = std::make_unique<TFileCluster>();
    // Set before a builder runs, so that the members' names are cut relative to this folder.
    cluster->SetPath(ExtractFilePath(folderOf));
    return cluster;
}
} // namespace

std::unique_ptr<TFileCluster> TFileCluster::CreateCluster(const std::string& FirstFile) {
    auto cluster = ClusterIn(FirstFile);
    cluster->BuildCluster(FirstFile);
    return cluster;
}

std::unique_ptr<TFileCluster> TFileCluster::CreateTsCluster(const std::string& FirstFile) {
    auto cluster = ClusterIn(FirstFile);
    cluster->BuildTsReaderCluster(FirstFile);
    return cluster;
}

std::unique_ptr<TFileCluster>
TFileCluster::CreateMultifileCluster(const std::vector<std::string>& FileList) {
    // The first file gives the folder; front() must not be called on an empty list.
    auto cluster = ClusterIn(FileList.empty() ? std::string() : FileList.front());
    cluster->BuildMultiFileCluster(FileList);
    return cluster;
}

std::unique_ptr<TFileCluster> TFileCluster::CreateMultifileCluster(std::string_view FileList) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= FileList.size()) {
        // Only semicolons separate here, so blanks and commas may stand in a name unquoted, unlike
        // in Setfile_names. A semicolon inside quotes still splits.
        std::size_t end = FileList.find(';', start);
        if (end == std::string_view::npos) end = FileList.size();
        std::string_view part = TrimWhiteSpace(FileList.substr(start, end - start));
        if (part.starts_with('"')) part.remove_prefix(1);
        if (part.ends_with('"')) part.remove_suffix(1);
        if (!part.empty()) names.emplace_back(part);
        // After the last piece start is one past the size, which ends the loop; an empty list
        // yields a single empty piece, which is dropped.
        start = end + 1;
    }
    return CreateMultifileCluster(names);
}

std::unique_ptr<TFileCluster> TFileCluster::CreateVobCluster(const std::string& FirstFile) {
    return CreateVobCluster(nullptr, FirstFile);
}

std::unique_ptr<TFileCluster>
TFileCluster::CreateVobCluster(const std::shared_ptr<IFileSystem>& FileSystem,
                               const std::string& FirstFile) {
    auto cluster = ClusterIn(FirstFile);
    cluster->BuildVobReaderCluster(FirstFile, FileSystem);
    return cluster;
}

std::unique_ptr<TFileCluster>
TFileCluster::CreateVobCluster(const std::shared_ptr<IFileSystem>& FileSystem, int Ts_Num,
                               bool Menu_VOB) {
    auto cluster = std::make_unique<TFileCluster>();
    // Gives an empty cluster rather than null, so the caller can use the result without a test.
    if (!FileSystem) return cluster;
    // Members found through the file system are named by their entry, and this path is what
    // GetFileName puts before those names.
    cluster->SetPath(IncludeTrailingPathDelimiter(FileSystem->GetFileAccessPrefix()) +
                     "VIDEO_TS\\");
    cluster->BuildVobReaderCluster(VobFileName(Ts_Num, Menu_VOB), FileSystem);
    return cluster;
}

std::unique_ptr<TFileCluster> TFileCluster::CreateVobSetReaderCluster(const std::string& Onefile,
                                                                      bool Menu) {
    auto cluster = ClusterIn(Onefile);
    cluster->BuildVobSetReaderCluster(Onefile, Menu);
    return cluster;
}

std::unique_ptr<TFileCluster> TFileCluster::CreateVobWriterCluster(const std::string& Path,
                                                                   int TitleSet_Number, bool Menu) {
    auto cluster = std::make_unique<TFileCluster>();
    cluster->SetPath(Path);
    cluster->BuildVobWriterCluster(TitleSet_Number, Menu);
    return cluster;
}

std::unique_ptr<TFileClusterRWStream>
TFileCluster::CreateSpannedWriterStream(const std::string& BaseFile, std::int64_t total_size) {
    auto cluster = ClusterIn(BaseFile);
    // The extra part takes the remainder: a total below kSpannedPartSize gives 1 part, and an
    // exact multiple gives one more than it fills. A negative total counts as 0.
    const std::int64_t parts = std::max<std::int64_t>(total_size, 0) / kSpannedPartSize + 1;
    cluster->BuildSpannedWriterFileCluster(ExtractFileName(BaseFile),
                                           static_cast<std::int32_t>(parts), kSpannedPartSize);
    // Ownership passes to the stream, which frees the cluster with itself; when opening fails the
    // result is null and the cluster is already gone.
    return cluster.release()->GetRWStream(true);
}

std::unique_ptr<TFileClusterReadOnlyStream>
TFileCluster::CreateSpannedReaderStream(const std::string& BaseFile) {
    auto cluster = ClusterIn(BaseFile);
    cluster->BuildSpannedReaderFileCluster(ExtractFileName(BaseFile));
    return cluster.release()->GetReadStream(true, 0);
}

} // namespace pelvor
