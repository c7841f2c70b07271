// The writers of the writer-selector tests, as a user without an optical drive names them:
// a blank CD-R and DVD+R, an appendable DVD+R whose first session our image writer made,
// and a blank BD-R. The environment is set once per test process, before the first scan.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "storage/image_tree.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::test {

class VirtualWritersEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        folder_ = std::make_unique<ScratchFolder>();
        setenv("PELVOR_CONFIG_HOME", (folder_->path() / "config").c_str(), 1);
        setenv("PELVOR_LOCK_DIR", (folder_->path() / "locks").c_str(), 1);
        folder_->Write("session/readme.txt", "first session");
        folder_->Write("session/photos/holiday.jpg", std::string(70'000, 'p'));
        TImageTree tree;
        tree.IncludeIso = tree.IncludeJoliet = true;
        tree.Volume().SetVolumeId("SESSION1");
        tree.SourceRoot = (folder_->path() / "session").string();
        ASSERT_TRUE(tree.ScanSingle());
        Image = folder_->file("session1.iso");
        ASSERT_TRUE(tree.BuildStructures(Image, true));
        const std::string drives =
            "cd-r/blank;dvd+r/blank;dvd+r/appendable=" + Image + ";bd-r/blank";
        setenv("PELVOR_VIRTUAL_DRIVES", drives.c_str(), 1);
    }
    void TearDown() override { folder_.reset(); }

    static inline std::string Image;

private:
    std::unique_ptr<ScratchFolder> folder_;
};

} // namespace pelvor::test
