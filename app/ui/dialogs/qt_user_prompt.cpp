/*
 * Carries out the program's questions to the user with Qt windows: stored dialogs by key, message
 * boxes, file and folder choosers, the progress window and a few dialogs kept as members. Nearly
 * every question follows the same path: find the window to stand over, create a TKeyboardComesBack
 * for it, run the dialog modally and convert the result to plain standard types. Cancelling shows
 * up as an empty string, an empty list or mrNone, depending on the call. The object must be owned
 * by a shared_ptr, because the last two functions hand out shared ownership of it.
 */
#include "app/ui/dialogs/qt_user_prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

#include <map>

#include "app/main_window_dialogs.h"
#include "app/ui/dialogs/dialog_look.h"
#include "app/ui/dialogs/dialog_manager_component.h"

namespace pelvor {
namespace {

// The window a question or the progress stands over: the one that has the keyboard, else
// (none has it yet, as right after start-up) the visible main window.
QWidget* WindowToStandOver() {
    // The result can be null when no window is active and no main window is visible; Qt then shows
    // the dialog without a parent.
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && qobject_cast<QMainWindow*>(window)) return window;
    return nullptr;
}

// The platform's own button for each answer button; All has none and takes its caption.
constexpr QMessageBox::StandardButton kMessageButtons[kMsgDlgBtnCount] = {
    QMessageBox::Yes,     QMessageBox::No,       QMessageBox::Ok,     QMessageBox::Cancel,
    QMessageBox::Abort,   QMessageBox::Retry,    QMessageBox::Ignore, QMessageBox::NoButton,
    QMessageBox::NoToAll, QMessageBox::YesToAll, QMessageBox::Help,   QMessageBox::Close,
};

// "description|mask;mask|description|mask" as Qt's "description (mask mask);;...".
QString QtFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    // Parts are taken in pairs: "Images|*.iso;*.img|All|*" becomes "Images (*.iso *.img);;All
    // (*)". A last description without a mask is dropped, and an empty filter gives an empty
    // result.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1];
        masks.replace(';', ' ');
        filters << parts[i] + " (" + masks + ")";
    }
    return filters.join(";;");
}

} // namespace

TQtUserPrompt::TQtUserPrompt() : FManager(&FGenericDialog) {
    // The dialogs are loaded once here, so that Ask can find them by key later.
    LoadMainWindowDialogs(FManager);
}

int TQtUserPrompt::Ask(const std::string& dialogKey) {
    // The object needs a name: it then lives until the function returns and spans the whole
    // dialog, where an unnamed one would be destroyed at once.
    const TKeyboardComesBack back(WindowToStandOver());
    // The key is all that differs between calls; text, type and buttons are passed as the same
    // fixed values.
    return FManager.Display(dialogKey, nullptr, std::string(), mtCustom, {}, mbIgnore);
}

void TQtUserPrompt::ShowProgress(const std::string& text) {
    // Further calls while the window is up only change the message. The owner is looked up just at
    // the start, since the progress window could itself be the active one later.
    if (!FProgress.isVisible()) FProgress.StartProgress(WindowToStandOver());
    FProgress.SetProgressMessage(text);
}

void TQtUserPrompt::HideProgress() {
    FProgress.EndProgress();
}

void TQtUserPrompt::SetProgressPosition(double fraction) {
    FProgress.setProgress(fraction);
}

bool TQtUserPrompt::ProgressCancelled() {
    return FProgress.Cancelled();
}

