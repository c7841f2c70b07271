// Reading a UDF volume (1.02 to 2.60) back: the volume descriptor sequence, the partition
// maps (physical, sparable and metadata partitions), the integrity descriptor, the file set
// and the directory tree, with data embedded in file entries and every allocation-descriptor
// form followed.
#pragma once

#include <cstdint>
#include <memory>

namespace pelvor {

class MediumReader;
class TImageTree;
struct TVolumeParameters;

class UdfVolumeReader {
public:
    UdfVolumeReader(TImageTree& Tree, MediumReader& Medium);
    ~UdfVolumeReader();
    UdfVolumeReader(const UdfVolumeReader&) = delete;
    UdfVolumeReader& operator=(const UdfVolumeReader&) = delete;

    // Finds the anchor from the session start and reads the volume description into Vol.Udf;
    // true when a usable root folder was found (Vol.Udf.PartitionStart is then set).
    bool Recognize(std::uint32_t SessionStart, TVolumeParameters& Vol);
    // Reads the tree below the root found by Recognize into the tree's root folder.
    bool ReadTree();

private:
    struct State;
    std::unique_ptr<State> FState;
};

} // namespace pelvor
