// The one seam through which the core asks the user something: remembered questions by
// their dialog key, plain message boxes, the progress window, and the file choosers. The
// dialogs implement it; until they are registered every question answers "none" and every
// chooser is cancelled.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/dialog_definitions.h"

namespace pelvor {

// Answers of a question: the platform's modal-result numbers.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

struct TFileChoice {
    std::string Title;
    std::string Filter; // "description|mask;mask"
    std::string InitialFolder;
};

class IUserPrompt {
public:
    virtual ~IUserPrompt() = default;
    // The question of a dialog key ("Dlg_SwitchToMultisession"), or its remembered answer.
    virtual int Ask(const std::string& DialogKey) = 0;
    virtual void ShowProgress(const std::string& Text) = 0;
    virtual void HideProgress() = 0;
    // The chosen file, or an empty text when the user cancelled.
    virtual std::string ChooseFileToOpen(const TFileChoice& Choice) = 0;
    // The chosen files (several allowed), none when the user cancelled.
    virtual std::vector<std::string> ChooseFilesToOpen(const TFileChoice& Choice) = 0;
    // The chosen folder, starting in InitialFolder; an empty text when the user cancelled.
    virtual std::string ChooseFolder(const std::string& Title,
                                     const std::string& InitialFolder) = 0;
    // A plain message or question of the platform's kind with these answer buttons: the
    // answer of the button pressed, mrNone when the box was closed otherwise.
    virtual int ShowMessage(const std::string& Text, const std::string& Caption, TMsgDlgType Type,
                            TMsgDlgButtons Buttons) = 0;
};

// Null restores the default, which answers nothing.
void RegisterUserPrompt(std::shared_ptr<IUserPrompt> Prompt);
IUserPrompt& UserPrompt();

} // namespace pelvor