std::string TQtUserPrompt::ChooseFileToSave(const TFileChoice& choice, const std::string& fileName,
                                            const std::string& defaultExtension) {
    const TKeyboardComesBack back(WindowToStandOver());
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(choice.Title),
                       QString::fromStdString(choice.InitialFolder), QtFilter(choice.Filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt's option is the negative of the field: when AsksBeforeReplacing is true, the option is
    // off and Qt asks before a file is replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !choice.AsksBeforeReplacing);
    // The extension arrives with its dot and Qt gets it without: ".iso" becomes "iso". The first
    // character goes whatever it is, so "iso" would end up as "so"; an empty extension stays empty
    // and adds no suffix.
    dialog.setDefaultSuffix(QString::fromStdString(defaultExtension).remove(0, 1));
    dialog.selectFile(QString::fromStdString(fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

std::uint8_t TQtUserPrompt::ChooseProjectType() {
    const TKeyboardComesBack back(WindowToStandOver());
    // Without a chooser the answer is 0, the same as when the chooser is closed without a choice.
    return FProjectTypeChooser ? FProjectTypeChooser->Execute() : std::uint8_t{0};
}

void TQtUserPrompt::ShowInvalidFiles(const std::vector<std::string>& lines,
                                     const std::string& caption, const std::string& message) {
    // The owner is looked up once, so that the keyboard guard and the centring refer to the same
    // window.
    QWidget* owner = WindowToStandOver();
    const TKeyboardComesBack back(owner);
    // Over the window whose import skipped them, whichever of the process's windows has it.
    CentreOver(FInvalidFiles, owner);
    FInvalidFiles.Execute(lines, caption, message);
}

int TQtUserPrompt::ChooseAudioTrack(const std::string& fileName) {
    QWidget* owner = WindowToStandOver();
    const TKeyboardComesBack back(owner);
    CentreOver(FAudiotrackSelection, owner);
    return FAudiotrackSelection.Execute(fileName);
}

std::string TQtUserPrompt::ChooseFileToOpen(const TFileChoice& choice) {
    const TKeyboardComesBack back(WindowToStandOver());
    // Qt returns a null string on cancel, which becomes an empty std::string here.
    return QFileDialog::getOpenFileName(
               QApplication::activeWindow(), QString::fromStdString(choice.Title),
               QString::fromStdString(choice.InitialFolder), QtFilter(choice.Filter))
        .toStdString();
}

std::vector<std::string> TQtUserPrompt::ChooseFilesToOpen(const TFileChoice& choice) {
    const TKeyboardComesBack back(WindowToStandOver());
    const QStringList chosen = QFileDialog::getOpenFileNames(
        QApplication::activeWindow(), QString::fromStdString(choice.Title),
        QString::fromStdString(choice.InitialFolder), QtFilter(choice.Filter));
    // On cancel the list from Qt is empty and so is the result.
    std::vector<std::string> files;
    for (const QString& file : chosen)
        files.push_back(file.toStdString());
    return files;
}

std::string TQtUserPrompt::ChooseFolder(const std::string& title,
                                        const std::string& initialFolder) {
    const TKeyboardComesBack back(WindowToStandOver());
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(),
                                             QString::fromStdString(title),
                                             QString::fromStdString(initialFolder))
        .toStdString();
}

int TQtUserPrompt::ShowMessage(const std::string& text, const std::string& caption,
                               TMsgDlgType type, TMsgDlgButtons buttons,
                               std::uint8_t defaultButton) {
    const TKeyboardComesBack back(WindowToStandOver());
    QMessageBox box(DialogTypeMessageIcon(type), QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::NoButton, WindowToStandOver());
    // With no button added, Qt would supply an OK of its own that the answers map does not know,
    // and pressing it would return mrNone.
    if (buttons.Empty()) buttons = {mbOK};
    // Links each button that was added to the program's own answer code, as Qt's result values are
    // different ones.
    std::map<QAbstractButton*, int> answers;
    // The index serves as the TMsgDlgBtn value and as the position in kMessageButtons, so that
    // table must stay in the order of the enum.
    for (std::size_t i = 0; i < kMsgDlgBtnCount; ++i) {
        const auto button = static_cast<TMsgDlgBtn>(i);
        if (!buttons.Has(button)) continue;
        const TDialogButtonInfo& info = DialogButtonInfo(button);
        QAbstractButton* added =
            kMessageButtons[i] != QMessageBox::NoButton
                ? box.addButton(kMessageButtons[i])
                : box.addButton(QString::fromUtf8(info.OverrideDefault), QMessageBox::AcceptRole);
        answers[added] = info.Answer;
        // A default button that is not in the set is never reached here, and Qt then picks the
        // default itself.
        if (button == defaultButton) box.setDefaultButton(qobject_cast<QPushButton*>(added));
    }
    box.exec();
    // The clicked button can be null when the box ended without one; null is not in the map, so
    // the answer is mrNone.
    const auto found = answers.find(box.clickedButton());
    return found == answers.end() ? mrNone : found->second;
}

void TQtUserPrompt::PublishDefinitionsIn(QObject& window) {
    // The component works with FManager, which is a member of this prompt, so it is given shared
    // ownership of the prompt along with it. shared_from_this throws if no shared_ptr owns the
    // object.
    new TDialogManagerComponent(shared_from_this(), FManager, &window);
}

std::shared_ptr<TQtUserPrompt> RegisteredQtUserPrompt() {
    // The registered prompt may be of another kind; the cast then gives null, and the caller gets
    // an empty pointer.
    auto* prompt = dynamic_cast<TQtUserPrompt*>(&UserPrompt());
    return prompt ? prompt->shared_from_this() : nullptr;
}

} // namespace pelvor
