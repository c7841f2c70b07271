/*
 * Reads sectors from a stream under a byte budget fixed by the stream's size. ReadSectors makes
 * the bounds checks, the charge and the read, and both ReadBytes and ReadSector go through it.
 * ReadSector also keeps a window of sectors read ahead, which it can still serve once the budget
 * is spent.
 */
#include "storage/medium_reader.h"

namespace pelvor {
namespace {

// A sound file system reads each of its sectors about once; twice the medium leaves room
// for the recognition and the descriptor copies, the constant for tiny media.
constexpr std::uint64_t kBudgetPerMediumByte = 2;
constexpr std::uint64_t kBudgetFloor = 1ull << 20;

} // namespace

// A negative stream size counts as empty, and a partial sector at the end is left out. A
// one-sector medium gets 2,048 * 2 + 1,048,576 = 1,052,672 bytes of budget.
MediumReader::MediumReader(TStream& stream)
    : FStream(stream),
      FSectors(static_cast<std::uint64_t>(std::max<std::int64_t>(stream.GetSize(), 0)) /
               kSectorSize),
      FBudget(FSectors * kSectorSize * kBudgetPerMediumByte + kBudgetFloor) {}

bool MediumReader::Charge(std::uint64_t bytes) {
    // Compares with what is left before adding, so a huge length cannot wrap around. With a budget
    // of 100 and 90 charged, 20 more sets 101, and the reader stays exhausted.
    FCharged = bytes > FBudget - std::min(FCharged, FBudget) ? FBudget + 1 : FCharged + bytes;
    return !BudgetExhausted();
}

bool MediumReader::ReadSectors(std::vector<std::uint8_t>& buffer, std::uint32_t sector,
                               std::uint64_t count) {
    // The order matters: sector > FSectors guards the subtraction after it, and Charge comes last
    // so that a request out of bounds costs nothing.
    if (count == 0 || count * kSectorSize > kMaxTableBytes || sector > FSectors ||
        count > FSectors - sector || !Charge(count * kSectorSize))
        return false;
    const std::int64_t position = std::int64_t{sector} * kSectorSize;
    if (FStream.Seek(position, TSeekOrigin::soBeginning) != position) return false;
    buffer.resize(count * kSectorSize);
    std::size_t done = 0;
    while (done < buffer.size()) {
        const auto asked =
            static_cast<std::int32_t>(std::min<std::size_t>(buffer.size() - done, 1 << 30));
        const std::int32_t got = FStream.Read(buffer.data() + done, asked);
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool MediumReader::ReadSector(std::vector<std::uint8_t>& buffer, std::uint32_t sector) {
    // FLastSector starts with all bits set, so adding 1 wraps to 0 and a first request for sector
    // 0 counts as sequential.
    const bool sequential = FLastSector + 1 == sector;
    FLastSector = sector;
    if (sector >= FAheadFirst && sector - FAheadFirst < FAheadCount) {
        const auto offset = static_cast<std::ptrdiff_t>(sector - FAheadFirst) * kSectorSize;
        buffer.assign(FAhead.begin() + offset, FAhead.begin() + offset + kSectorSize);
        return true;
    }
    if (!sequential || sector >= FSectors) return ReadSectors(buffer, sector, 1);
    const auto count =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(kReadAheadSectors, FSectors - sector));
    // The window is emptied before its buffer is overwritten, since a failed read can leave the
    // buffer half filled.
    FAheadCount = 0;
    // A bad sector further along the run must not fail this one, so it is tried alone; the failed
    // run stays charged.
    if (!ReadSectors(FAhead, sector, count)) return ReadSectors(buffer, sector, 1);
    FAheadFirst = sector;
    FAheadCount = count;
    buffer.assign(FAhead.begin(), FAhead.begin() + kSectorSize);
    return true;
}

bool MediumReader::ReadBytes(std::vector<std::uint8_t>& buffer, std::uint32_t sector,
                             std::uint64_t length) {
    // Rounds up, so 2,049 bytes take two sectors. A length of 0 asks for no sectors and is
    // refused.
    if (!ReadSectors(buffer, sector, (length + kSectorSize - 1) / kSectorSize)) return false;
    buffer.resize(length);
    return true;
}

} // namespace pelvor
