// The one seam through which the core asks the user something: remembered questions by
// their dialog key, plain message boxes, the progress window, and the file choosers. The
// dialogs implement it; until they are registered every question answers "none" and every
// chooser is cancelled.
#pragma once

#include <cstdint>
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
    // Whether a save chooser asks before an existing file is chosen; false where the caller
    // asks about the file it will write.
    bool AsksBeforeReplacing = true;
};

class IUserPrompt {
public:
    virtual ~IUserPrompt() = default;
    // The question of a dialog key ("Dlg_SwitchToMultisession"), or its remembered answer.
    virtual int Ask(const std::string& DialogKey) = 0;
    virtual void ShowProgress(const std::string& Text) = 0;
    virtual void HideProgress() = 0;
    // The progress window's bar (0..1) and whether its Cancel was pressed since it showed.
    virtual void SetProgressPosition(double Fraction) = 0;
    virtual bool ProgressCancelled() = 0;
    // The chosen file, or an empty text when the user cancelled.
    virtual std::string ChooseFileToOpen(const TFileChoice& Choice) = 0;
    // The chosen files (several allowed), none when the user cancelled.
    virtual std::vector<std::string> ChooseFilesToOpen(const TFileChoice& Choice) = 0;
    // The file name to save under, starting with FileName in InitialFolder; DefaultExtension
    // (".qvc") is added to a name without one. An empty text when the user cancelled.
    virtual std::string ChooseFileToSave(const TFileChoice& Choice, const std::string& FileName,
                                         const std::string& DefaultExtension) = 0;
    // The chosen folder, starting in InitialFolder; an empty text when the user cancelled.
    virtual std::string ChooseFolder(const std::string& Title,
                                     const std::string& InitialFolder) = 0;
    // The mode of a new project (0, a data disc, when the chooser was closed).
    virtual std::uint8_t ChooseProjectType() = 0;
    // The files an import skipped, each line "name (reason)".
    virtual void ShowInvalidFiles(const std::vector<std::string>& Lines, const std::string& Caption,
                                  const std::string& Message) = 0;
    // The audio track (from 0) to take of a media file holding several.
    virtual int ChooseAudioTrack(const std::string& FileName) = 0;
    // A plain message or question of the platform's kind with these answer buttons: the
    // answer of the button pressed, mrNone when the box was closed otherwise. Return presses
    // DefaultButton when it is one of them, else the platform's choice.
    virtual int ShowMessage(const std::string& Text, const std::string& Caption, TMsgDlgType Type,
                            TMsgDlgButtons Buttons,
                            std::uint8_t DefaultButton = kNoDefaultButton) = 0;
};

// Null restores the default, which answers nothing.
void RegisterUserPrompt(std::shared_ptr<IUserPrompt> Prompt);
IUserPrompt& UserPrompt();

// The application dismisses every open question when it is told to end (a termination
// signal); a dismissed window answers as if closed, which for some questions means "go on".
// An action that asks several questions (a burn) notes the count when it starts and goes no
// further once it has moved.
void NoteQuestionsDismissed();
std::uint64_t QuestionsDismissed();

} // namespace pelvor
