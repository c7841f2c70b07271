/*
 * Finds a UDF volume on a medium and copies its folders and files into an image tree. Recognize
 * goes from the anchor through the volume descriptors to the partition maps and the root folder's
 * address, which it leaves in State; ReadTree then walks the folders from there, so Recognize must
 * have succeeded first. Block addresses are turned into absolute sectors by State::Sector, through
 * the virtual table or the metadata file's extents where a map needs them. Damage below the root
 * is logged and remembered while the rest of the tree is still read, and ReadTree then answers
 * false.
 */
#include "storage/udf_tree_reader.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/unicode_text.h"
#include "storage/image_tree.h"
#include "storage/imported_folders.h"
#include "storage/iso_tree_reader.h"
#include "storage/medium_reader.h"
#include "storage/udf_descriptors.h"

namespace pelvor {
// The records the reader's state keeps, named: members of a class with linkage may not have
// types of an anonymous namespace.
namespace udf_tree_reader {

// A block address inside a partition, by partition-map index.
struct LbAddr {
    std::uint32_t Block = 0;
    std::uint16_t Partition = 0;
};

// One decoded allocation descriptor. Length counts bytes and has 30 bits, because the top two bits
// of the recorded field hold the type.
struct Extent {
    std::uint32_t Type = 0; // 0 recorded, 1 allocated only, 2 neither, 3 next descriptors
    std::uint32_t Length = 0;
    LbAddr Where;
};

} // namespace udf_tree_reader

namespace {

using udf_tree_reader::Extent;
using udf_tree_reader::LbAddr;

// Logical blocks and sectors have the same size here; Recognize refuses a volume with another
// block size, so block counts can be used as sector counts.
constexpr std::uint32_t kBlock = MediumReader::kSectorSize;
// More allocation extent descriptors than this on one medium are taken as a loop.
constexpr int kMaxAllocationExtents = 4096;
// Virtual and metadata blocks go through at most two maps before a physical one; more is a
// loop between maps.
constexpr int kMaxMapHops = 3;
// The Non-Allocatable Space list of a UDF 1.50 volume: a hidden file of the root folder.
constexpr char16_t kNonAllocatableSpace[] = u"Non-Allocatable Space";
constexpr std::uint8_t kCharacteristicHidden = 0x01;
// UdfTag has no member for this descriptor, which continues a list of allocation descriptors that
// outgrew its block.
constexpr std::uint16_t kAllocationExtentTag = 258;

using Block = std::vector<std::uint8_t>;

// A File Entry keeps its creation time in the file-times extended attribute; without one
// the modification time stands for it.
TDateTime FileEntryCreationTime(const Block& entry) {
    UdfFileEntryInfo described;
    if (!ReadFileEntry(entry, described) || described.Times.Creation_time == 0)
        return described.Times.modification_time;
    return described.Times.Creation_time;
}

// Answers 0 for fewer than 16 bytes, a value that matches none of the tags compared here.
std::uint16_t TagOf(std::span<const std::uint8_t> d) {
    return d.size() >= 16 ? LoadLE16(d.data()) : 0;
}

// A d-string field: the CS0 text with its length in the last byte; NUL characters become "_".
std::string DString(std::span<const std::uint8_t> field) {
    if (field.empty()) return {};
    // The recorded length is held to the bytes before it: a last byte of 200 in a 128-byte field
    // reads as 127.
    const std::size_t used = std::min<std::size_t>(field.back(), field.size() - 1);
    std::u16string text = DecodeCs0(field.first(used));
    for (char16_t& c : text)
        if (c == 0) c = u'_';
    return Utf16ToUtf8(text);
}

// The caller must make sure that 12 bytes follow the offset; the offsets used here lie well inside
// a whole block.
UdfTimestamp TimestampAt(const Block& b, std::size_t offset) {
    return ReadTimestamp(std::span<const std::uint8_t, 12>(b.data() + offset, 12));
}

// The recorded values are the revision's digits in hexadecimal. 0x0102 and values not listed both
// give UDF_102.
TUDF_Revision RevisionOf(std::uint16_t value) {
    switch (value) {
    case 0x0150:
        return UDF_150;
    case 0x0200:
        return UDF_200;
    case 0x0201:
        return UDF_201;
    case 0x0250:
        return UDF_250;
    case 0x0260:
        return UDF_260;
    default:
        return UDF_102;
    }
}

// Accepts "VIDEO_TS.IFO" or "VTS_01_1.VOB", upper case only. The length is tested first, so that
// the fixed positions read after it exist.
bool IsDvdVideoName(const std::u16string& name) {
    const std::string n = Utf16ToUtf8(name);
    const auto digit = [&](std::size_t i) { return n[i] >= '0' && n[i] <= '9'; };
    std::string stem;
    if (n.size() == 12 && n.rfind("VIDEO_TS", 0) == 0)
        stem = "VIDEO_TS";
    else if (n.size() == 12 && n.rfind("VTS_", 0) == 0 && digit(4) && digit(5) && n[6] == '_' &&
             digit(7))
        stem = n.substr(0, 8);
    else
        return false;
    const std::string ext = n.substr(8);
    return ext == ".VOB" || ext == ".IFO" || ext == ".BUP";
}

// A long allocation descriptor holds its length in bytes 0 to 3, the block in 4 to 7 and the
// partition reference in 8 and 9. The length is left to callers that need it.
LbAddr LongAd(const std::uint8_t* p) {
    return {LoadLE32(p + 4), LoadLE16(p + 8)};
}

// What the reader needs of a File Entry or Extended File Entry.
struct FileEntryInfo {
    bool Directory = false;
    // The raw type byte, kept beside Directory because TakeVat has to tell a virtual allocation
    // table by it.
    std::uint8_t FileType = 0;
    // The size of the content in bytes, which may be less than the extents together hold.
    std::uint64_t Length = 0;
    TOn_Media_File_Time Times;
    std::uint8_t AllocationType = 0; // 0 short, 1 long, 2 extended, 3 embedded
    std::size_t AdOffset = 0;        // inside the entry's block
    // Bytes taken by the allocation descriptors, or by the room for the content itself when it is
    // embedded.
    std::size_t AdLength = 0;
};

} // namespace

// What Recognize finds out and the folder walk needs. The index of a map in Maps is the partition
// reference that recorded addresses carry, so the maps must stay in recorded order.
struct UdfVolumeReader::State {
    enum class Kind { Physical, Virtual, Metadata };
    struct Map {
        Kind Type = Kind::Physical;
        std::uint16_t PartitionNumber = 0;
        // In sectors, copied from the partition descriptor with the same number. Virtual and
        // metadata maps get them too, but Sector uses them on physical maps.
        std::uint32_t Start = 0, Length = 0;
        std::uint32_t MetadataFile = 0, MirrorFile = 0;
        std::vector<Extent> MetadataExtents; // the metadata file's extents, in the physical map
        std::vector<std::uint32_t> Vat;      // virtual block -> block of the physical map
        std::uint16_t Physical = 0;          // the map that virtual and metadata blocks land in
    };

