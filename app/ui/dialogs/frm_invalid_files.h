// The list of files an import skipped, each with its reason.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;

namespace pelvor {

class TFrm_InvalidFiles : public QDialog {
public:
    explicit TFrm_InvalidFiles(QWidget* parent = nullptr);

    // Shows the lines under the caption and message; true when closed with "Close".
    bool Execute(const std::vector<std::string>& InvalidFiles, const std::string& FCaption,
                 const std::string& FMessage);

    QLabel* MessageLabel() const { return FMessage; }
    QPlainTextEdit* Memo() const { return FMemo; }

private:
    QLabel* FMessage;
    QPlainTextEdit* FMemo;
};

} // namespace pelvor
