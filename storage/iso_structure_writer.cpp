// ISO 9660 and Joliet structures of the image writer: the volume descriptors, the path
// tables and the directory tables.
#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <set>
#include <string_view>
#include <type_traits>

#include "foundation/byte_order.h"
#include "foundation/unicode_text.h"
#include "storage/entry_table_room.h"
#include "storage/image_layout.h"
#include "storage/iso_volume_descriptor.h"
#include "storage/udf_descriptors.h"

namespace pelvor {
namespace {

// CGMS information takes 6 bytes of the record from the name.
constexpr std::size_t kJolietNameLimitWithCgms = kJolietNameLimit - 3;
// An ISO identifier has one byte per character, so the 6 bytes cost 6 characters here; a Joliet
// character takes two bytes, hence the 3 above.
constexpr std::size_t kIsoNameLimitWithCgms = kIsoNameLimit - 6;

// Record order of ECMA-119 9.3: the part before the last "." first, then the part after it.
template <typename Text> bool IdentifierLess(const Text& a, const Text& b) {
    using View = std::basic_string_view<typename Text::value_type>;
    // Without a dot the second part is empty, so "A" sorts before "A.B". Comparing part by part
    // puts "A.TXT" before "A-1.TXT"; a plain comparison would reverse them, as "-" comes before
    // ".".
    const auto split = [](const Text& t) {
        const View whole(t);
        const std::size_t dot = whole.rfind(typename Text::value_type('.'));
        return dot == View::npos ? std::make_pair(whole, View())
                                 : std::make_pair(whole.substr(0, dot), whole.substr(dot + 1));
    };
    return split(a) < split(b);
}

// Orders Records stably by the identifier NameOf gives each, looking every name up once.
template <typename NameOf>
void SortByIdentifier(std::vector<const TBaseEntry*>& records, NameOf nameOf) {
    using Text = std::remove_cvref_t<decltype(*nameOf(*records.front()))>;
    // Holds pointers, so nameOf has to return the address of a stored string that stays put during
    // the sort, not of a temporary.
    std::vector<std::pair<const Text*, const TBaseEntry*>> keyed;
    keyed.reserve(records.size());
    for (const TBaseEntry* entry : records)
        keyed.emplace_back(nameOf(*entry), entry);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return IdentifierLess(*a.first, *b.first);
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        records[i] = keyed[i].second;
}

// The positions in a folder's list of the names an earlier entry holds already, in list
// order: found by sorting the names once rather than by a set of one node per name, as a
// folder may hold tens of thousands of entries.
template <typename View> std::vector<std::size_t> LaterHolders(const std::vector<View>& names) {
    // Sorts positions instead of names. The sort is stable, so equal names lie together, earliest
    // position first, and each one equal to its predecessor is a later holder. For B, A, B, A the
    // order is 1, 3, 0, 2, which yields 3 and 2, returned as 2, 3.
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&names](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    std::vector<std::size_t> later;
    for (std::size_t k = 1; k < order.size(); ++k)
        if (names[order[k]] == names[order[k - 1]]) later.push_back(order[k]);
    std::sort(later.begin(), later.end());
    return later;
}

// The names a folder's table holds: its entries' own, sorted once, and those numbered since.
template <typename Text> class TTakenNames {
public:
    using View = std::basic_string_view<typename Text::value_type>;
    explicit TTakenNames(std::vector<View> own) : FOwn(std::move(own)) {
        std::sort(FOwn.begin(), FOwn.end());
    }
    bool Holds(View name) const {
        return std::binary_search(FOwn.begin(), FOwn.end(), name) || FNumbered.contains(name);
    }
    void Add(Text name) { FNumbered.insert(std::move(name)); }

private:
    std::vector<View> FOwn;
    std::set<Text, std::less<>> FNumbered;
};

// Puts the counter between base and extension and cuts the base so that base and digits stay
// within maxBase. "LONGNAME.TXT" with maxBase 8 becomes "LONGNAM1.TXT" for counter 1 and
// "LONGNA10.TXT" for counter 10.
std::string WithSuffix(const std::string& name, int counter, std::size_t maxBase) {
    const std::size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    const std::string suffix = std::to_string(counter);
    base = base.substr(
        0, std::min(base.size(), maxBase > suffix.size() ? maxBase - suffix.size() : 0));
    return base + suffix + extension;
}

std::size_t JolietNameLimit(const TImageTree& tree) {
    return tree.IncludeCGMSInISO ? kJolietNameLimitWithCgms : kJolietNameLimit;
}

// Name with Counter after its stem, the stem shortened so that the whole stays within Room;
// an extension that leaves no room is treated as part of the stem.
std::u16string NumberedJolietName(const std::u16string& name, int counter, std::size_t room) {
    const std::string digits = std::to_string(counter);
    const std::u16string suffix(digits.begin(), digits.end());
    // The extension counts with its dot, and the test below keeps the later subtraction from
    // wrapping round on a long one. "abcdef.txt" with counter 12 and room 10 has 4 + 2 characters
    // that must stay, so the stem is cut to 4: "abcd12.txt".
    std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || name.size() - dot + suffix.size() > room) dot = name.size();
    const std::u16string extension = name.substr(dot);
    return name.substr(0, std::min(dot, room - suffix.size() - extension.size())) + suffix +
           extension;
}

} // namespace

