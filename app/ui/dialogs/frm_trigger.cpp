/*
 * Puts a name conflict to the user and turns the answer into a duplicate policy. Execute loads the
 * project's policy and the entry into the fields, fills the texts and runs the window; a button's
 * click reaches Choose, which records the choice and works it into FAction. After the window
 * closes, Execute returns FAction and, with the box ticked, stores it in the project.
 * AnswerConflictsOf hooks this up to a project's callback, which reads FChoice straight after
 * Execute and so gets the choice belonging to the same conflict.
 */
#include "app/ui/dialogs/frm_trigger.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/manager_entries.h"
#include "app/pelvor_project.h"

namespace pelvor {
namespace {

// A 48 pixel picture in a button at least 76 high leaves 14 pixels above and below it, and room
// for a caption of two lines.
constexpr int kTriggerPictureSize = 48, kTriggerPictureArea = 76;

QString ButtonText(const std::string& text) {
    // The merge rule follows on a line of its own.
    return QString::fromStdString(text).replace('\r', '\n');
}

} // namespace

TfrmTrigger::TfrmTrigger(QWidget* parent) : QDialog(parent) {
    setObjectName("frmTrigger");
    setWindowTitle("File confilct");
    // This replaces the whole set of window flags, so no minimise or maximise button is asked for.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    FDescription = new QLabel(this);
    FDescription->setObjectName("Lbl_Description");
    FDescription->setTextFormat(Qt::RichText);
    FDescription->setWordWrap(true);
    layout->addWidget(FDescription);
    // The order of the calls is the order of the buttons from top to bottom. The click handler
    // copies the choice, since the parameter is gone once the call returns.
    const auto addChoice = [&](const char* name, TConflictChoice choice) {
        auto* button = new QPushButton(this);
        button->setObjectName(name);
        button->setFlat(true);
        // A focused button with autoDefault on would take over Return from the default button;
        // with it off, Return goes to the button made default below.
        button->setAutoDefault(false);
        button->setIconSize(QSize(kTriggerPictureSize, kTriggerPictureSize));
        button->setMinimumHeight(kTriggerPictureArea);
        button->setStyleSheet("text-align: left");
        connect(button, &QPushButton::clicked, this, [this, choice] { Choose(choice); });
        layout->addWidget(button);
        return button;
    };
    FKeepBoth = addChoice("Lbl_KeepBoth", TConflictChoice::KeepBoth);
    FReplace = addChoice("Lbl_Replace", TConflictChoice::Replace);
    FKeepExisting = addChoice("Lbl_KeepExisting", TConflictChoice::KeepExisting);
    FKeepExisting->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    // Return keeps both: the one answer that loses no file.
    FKeepBoth->setDefault(true);
    FAlways = new QCheckBox(this);
    FAlways->setObjectName("Cb_Always");
    layout->addWidget(FAlways);
    setMinimumWidth(420);
}

TFileDuplicatePolicySet TfrmTrigger::Execute(TManagerBaseEntry& dstEntry,
                                             const std::string& suggestedName,
                                             TFileCompareResult fileDiff) {
    TPelvorProject& project = dstEntry.Project();
    // The answer starts from the project's own policy, so ApplyConflictChoice has the existing
    // settings to build on.
    FAction = project.FileDuplicatePolicy();
    FFileDiff = fileDiff;
    FDstEntry = &dstEntry;
    // The dialog is reused: without this reset, closing the window would repeat the answer of the
    // previous conflict.
    FChoice = TConflictChoice::None;

    const bool isFolder = dstEntry.IsFolder();
    // Files and folders get different pictures, and the same dialog may serve a folder after a
    // file, so these are set on each call. The picture for keeping the existing entry suits both
    // and is set once in the constructor.
    FKeepBoth->setIcon(style()->standardIcon(isFolder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    FReplace->setIcon(
        style()->standardIcon(isFolder ? QStyle::SP_DirOpenIcon : QStyle::SP_BrowserReload));
    const TConflictTexts texts = ConflictTexts(dstEntry, suggestedName, FAction, fileDiff);
    FKeepBoth->setText(ButtonText(texts.KeepBoth));
    FReplace->setText(ButtonText(texts.Replace));
    FKeepExisting->setText(ButtonText(texts.KeepExisting));
    FAlways->setText(QString::fromStdString(texts.CheckBox));
    FDescription->setText(QString::fromStdString(texts.Description));
    // The texts differ in length from one conflict to the next, so the window is fitted to them
    // again.
    adjustSize();

    // Asked in the middle of a scan, whose progress window disables the window this one
    // stands over: a dialog disabled with it could never be answered.
    setEnabled(true);
    exec();
    // Closed without a choice: the entry there is kept.
    if (FChoice == TConflictChoice::None) Choose(TConflictChoice::KeepExisting);
    // From here Choose ignores clicks, and no pointer to an entry is kept that the project may
    // later delete.
    FDstEntry = nullptr;
    // The box counts however the window was left: closing it with the box ticked makes keeping the
    // existing entry the project's policy.
    if (FAlways->isChecked()) project.SetFileDuplicatePolicy(FAction);
    return FAction;
}

void TfrmTrigger::Choose(TConflictChoice choice) {
    // FDstEntry is set only during Execute; outside it there is no conflict to answer.
    if (!FDstEntry) return;
    FChoice = choice;
    FAction = ApplyConflictChoice(FAction, choice, FFileDiff, FDstEntry->IsFolder());
    // Execute also calls this after the window has closed, to fill in the missing answer; there is
    // no open window left to accept then.
    if (isVisible()) accept();
}

void TfrmTrigger::AnswerConflictsOf(TPelvorProject& project) {
    // The callback captures this dialog by pointer, so the dialog must outlive the project's use
    // of it.
    project.OnFoundFileDoublon = [this](TManagerBaseEntry& existing,
                                        const std::string& suggestedName,
                                        TFileDuplicatePolicySet& answer, TFileCompareResult compare,
                                        TConflictChoice& choice) {
        answer = Execute(existing, suggestedName, compare);
        choice = FChoice;
    };
}

QPushButton* TfrmTrigger::ChoiceButton(TConflictChoice choice) const {
    switch (choice) {
    case TConflictChoice::KeepBoth:
        return FKeepBoth;
    case TConflictChoice::Replace:
        return FReplace;
    case TConflictChoice::KeepExisting:
        return FKeepExisting;
    case TConflictChoice::None:
        break;
    }
    return nullptr;
}

} // namespace pelvor
