// The choice of a dual-layer break inside a DVD-Video title set.
//
// Storage must not depend on the DVD code, which knows the cells and VOBUs of the title sets;
// the DVD subsystem registers a factory at start-up, and the image writer asks it for an
// advisor over the tree's folder holding the DVD-Video files, whose bytes may come from the
// host, from an image used as a source or from a medium read back. Without a registered
// factory the writer places no break.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/date_time_utc.h"

namespace pelvor {

class TDirEntry;

class ILayerBreakAdvisor {
public:
    virtual ~ILayerBreakAdvisor() = default;
    // A break candidate between MinLba and MaxLba, in sectors counted from the first sector
    // of VIDEO_TS.IFO; false when no cell or VOBU start qualifies.
    virtual bool GetLayerBreakCandidate(std::int32_t MinLba, std::int32_t MaxLba,
                                        std::int32_t& ProposedVobuOfs) = 0;
    // After a successful candidate: the 1-based cell chosen (0 for a VOBU start) and the
    // playback time at the break (a time of day).
    virtual std::int32_t LayerBreakCell() const = 0;
    virtual TDateTime LayerBreakTime() const = 0;
};

// Makes an advisor over the folder of the DVD-Video files; the folder outlives the advisor.
using TLayerBreakAdvisorFactory =
    std::function<std::unique_ptr<ILayerBreakAdvisor>(const TDirEntry& Folder)>;

// Replaces the registered factory (an empty one removes it).
void RegisterLayerBreakAdvisorFactory(TLayerBreakAdvisorFactory Factory);
// Null when no factory is registered.
std::unique_ptr<ILayerBreakAdvisor> CreateLayerBreakAdvisor(const TDirEntry& Folder);

} // namespace pelvor
