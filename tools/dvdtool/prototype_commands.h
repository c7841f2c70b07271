// pelvor-dvdtool list [--list] PATH...: the prototype names of each path (each analysed on
// its own), or with --list of all paths as one pick; one name a line.
// pelvor-dvdtool open PROTOTYPE: what the name opens as, one fact a line:
//   kind dvd|bluray|files
//   display TEXT / sorter path PATH / sorter name NAME
//   cluster FILE                  (each member the reader reads)
//   title set S chain C angle A cells N seconds X     (a DVD title handed to the demuxer)
//   structure playlists N         (a one-title Blu-ray structure)
// A name whose title is not found answers 1.
#pragma once

namespace pelvor {

int RunListPrototypes(int argc, char** argv);
int RunOpenPrototype(int argc, char** argv);

} // namespace pelvor
