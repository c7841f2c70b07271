/*
 * Rebuilds a folder tree by walking the path table once from front to back. An entry that yields a
 * folder has its directory table read at once, and the files found there are added before the next
 * entry is looked at. Folders come from the path table alone, so the subfolder records in a
 * directory table are passed over. The walk depends on parents being listed before their children,
 * because a parent is looked up by its number among the entries already seen. Damage inside the
 * tree is logged and turns the result false, but reading goes on with what is left.
 */
#include "storage/iso_tree_reader.h"

#include <set>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/startup_values.h"
#include "foundation/unicode_text.h"
#include "storage/image_tree.h"
#include "storage/imported_folders.h"
#include "storage/latin1_text.h"
#include "storage/medium_reader.h"

namespace pelvor {
namespace {

// Bytes of a directory record that precede its name; the last of them, at offset 32, holds the
// name's length.
constexpr std::size_t kRecordHeader = 33;
constexpr std::uint8_t kFlagDirectory = 0x02;
constexpr std::uint8_t kFlagMultiExtent = 0x80;

// Joliet names are big-endian 16-bit characters, and an odd last byte is dropped, so a one-byte
// name decodes to an empty one. Callers take an empty result as "no usable name" and skip the
// entry.
std::u16string DecodeName(std::span<const std::uint8_t> bytes, bool joliet) {
    std::u16string name;
    if (joliet) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            name += static_cast<char16_t>(LoadBE16(bytes.data() + i));
        if (name.size() == 1 && name[0] == 0) name.clear();
    } else {
        name =
            Utf8ToUtf16(Latin1ToUtf8({reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
    }
    return name;
}

// The 7-byte recording date; all times 0 when a field is out of range.
TOn_Media_File_Time RecordTimes(const std::uint8_t* d) {
    TOn_Media_File_Time times;
    // The offset is a signed count of quarter hours: 4 gives 60 minutes. It is set before the date
    // is checked, so it survives a rejected date.
    times.Biais = static_cast<std::int8_t>(d[6]) * 15;
    TDateParts parts{1900 + d[0], d[1], d[2], d[3], d[4], d[5], 0};
    TDateTime local = 0;
    if (parts.Month < 1 || parts.Month > 12 || parts.Day < 1 || parts.Day > 31 || parts.Hour > 23 ||
        parts.Minute > 59 || parts.Second > 59 || !TryEncodeDateTime(parts, local))
        return times;
    // Subtracting the offset turns local time into UTC: 12:00 recorded with 60 minutes becomes
    // 11:00.
    times.All(local - times.Biais / kMinutesPerDay);
    return times;
}

// Gathers one file while its records are read; a file in several extents gets one fragment per
// record.
struct PendingFile {
    std::u16string Name;
    Tfile_fragments Fragments;
    std::int64_t Size = 0;
    TOn_Media_File_Time Times;
    std::uint8_t Flags = 0;
    // Some part lies beyond the medium: the file is left out.
    bool Damaged = false;
};

class IsoTreeReader {
public:
    IsoTreeReader(TImageTree& tree, MediumReader& medium, bool joliet)
        : FTree(tree), FMedium(medium), FJoliet(joliet), FFolders(!joliet) {}

    bool Read(const TIsoParameters& part);

private:
    bool ReadDirectoryRecordTable(TDirEntry& dir, std::uint32_t sector);
    void AddFile(TDirEntry& dir, PendingFile& file);
    bool ExtentOnMedium(std::uint32_t extent, std::uint32_t size) const;
    bool Damaged(const TDirEntry& dir, const char* what);

    TImageTree& FTree;
    MediumReader& FMedium;
    bool FJoliet;
    // Start sectors of the directory tables tried so far, shared by all folders of one Read.
    std::set<std::uint32_t> FTablesRead;
    ImportedFolders FFolders;
};

// Always returns false, so a caller can log the damage and set its result in one statement.
bool IsoTreeReader::Damaged(const TDirEntry& dir, const char* what) {
    FTree.AddLog(LK_ERROR, "Damaged file system: %s in folder \"%s\"",
                 {std::string(what), dir.MediaPath()});
    return false;
}

bool IsoTreeReader::Read(const TIsoParameters& part) {
    std::vector<std::uint8_t> table;
    if (!FMedium.ReadBytes(table, part.LPathTableLba, part.PathTablesSize)) {
        FTree.AddLog(LK_ERROR, "Damaged file system: the path table at sector %u cannot be read",
                     {part.LPathTableLba});
        return false;
    }
    // Folders by path-table number, with their depth, so that a parent is found at once.
    std::vector<TDirEntry*> byNumber;
    // Runs parallel to byNumber: folder number n sits at index n - 1 in both.
    std::vector<int> depths;
    bool ok = true;
    std::size_t pos = 0;
    while (pos + 8 <= table.size()) {
        const std::size_t n = table[pos];
        if (pos + 8 + n > table.size()) break;
        const std::uint32_t sector = LoadLE32(&table[pos + 2]);
        const std::uint16_t parent = LoadLE16(&table[pos + 6]);
        const std::span<const std::uint8_t> rawName(&table[pos + 8], n);
        // Names are padded to an even length: one of 5 bytes makes an entry of 8 + 5 + 1 = 14
        // bytes. Moving on here lets the code below skip a folder freely.
        pos += 8 + n + (n & 1);
        const auto number = static_cast<std::uint32_t>(byNumber.size() + 1);

        // A Joliet name needs at least two bytes, so a shorter one marks the root; otherwise a
        // leading control byte or an empty name does.
        const bool root = FJoliet ? n < 2 : (n < 1 || rawName[0] <= 31);
        TDirEntry* dir = nullptr;
        int depth = 0;
        if (root) {
            dir = &FTree.rootdir();
        } else if (parent < 1 || parent > byNumber.size() || !byNumber[parent - 1]) {
            // Parents come first in a path table: a later or missing one is damage.
            FTree.AddLog(LK_ERROR,
                         "Damaged file system: folder number %u names parent number %u, which "
                         "is not listed before it; the folder is left out",
                         {number, std::uint32_t{parent}});
            ok = false;
        } else {
            TDirEntry& above = *byNumber[parent - 1];
            depth = depths[parent - 1] + 1;
            const std::u16string name = DecodeName(rawName, FJoliet);
            if (depth > kMaxImportedFolderDepth) {
                // dir stays null here, so folders below this one are then reported as having no
                // listed parent.
                ok = Damaged(above, "folders nested too deeply");
            } else if (!name.empty()) {
                // The path table holds no dates. The real times come later, from the first record
                // of the folder's own table.
                TOn_Media_File_Time zero;
                zero.Biais = -TimeZoneBiasMinutes;
                const std::u16string matchName =
                    FJoliet ? name : std::u16string(rawName.begin(), rawName.end());
                dir = &FFolders.Place(above, name, matchName, zero, number);
            }
        }
        // A folder left out still takes its slot as null; without it, later parent numbers would
        // point at the wrong folders.
        byNumber.push_back(dir);
        depths.push_back(depth);
        if (!dir) continue;
        dir->SetImportedLocation(number, sector);
        if (!ReadDirectoryRecordTable(*dir, sector)) ok = false;
    }
    return ok;
}

bool IsoTreeReader::ReadDirectoryRecordTable(TDirEntry& dir, std::uint32_t sector) {
    // A table listed twice would add its files twice, and costs a read each time.
    if (!FTablesRead.insert(sector).second) return Damaged(dir, "a directory table used twice");
    std::vector<std::uint8_t> records;
    if (!FMedium.ReadSectors(records, sector, 1))
        return Damaged(dir, "the directory table cannot be read");
    bool ok = true;
    // The first record describes the folder itself, so its size field is the length of the whole
    // table. One sector is enough to learn it; a longer table is then read again in full.
    const std::uint32_t length = LoadLE32(&records[10]);
    if (length > MediumReader::kSectorSize && !FMedium.ReadBytes(records, sector, length)) {
        ok = Damaged(dir, "the directory table cannot be read whole");
        // Falls back to the first sector, so that the files listed there are still kept.
        FMedium.ReadSectors(records, sector, 1);
    }

    bool first = true;
    PendingFile pending;
    std::size_t pos = 0;
    while (pos < records.size()) {
        const std::size_t length = records[pos];
        if (length == 0) {
            // A zero length means the rest of this sector is padding, as a record does not cross a
            // sector boundary. From position 2000 the walk goes on at 2048.
            pos = (pos / MediumReader::kSectorSize + 1) * MediumReader::kSectorSize;
            continue;
        }
        // If the header is cut off by the end of the table, 0 stands in and the next check refuses
        // the record: it is either shorter than 33 bytes or runs past the end.
        const std::size_t nameLength =
            pos + kRecordHeader <= records.size() ? records[pos + 32] : 0;
        if (length < kRecordHeader || pos + length > records.size() ||
            kRecordHeader + nameLength > length) {
            ok = Damaged(dir, "a malformed directory record");
            break;
        }
        const std::uint8_t* r = &records[pos];
        pos += length + (length & 1);
        const std::uint8_t flags = r[25];
        if (flags & kFlagDirectory) {
            // Only the leading record, the folder's entry for itself, dates the folder; the later
            // directory records are its parent and subfolders.
            if (first) dir.SetTimes(RecordTimes(r + 18));
            first = false;
            continue;
        }
        first = false;
        std::u16string name = DecodeName({r + kRecordHeader, nameLength}, FJoliet);
        // Drops a one-digit version suffix: "README.TXT;1" becomes "README.TXT".
        if (name.size() >= 2 && name[name.size() - 2] == u';') name.erase(name.size() - 2);
        if (name.empty()) continue;
        // The parts of a file recorded in several extents follow each other under one name.
        if (!pending.Name.empty() && pending.Name != name) AddFile(dir, pending);
        const std::uint32_t extent = LoadLE32(r + 2);
        const std::uint32_t size = LoadLE32(r + 10);
        pending.Name = name;
        if (!ExtentOnMedium(extent, size)) {
            FTree.AddLog(LK_ERROR,
                         "Damaged file system: file \"%s\" lies beyond the end of the medium; it "
                         "is left out",
                         {dir.MediaPath() + "\\" + Utf16ToUtf8(name)});
            ok = false;
            // One bad part condemns the whole file. Its other parts are still gathered under the
            // same name, and AddFile then discards them together.
            pending.Damaged = true;
        }
        // Rounds up to whole sectors, so 2049 bytes take 2. The sum is done in 64 bits because a
        // size near 4 GiB would wrap in 32.
        pending.Fragments.push_back(
            {extent, static_cast<std::uint32_t>((std::uint64_t{size} + 2047) / 2048), size});
        pending.Size += size;
        pending.Times = RecordTimes(r + 18);
        // The multi-extent bit describes a single record and means nothing once the parts are
        // joined.
        pending.Flags = flags & ~kFlagMultiExtent;
        if (!(flags & kFlagMultiExtent)) AddFile(dir, pending);
    }
    // Hands over a file whose last record still announced another part when the table ended.
    if (!pending.Name.empty()) AddFile(dir, pending);
    return ok;
}

// Testing extent <= end first keeps end - extent from wrapping below zero. With 1000 sectors, 4097
// bytes at 998 need 3 sectors where 2 remain, so they are refused. An empty file may name any
// sector but kHoleLba.
bool IsoTreeReader::ExtentOnMedium(std::uint32_t extent, std::uint32_t size) const {
    const std::uint64_t sectors = (std::uint64_t{size} + 2047) / 2048;
    const std::uint64_t end = FMedium.SectorCount();
    return extent != kHoleLba && (size == 0 || (extent <= end && sectors <= end - extent));
}

// Both paths reset the pending file, since the record loop takes an empty name to mean that
// nothing is waiting.
void IsoTreeReader::AddFile(TDirEntry& dir, PendingFile& file) {
    if (file.Damaged) {
        file = PendingFile();
        return;
    }
    FTree.AddImportedFile(dir, file.Name, dir.GetAccessPath() + "\\" + Utf16ToUtf8(file.Name),
                          FJoliet, file.Times, file.Size, file.Fragments, file.Flags);
    file = PendingFile();
}

} // namespace

// The reader lives for one call, so the set of tables already read starts empty for each tree.
bool ReadIsoTree(TImageTree& tree, MediumReader& medium, const TIsoParameters& part, bool joliet) {
    return IsoTreeReader(tree, medium, joliet).Read(part);
}

} // namespace pelvor
