// A read-only peer's run through `RunPeer`, its status with its output, kept as
// kept_peer_answers.h keeps such answers: a test asking it again of the same bytes, in this
// process or another, starts the peer once.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/kept_peer_answers.h"
#include "tests/common/peer_tools.h"

namespace pelvor::test {

// `command` asked of the regular files `inputs`: a kept answer comes back with status 0, a
// run that failed whole, with its status and output (and is not kept).
inline Result KeptPeerRun(const std::string& program, const std::string& command,
                          const std::vector<std::filesystem::path>& inputs) {
    Result result{0, {}};
    result.Output = KeptPeerAnswer(program, command, inputs, [&command, &result] {
        result = RunPeer(command);
        return result;
    });
    return result;
}

} // namespace pelvor::test
