/*
 * Makes the title set reallocator available to the storage code as a layer break advisor.
 * Registration installs a factory, which builds for a given folder an advisor that passes its
 * queries on.
 */
#include "dvd/dvd_layer_break_advisor.h"

#include "dvd/ifo/image_video_ts_folder.h"
#include "dvd/ifo/title_set_reallocator.h"
#include "storage/layer_break_advisor.h"

namespace pelvor {
namespace {

class ReAllocatorAdvisor : public ILayerBreakAdvisor {
public:
    explicit ReAllocatorAdvisor(const TDirEntry& folder)
        : layout_(std::make_shared<TImageVideoTsFolder>(folder)) {}

    bool GetLayerBreakCandidate(std::int32_t MinLba, std::int32_t MaxLba,
                                std::int32_t& ProposedVobuOfs) override {
        return layout_.GetLayerBreakCandidate(MinLba, MaxLba, ProposedVobuOfs);
    }
    std::int32_t LayerBreakCell() const override { return layout_.LayerBreakCell(); }
    TDateTime LayerBreakTime() const override { return layout_.LayerBreakTime(); }

private:
    // Kept as a member so that the cell and time are asked of the same object that ran the
    // candidate search.
    TTitleSetReAllocator layout_;
};

} // namespace

void RegisterDvdLayerBreakAdvisor() {
    RegisterLayerBreakAdvisorFactory(
        [](const TDirEntry& folder) { return std::make_unique<ReAllocatorAdvisor>(folder); });
}

} // namespace pelvor