std::uint32_t ImageLayout::RecordCount(const TBaseEntry& entry) {
    if (entry.IsDirectory()) return 1;
    const auto size = static_cast<std::uint64_t>(static_cast<const TFileEntry&>(entry).Size());
    // An empty file still needs its one record; the rounding up below would give 0 for it.
    return size <= kIsoMaxExtent
               ? 1
               : static_cast<std::uint32_t>((size + kIsoMaxExtent - 1) / kIsoMaxExtent);
}

std::vector<std::uint8_t> ImageLayout::RecordIdentifier(const TBaseEntry& entry,
                                                        bool joliet) const {
    const bool cgms = FTree.IncludeCGMSInISO;
    const bool version = FTree.IncludeIsoFileVersion && !entry.IsDirectory();
    std::vector<std::uint8_t> bytes;
    if (joliet) {
        for (const char16_t c : JolietIdentifier(entry, FPlacement.JolietName(entry))) {
            bytes.push_back(static_cast<std::uint8_t>(c >> 8));
            bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        }
    } else {
        const std::size_t limit = cgms ? kIsoNameLimitWithCgms : kIsoNameLimit;
        std::string name = FPlacement.IsoName(entry);
        // Added before the cut, so the limit covers the version as well.
        if (version && !name.empty()) name += ";1";
        name = entry.IsDirectory() ? name.substr(0, limit) : ShortenKeepingExtension8(name, limit);
        bytes.assign(name.begin(), name.end());
    }
    return bytes;
}

std::uint32_t ImageLayout::RecordLength(const TBaseEntry& entry, bool joliet) const {
    return IsoRecordLength(RecordIdentifier(entry, joliet).size(), FTree.IncludeCGMSInISO);
}

std::u16string ImageLayout::JolietIdentifier(const TBaseEntry& entry, std::u16string name) const {
    const std::size_t limit = JolietNameLimit(FTree);
    if (FTree.IncludeIsoFileVersion && !entry.IsDirectory() && !name.empty()) name += u";1";
    return entry.IsDirectory() ? name.substr(0, limit) : ShortenKeepingExtension(name, limit);
}

