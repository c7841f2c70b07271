// The one modal form every definition of the dialog manager is shown in. It is made once
// and lays itself out anew for each definition: icon and rich-text message, an optional
// radio group and edit box, the remember box, the action button and the answer buttons, and
// an optional count-down that answers with the default button when it runs out.
#pragma once

#include <QDialog>
#include <QTimer>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/dialog_manager.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pelvor {

class TfrmGenericDialog : public QDialog, public IGenericDialogForm {
public:
    explicit TfrmGenericDialog(QWidget* parent = nullptr);
    ~TfrmGenericDialog() override;

    bool Showing() const override { return isVisible(); }
    TDialogFormResult Execute(const TCustomZELDialogManager& Manager,
                              TZELDialogsBody& Body) override;

    std::uint8_t DefaultButton() const { return FDefaultButton; }
    const std::string& EditResult() const { return FEditResult; }
    int RadioResult() const { return FRadioResult; }
    const std::string& CountDownText() const { return FCountDownText; }
    int CountDownTime() const { return FCountDownTime; }
    void SetCountDownTime(int Seconds);

    // One second of the count-down; the form's timer calls it.
    void Tick();
    bool CountDownRunning() const { return FTimer.isActive(); }

    QPushButton* AnswerButton(TMsgDlgBtn Button) const { return FAnswerButtons[Button]; }
    QPushButton* ActionButton() const { return FActionButton; }
    QCheckBox* RememberBox() const { return FCheckBox; }
    QLineEdit* Edit() const { return FEdit; }
    QGroupBox* RadioGroup() const { return FRadioGroup; }
    QLabel* HtmlLabel() const { return FHtmlLabel; }
    QLabel* Icon() const { return FIcon; }
    bool CloseBoxShown() const { return FCloseBoxShown; }

    // Closes only what the close box could close; it answers 0.
    void reject() override;

protected:
    // Escape answers Cancel where the question offers it, close box or not; elsewhere it
    // rejects.
    void keyPressEvent(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Prepare(const TCustomZELDialogManager& Manager, TZELDialogsBody& Body);
    void ApplyLook(const TCustomZELDialogManager& Manager);
    int ShowIcon(const TCustomZELDialogManager& Manager, const TZELDialogsBody& Body);
    void FillRadioGroup(const TDlgRadioGroup& Group);
    // Shows the offered buttons with their captions; answers their summed width and count.
    std::pair<int, int> ArrangeButtons(TZELDialogsBody& Body, int& Height);
    void LayOut(const TCustomZELDialogManager& Manager, const TZELDialogsBody& Body,
                int IconAllowance, int ButtonsWidth, int ButtonCount, int ButtonHeight);
    // Centred on the active window, or on the screen.
    void Place(TPosition Position);
    void Answer(int Value);
    std::string CountDownLine(int Seconds) const;
    void ShowLines();

    std::uint8_t FDefaultButton = mbYes;
    int FReturnValue = 0;
    std::string FEditResult;
    int FRadioResult = 0;
    std::string FCountDownText;
    int FCurrentTime = 0;
    int FCountDownTime = 0;

    std::vector<std::string> FLines; // the label's HTML lines, the count-down line last
    std::function<void()> FActionHandler;
    bool FCloseBoxShown = true;
    bool FCancelOffered = false;
    bool FAnswering = false;
    QTimer FTimer;

    QWidget* FMainPanel;
    QLabel* FIcon;
    QLabel* FHtmlLabel;
    QGroupBox* FRadioGroup;
    QVBoxLayout* FRadioLayout;
    QButtonGroup* FRadioButtons;
    QLineEdit* FEdit;
    QFrame* FSplitter;
    QWidget* FButtonPanel;
    QPushButton* FActionButton;
    QCheckBox* FCheckBox;
    std::array<QPushButton*, kMsgDlgBtnCount> FAnswerButtons{};
};

} // namespace pelvor