    State(TImageTree& tree, MediumReader& medium) : Tree(tree), Medium(medium), Folders(false) {}

    TImageTree& Tree;
    MediumReader& Medium;
    std::vector<Map> Maps;
    LbAddr Root;
    // Entry addresses of the folders already visited, with the partition in the upper 32 bits and
    // the block in the lower.
    std::set<std::uint64_t> FoldersRead;
    ImportedFolders Folders;
    // Counts over all entries of the medium and is not reset between files, so a loop spread over
    // many entries is stopped too.
    int AllocationHops = 0;
    // Something was left out: the read answers false.
    bool Damaged = false;

    // The answer is always false, so a caller can return it directly; a caller that can go on
    // without the broken item ignores it.
    bool Fail(const std::string& what) {
        Tree.AddLog(LK_ERROR, "Damaged UDF file system: %s", {what});
        Damaged = true;
        return false;
    }

    // The absolute sector of a block, or false when the address lies outside its partition
    // or beyond the end of the medium.
    bool Sector(LbAddr a, std::uint32_t& sector, int hops = 0) const {
        // hops grows with each map passed, which ends the recursion even when maps refer to each
        // other in a ring.
        if (a.Partition >= Maps.size() || hops > kMaxMapHops) return false;
        const Map& m = Maps[a.Partition];
        if (m.Type == Kind::Physical) {
            // Added in 64 bits, since a large block number could wrap a 32-bit sum back onto a
            // valid sector.
            const std::uint64_t absolute = std::uint64_t{m.Start} + a.Block;
            if (a.Block >= m.Length || absolute >= Medium.SectorCount()) return false;
            sector = static_cast<std::uint32_t>(absolute);
            return true;
        }
        if (m.Type == Kind::Virtual) {
            // 0xFFFFFFFF marks a virtual block without a place on the medium. With Vat[5] = 900
            // and a physical partition starting at 272, virtual block 5 is sector 1172.
            if (a.Block >= m.Vat.size() || m.Vat[a.Block] == 0xFFFFFFFF ||
                m.Physical == a.Partition)
                return false;
            return Sector({m.Vat[a.Block], m.Physical}, sector, hops + 1);
        }
        std::uint64_t base = 0;
        // Walks the extents with base as the number of metadata blocks before the current one.
        // With extents of 32 blocks at 100 and at 500, metadata block 40 falls into the second as
        // block 500 + (40 - 32) = 508.
        for (const Extent& e : m.MetadataExtents) {
            const std::uint64_t blocks = (std::uint64_t{e.Length} + kBlock - 1) / kBlock;
            if (a.Block < base + blocks) {
                const std::uint64_t block = std::uint64_t{e.Where.Block} + (a.Block - base);
                return block <= 0xFFFFFFFF &&
                       Sector({static_cast<std::uint32_t>(block), e.Where.Partition}, sector,
                              hops + 1);
            }
            base += blocks;
        }
        return false;
    }

