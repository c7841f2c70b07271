// What the main window does when the user opens an image, a DVD-Video or Blu-ray index, or
// when the focused writer's medium holds earlier sessions. Questions go through UserPrompt().
#pragma once

#include <string>

namespace pelvor {

class TPelvorProject;
class TMediaInsertedDetails;

// Tells the user that a file could not be opened, and why.
void ReportOpenFailure(const std::string& FileName, const std::string& Reason);
// The same after LoadFromFile opened nothing: the user's own Cancel is said without the error
// icon.
void ReportLoadFailure(const std::string& FileName, const TPelvorProject& Project);

// Shows the files the last opening or import skipped (the skipped list), when there are any.
void ReportSkippedFiles(const TPelvorProject& Project);

// The chooser filters of project files (saved and opened), and of every file a project
// opens (LoadFromFile): all of them first, then each kind.
std::string ProjectFilesFilter();
std::string OpenableFilesFilter();

// Each asks for a file in the folder last used for its kind, opens it and remembers its
// folder; true when a file was chosen and opened.
bool OpenISOFile(TPelvorProject& Project);
bool OpenDVDIndexFile(TPelvorProject& Project);
bool OpenBDIndexFile(TPelvorProject& Project);

// The earlier sessions of the focused writer's medium: a multisession project imports them
// (replacing those imported before); another project asks whether to switch to multisession
// and import them, or has the medium assessed again without them.
void ApplyPreviousSessions(TPelvorProject& Project, TMediaInsertedDetails& Medium);

} // namespace pelvor
