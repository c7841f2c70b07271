// The file-conflict question: a name being added is taken in a project folder and the
// project's policy asks. Three choices (keep both, replace or merge, keep the existing
// entry) and a box that makes the choice the project's rule. Made once, reused; the box
// keeps its state from one conflict to the next.
#pragma once

#include <QDialog>

#include <string>

#include "app/file_conflict_choice.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace pelvor {

class TManagerBaseEntry;
class TPelvorProject;

class TfrmTrigger : public QDialog {
public:
    explicit TfrmTrigger(QWidget* parent = nullptr);

    // The policy set for the conflict with `DstEntry` (the project's, with the choice's bits);
    // with the box ticked it also becomes the project's policy. Closing the window keeps the
    // existing entry.
    TFileDuplicatePolicySet Execute(TManagerBaseEntry& DstEntry, const std::string& SuggestedName,
                                    TFileCompareResult FileDiff);
    // The choice the last Execute took.
    TConflictChoice Choice() const { return FChoice; }

    // Answers the project's found-duplicate questions with this dialog.
    void AnswerConflictsOf(TPelvorProject& Project);

    QPushButton* ChoiceButton(TConflictChoice Choice) const;
    QCheckBox* AlwaysBox() const { return FAlways; }
    QLabel* Description() const { return FDescription; }

private:
    void Choose(TConflictChoice Choice);

    TFileDuplicatePolicySet FAction;
    TFileCompareResult FFileDiff = FCR_Same;
    TManagerBaseEntry* FDstEntry = nullptr;
    TConflictChoice FChoice = TConflictChoice::None;

    QLabel* FDescription;
    QPushButton* FKeepBoth;
    QPushButton* FReplace;
    QPushButton* FKeepExisting;
    QCheckBox* FAlways;
};

} // namespace pelvor
