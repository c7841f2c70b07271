// The user data of a disc image kept as whole CD sectors (the data file of a BIN/CUE pair),
// shown as the stream of 2048-byte sectors that the file-system readers expect.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/stream.h"
#include "storage/stream_interfaces.h"
#include "storage/zel_file_stream.h"

namespace pelvor {

// Where the sectors of a file lie: each is PhysicalSectorSize bytes holding 2048 bytes of user
// data at PhysicalSectorOffset; sector 0 of the stream is the file's FirstSector, and the
// stream holds SectorCount sectors.
struct TRawSectorLayout {
    std::int32_t PhysicalSectorSize = 2048;
    std::int32_t PhysicalSectorOffset = 0;
    std::uint32_t FirstSector = 0;
    std::uint32_t SectorCount = 0;
};

// Read-only. Clones share the open file and read it at positions, each with a position of
// its own. A file shorter than the layout ends the data with its last byte.
class TRawSectorStream : public TStream, public IStreamClone, public IPositionedRead {
public:
    // Raises EStreamError for a layout whose user data does not fit in its sectors.
    TRawSectorStream(std::shared_ptr<TZelFileStream> File, const TRawSectorLayout& Layout);

    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(std::int64_t NewSize) override;
    std::int64_t GetSize() override { return FSize; }

    std::int32_t ReadAt(std::int64_t Position, void* Buffer, std::int32_t Count) override;
    std::unique_ptr<TStream> clone() override;

private:
    std::shared_ptr<TZelFileStream> FFile;
    TRawSectorLayout FLayout;
    std::int64_t FSize;
    std::int64_t FPosition = 0;
    // Whole sectors read in one go, from which the user data is copied.
    std::vector<std::uint8_t> FSectors;
};

} // namespace pelvor
