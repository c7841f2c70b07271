// DVD-Video folders authored by the Debian peers (ffmpeg, dvdauthor, spumux) for the tests,
// and their images packed by genisoimage.
//
// Made once under the build tree and shared by every test process: the first process
// that needs them authors them under a file lock, the others wait and reuse them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelvor::testing {

struct DvdFixture {
    std::string name;
    std::filesystem::path folder; // the VIDEO_TS folder
    std::filesystem::path image;  // the disc packed by genisoimage -dvd-video
    int titleSets;
    bool pal;
};

// Every authored folder; the first call authors them. Fails the calling test (through
// an exception) when a peer tool is missing or fails.
const std::vector<DvdFixture>& AuthoredDvds();
const DvdFixture& AuthoredDvd(const std::string& name);
// The names of the authored folders, known without authoring them: tests that check each
// disc on its own are instantiated over them, so the discs spread over the test shards.
const std::vector<std::string>& AuthoredDvdNames();

// Runs a shell command; its exit status. Output goes to the log file when one is given.
int RunCommand(const std::string& command, const std::filesystem::path& log = {});
// Runs a shell command and returns what it printed on standard output.
std::string CommandOutput(const std::string& command, int* status = nullptr);

} // namespace pelvor::testing
