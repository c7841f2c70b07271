// Whether a listed file or folder would fit into the project, as the shell browser's state
// column shows it, and the hint that tells the user why.
#pragma once

#include <cstdint>
#include <string>

namespace pelvor {

class TPelvorProject;
class TShellObjectSizeParser;

enum TShellFitState : std::int32_t {
    SFS_NoParser = -1, // nothing measures it
    SFS_Fits = 0,
    SFS_Present = 1,   // the project holds it already
    SFS_TooBig = 2,    // too big, or too long for an audio CD
    SFS_NoAudio = 3,   // no playable audio, in an audio project
    SFS_Measuring = 5, // not yet measured, or no target capacity known
};

// `Free` is the room the project leaves on the target disc: seconds in an audio CD project,
// bytes otherwise; below 0 while unknown. An object is too big when what it takes on the disc
// is more than that: its playing time, or what the image layout gives it at least with the
// file systems the project writes (its files' whole sectors, their entries' sectors and
// records), so that nothing that fits is called too big. Reads only the parser's cached
// sums, never the disk.
TShellFitState ComputeFitState(const TShellObjectSizeParser* Parser, std::int64_t Free,
                               const TPelvorProject& Project);

// The translated hint of a state, worded for a file or a folder.
std::string ShellFitHint(TShellFitState State, bool IsFolder);

} // namespace pelvor
