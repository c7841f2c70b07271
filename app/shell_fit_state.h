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
// bytes otherwise; below 0 while unknown. An object fits when what adding it takes leaves
// room, as the capacity bar judges the project then: its playing time, or the bytes its own
// image layout with the project's settings takes at most once joined to the project's tree
// (shell_object_layout.h). Measuring while that layout is made in the background; reads
// only the parser's sums and kept layout, never the disk.
TShellFitState ComputeFitState(TShellObjectSizeParser* Parser, std::int64_t Free,
                               const TPelvorProject& Project);

// The translated hint of a state, worded for a file or a folder.
std::string ShellFitHint(TShellFitState State, bool IsFolder);

} // namespace pelvor
