// Drive-letter records and lock files of the drive tests go to a folder of their own.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry_hive.h"

namespace pelvor::test {

class DriveTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("pelvor-drives-config-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        setenv("PELVOR_CONFIG_HOME", folder.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

// Forgets every drive letter handed out so far.
inline void ForgetDriveLetters() {
    std::error_code ignored;
    std::filesystem::remove(platform::HivePath(platform::RegistryHive::LocalMachine), ignored);
}

} // namespace pelvor::test
