// Media files made by shell commands (ffmpeg) once per build tree.
#pragma once

#include <string>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"

namespace pelvor::test {

// The build tree's folder tests/NAME, filled by running the commands `commands(folder)`
// gives, in turn, once per build tree.
template <typename Commands> fs::path MakeMediaOnce(const std::string& name, Commands commands) {
    const fs::path folder = fs::path(PELVOR_BINARY_DIR) / "tests" / name;
    MakeOnceUnderLock(folder, [&](const fs::path& f) {
        fs::create_directories(f);
        for (const std::string& command : commands(f)) {
            const Result made = RunPeer(command);
            if (made.Status != 0) throw std::runtime_error(command + ": " + made.Output);
        }
        RunPeer("touch " + Quote(f / "complete"));
    });
    return folder;
}

} // namespace pelvor::test
