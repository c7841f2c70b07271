#include "storage/entry_table_room.h"

#include <algorithm>

#include "storage/image_sector.h"
#include "storage/udf_descriptors.h"

namespace pelvor {
namespace {

// What a version (";1") and a number making a name distinct in its folder add to a name.
constexpr std::size_t kVersionAndNumber = 2 + 6;
// A UDF identifier: a compression byte and 16-bit characters, 255 bytes at most.
constexpr std::size_t kLongestUdfIdentifier = 255;

// A record never crosses a sector end: a table wastes at most a record's length a sector.
constexpr std::int64_t WithSectorEndWaste(std::int64_t recordBytes) {
    constexpr std::int64_t kLongestRecord = IsoRecordLength(2 * kJolietNameLimit, true);
    return recordBytes * kImageSectorSize / (kImageSectorSize - kLongestRecord) + 1;
}

// An entry's records in its folder's tables, and the sectors of its own UDF file entry (and a
// folder's directory), as the two layouts write them: the bridge gives it ISO 9660, Joliet and
// UDF records; UDF 2.50 mirrors its metadata, so the UDF record and sectors count twice.
struct TEntryRoom {
    std::int64_t Records;
    std::int64_t Sectors;
};

std::int64_t AtMost(const TEntryRoom& bridge, const TEntryRoom& udf250) {
    const auto bytes = [](const TEntryRoom& room) {
        return WithSectorEndWaste(room.Records) + room.Sectors * kImageSectorSize;
    };
    return std::max(bytes(bridge), bytes(udf250));
}

std::int64_t IsoRecordsAtMost(std::size_t nameUnits) {
    const std::size_t named = nameUnits + kVersionAndNumber;
    return IsoRecordLength(std::min(named, kIsoNameLimit), true) +
           IsoRecordLength(2 * std::min(named, kJolietNameLimit), true);
}

std::int64_t UdfRecordAtMost(std::size_t nameUnits) {
    return static_cast<std::int64_t>(
        FileIdentifierDescriptorLengthOf(std::min(1 + 2 * nameUnits, kLongestUdfIdentifier)));
}

} // namespace

std::int64_t FileTableBytesAtMost(std::size_t nameUnits) {
    const std::int64_t udf = UdfRecordAtMost(nameUnits);
    return AtMost({IsoRecordsAtMost(nameUnits) + udf, 1}, {2 * udf, 2});
}

std::int64_t FolderTableBytesAtMost(std::size_t nameUnits) {
    const std::size_t named = std::min(nameUnits + kVersionAndNumber, kIsoNameLimit);
    const std::int64_t pathRows =
        2 * (IsoPathTableRowLength(named) + IsoPathTableRowLength(2 * named));
    const std::int64_t udf = UdfRecordAtMost(nameUnits);
    // The bridge: the UDF file entry and directory, the ISO 9660 and Joliet tables.
    return AtMost({IsoRecordsAtMost(nameUnits) + udf + pathRows, 4}, {2 * udf, 4});
}

} // namespace pelvor
