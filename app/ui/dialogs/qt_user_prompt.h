// The user prompt of the window process: the dialog manager with the main window's
// questions in the generic dialog, platform message boxes, the progress window and the file
// chooser. The windows are made once, when the prompt is, and reused.
#pragma once

#include <QPointer>

#include <memory>

#include "app/dialog_manager.h"
#include "app/ui/dialogs/frm_audiotrack_selection.h"
#include "app/ui/dialogs/frm_generic_dialog.h"
#include "app/ui/dialogs/frm_invalid_files.h"
#include "app/ui/dialogs/frm_progress.h"
#include "app/ui/dialogs/frm_project_type.h"
#include "app/user_prompt.h"

namespace pelvor {

class TQtUserPrompt : public IUserPrompt, public std::enable_shared_from_this<TQtUserPrompt> {
public:
    TQtUserPrompt();

    // The remembered answer or the answer of the key's definition.
    int Ask(const std::string& DialogKey) override;
    void ShowProgress(const std::string& Text) override;
    void HideProgress() override;
    void SetProgressPosition(double Fraction) override;
    bool ProgressCancelled() override;
    std::string ChooseFileToOpen(const TFileChoice& Choice) override;
    std::vector<std::string> ChooseFilesToOpen(const TFileChoice& Choice) override;
    std::string ChooseFileToSave(const TFileChoice& Choice, const std::string& FileName,
                                 const std::string& DefaultExtension) override;
    std::string ChooseFolder(const std::string& Title, const std::string& InitialFolder) override;
    // The main window's chooser, which it owns (it opens projects through the window).
    std::uint8_t ChooseProjectType() override;
    void SetProjectTypeChooser(TfrmProjectType* Chooser) { FProjectTypeChooser = Chooser; }
    void ShowInvalidFiles(const std::vector<std::string>& Lines, const std::string& Caption,
                          const std::string& Message) override;
    int ChooseAudioTrack(const std::string& FileName) override;
    int ShowMessage(const std::string& Text, const std::string& Caption, TMsgDlgType Type,
                    TMsgDlgButtons Buttons, std::uint8_t DefaultButton = kNoDefaultButton) override;

    // Makes the definitions a component of `Window`, translated with its texts.
    void PublishDefinitionsIn(QObject& Window);

    TZELDialogManager& DialogManager() { return FManager; }
    TfrmGenericDialog& GenericDialog() { return FGenericDialog; }
    Tfrm_Progress& Progress() { return FProgress; }

private:
    TfrmGenericDialog FGenericDialog;
    TZELDialogManager FManager;
    Tfrm_Progress FProgress;
    TFrm_InvalidFiles FInvalidFiles;
    TFrm_AudiotrackSelection FAudiotrackSelection;
    QPointer<TfrmProjectType> FProjectTypeChooser;
};

// The registered prompt when it is the window process's; null otherwise.
std::shared_ptr<TQtUserPrompt> RegisteredQtUserPrompt();

} // namespace pelvor
