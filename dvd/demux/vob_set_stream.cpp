/*
 * Presents the numbered VOB files of a title set as one read-only stream. The constructor asks the
 * folder for each file's size and builds a table of start offsets; Read uses it to turn the stream
 * position into a file and an offset, and Seek only moves that position.
 */
#include "dvd/demux/vob_set_stream.h"

#include <algorithm>

#include "foundation/format.h"

namespace pelvor {

TVobSetStream::TVobSetStream(std::shared_ptr<const IVideoTsFolder> folder, int title_set,
                             std::shared_ptr<const void> owner)
    : FFolder(std::move(folder)), FOwner(std::move(owner)) {
    // Holds one entry more than FNames: files of 1000 and 500 bytes give 0, 1000, 1500. Read
    // relies on that last entry to find where the final file ends.
    FStarts.push_back(0);
    for (int part = 1; FFolder && part <= 9; ++part) {
        std::string name = Format("VTS_%.2d_%d.VOB", title_set, part);
        const std::optional<std::uint64_t> size = FFolder->FileSize(name);
        // The first gap in the numbering ends the set.
        if (!size) break;
        FSize += std::int64_t(*size);
        FStarts.push_back(FSize);
        FNames.push_back(std::move(name));
    }
}

std::int32_t TVobSetStream::Read(void* Buffer, std::int32_t Count) {
    auto* dest = static_cast<std::uint8_t*>(Buffer);
    std::int32_t done = 0;
    while (done < Count && FPosition < FSize) {
        // The member holding the position: the last whose start is not after it.
        const auto member = std::size_t(
            std::upper_bound(FStarts.begin(), FStarts.end(), FPosition) - FStarts.begin() - 1);
        // With those sizes, position 1000 falls in the second file at offset 0.
        const std::int64_t offset = FPosition - FStarts[member];
        const std::int64_t wanted =
            std::min<std::int64_t>(Count - done, FStarts[member + 1] - FPosition);
        const std::size_t got = FFolder->ReadAt(FNames[member], std::uint64_t(offset),
                                                {dest + done, std::size_t(wanted)});
        // A failure after some bytes were copied returns those bytes.
        if (got == 0) return done > 0 ? done : -1;
        done += std::int32_t(got);
        FPosition += std::int64_t(got);
    }
    return done;
}

std::int32_t TVobSetStream::Write(const void*, std::int32_t) {
    throw EWriteError("a title set's VOB files are read only");
}

std::int64_t TVobSetStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    const std::int64_t base = Origin == TSeekOrigin::soBeginning ? 0
                              : Origin == TSeekOrigin::soCurrent ? FPosition
                                                                 : FSize;
    // A position past the end is kept; Read then returns 0.
    FPosition = std::max<std::int64_t>(0, base + Offset);
    return FPosition;
}

void TVobSetStream::SetSize(std::int64_t) {
    throw EWriteError("a title set's VOB files are read only");
}

} // namespace pelvor