    // The first sector of Blocks consecutive blocks from Start when they are one run of
    // sectors on the medium.
    bool Run(LbAddr start, std::uint32_t blocks, std::uint32_t& first) const {
        std::uint32_t last = 0;
        // The test for zero blocks comes first because the terms after it subtract 1. The 64-bit
        // sum keeps the last block number from wrapping.
        return blocks > 0 && std::uint64_t{start.Block} + blocks - 1 <= 0xFFFFFFFF &&
               Sector(start, first) && Sector({start.Block + blocks - 1, start.Partition}, last) &&
               std::uint64_t{last} == std::uint64_t{first} + blocks - 1;
    }

    // Also hands back the absolute sector, which Fragments needs for a file embedded in its entry.
    bool ReadBlock(LbAddr a, Block& b, std::uint32_t& sector) {
        return Sector(a, sector) && Medium.ReadSector(b, sector);
    }

    // Decodes either kind of entry; the two differ in header length and in the offsets of most
    // times. It expects a whole block, since the fields are read at fixed offsets.
    bool ParseEntry(const Block& b, FileEntryInfo& info) {
        const std::uint16_t tag = TagOf(b);
        const bool extended = tag == static_cast<std::uint16_t>(UdfTag::ExtendedFileEntry);
        if (!extended && tag != static_cast<std::uint16_t>(UdfTag::FileEntry)) return false;
        // The last eight header bytes are the lengths of the extended attributes and of the
        // allocation descriptors. The descriptors start after the attributes: with 100 bytes of
        // attributes, a File Entry has them at 276.
        const std::size_t header = extended ? 216 : 176;
        const std::uint32_t eaLength = LoadLE32(&b[header - 8]);
        const std::uint32_t adLength = LoadLE32(&b[header - 4]);
        // Summed in 64 bits so that two huge lengths cannot wrap. Later code relies on this check
        // when it takes AdOffset and AdLength as lying inside the block.
        if (std::uint64_t{eaLength} + adLength > b.size() - header) return false;
        info.Directory = b[27] == static_cast<std::uint8_t>(UdfFileType::Directory);
        info.FileType = b[27];
        info.Length = LoadLE64(&b[56]);
        info.AllocationType = LoadLE16(&b[34]) & 7;
        info.AdOffset = header + eaLength;
        info.AdLength = adLength;
        const UdfTimestamp access = TimestampAt(b, extended ? 80 : 72);
        const UdfTimestamp modified = TimestampAt(b, extended ? 92 : 84);
        const UdfTimestamp attributes = TimestampAt(b, extended ? 116 : 96);
        // One offset is kept for all four times, the one recorded with the modification time.
        info.Times.Biais = modified.Bias;
        info.Times.Access_time = access.Utc;
        info.Times.modification_time = modified.Utc;
        info.Times.attributes_time = attributes.Utc;
        info.Times.Creation_time = extended ? TimestampAt(b, 104).Utc : FileEntryCreationTime(b);
        // The three bits can also give 4 to 7, which have no layout here, so such an entry is
        // refused.
        return info.AllocationType <= 3;
    }

    // The extents of an entry, following allocation extent descriptors; false when damaged.
    bool Extents(const Block& entry, const FileEntryInfo& info, std::uint16_t partition,
                 std::vector<Extent>& out) {
        // Bytes per descriptor for short, long and extended ones. Embedded content has no
        // descriptors, so callers must deal with type 3 before they come here.
        const std::size_t size = info.AllocationType == 0 ? 8 : info.AllocationType == 1 ? 16 : 20;
        // A copy, because a continuation block replaces it while info still describes the first
        // entry.
        Block current = entry;
        std::size_t offset = info.AdOffset, end = info.AdOffset + info.AdLength;
        while (AllocationHops <= kMaxAllocationExtents) {
            bool next = false;
            for (; offset + size <= end; offset += size) {
                const std::uint8_t* p = &current[offset];
                Extent e;
                const std::uint32_t raw = LoadLE32(p);
                // A raw value of 0x40000800 is type 1, allocated but not recorded, with a length
                // of 2048 bytes.
                e.Type = raw >> 30;
                e.Length = raw & 0x3FFFFFFF;
                if (e.Length == 0) return true; // the end of the descriptors
                if (info.AllocationType == 0)
                    e.Where = {LoadLE32(p + 4), partition};
                else if (info.AllocationType == 1)
                    e.Where = LongAd(p);
                else
                    e.Where = {LoadLE32(p + 12), LoadLE16(p + 16)};
                // Types 0 to 2 are part of the content and keep their place in the list,
                // unrecorded ones included, since the position of later bytes depends on them.
                if (e.Type != 3) {
                    out.push_back(e);
                    continue;
                }
                std::uint32_t sector = 0;
                // The hop is counted before the block is read. Once the limit is passed, later
                // calls fail at the outer loop as well.
                if (++AllocationHops > kMaxAllocationExtents ||
                    !ReadBlock(e.Where, current, sector) || TagOf(current) != kAllocationExtentTag)
                    return false;
                // A continuation block has its descriptors' length at byte 20 and the descriptors
                // from byte 24 on, so at most 2024 bytes can follow.
                const std::uint32_t length = LoadLE32(&current[20]);
                if (length > kBlock - 24) return false;
                offset = 24;
                end = 24 + length;
                next = true;
                // Leaves the descriptor loop so that the outer one starts on the new block.
                // Descriptors behind a type 3 one are not read.
                break;
            }
            // The list ended without a continuation; a rest shorter than one descriptor is
            // ignored.
            if (!next) return true;
        }
        return false;
    }