// Two names that the rules map to one identifier would hide one of the entries from every
// reader of the ISO 9660 tree: the later ones get a number.
void ImageLayout::MakeIsoNamesUnique(const std::vector<const TBaseEntry*>& list) {
    // The views are of the names where they are kept: an entry's name stays put, and a number
    // is given only to a later holder of a name, whose own text no view refers to.
    std::vector<std::string_view> names;
    names.reserve(list.size());
    for (const TBaseEntry* entry : list)
        names.emplace_back(FPlacement.IsoName(*entry));
    // Each entry's own name counts as taken from the start, also those further down the list. With
    // README.TXT twice and one README1.TXT, the second README.TXT skips 1 and becomes README2.TXT.
    TTakenNames<std::string> taken(names);
    for (const std::size_t i : LaterHolders(names)) {
        const TBaseEntry* entry = list[i];
        const std::string name = FPlacement.IsoName(*entry);
        const std::size_t dot = name.rfind('.');
        const std::size_t extension =
            entry->IsDirectory() || dot == std::string::npos ? 0 : name.size() - dot - 1;
        // The same limits as in IsoFileName: 8 for level 1, else 31 characters with dot and
        // extension included, so an extension of 3 leaves 27 for the base.
        const std::size_t maxBase = FTree.IsoLevel1 ? 8 : (extension ? 30 - extension : 31);
        std::string unique;
        for (int counter = 1; unique.empty() || taken.Holds(unique); ++counter)
            unique = WithSuffix(name, counter, maxBase);
        // Recorded at once, or a third holder of the name would be given the same number.
        taken.Add(unique);
        FPlacement.UniqueIsoNames[entry] = std::move(unique);
    }
}

// Long names shortened to one identifier, or held twice by a folder, would hide one of the
// entries from every reader of the Joliet tree: the later ones get a number.
void ImageLayout::MakeJolietNamesUnique(const std::vector<const TBaseEntry*>& list) {
    // Each identifier is built once; the numbered ones are kept with the names taken.
    std::vector<std::u16string> identifiers;
    identifiers.reserve(list.size());
    for (const TBaseEntry* entry : list)
        identifiers.push_back(JolietIdentifier(*entry, FPlacement.JolietName(*entry)));
    // Two long names that differ only past the cut have equal identifiers, so the identifiers are
    // compared and not the names. They may not move or change while the views refer to them.
    const std::vector<std::u16string_view> views(identifiers.begin(), identifiers.end());
    TTakenNames<std::u16string> taken(views);
    for (const std::size_t i : LaterHolders(views)) {
        const TBaseEntry* entry = list[i];
        const bool version = FTree.IncludeIsoFileVersion && !entry->IsDirectory();
        // Sets aside two characters for the ";1" that JolietIdentifier appends, so that the
        // numbered name still fits the limit with its version.
        const std::size_t room = JolietNameLimit(FTree) - (version ? 2 : 0);
        const std::u16string& name = FPlacement.JolietName(*entry);
        const std::u16string stem =
            entry->IsDirectory() ? name.substr(0, room) : ShortenKeepingExtension(name, room);
        // The first is the bare name, which is stored; the second is the same name as it will be
        // recorded, version included. The comparison needs the second, since the names taken are
        // recorded identifiers.
        std::u16string unique, numbered;
        for (int counter = 1; numbered.empty() || taken.Holds(numbered); ++counter) {
            unique = NumberedJolietName(stem, counter, room);
            numbered = JolietIdentifier(*entry, unique);
        }
        FPlacement.UniqueJolietNames[entry] = std::move(unique);
        taken.Add(std::move(numbered));
    }
}

// Fills the folder's record list and brings it into recorded order. It must run for a folder
// before its directory table is sized or placed, as those steps walk this list and use the names
// settled here. Sub-folders are listed but not entered.
void ImageLayout::SortRecords(const TDirEntry& dir, bool joliet) {
    std::vector<const TBaseEntry*>& list = FPlacement.Folder(dir).Table(joliet).Records;
    list.clear();
    list.reserve(static_cast<std::size_t>(dir.DirCount()) + dir.FileCount());
    // Folders go in first, so when a folder and a file share a name, the file is the later holder
    // and gets the number.
    for (std::int32_t i = 0; i < dir.DirCount(); ++i)
        list.push_back(&dir.GetDirList(i));
    for (std::int32_t i = 0; i < dir.FileCount(); ++i)
        list.push_back(&dir.GetFileList(i));
    if (joliet) {
        MakeJolietNamesUnique(list);
        SortByIdentifier(list, [this](const TBaseEntry& e) { return &FPlacement.JolietName(e); });
    } else {
        MakeIsoNamesUnique(list);
        SortByIdentifier(list, [this](const TBaseEntry& e) { return &FPlacement.IsoName(e); });
    }
}

