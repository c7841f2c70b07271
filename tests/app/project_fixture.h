// A project over scratch settings, with a fake media prober that answers by file name and
// recorders for the project's events.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/media_prober.h"
#include "app/pelvor_project.h"
#include "foundation/pelvor_settings.h"
#include "tests/foundation/settings_environment.h"

namespace pelvor::test {

// Answers by file name (the part after the last "/"); unknown names are Unknown.
class FakeMediaProber : public IMediaProber {
public:
    TMediaProbeAnswer Probe(const std::string& fileName) override {
        ++Calls;
        const std::string name = fileName.substr(fileName.find_last_of('/') + 1);
        const auto it = Answers.find(name);
        if (it == Answers.end()) return {};
        if (it->second.Kind == TMediaProbeAnswer::Failed && ThrowOnFailure)
            throw std::runtime_error("decoder crashed");
        return it->second;
    }
    std::map<std::string, TMediaProbeAnswer> Answers;
    bool ThrowOnFailure = false;
    int Calls = 0;
};

inline TMediaProbeAnswer Measured(double seconds, std::int32_t audioStreams) {
    return {TMediaProbeAnswer::Measured, seconds, audioStreams};
}

class ProjectTest : public SettingsEnvironment {
protected:
    void SetUp() override {
        SettingsEnvironment::SetUp();
        settings_ = std::make_unique<TPelvorSettings>();
        project_ = std::make_unique<TPelvorProject>(*settings_);
        prober_ = std::make_shared<FakeMediaProber>();
        RegisterMediaProber(prober_);
    }
    void TearDown() override {
        RegisterMediaProber(nullptr);
        project_.reset();
        settings_.reset();
        SettingsEnvironment::TearDown();
    }

    TManagerFolderEntry& Root() { return project_->RootDir(); }
    // Writes a file of `size` bytes below the scratch source folder.
    std::string Source(const std::string& name, std::size_t size = 1) {
        return source_.Write(name, std::string(size, 'x')).string();
    }
    std::vector<std::string> TargetNames(const TManagerFolderEntry& folder) {
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < folder.FolderCount(false); ++i)
            names.push_back(folder.GetFolders(i).TargetName() + "\\");
        for (std::int32_t i = 0; i < folder.FileCount(false); ++i)
            names.push_back(folder.GetFiles(i).TargetName());
        return names;
    }

    std::unique_ptr<TPelvorSettings> settings_;
    std::unique_ptr<TPelvorProject> project_;
    std::shared_ptr<FakeMediaProber> prober_;
    ScratchFolder source_;
};

} // namespace pelvor::test
