// The property names of RIFF INFO (and related) metadata chunks, under which a demuxer
// stores their values in the container's metadata.
#pragma once

#include <cstdint>
#include <span>

namespace pelvor {

struct Triff_metadata_entry {
    std::uint32_t fcc; // the four identifier bytes in file order, read little-endian
    const char* id;    // the property name
};

// The 85 rows in their fixed order.
std::span<const Triff_metadata_entry> RiffMetadataTable();

// The first row with the code; false when there is none.
bool RiffMetadataEntry(std::uint32_t code, Triff_metadata_entry& entry);

} // namespace pelvor