std::uint32_t ImageLayout::IsoDirectoryTableSize(const TDirEntry& dir, bool joliet) const {
    // Room for the two leading records, the folder itself and its parent: 2 * 34 bytes, or 2 * 40
    // with CGMS, the sizes BuildRootDirectoryRecord produces.
    std::uint32_t size = FTree.IncludeCGMSInISO ? 80 : 68;
    for (const TBaseEntry* entry : FPlacement.Folder(dir).Table(joliet).Records) {
        const std::uint32_t length = RecordLength(*entry, joliet);
        for (std::uint32_t k = 0; k < RecordCount(*entry); ++k) {
            // A record may not cross a sector boundary. With 2048-byte sectors, a size of 2040 and
            // a record of 44 bytes, size goes to 2048 and then to 2092. WriteRecord pads by the
            // same test; the two must stay alike, or the tables no longer match their sectors.
            if (size % kImageSectorSize + length > kImageSectorSize)
                size = (size + kImageSectorSize - 1) / kImageSectorSize * kImageSectorSize;
            size += length;
        }
    }
    return size;
}

// Assigns sectors depth first: the folder's own table, then each sub-folder with everything below
// it, in record order. On return lba is the first sector after the subtree, and the result is the
// number of sectors the subtree takes.
std::uint32_t ImageLayout::ComputeIsoDirectoryTableAllocation(const TDirEntry& dir, bool joliet,
                                                              std::uint32_t& lba) {
    const std::uint32_t length = (IsoDirectoryTableSize(dir, joliet) + kImageSectorSize - 1) /
                                 kImageSectorSize * kImageSectorSize;
    IsoTablePlacement& table = FPlacement.Folder(dir).Table(joliet);
    table.Lba = lba;
    table.Length = length;
    std::uint32_t sectors = length / kImageSectorSize;
    lba += sectors;
    for (const TBaseEntry* entry : table.Records)
        if (entry->IsDirectory())
            sectors += ComputeIsoDirectoryTableAllocation(static_cast<const TDirEntry&>(*entry),
                                                          joliet, lba);
    return sectors;
}

std::vector<std::uint8_t> ImageLayout::BuildRecord(const TBaseEntry& entry, bool joliet,
                                                   std::uint32_t extent, std::uint32_t length,
                                                   bool moreExtents) const {
    const std::vector<std::uint8_t> identifier = RecordIdentifier(entry, joliet);
    // Zero-filled, so that the fields not set below, such as bytes 1, 26 and 27, and whatever
    // follows the identifier stay zero.
    std::vector<std::uint8_t> record(RecordLength(entry, joliet), 0);
    record[0] = static_cast<std::uint8_t>(record.size());
    StoreBoth32(&record[2], extent);
    StoreBoth32(&record[10], length);
    const TDateParts local = DecodeDateTime(UtcToLocal(entry.UTCModificationTime()));
    record[18] = static_cast<std::uint8_t>(local.Year - 1900);
    record[19] = static_cast<std::uint8_t>(local.Month);
    record[20] = static_cast<std::uint8_t>(local.Day);
    record[21] = static_cast<std::uint8_t>(local.Hour);
    record[22] = static_cast<std::uint8_t>(local.Minute);
    record[23] = static_cast<std::uint8_t>(local.Second);
    const std::int32_t bias = entry.TimeBiais();
    // The offset is recorded in steps of 15 minutes as a signed byte: 120 gives 8, and -300 gives
    // -20, stored as 236. A value outside the tested range is recorded as 0.
    record[24] = static_cast<std::uint8_t>(bias >= -2047 && bias <= 2047 ? bias / 15 : 0);
    const std::uint32_t attributes = entry.IsDirectory()
                                         ? static_cast<const TDirEntry&>(entry).Attributes()
                                         : static_cast<const TFileEntry&>(entry).Attributes();
    const bool hidden = attributes & kFileAttributeHidden;
    record[25] = static_cast<std::uint8_t>((entry.IsDirectory() ? 2 : 0) | (hidden ? 1 : 0) |
                                           (moreExtents ? 0x80 : 0));
    StoreBoth16(&record[28], 1);
    record[32] = static_cast<std::uint8_t>(identifier.size());
    std::copy(identifier.begin(), identifier.end(), record.begin() + 33);
    return record;
}

