#include "app/ui/dialogs/frm_invalid_files.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/localise_string.h"

namespace pelvor {

TFrm_InvalidFiles::TFrm_InvalidFiles(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("Frm_InvalidFiles");
    auto* layout = new QVBoxLayout(this);
    FMessage =
        new QLabel("Some files were skipped because they do not suit the current project", this);
    FMessage->setObjectName("Lbl_Message");
    FMessage->setWordWrap(true);
    layout->addWidget(FMessage);
    FMemo = new QPlainTextEdit(this);
    FMemo->setObjectName("Memo_Files");
    FMemo->setReadOnly(true);
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(FMemo);
    auto* close = new QPushButton(QString::fromStdString(localise_string("Close")), this);
    close->setObjectName("Bt_Close");
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(480, 320);
}

bool TFrm_InvalidFiles::Execute(const std::vector<std::string>& invalidFiles,
                                const std::string& caption, const std::string& message) {
    setWindowTitle(QString::fromStdString(caption));
    FMessage->setText(QString::fromStdString(message));
    QStringList lines;
    for (const std::string& line : invalidFiles)
        lines << QString::fromStdString(line);
    // Plain text: names are shown as they are, whatever they hold.
    FMemo->setPlainText(lines.join('\n'));
    return exec() == QDialog::Accepted;
}

} // namespace pelvor
