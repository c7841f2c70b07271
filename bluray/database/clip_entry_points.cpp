/*
 * Reads a clip's entry-point map, joins its coarse and fine tables into complete entry points, and
 * writes the map back. Reading takes all the stream headers first and then follows each header's
 * address to its tables. Writing goes the other way: the tables are regenerated from the entry
 * points before anything is emitted, since the headers carry their sizes, and addresses are
 * patched in once positions are known. A block kept as raw bytes bypasses all of this.
 */
#include "bluray/database/clip_entry_points.h"

#include <algorithm>

#include "foundation/debug_out.h"

namespace pelvor {

namespace {

constexpr std::size_t kPidEntryBytes = 12;
constexpr std::size_t kCoarseBytes = 8;
constexpr std::size_t kFineBytes = 4;
// EP map addresses count from the reserved byte after the CPI type.
constexpr std::size_t kMapOrigin = 6;
constexpr std::uint32_t kFineSpnMask = 0x1FFFF;

// The entry point a search answers: the last one whose key lies below `key`, clamped to
// the first and the last.
template <typename Key, typename KeyOf>
const TEntryPoint* Search(const std::vector<TEntryPoint>& points, Key key, KeyOf keyOf) {
    // lower_bound finds the first key not below the one asked for, and the entry before it is the
    // answer, even on an exact match: with keys 100, 200 and 300, asking 200 gives 100 and asking
    // 250 gives 200. The points must be ascending and not empty.
    const auto from = std::lower_bound(points.begin(), points.end(), key,
                                       [&](const TEntryPoint& p, Key k) { return keyOf(p) < k; });
    return from == points.begin() ? &points.front() : &*(from - 1);
}

bool ReadTables(THdRecordCursor& block, TStreamPIDEntry& entry) {
    // Two bases apply: the map address counts from kMapOrigin, the fine table address from the
    // start of this map. Map address 14 means block offset 20, and a fine address of 12 then means
    // offset 32.
    const std::size_t mapStart = kMapOrigin + entry.EPMapForOneStreamPIDStartAddress;
    block.Seek(mapStart);
    entry.EPFineTableStartAddress = block.ReadCardinal();
    // The whole table is checked against the block before the first row is added, so an oversized
    // count fails without filling the collection.
    if (!block.Holds(std::size_t{entry.NumberOfEPCoarseEntries} * kCoarseBytes)) return false;
    for (std::size_t i = 0; i < entry.NumberOfEPCoarseEntries; ++i) {
        TEPCoarseTable& coarse = entry.EPCoarseTableCollection.emplace_back();
        const std::uint32_t word = block.ReadCardinal();
        coarse.RefToEPFineID = word >> 14;
        coarse.PTSEPCoarse = static_cast<std::uint16_t>(word & 0x3FFF);
        coarse.SPNEPCoarse = block.ReadCardinal();
    }
    block.Seek(mapStart + entry.EPFineTableStartAddress);
    if (!block.ok() || !block.Holds(std::size_t{entry.NumberOfEPFineEntries} * kFineBytes))
        return false;
    for (std::size_t i = 0; i < entry.NumberOfEPFineEntries; ++i) {
        // The word splits into 1, 3, 11 and 17 bits from the top; the shifts bind tighter than the
        // masks.
        const std::uint32_t word = block.ReadCardinal();
        entry.EPFineTableCollection.push_back(
            {static_cast<std::uint8_t>(word >> 31), static_cast<std::uint8_t>(word >> 28 & 7),
             static_cast<std::uint16_t>(word >> 17 & 0x7FF), word & kFineSpnMask});
    }
    return block.ok() && entry.BuildEntryPoints();
}

} // namespace

TEntryPoint& THDEntryPointsCollection::addInit(std::int64_t PTS, std::uint32_t SPN,
                                               std::uint8_t isAngleChangePoint,
                                               std::uint8_t IEndPosOffset) {
    return Items.emplace_back(TEntryPoint{PTS, SPN, isAngleChangePoint, IEndPosOffset});
}

const TEntryPoint* THDEntryPointsCollection::GetByPTS(std::int64_t pts) const {
    if (Items.empty()) return nullptr;
    // The comparison is strict, so a time equal to the last stamp goes on to the search and gets
    // the entry before it, if there is one.
    if (Items.back().PTSEPStart < pts) {
        DebugOutFmt("PTS to high. You asked %d, max is %d", pts, Items.back().PTSEPStart);
        return &Items.back();
    }
    if (pts < Items.front().PTSEPStart) {
        DebugOutFmt("PTS to low. You asked %d, min is %d", pts, Items.front().PTSEPStart);
        return &Items.front();
    }
    return Search(Items, pts, [](const TEntryPoint& p) { return p.PTSEPStart; });
}

const TEntryPoint* THDEntryPointsCollection::GetBySPN(std::uint32_t spn) const {
    if (Items.empty()) return nullptr;
    if (Items.back().SPNEPStart < spn) return &Items.back();
    return Search(Items, spn, [](const TEntryPoint& p) { return p.SPNEPStart; });
}

// Each coarse entry covers the fine entries from its RefToEPFineID up to the next coarse entry's,
// the last one up to the table's end. With references 0 and 3 and five fine entries the runs are
// 0-2 and 3-4. A reference lower than the one before it makes the earlier run empty.
bool TStreamPIDEntry::BuildEntryPoints() {
    EntryPointsCollection.Items.clear();
    const std::size_t fineCount = EPFineTableCollection.size();
    for (std::size_t i = 0; i < EPCoarseTableCollection.size(); ++i) {
        const TEPCoarseTable& coarse = EPCoarseTableCollection[i];
        const std::size_t end = i + 1 < EPCoarseTableCollection.size()
                                    ? EPCoarseTableCollection[i + 1].RefToEPFineID
                                    : fineCount;
        if (coarse.RefToEPFineID > fineCount || end > fineCount) {
            EntryPointsCollection.Items.clear();
            return false;
        }
        for (std::size_t j = coarse.RefToEPFineID; j < end; ++j) {
            // Coarse 3 and fine 1030 give (3 >> 1) << 20 | 1030 << 9 = 1048576 + 527360 = 1575936.
            // The low 9 bits are not stored, so stamps come out as multiples of 512.
            const TEPFineTable& fine = EPFineTableCollection[j];
            // Bit 19 of the time stamp is in both tables; the fine entry's is the exact one.
            const std::int64_t pts =
                std::int64_t{coarse.PTSEPCoarse >> 1} << 20 | std::int64_t{fine.PTSEPFine} << 9;
            // Only bits 31-17 of the coarse number are used: 0x00020010 with fine 0x00005 gives
            // 0x00020005.
            const std::uint32_t spn = (coarse.SPNEPCoarse & ~kFineSpnMask) | fine.SPNEPFine;
            EntryPointsCollection.addInit(pts, spn, fine.isAngleChangePoint,
                                          fine.IEndPositionOffset);
        }
    }
    return true;
}

// Every entry point yields one fine entry at the same index, which is why k can serve as the fine
// reference of a new run.
void TStreamPIDEntry::RebuildEPTables() {
    EPCoarseTableCollection.clear();
    EPFineTableCollection.clear();
    for (std::size_t k = 0; k < EntryPointsCollection.Items.size(); ++k) {
        const TEntryPoint& point = EntryPointsCollection.Items[k];
        const auto coarsePts = static_cast<std::uint16_t>(point.PTSEPStart >> 19);
        // Bit 19 is shifted out of the comparison because the fine entry carries it: coarse stamps
        // 6 and 7 share a run, 8 starts another.
        const bool newRun =
            EPCoarseTableCollection.empty() ||
            EPCoarseTableCollection.back().PTSEPCoarse >> 1 != coarsePts >> 1 ||
            EPCoarseTableCollection.back().SPNEPCoarse >> 17 != point.SPNEPStart >> 17;
        if (newRun)
            EPCoarseTableCollection.push_back(
                {static_cast<std::uint32_t>(k), coarsePts, point.SPNEPStart});
        EPFineTableCollection.push_back({point.isAngleChangePoint, point.IEndPositionOffset,
                                         static_cast<std::uint16_t>(point.PTSEPStart >> 9 & 0x7FF),
                                         point.SPNEPStart & kFineSpnMask});
    }
}

// Entries are appended, so this expects a fresh object; after a false return it may hold a partly
// read map.
bool TblkCPI::Read(THdRecordCursor& cursor, bool loadEPMap) {
    const std::size_t start = cursor.Position();
    Length = cursor.ReadCardinal();
    if (!cursor.ok() || !cursor.Holds(Length)) return false;
    if (Length == 0) return true;
    // The inner cursor starts at the Length field, so block offsets include those 4 bytes. The
    // outer cursor moves past the block before parsing and ends there whatever the tables hold.
    THdRecordCursor block(cursor.File().subspan(start, 4 + std::size_t{Length}));
    cursor.SkipBytes(Length);
    if (!loadEPMap) {
        KeptBlock.Assign(block.File());
        return true;
    }
    block.Seek(4);
    CPIType = block.ReadWord();
    block.SkipBytes(1);
    NumberOfStreamPIDEntries = block.ReadByte();
    if (!block.Holds(std::size_t{NumberOfStreamPIDEntries} * kPidEntryBytes)) return false;
    for (std::size_t i = 0; i < NumberOfStreamPIDEntries; ++i) {
        TStreamPIDEntry& entry = Entries.emplace_back();
        entry.StreamPID = block.ReadWord();
        // The coarse count straddles both reads, 2 bits in the word and 14 in the cardinal: w =
        // 0x0006 and v = 0x00040005 give stream type 1, 32768 + 1 = 32769 coarse entries and 5
        // fine ones.
        const std::uint16_t w = block.ReadWord();
        const std::uint32_t v = block.ReadCardinal();
        entry.EPStreamType = static_cast<std::uint8_t>(w >> 2 & 0xF);
        entry.NumberOfEPCoarseEntries = (std::uint32_t{w} & 3) << 14 | v >> 18;
        entry.NumberOfEPFineEntries = v & 0x3FFFF;
        entry.EPMapForOneStreamPIDStartAddress = block.ReadCardinal();
    }
    for (TStreamPIDEntry& entry : Entries)
        if (!ReadTables(block, entry)) return false;
    return block.ok();
}

void TblkCPI::Write(THdRecordWriter& writer) {
    if (!KeptBlock.Empty()) return writer.WriteBlob(KeptBlock);
    const std::size_t start = writer.Position();
    if (Entries.empty()) return writer.WriteCardinal(0);
    // Must come before the headers, which take their counts from the rebuilt tables. Changes made
    // directly to the coarse or fine tables are lost here; edit the entry points instead.
    for (TStreamPIDEntry& entry : Entries)
        entry.RebuildEPTables();

    const std::size_t lengthOffset = writer.ReserveCardinal();
    writer.WriteWord(CPIType);
    writer.WriteByte(0);
    writer.WriteByte(static_cast<std::uint8_t>(Entries.size()));
    std::vector<std::size_t> mapOffsets;
    for (const TStreamPIDEntry& entry : Entries) {
        writer.WriteWord(entry.StreamPID);
        // Packs 48 bits: 10 zero bits, 4 of stream type, 16 of coarse count and 18 of fine count.
        // They go out as 32 + 16 bits, while Read takes them as 16 + 32.
        const std::uint64_t counts = std::uint64_t{entry.EPStreamType & 0xFu} << 34 |
                                     std::uint64_t{entry.EPCoarseTableCollection.size() & 0xFFFF}
                                         << 18 |
                                     (entry.EPFineTableCollection.size() & 0x3FFFF);
        writer.WriteCardinal(static_cast<std::uint32_t>(counts >> 16));
        writer.WriteWord(static_cast<std::uint16_t>(counts));
        mapOffsets.push_back(writer.ReserveCardinal());
    }
    const std::size_t origin = start + kMapOrigin;
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        TStreamPIDEntry& entry = Entries[i];
        entry.EPMapForOneStreamPIDStartAddress =
            static_cast<std::uint32_t>(writer.Position() - origin);
        writer.PatchCardinal(mapOffsets[i], entry.EPMapForOneStreamPIDStartAddress);
        const std::size_t fineOffset = writer.ReserveCardinal();
        for (const TEPCoarseTable& coarse : entry.EPCoarseTableCollection) {
            writer.WriteCardinal(coarse.RefToEPFineID << 14 | (coarse.PTSEPCoarse & 0x3FFFu));
            writer.WriteCardinal(coarse.SPNEPCoarse);
        }
        // The distance includes the address field itself: with two coarse entries it is 4 + 2 * 8
        // = 20.
        entry.EPFineTableStartAddress = static_cast<std::uint32_t>(
            writer.Position() - origin - entry.EPMapForOneStreamPIDStartAddress);
        writer.PatchCardinal(fineOffset, entry.EPFineTableStartAddress);
        for (const TEPFineTable& fine : entry.EPFineTableCollection)
            writer.WriteCardinal(std::uint32_t{fine.isAngleChangePoint & 1u} << 31 |
                                 std::uint32_t{fine.IEndPositionOffset & 7u} << 28 |
                                 std::uint32_t{fine.PTSEPFine & 0x7FFu} << 17 |
                                 (fine.SPNEPFine & kFineSpnMask));
    }
    // Length leaves out its own 4 bytes, matching the 4 + Length span that Read cuts out.
    writer.PatchCardinal(lengthOffset, static_cast<std::uint32_t>(writer.Position() - start - 4));
}

} // namespace pelvor