    // The bytes of a directory: embedded in its entry, or its recorded extents in order.
    bool Content(const Block& entry, const FileEntryInfo& info, std::uint16_t partition,
                 Block& out) {
        // The length comes from the medium, so it is limited before memory is taken for it.
        if (info.Length > MediumReader::kMaxTableBytes) return false;
        if (info.AllocationType == 3) {
            if (info.Length > info.AdLength) return false;
            // ParseEntry has checked that AdOffset plus AdLength fits the block, so with Length no
            // greater than AdLength both ends lie inside it.
            out.assign(entry.begin() + info.AdOffset, entry.begin() + info.AdOffset + info.Length);
            return true;
        }
        std::vector<Extent> extents;
        if (!Extents(entry, info, partition, extents)) return false;
        // Extents may name the same sectors again and again: more recorded bytes than the
        // medium holds is damage, not a directory.
        std::uint64_t recorded = 0;
        for (const Extent& e : extents)
            recorded += e.Type == 0 ? e.Length : 0;
        if (recorded > Medium.SectorCount() * kBlock) return false;
        out.clear();
        for (const Extent& e : extents) {
            if (out.size() >= info.Length) break;
            // The last extent is cut to the folder's length: for 3000 bytes in two extents of
            // 2048, the second gives 952. It is at least 1, as zero-length extents are not listed
            // and a full buffer has left the loop.
            const std::size_t want = std::min<std::uint64_t>(e.Length, info.Length - out.size());
            if (e.Type != 0) {
                // Zeros made up for a folder cost as much as zeros read.
                if (!Medium.Charge(want)) return false;
                out.resize(out.size() + want, 0);
                continue;
            }
            Block part;
            std::uint32_t sector = 0;
            // A metadata partition may map consecutive blocks anywhere: read block by block
            // only when the extent is not one run of sectors.
            const std::uint32_t blocks = static_cast<std::uint32_t>((want + kBlock - 1) / kBlock);
            if (std::uint64_t{e.Where.Block} + blocks - 1 > 0xFFFFFFFF) return false;
            if (Run(e.Where, blocks, sector)) {
                if (!Medium.ReadBytes(part, sector, want)) return false;
                out.insert(out.end(), part.begin(), part.end());
                continue;
            }
            for (std::uint32_t i = 0; i < blocks; ++i) {
                if (!ReadBlock({e.Where.Block + i, e.Where.Partition}, part, sector)) return false;
                // The last block gives only what is left: 5000 bytes are taken as 2048, 2048 and
                // 904.
                const std::size_t n = std::min<std::size_t>(kBlock, want - i * std::size_t{kBlock});
                out.insert(out.end(), part.begin(), part.begin() + static_cast<std::ptrdiff_t>(n));
            }
        }
        // Extents that end before the recorded length make the folder damaged, so its identifiers
        // are not read from a partial list.
        if (out.size() != info.Length) return false;
        return true;
    }

    // A file's bytes on the medium as fragments of absolute sectors.
    bool Fragments(const Block& entry, std::uint32_t entrySector, const FileEntryInfo& info,
                   std::uint16_t partition, Tfile_fragments& out) {
        if (info.AllocationType == 3) {
            if (info.Length > info.AdLength) return false;
            // The bytes lie inside the entry's own sector, so the fragment names that sector,
            // counts no whole blocks and carries the offset of the content. An empty file gets no
            // fragment.
            if (info.Length > 0)
                out.push_back({entrySector, 0, static_cast<std::int64_t>(info.Length),
                               static_cast<std::uint16_t>(info.AdOffset)});
            return true;
        }
        std::vector<Extent> extents;
        if (!Extents(entry, info, partition, extents)) return false;
        // Unrecorded extents are part of a file and read as zeros; a size beyond every extent
        // is not.
        std::uint64_t described = 0;
        for (const Extent& e : extents)
            described += e.Length;
        if (info.Length > described) return false;
        std::uint64_t covered = 0;
        // Extents past the file's length are ignored and the last one used is cut to it, so the
        // fragments' bytes add up to exactly info.Length.
        for (const Extent& e : extents) {
            if (covered >= info.Length) break;
            const std::uint64_t bytes = std::min<std::uint64_t>(e.Length, info.Length - covered);
            const std::uint32_t blocks = static_cast<std::uint32_t>((bytes + kBlock - 1) / kBlock);
            covered += bytes;
            if (e.Type != 0) {
                // The hole keeps its byte count, so the fragments after it stay at the right
                // position in the file.
                out.push_back({kHoleLba, 0, static_cast<std::int64_t>(bytes)});
                continue;
            }
            std::uint32_t first = 0;
            // A fragment names a first sector and a count, so each recorded extent must be one
            // run. There is no block-by-block way here as there is in Content.
            if (!Run(e.Where, blocks, first)) return false;
            out.push_back({first, blocks, static_cast<std::int64_t>(bytes)});
        }
        return true;
    }