// Builds the record for the folder itself or for its parent that opens any folder's table, not
// just the root's, and also the root record of the volume descriptor. The date comes from dir,
// place and length from the folder pointed to, whose sectors must be assigned by then.
std::vector<std::uint8_t> ImageLayout::BuildRootDirectoryRecord(const TDirEntry& dir, bool joliet,
                                                                bool doubleDot) const {
    // The root has no parent, so its second record points back to the root itself.
    const TDirEntry& target = doubleDot && dir.ParentDir() ? *dir.ParentDir() : dir;
    std::vector<std::uint8_t> record(FTree.IncludeCGMSInISO ? 40 : 34, 0);
    const std::vector<std::uint8_t> self = BuildRecord(dir, joliet, 0, 0, false);
    // Takes over just the 33 fixed bytes. Length, place, flags and identifier size still describe
    // an ordinary named record and are replaced below.
    std::copy(self.begin(), self.begin() + 33, record.begin());
    record[0] = static_cast<std::uint8_t>(record.size());
    const IsoTablePlacement& table = FPlacement.Folder(target).Table(joliet);
    StoreBoth32(&record[2], table.Lba);
    StoreBoth32(&record[10], table.Length);
    record[25] = 2;
    record[32] = 1;
    // A single byte 0 names the folder itself, a single byte 1 its parent.
    record[33] = doubleDot ? 1 : 0;
    return record;
}

void ImageLayout::WriteRecord(SectorOutput& out, std::uint32_t& position, const TBaseEntry& entry,
                              bool joliet) {
    const std::uint32_t count = RecordCount(entry);
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t extent = 0;
        std::uint32_t length = 0;
        if (entry.IsDirectory()) {
            const IsoTablePlacement& table =
                FPlacement.Folder(static_cast<const TDirEntry&>(entry)).Table(joliet);
            extent = table.Lba;
            length = table.Length;
        } else {
            const auto& file = static_cast<const TFileEntry&>(entry);
            const std::uint64_t size = static_cast<std::uint64_t>(file.Size());
            // Each further extent starts where the one before it ends, which holds as long as
            // kIsoMaxExtent is a whole number of sectors.
            extent = FPlacement.File(file).StartLba +
                     static_cast<std::uint32_t>(k * (kIsoMaxExtent / kImageSectorSize));
            // Full extents until the last, which gets the rest: a file of 2 * kIsoMaxExtent + 5
            // bytes gives two full records and one of 5.
            length = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(size - k * kIsoMaxExtent, kIsoMaxExtent));
            if (size == 0) length = 0;
        }
        const std::vector<std::uint8_t> record =
            BuildRecord(entry, joliet, extent, length, k + 1 < count);
        if (position % kImageSectorSize + record.size() > kImageSectorSize)
            position += out.PadToSector();
        out.WriteBytes(record);
        position += static_cast<std::uint32_t>(record.size());
    }
}

