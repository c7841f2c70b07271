// Media made by peer commands once per build tree, for the menu scene tests.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"

namespace pelvor::test {

// The folder tests/<name> of the build tree after `commands(folder)` have run in it once.
template <typename Commands>
std::filesystem::path MakeMediaOnce(const std::string& name, Commands commands) {
    const std::filesystem::path folder = std::filesystem::path(PELVOR_BINARY_DIR) / "tests" / name;
    MakeOnceUnderLock(folder, [&](const std::filesystem::path& f) {
        std::filesystem::create_directories(f);
        for (const std::string& command : std::vector<std::string>(commands(f))) {
            const Result made = RunPeer(command);
            if (made.Status != 0) throw std::runtime_error(command + ": " + made.Output);
        }
        RunPeer("touch " + Quote(f / "complete"));
    });
    return folder;
}

} // namespace pelvor::test