    // The virtual allocation table of a write-once volume: its entry is the last recorded
    // sector, found from the end of the medium over unrecorded (zero) sectors.
    bool ReadVat(Map& map) {
        constexpr std::uint32_t kChunk = 64;
        const Map& physical = Maps[map.Physical];
        std::uint64_t end = Medium.SectorCount();
        Block chunk;
        // Goes backwards in chunks of up to 64 sectors and stops at the partition's start. With
        // 1000 sectors of which the last 70 are zero, the chunk from 936 to 999 is skipped and
        // sector 929 is found in the next one.
        while (end > physical.Start) {
            const auto count =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunk, end - physical.Start));
            const auto first = static_cast<std::uint32_t>(end - count);
            if (!Medium.ReadSectors(chunk, first, count)) return false;
            for (std::uint32_t i = count; i-- > 0;) {
                const auto at = chunk.begin() + static_cast<std::ptrdiff_t>(i) * kBlock;
                if (std::all_of(at, at + kBlock, [](std::uint8_t b) { return b == 0; })) continue;
                const Block entry(at, at + kBlock);
                // The first sector that is not all zero decides. If it holds no table, the search
                // does not go on.
                return TakeVat(map, entry);
            }
            end = first;
        }
        return false;
    }

    // The table's content is addressed through the map below, as the virtual map cannot be used
    // before its table is loaded.
    bool TakeVat(Map& map, const Block& entry) {
        FileEntryInfo info;
        Block table;
        if (!ParseEntry(entry, info) || !Content(entry, info, map.Physical, table)) return false;
        std::size_t first = 0, end = table.size();
        constexpr std::uint8_t kVatFileType = 248;
        static constexpr char kOldVatId[] = "*UDF Virtual Alloc Tbl";
        if (info.FileType == kVatFileType) {
            if (table.size() < 152) return false;
            // This form starts with a header that gives its own length in the first two bytes; the
            // block numbers follow it.
            first = LoadLE16(table.data());
        } else if (table.size() >= 36 &&
                   std::memcmp(&table[table.size() - 35], kOldVatId, sizeof kOldVatId - 1) == 0) {
            // The older form has the block numbers first and a 36-byte trailer, whose second byte
            // starts the identifier compared above.
            end = table.size() - 36;
        } else {
            return false;
        }
        // The header length is read from the medium and may point past the table.
        if (first > end) return false;
        // The position in the table is the virtual block number, so unmapped entries are stored
        // too; leaving them out would shift the ones after them.
        for (std::size_t pos = first; pos + 4 <= end; pos += 4)
            map.Vat.push_back(LoadLE32(&table[pos]));
        return true;
    }

    bool ReadFolder(TDirEntry& dir, LbAddr icb);
    void ReadIdentifiers(TDirEntry& dir, const Block& content, const TOn_Media_File_Time& times,
                         std::vector<std::pair<TDirEntry*, LbAddr>>& folders);
};

bool UdfVolumeReader::State::ReadFolder(TDirEntry& dir, LbAddr icb) {
    // A folder reached twice (a loop, or a folder listed in two places) is read once.
    if (!FoldersRead.insert((std::uint64_t{icb.Partition} << 32) | icb.Block).second)
        return Fail("folder \"" + dir.MediaPath() + "\" is listed more than once");
    Block entry;
    std::uint32_t sector = 0;
    FileEntryInfo info;
    if (!ReadBlock(icb, entry, sector) || !ParseEntry(entry, info))
        return Fail("the entry of folder \"" + dir.MediaPath() + "\" cannot be read");
    // Replaces the times passed to Folders.Place, which were those of the folder above. The root
    // gets its times here as well.
    dir.SetTimes(info.Times);
    Block content;
    if (!Content(entry, info, icb.Partition, content))
        return Fail("the content of folder \"" + dir.MediaPath() + "\" cannot be read");
    // Sub-folders are read once this folder's content is released, so that memory does not
    // grow with the depth of the tree.
    std::vector<std::pair<TDirEntry*, LbAddr>> folders;
    ReadIdentifiers(dir, content, info.Times, folders);
    // Swapping with an empty block gives the memory back; clear would keep the capacity during the
    // recursion.
    Block().swap(content);
    // The answers are not used: a sub-folder that fails has set Damaged, and its siblings are
    // still read. The pointers were collected earlier, so the folders must stay in place while
    // others are added.
    for (const auto& [sub, at] : folders)
        ReadFolder(*sub, at);
    return true;
}

