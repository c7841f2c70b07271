// What an image of a project is laid out from, as one plain record: the options the image tree
// is written with, the volume name and every folder and file as the disc gets it. The project
// builds its image tree from this record (adding only what moves no sector: the sources' dates,
// the original image's description), so two records that compare equal give the same layout,
// and a layout kept with its record is still right as long as a new record of the project
// equals it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/manager_entries.h"
#include "foundation/date_time.h"
#include "storage/image_tree.h"

namespace pelvor {

// Every setting the image tree is given, with what of the project they depend on.
struct TImageTreeOptions {
    std::uint8_t Mode = 0;
    bool IncludeIsoFs = false;
    bool IncludeJolietFs = false;
    bool IncludeUdfFs = false;
    bool IncludeIsoFileVersion = false;
    bool IncludeHidden = false;
    bool IncludeSystem = false;
    bool CacheAll = false;
    bool CacheNetwork = false;
    bool CacheRemovable = false;
    bool CacheSmall = false;
    std::int64_t CacheBelowSize = 0;
    // A patched image keeps its original's UDF file system.
    TUDF_Revision OriginalUdf = UDF_NONE;
    TFILE_UPDATE_POLICY DuplicatePolicy = FUP_ASK;
    bool operator==(const TImageTreeOptions&) const = default;
};

struct TImagePlanEntry {
    std::int32_t Parent = -1; // the index of its folder in the plan; -1 for the root
    bool IsFolder = false;
    std::string Name;   // the name the disc gets
    std::string Source; // a file's source: a host path or a reference into an image
    std::int64_t Size = 0;
    TBaseEntryStates State = 0;
    TDateTime CreationTime = 0, ModificationTime = 0; // a folder's, in UTC
    bool operator==(const TImagePlanEntry&) const = default;
};

struct TImagePlan {
    TImageTreeOptions Options;
    std::string VolumeId;
    // The media player plug-in's bytes are counted beside the tree.
    bool WithMediaPlayer = false;
    // Each folder comes before what it holds.
    std::vector<TImagePlanEntry> Entries;
    bool operator==(const TImagePlan&) const = default;
};

// The image tree of a plan of folders and host files alone, as the project's image lays them
// out (their sources are not looked at): what a measured object takes when added is judged by
// its own layout (shell_object_layout.h) without the project.
std::unique_ptr<TImageTree> HostImageTreeOf(const TImagePlan& Plan);

} // namespace pelvor
