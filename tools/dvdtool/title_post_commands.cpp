/*
 * Replaces the post commands of the first title chain by building a second title-set IFO in
 * memory. The chain table is allocated anew because its size depends on the command counts; the
 * other tables and the attributes come from the source IFO. The result is saved as IFO and backup,
 * and the sector layout of the folder is then worked out again. The command limit and the chain
 * copies are checked before the first save, so a failure there leaves the files on disk as they
 * were.
 */
#include "title_post_commands.h"

#include <cstring>
#include <vector>

#include "dvd/ifo/ifo.h"
#include "dvd/ifo/title_set_reallocator.h"
#include "foundation/format.h"

namespace pelvor {
namespace {

// A chain's command table holds at most this many commands.
constexpr std::size_t kMaxChainCommands = 128;
// The chain header up to its sub-table offsets.
constexpr std::size_t kChainHeaderFields = 0xE4;

// A size of 0 succeeds before the offsets are looked at, so a sub-table that a chain does not have
// needs no special case in the callers. A null from BytesAt on either side fails the copy.
bool CopyChainBytes(const TPGC_Table& from, std::uint64_t fromAt, TPGC_Table& to,
                    std::uint64_t toAt, std::uint64_t size) {
    if (size == 0) return true;
    const std::uint8_t* source = from.BytesAt(fromAt, size);
    std::uint8_t* target = to.BytesAt(toAt, size);
    if (!source || !target) return false;
    std::memcpy(target, source, size);
    return true;
}

// Counts are held in 64 bits so that their sums, and the byte sizes of 8 times a count, cannot
// wrap.
struct ChainCommandCounts {
    std::uint64_t pre = 0, post = 0, cell = 0;
};

// An offset of 0 means the chain has no command table; the counts are then all 0 and are not read
// from it.
ChainCommandCounts CommandCountsOf(const TPGC_Table& chain) {
    if (!chain.OffsetToCommand()) return {};
    return {chain.CtNumberOfPreCommands(), chain.CtNumberOfPostCommands(),
            chain.CtNumberOfCellCommands()};
}

// Everything of a chain but its post commands, which become `post`.
bool CopyChain(const TPGC_Table& from, TPGC_Table& to, std::span<const TVmCommand> post) {
    const auto [pre, oldPost, cell] = CommandCountsOf(from);
    // Stopping before the sub-table offsets matters: `to` keeps the offsets of its own allocation,
    // which differ from those of `from` once the number of commands changes.
    if (!CopyChainBytes(from, 0, to, 0, kChainHeaderFields)) return false;
    if (to.OffsetToCommand()) {
        to.SetCtNumberOfPreCommands(static_cast<std::uint16_t>(pre));
        to.SetCtNumberOfPostCommands(static_cast<std::uint16_t>(post.size()));
        to.SetCtNumberOfCellCommands(static_cast<std::uint16_t>(cell));
        // The commands follow the 8-byte header of the command table and take 8 bytes each, in the
        // order pre, post, cell. The cell commands therefore move when the number of post commands
        // changes: with 2 pre, 3 old post and 1 new post command they are read 48 bytes into the
        // old table and written 32 bytes into the new one.
        const std::uint64_t fromCommands = from.OffsetToCommand() + 8u;
        const std::uint64_t toCommands = to.OffsetToCommand() + 8u;
        if (!CopyChainBytes(from, fromCommands, to, toCommands, 8 * pre) ||
            !CopyChainBytes(from, fromCommands + 8 * (pre + oldPost), to,
                            toCommands + 8 * (pre + post.size()), 8 * cell))
            return false;
        for (std::size_t i = 0; i < post.size(); ++i)
            std::memcpy(to.GetCtPostCommandsbytes(static_cast<int>(i)), post[i].data(), 8);
    }
    // The program map has one byte a program, the playback table 24 bytes a cell and the position
    // table 4 bytes a cell. Each is found through the offset of its own side, since the two
    // layouts can differ.
    return CopyChainBytes(from, from.OffsetToProgramMap(), to, to.OffsetToProgramMap(),
                          from.NumberOfPrograms()) &&
           CopyChainBytes(from, from.OffsetToCellPlaybackInfoTable(), to,
                          to.OffsetToCellPlaybackInfoTable(), 24u * from.NumberOfCells()) &&
           CopyChainBytes(from, from.OffsetToCellPositionInfoTable(), to,
                          to.OffsetToCellPositionInfoTable(), 4u * from.NumberOfCells());
}

} // namespace

std::string WriteTitlePostCommands(const std::filesystem::path& videoTs,
                                   std::span<const TVmCommand> commands) {
    const std::filesystem::path file = videoTs / "VTS_01_0.IFO";
    TIfo source;
    source.LoadFromFile(file);
    if (!source.GoodIFO() || !source.VTS())
        return Format("%s is not a readable title-set IFO", file.string());
    const TTitle_Program_Chain_Table& chains = source.VTS_PGCI_Table();
    const int count = chains.PGC_Tables_Count();
    if (count == 0) return Format("%s has no title chain", file.string());

    // One entry a chain in each of the three, in chain order; AllocFor needs all of them before
    // any chain can be copied.
    std::vector<std::uint8_t> programs, cells, commandCounts;
    for (int i = 0; i < count; ++i) {
        const TPGC_Table& chain = *chains.GetVTS_PGC(i);
        const ChainCommandCounts counts = CommandCountsOf(chain);
        // For the first chain, 10 pre, 20 new post and 100 cell commands make 130 and are refused.
        // The limit also keeps the total within the 8 bits it is narrowed to below.
        const std::uint64_t total =
            counts.pre + (i == 0 ? commands.size() : counts.post) + counts.cell;
        if (total > kMaxChainCommands)
            return Format("chain %d would hold %d commands, more than %d", i + 1,
                          static_cast<int>(total), static_cast<int>(kMaxChainCommands));
        programs.push_back(chain.NumberOfPrograms());
        cells.push_back(chain.NumberOfCells());
        commandCounts.push_back(static_cast<std::uint8_t>(total));
    }
    TTitle_Program_Chain_Table rebuilt;
    rebuilt.SetFps(chains.Fps());
    rebuilt.AllocFor(programs, cells, commandCounts);
    for (int i = 0; i < count; ++i) {
        rebuilt.SetPGCCategory(i, chains.GetPGCCategory(i));
        const std::span<const TVmCommand> post = i == 0 ? commands : std::span<const TVmCommand>{};
        if (!CopyChain(*chains.GetVTS_PGC(i), *rebuilt.GetVTS_PGC(i), post))
            return Format("chain %d of %s is cut short", i + 1, file.string());
    }

    TIfo vts;
    vts.AllocVTSFromMultiTables(&source.VTS_PTT_SRPT(), &rebuilt, &source.VTSM_PGCI_UT_Table(),
                                &source.VTS_TMAPTI_Table(), &source.VTSM_C_ADT_Table(),
                                &source.VTSM_VOBU_ADMAP_Table(), &source.VTS_C_ADT_Table(),
                                &source.VTS_VOBU_ADMAP_Table());
    // The attribute blocks and the category; the reallocation below fixes the sectors.
    constexpr std::size_t kAttributesAt = 0x100, kAttributesSize = 0x300;
    // One block from 0x100 up to, but not including, 0x400; a source too short for it is reported
    // before anything is saved.
    const std::uint8_t* attributes = source.BytesAt(kAttributesAt, kAttributesSize);
    if (!attributes) return Format("%s is cut short", file.string());
    std::memcpy(vts.BytesAt(kAttributesAt, kAttributesSize), attributes, kAttributesSize);
    vts.SetVTSCategory(source.VTSCategory());
    vts.SetStartSectorOfMenuVob(source.StartSectorOfMenuVob());
    vts.SetStartSectorOfTitleVob(source.StartSectorOfTitleVob());
    try {
        // The IFO is written before its backup, so when the second save throws, the first file has
        // already been replaced. Either exception becomes the returned text.
        vts.SaveToFile(file);
        vts.SaveToFile(videoTs / "VTS_01_0.BUP");
    } catch (const std::exception& error) {
        return error.what();
    }
    // Works on the files in the folder, so it has to come after both saves; a negative answer is a
    // failure.
    TTitleSetReAllocator layout(videoTs);
    if (layout.CheckAndReallocate() < 0)
        return Format("the sectors of %s cannot be laid out again", videoTs.string());
    return {};
}

} // namespace pelvor