void UdfVolumeReader::State::ReadIdentifiers(TDirEntry& dir, const Block& content,
                                             const TOn_Media_File_Time& times,
                                             std::vector<std::pair<TDirEntry*, LbAddr>>& folders) {
    // Used as the depth of the folder: 0 is taken as the root, and sub-folders are limited by it.
    const int depth = dir.Udf_directory_link_count();
    std::size_t pos = 0;
    while (pos + 38 <= content.size()) {
        const std::uint8_t* f = &content[pos];
        // Anything but an identifier ends the folder quietly, without marking it damaged.
        if (LoadLE16(f) != static_cast<std::uint16_t>(UdfTag::FileIdentifier)) break;
        const std::uint8_t characteristics = f[18];
        const std::size_t nameLength = f[19];
        const std::size_t useLength = LoadLE16(f + 36);
        // Both lengths come from the medium, so they are checked before the name is decoded. After
        // an overrun the next identifier cannot be located, which is why the loop ends.
        if (pos + 38 + useLength + nameLength > content.size()) {
            Fail("an identifier of folder \"" + dir.MediaPath() + "\" overruns it");
            break;
        }
        const LbAddr icb = LongAd(f + 20);
        const std::u16string name = DecodeCs0({f + 38 + useLength, nameLength});
        // Identifiers are padded to a multiple of 4: a name of 9 bytes without implementation use
        // makes 47 and moves on by 48. The step is taken before the tests below, so each of them
        // can simply continue.
        pos += (38 + useLength + nameLength + 3) & ~std::size_t{3};
        // Deleted entries and the parent entry are passed over.
        if ((characteristics & 0x0C) || name.empty()) continue;

        // Bit 0x02 marks a folder. It is created now and queued; its own entry is read by
        // ReadFolder later.
        if (characteristics & 0x02) {
            if (Tree.rfs_OnlyVideoDvdFiles && name != u"VIDEO_TS" && name != u"AUDIO_TS") continue;
            // The limit also bounds the recursion of ReadFolder. The folder is left out and the
            // rest of this one is still read.
            if (depth + 1 > kMaxImportedFolderDepth) {
                Fail("folders below \"" + dir.MediaPath() + "\" are nested too deeply");
                continue;
            }
            TDirEntry& sub = Folders.Place(dir, name, name, times,
                                           static_cast<std::uint32_t>(Tree.CurrentDirIndex()));
            folders.emplace_back(&sub, icb);
            continue;
        }
        if (Tree.rfs_OnlyVideoDvdFiles && !IsDvdVideoName(name)) continue;
        const bool hidden = characteristics & kCharacteristicHidden;
        // The volume's own bookkeeping is not content.
        if (hidden && depth == 0 && name == kNonAllocatableSpace) continue;
        Block entry;
        std::uint32_t sector = 0;
        FileEntryInfo info;
        Tfile_fragments fragments;
        if (!ReadBlock(icb, entry, sector) || !ParseEntry(entry, info) ||
            !Fragments(entry, sector, info, icb.Partition, fragments)) {
            // Costs this one file; the identifiers after it do not depend on its entry.
            Fail("the entry of file \"" + dir.MediaPath() + "\\" + Utf16ToUtf8(name) +
                 "\" cannot be read");
            continue;
        }
        // The start of this file is recorded as the DVD-Video start sector, which needs a real
        // sector and not a hole.
        if (name == u"VIDEO_TS.IFO" && !fragments.empty() && !fragments.front().IsHole())
            Tree.SetVideoDVDStartSector(static_cast<std::int32_t>(fragments.front().LBA));
        // The fragments hold absolute sectors, so the tree can refer to the data without knowing
        // the partition maps.
        Tree.AddImportedFile(dir, name, dir.GetAccessPath() + "\\" + Utf16ToUtf8(name), true,
                             info.Times, static_cast<std::int64_t>(info.Length), fragments,
                             hidden ? kFileAttributeHidden : 0);
    }
}

UdfVolumeReader::UdfVolumeReader(TImageTree& tree, MediumReader& medium)
    : FState(std::make_unique<State>(tree, medium)) {}

// Defined here because State is incomplete outside this source file and a smart pointer needs the
// whole type to destroy it.
UdfVolumeReader::~UdfVolumeReader() = default;

