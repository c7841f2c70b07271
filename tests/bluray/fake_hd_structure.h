// A disc structure for the database-file tests: its 3D state is settled as "yes" by the
// first file that asks, and one clip name stands in its stereoscopic list.
#pragma once

#include <string>

#include "bluray/database/clip_information_file.h"

namespace pelvor::testing {

class FakeHdStructure : public IHdClipStructure {
public:
    explicit FakeHdStructure(std::string stereoscopicClip)
        : FStereoscopicClip(std::move(stereoscopicClip)) {}

    E3dState state = E3dState::tdUK;
    std::string settledWith; // the path the state was settled with

    E3dState Is3D() const override { return state; }
    void Set3DState(const std::string& path) override {
        settledWith = path;
        state = E3dState::tdYes;
    }
    bool IsIn3DList(const std::string& clipName) const override {
        return clipName == FStereoscopicClip;
    }

private:
    std::string FStereoscopicClip;
};

} // namespace pelvor::testing