// Writes the folder's table and then, depth first, those of its sub-folders. This is the order in
// which ComputeIsoDirectoryTableAllocation assigned the sectors; any other order would put tables
// where the records do not point.
void ImageLayout::WriteIsoDirectoryTable(SectorOutput& out, const TDirEntry& dir, bool joliet) {
    std::uint32_t position = 0;
    for (const bool doubleDot : {false, true}) {
        const std::vector<std::uint8_t> record = BuildRootDirectoryRecord(dir, joliet, doubleDot);
        out.WriteBytes(record);
        position += static_cast<std::uint32_t>(record.size());
    }
    const IsoTablePlacement& table = FPlacement.Folder(dir).Table(joliet);
    for (const TBaseEntry* entry : table.Records)
        WriteRecord(out, position, *entry, joliet);
    out.PadToSector();
    const std::uint32_t length = table.Length;
    // The table may have been sized larger than its records (a record moved to a new sector).
    const std::uint32_t written =
        (position + kImageSectorSize - 1) / kImageSectorSize * kImageSectorSize;
    if (written < length) out.WriteZeroBytes(length - written);
    out.SetLba(out.Lba() + length / kImageSectorSize);
    for (const TBaseEntry* entry : table.Records)
        if (entry->IsDirectory())
            WriteIsoDirectoryTable(out, static_cast<const TDirEntry&>(*entry), joliet);
}

// The order vector serves as list and queue at once: each folder reached in it appends its sorted
// sub-folders at the end. Besides the size in bytes, the method leaves behind the path numbers and
// the order that WritePathTables uses later.
std::uint32_t ImageLayout::IsoPathTableSize(bool joliet) {
    // ECMA-119 6.9.1: level by level, within a level by parent number, then by identifier.
    std::vector<const TDirEntry*>& order = FPlacement.PathTableOrder(joliet);
    order.assign(1, &FTree.rootdir());
    // Goes by index, because the insert below can reallocate the vector and would invalidate
    // iterators.
    for (std::size_t next = 0; next < order.size(); ++next) {
        const TDirEntry* parent = order[next];
        // Numbers start at 1. A root with sub-folders A and B gives 1, 2 and 3, and the first
        // folder below A gets 4.
        FPlacement.Folder(*parent).Table(joliet).PathNumber = static_cast<std::int32_t>(next + 1);
        std::vector<const TDirEntry*> children;
        for (std::int32_t i = 0; i < parent->DirCount(); ++i)
            children.push_back(&parent->GetDirList(i));
        std::stable_sort(children.begin(), children.end(),
                         [&](const TDirEntry* a, const TDirEntry* b) {
                             return RecordIdentifier(*a, joliet) < RecordIdentifier(*b, joliet);
                         });
        order.insert(order.end(), children.begin(), children.end());
    }
    std::uint32_t size = 0;
    for (const TDirEntry* dir : order) {
        // The root and a folder with an empty identifier count one byte, the zero that
        // WritePathTables writes for them.
        const std::size_t n =
            dir->Root() ? 1 : std::max<std::size_t>(1, RecordIdentifier(*dir, joliet).size());
        size += IsoPathTableRowLength(n);
    }
    return size;
}

// Writes the same rows twice, little-endian first and big-endian second, matching the order of
// LPathTableLba and MPathTableLba. The rows hold the sector numbers of the directory tables, so
// those must be assigned before.
void ImageLayout::WritePathTables(SectorOutput& out, bool joliet) {
    const std::vector<const TDirEntry*>& order = FPlacement.PathTableOrder(joliet);
    for (const bool bigEndian : {false, true}) {
        const std::uint32_t start = out.Lba();
        std::vector<std::uint8_t> table;
        for (const TDirEntry* dir : order) {
            std::vector<std::uint8_t> identifier =
                dir->Root() ? std::vector<std::uint8_t>{0} : RecordIdentifier(*dir, joliet);
            if (identifier.empty()) identifier.push_back(0);
            // The length has to fit one byte. Joliet stops at 254, an even number, so that no
            // two-byte character is cut in half.
            const std::size_t n = std::min<std::size_t>(identifier.size(), joliet ? 254 : 255);
            std::uint8_t head[8] = {static_cast<std::uint8_t>(n), 0};
            const std::uint32_t extent = FPlacement.Folder(*dir).Table(joliet).Lba;
            const TDirEntry* parent = dir->ParentDir() ? dir->ParentDir() : dir;
            const auto parentNumber =
                static_cast<std::uint16_t>(FPlacement.Folder(*parent).Table(joliet).PathNumber);
            if (bigEndian) {
                StoreBE32(head + 2, extent);
                StoreBE16(head + 6, parentNumber);
            } else {
                StoreLE32(head + 2, extent);
                StoreLE16(head + 6, parentNumber);
            }
            table.insert(table.end(), head, head + 8);
            table.insert(table.end(), identifier.begin(),
                         identifier.begin() + static_cast<std::ptrdiff_t>(n));
            // Rows are kept at an even length: "ABC" takes 8 + 3 + 1 = 12 bytes.
            if (n % 2) table.push_back(0);
        }
        out.WriteBytes(table);
        out.PadToSector();
        out.SetLba(start + static_cast<std::uint32_t>((table.size() + kImageSectorSize - 1) /
                                                      kImageSectorSize));
    }
}

