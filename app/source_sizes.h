// Files grow and shrink after they were added (a log still written, a download going on):
// the project judges what a job would write only with their sizes as they are now.
#pragma once

namespace pelvor {

class TPelvorProject;

// Takes each file's size again from its source. A source gone or unreadable keeps the size it
// had (the burn names it); files of earlier sessions and files inside an image lie where they
// are. True when any size changed.
bool MeasureSourcesAgain(TPelvorProject& Project);

} // namespace pelvor
