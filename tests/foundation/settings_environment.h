// Points every folder the settings, the product and the notification bus use into a scratch
// folder for the life of a test, and restores the environment afterwards.
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

#include "tests/common/scratch_folder.h"

namespace pelvor::test {

class SettingsEnvironment : public testing::Test {
protected:
    void SetUp() override {
        Set("PELVOR_CONFIG_HOME", dir_ / "config");
        Set("PELVOR_PROGRAMS_DIR", dir_ / "programs");
        Set("PELVOR_RUNTIME_DIR", dir_ / "bus");
        Set("XDG_DATA_HOME", dir_ / "data");
        Set("XDG_DOCUMENTS_DIR", dir_ / "docs");
        Set("LC_ALL", "en_US.UTF-8");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    void Set(const std::string& name, const std::filesystem::path& value) {
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        setenv(name.c_str(), value.c_str(), 1);
    }

    ScratchFolder dir_;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace pelvor::test