// Has to run when the layout is complete, since it records the places of the path tables and the
// root folder and the volume size. Type 1 is the primary descriptor, type 2 the supplementary one
// that Joliet uses.
void ImageLayout::WriteIsoVolumeDescriptor(SectorOutput& out, bool joliet) {
    const TVolumeParameters& vol = Volume();
    const TIsoParameters& p = joliet ? vol.Joliet : vol.Iso;
    TIsoVD vd;
    vd.SetVolumeDescriptorType(joliet ? 2 : 1);
    vd.SetVolumeDescriptorVersion(1);
    if (joliet) vd.SetJolietLevel(1);
    vd.SetText(IsoText::SystemIdentifier, p.SystemID);
    vd.SetText(IsoText::VolumeIdentifier, p.VolumeId);
    vd.SetText(IsoText::VolumeSetId, p.VolumeId);
    vd.SetText(IsoText::PublisherId, p.PublisherId);
    vd.SetText(IsoText::DataPreparerId, p.DataPreparerId);
    vd.SetText(IsoText::ApplicationId, p.ApplicationId);
    vd.SetTimeBiais(p.TimeBiais);
    // Zero means that no date is set and has to stay zero; with the bias added it would look like
    // a real date.
    const auto local = [&](TDateTime utc) {
        return utc == 0 ? 0 : utc + p.TimeBiais / kMinutesPerDay;
    };
    vd.SetDate(IsoDate::VolCreationDateTime, local(p.CreationDateTime));
    vd.SetDate(IsoDate::VolModificationDateTime, local(p.ModificationDateTime));
    vd.SetDate(IsoDate::VolExpirationDateTime, local(p.ExpirationDateTime));
    vd.SetDate(IsoDate::VolEffectiveDateTime, local(p.EffectiveDateTime));
    vd.SetVolumeSetSize(1);
    vd.SetVolumeSequenceNumber(1);
    vd.SetLogicalBlockSize(kImageSectorSize);
    vd.SetPathTableSize(p.PathTablesSize);
    vd.SetLPathTableLocation(p.LPathTableLba);
    vd.SetMPathTableLocation(p.MPathTableLba);
    // The descriptor's root record is always 34 bytes, whatever the tables carry.
    std::vector<std::uint8_t> root = BuildRootDirectoryRecord(FTree.rootdir(), joliet, false);
    // With CGMS the record is built with 40 bytes and says so in its first byte; as only its first
    // 34 are copied, the length has to be changed to match.
    root[0] = TIsoVD::kRootRecordSize;
    vd.SetDirRecordForRootDirectory(std::span<const std::uint8_t, TIsoVD::kRootRecordSize>(
        root.data(), TIsoVD::kRootRecordSize));
    vd.SetVolumeSpaceSize(static_cast<std::uint32_t>(vol.VolumeSize));
    vd.SetFileStructureVersion(1);
    out.WriteSectors(vd.pVd());
}

void ImageLayout::WriteDescriptorSetTerminator(SectorOutput& out) {
    // Type 255 ends the set. After the identifier "CD001" and version 1 the sector stays zero.
    std::array<std::uint8_t, kImageSectorSize> terminator{};
    terminator[0] = 255;
    std::copy_n("CD001", 5, terminator.begin() + 1);
    terminator[6] = 1;
    out.WriteSectors(terminator);
}

} // namespace pelvor