// Each stage needs the one before it: partition maps need the partition descriptors, the metadata
// file may need the virtual table, and the root folder needs all maps. Fields of vol are filled
// along the way, so a failed call can leave some of them set.
bool UdfVolumeReader::Recognize(std::uint32_t sessionStart, TVolumeParameters& vol) {
    State& s = *FState;
    TUdfParameters& udf = vol.Udf;
    Block b;
    // Guards the subtraction on an empty medium.
    const std::uint64_t last = s.Medium.SectorCount() > 0 ? s.Medium.SectorCount() - 1 : 0;
    for (const std::uint64_t at :
         {std::uint64_t{sessionStart} + 256, last, std::uint64_t{sessionStart}})
        if (at <= 0xFFFFFFFF && s.Medium.ReadSectors(b, static_cast<std::uint32_t>(at), 1) &&
            TagOf(b) == static_cast<std::uint16_t>(UdfTag::AnchorPointer)) {
            // The first place that holds an anchor wins. AnchorLba must be 0 on entry, because 0
            // is what tells afterwards that none was found.
            udf.AnchorLba = static_cast<std::uint32_t>(at);
            break;
        }
    if (udf.AnchorLba == 0) return s.Fail("no anchor volume descriptor");
    udf.MVDSLba = LoadLE32(&b[20]);
    udf.RVDSLba = LoadLE32(&b[28]);
    Block sequence;
    // The reserve sequence is read only when the main one cannot be. A recorded length below one
    // block still reads a whole block.
    if (!s.Medium.ReadBytes(sequence, udf.MVDSLba,
                            std::max<std::uint32_t>(LoadLE32(&b[16]), kBlock)) &&
        !s.Medium.ReadBytes(sequence, udf.RVDSLba,
                            std::max<std::uint32_t>(LoadLE32(&b[24]), kBlock)))
        return s.Fail("the volume descriptor sequences cannot be read");

    struct Partition {
        std::uint16_t Number;
        std::uint32_t Start, Length;
    };
    std::vector<Partition> partitions;
    Block lvd;
    // Collects first and judges later, since the logical volume descriptor may come before the
    // partitions its maps name.
    for (std::size_t pos = 0; pos + kBlock <= sequence.size(); pos += kBlock) {
        const Block d(sequence.begin() + static_cast<std::ptrdiff_t>(pos),
                      sequence.begin() + static_cast<std::ptrdiff_t>(pos + kBlock));
        const std::uint16_t tag = TagOf(d);
        if (tag == static_cast<std::uint16_t>(UdfTag::Terminating)) break;
        switch (static_cast<UdfTag>(tag)) {
        case UdfTag::PrimaryVolume: {
            udf.VolumeSetId = DString({&d[72], 128});
            const UdfTimestamp t = TimestampAt(d, 376);
            udf.RecordingDateTime = t.Utc;
            udf.TimeBiais = t.Bias;
            break;
        }
        case UdfTag::ImplementationUse:
            // A provisional name; the logical volume descriptor's own replaces it below.
            udf.VolumeId = DString({&d[116], 128});
            break;
        case UdfTag::Partition: {
            partitions.push_back({LoadLE16(&d[22]), LoadLE32(&d[188]), LoadLE32(&d[192])});
            const Partition& p = partitions.back();
            udf.PartitionStart = p.Start;
            udf.PartitionSize = p.Length;
            // The largest end of a partition: a start of 272 and a length of 1000 give at least
            // 1272. The sum is made in 64 bits.
            vol.VolumeSize =
                std::max<std::int64_t>(vol.VolumeSize, std::int64_t{p.Start} + p.Length);
            break;
        }
        case UdfTag::LogicalVolume:
            // With several of them in the sequence, the last one counts.
            lvd = d;
            break;
        default:
            break;
        }
    }
    // The values from the loop belong to whichever partition came last. The start stays 0 until
    // the first map has proved to be physical.
    udf.PartitionStart = 0;
    if (lvd.empty()) return s.Fail("no logical volume descriptor");
    udf.VolumeId = DString({&lvd[84], 128});
    if (LoadLE32(&lvd[212]) != kBlock) return s.Fail("a logical block size other than 2048");

    // Partition maps: type 1 physical, type 2 metadata (sparable ones read as physical).
    const std::uint32_t mapCount = LoadLE32(&lvd[268]);
    std::size_t pos = 440;
    for (std::uint32_t i = 0; i < mapCount && i < 64; ++i) {
        // The length byte must be present, at least 6 for the fields of a type 1 map, and must
        // keep the map inside the block. The minimum also makes pos move forward each round.
        if (pos + 2 > kBlock || lvd[pos + 1] < 6 || pos + lvd[pos + 1] > kBlock)
            return s.Fail("the partition maps overrun the logical volume descriptor");
        const std::uint8_t* m = &lvd[pos];
        State::Map map;
        if (m[0] == 1) {
            map.PartitionNumber = LoadLE16(m + 4);
        } else if (m[0] == 2 && m[1] >= 64) {
            // "*UDF Metadata Partition" fills all 23 characters and can be compared whole; the
            // virtual name is one shorter, so it is matched as a prefix.
            const std::string id(reinterpret_cast<const char*>(m + 5), 23);
            if (id.rfind("*UDF Virtual Partition", 0) == 0) map.Type = State::Kind::Virtual;
            if (id == "*UDF Metadata Partition") map.Type = State::Kind::Metadata;
            map.PartitionNumber = LoadLE16(m + 38);
            map.MetadataFile = LoadLE32(m + 40);
            map.MirrorFile = LoadLE32(m + 44);
        } else {
            return s.Fail("an unknown partition map");
        }
        bool found = false;
        for (const Partition& p : partitions)
            if (p.Number == map.PartitionNumber) {
                map.Start = p.Start;
                map.Length = p.Length;
                found = true;
            }
        // Without its partition a map has no start or length to turn blocks into sectors. It
        // cannot just be skipped, as that would shift the references of the maps after it.
        if (!found) return s.Fail("a partition map names a missing partition");
        s.Maps.push_back(map);
        pos += m[1];
    }
    if (s.Maps.empty() || s.Maps.front().Type != State::Kind::Physical)
        return s.Fail("no physical partition");
    udf.PartitionStart = s.Maps.front().Start;
    udf.PartitionSize = s.Maps.front().Length;
    // Virtual and metadata blocks land in the physical map of the same partition; metadata
    // blocks of a write-once volume go through its virtual map first.
    for (State::Map& map : s.Maps) {
        if (map.Type == State::Kind::Physical) continue;
        // Answers the first map of this kind on the same partition number, or the number of maps
        // when there is none.
        const auto kindIndex = [&](State::Kind kind) {
            for (std::size_t i = 0; i < s.Maps.size(); ++i)
                if (s.Maps[i].Type == kind && s.Maps[i].PartitionNumber == map.PartitionNumber)
                    return static_cast<std::uint16_t>(i);
            return static_cast<std::uint16_t>(s.Maps.size());
        };
        map.Physical = kindIndex(State::Kind::Physical);
        if (map.Type == State::Kind::Metadata && kindIndex(State::Kind::Virtual) < s.Maps.size())
            map.Physical = kindIndex(State::Kind::Virtual);
        if (map.Physical == s.Maps.size()) return s.Fail("a partition map without its partition");
    }
    // Comes before the metadata files, whose entries may have to be found through a virtual map.
    for (State::Map& map : s.Maps)
        if (map.Type == State::Kind::Virtual && !s.ReadVat(map)) {
            udf.PartitionStart = 0;
            return s.Fail("the virtual allocation table cannot be found");
        }

    // The metadata partition lies in the extents of its file (or of the mirror).
    for (std::size_t i = 0; i < s.Maps.size(); ++i) {
        State::Map& map = s.Maps[i];
        if (map.Type != State::Kind::Metadata) continue;
        const std::uint16_t physical = map.Physical;
        bool mapped = false;
        // The mirror is tried only when the main file gives no usable extents.
        for (const std::uint32_t file : {map.MetadataFile, map.MirrorFile}) {
            Block entry;
            std::uint32_t sector = 0;
            FileEntryInfo info;
            std::vector<Extent> extents;
            if (!s.ReadBlock({file, physical}, entry, sector) || !s.ParseEntry(entry, info) ||
                info.AllocationType > 1 || !s.Extents(entry, info, physical, extents))
                continue;
            // The metadata file lies in the partition below the metadata map, never in the
            // map it makes.
            if (std::any_of(extents.begin(), extents.end(),
                            [&](const Extent& e) { return e.Where.Partition != physical; }))
                continue;
            map.MetadataExtents = std::move(extents);
            // The file that was actually used, which is the mirror when the main one failed.
            udf.MetaDataFileStart = file;
            udf.MetaDataFileSize = static_cast<std::uint32_t>((info.Length + kBlock - 1) / kBlock);
            mapped = true;
            break;
        }
        udf.MirrorMetaDataFileStart = map.MirrorFile;
        if (!mapped) {
            udf.PartitionStart = 0;
            return s.Fail("the metadata file cannot be read");
        }
    }

    // The integrity descriptor: counts, unique identifiers and the revision needed to read.
    udf.LVISLba = LoadLE32(&lvd[436]);
    udf.Revision = UDF_102;
    // Optional: when it cannot be read, the counts are left alone, the revision stays at 1.02 and
    // nothing is marked damaged.
    if (udf.LVISLba != 0 && s.Medium.ReadSectors(b, udf.LVISLba, 1) &&
        TagOf(b) == static_cast<std::uint16_t>(UdfTag::LogicalVolumeIntegrity)) {
        udf.MaxUniqueId = static_cast<std::int64_t>(LoadLE64(&b[40]));
        const std::uint64_t count = LoadLE32(&b[72]);
        // Two tables of 4 bytes per partition lie between byte 80 and the implementation use. With
        // one partition it starts at 88, so the file count is at 120, the folder count at 124 and
        // the revision at 128.
        const std::uint64_t use = 80 + 8 * count;
        if (count < 200 && use + 42 <= kBlock) {
            udf.FileCount = LoadLE32(&b[use + 32]);
            udf.DirCount = LoadLE32(&b[use + 36]);
            udf.Revision = RevisionOf(LoadLE16(&b[use + 40]));
        }
    }

    // The file set descriptor gives the root folder.
    std::uint32_t sector = 0;
    // Byte 248 of the logical volume descriptor holds the file set's address, which goes through
    // the maps and so can be read only now.
    if (!s.ReadBlock(LongAd(&lvd[248]), b, sector) ||
        TagOf(b) != static_cast<std::uint16_t>(UdfTag::FileSet)) {
        udf.PartitionStart = 0;
        return s.Fail("no file set descriptor");
    }
    const UdfTimestamp recorded = TimestampAt(b, 16);
    // Takes the place of the time from the primary volume descriptor.
    udf.RecordingDateTime = recorded.Utc;
    udf.TimeBiais = recorded.Bias;
    if (udf.VolumeId.empty()) udf.VolumeId = DString({&b[112], 128});
    s.Root = LongAd(&b[400]);
    // Resolves the root's address once, both to check it and to record its absolute sector; the
    // walk itself starts from s.Root.
    if (!s.Sector(s.Root, udf.RootDirectoryLba)) {
        udf.PartitionStart = 0;
        return s.Fail("the root folder lies outside its partition");
    }
    udf.FileSystemAllocation = udf.MetaDataFileSize;
    return true;
}

bool UdfVolumeReader::ReadTree() {
    State& s = *FState;
    // Clears what an earlier step may have left, so the answer speaks for this walk alone.
    // FoldersRead is not cleared, so a second call would find the root already listed and fail.
    s.Damaged = false;
    return s.ReadFolder(s.Tree.rootdir(), s.Root) && !s.Damaged;
}

} // namespace pelvor
