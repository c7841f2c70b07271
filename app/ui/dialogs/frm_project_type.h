// The new-project chooser: eight kinds of project, or an existing project opened through the
// main window's open-project action. Made once; the last choice is kept and becomes the
// default project type setting.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPushButton;

namespace pelvor {

class TPelvorSettings;

class TfrmProjectType : public QDialog {
public:
    explicit TfrmProjectType(TPelvorSettings& Settings, QWidget* parent = nullptr);

    // The chosen project mode; 0 (a data disc) when the window was closed without a choice.
    std::uint8_t Execute();

    // The main window's open-project action: the mode of the project it opened, nothing when
    // it opened none.
    std::function<std::optional<std::uint8_t>()> OnOpenExistingProject;

    QPushButton* ChoiceButton(std::uint8_t Mode) const;
    QPushButton* OpenExistingButton() const { return FOpenExisting; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Choose(std::uint8_t Mode);
    void OpenExisting();

    TPelvorSettings& FSettings;
    std::uint8_t FProjectType = 0;
    std::vector<std::pair<std::uint8_t, QPushButton*>> FChoices;
    QPushButton* FOpenExisting;
};

} // namespace pelvor
