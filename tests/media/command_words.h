// The words of a peer's command line as the test helpers write it, for the readers that answer
// such a command in the test process (probe_question.h, decode_question.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pelvor::test {

// Plain words and single-quoted ones; nothing where the command holds a text the shell would
// read otherwise (its other quotes, variables, redirections), which only the shell may take apart.
std::optional<std::vector<std::string>> CommandWords(const std::string& command);

// The library log level a "-v" word names, of those that keep a healthy run silent.
std::optional<int> PeerLogLevel(const std::string& name);

} // namespace pelvor::test
