#include "app/ui/dialogs/frm_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "app/ui/dialogs/dialog_look.h"
#include "foundation/localise_string.h"

namespace pelvor {
namespace {

constexpr TColor kBackground = 0xFFC68C;

QFont BoldFont(QFont font) {
    font.setBold(true);
    return font;
}

} // namespace

Tfrm_Progress::Tfrm_Progress(QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frm_Progress");
    setWindowTitle(QString::fromStdString(localise_string("Progress")));
    PaintBackground(*this, ToQColor(kBackground, palette(), QPalette::Window));
    auto* layout = new QVBoxLayout(this);
    FMessage = new QLabel(this);
    FMessage->setObjectName("Lbl_Message");
    FMessage->setFont(BoldFont(FMessage->font()));
    FMessage->setMinimumHeight(3 * FMessage->fontMetrics().lineSpacing());
    layout->addWidget(FMessage);
    FBar = new QProgressBar(this);
    FBar->setObjectName("Pb_Progress");
    FBar->setRange(0, 100);
    layout->addWidget(FBar);
    FCancel = new QPushButton(QString::fromStdString(localise_string("Cancel")), this);
    FCancel->setObjectName("Bt_Cancel");
    FCancel->setFont(BoldFont(FCancel->font()));
    connect(FCancel, &QPushButton::clicked, this, [this] { Cancel(); });
    layout->addWidget(FCancel, 0, Qt::AlignHCenter);
    setMinimumWidth(360);
}

bool Tfrm_Progress::StartProgress(QWidget* mainForm) {
    // The work calls back into the event loop at every step; a second start from there
    // would pull the window from under the first.
    if (isVisible()) return false;
    FForm = mainForm;
    FCancelled = false;
    FBar->setValue(0);
    FBar->show();
    FCancel->show();
    if (FForm) FForm->setEnabled(false);
    FDialogsAbove.clear();
    FCancel->setEnabled(true);
    KeepOnTop(true);
    qApp->installEventFilter(this);
    CentreOver(*this, FForm);
    show();
    raise();
    // The window it stands over takes no input meanwhile: the keyboard comes here, so that
    // Escape (and Space on the focused Cancel) stops the work.
    activateWindow();
    FCancel->setFocus();
    return true;
}

void Tfrm_Progress::EndProgress() {
    qApp->removeEventFilter(this);
    FDialogsAbove.clear();
    KeepOnTop(true);
    // Enabled first: a disabled window cannot take the keyboard back.
    if (FForm) FForm->setEnabled(true);
    hide();
    GiveKeyboardBack(FForm);
    FForm = nullptr;
}

void Tfrm_Progress::setProgress(double fraction) {
    // Outside 0..1 (and not a number) the bar shows the nearest end.
    const double bounded = fraction > 0 ? std::min(fraction, 1.0) : 0.0;
    setProgress(static_cast<int>(std::lround(bounded * 100)));
}

void Tfrm_Progress::setProgress(int percent) {
    FBar->setValue(percent);
    Refresh();
}

void Tfrm_Progress::SetProgressMessage(const std::string& message) {
    FMessage->setText(QString::fromStdString(message));
    Refresh();
}

void Tfrm_Progress::Refresh() {
    repaint();
    QCoreApplication::processEvents();
}

void Tfrm_Progress::Cancel() {
    if (FCancel->isEnabled()) FCancelled = true;
}

bool Tfrm_Progress::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    auto* dialog = qobject_cast<QDialog*>(watched);
    if ((type != QEvent::Show && type != QEvent::Hide) || !dialog || !dialog->isWindow())
        return QWidget::eventFilter(watched, event);
    std::erase_if(FDialogsAbove, [dialog](const QPointer<QWidget>& shown) {
        return !shown || shown == dialog || !shown->isVisible();
    });
    if (type == QEvent::Show) {
        FDialogsAbove.emplace_back(dialog);
        // Once it is mapped, above this window, which no longer stays on top meanwhile.
        QTimer::singleShot(0, dialog, [dialog] {
            dialog->raise();
            dialog->activateWindow();
        });
    }
    FCancel->setEnabled(FDialogsAbove.empty());
    KeepOnTop(FDialogsAbove.empty());
    return QWidget::eventFilter(watched, event);
}

void Tfrm_Progress::KeepOnTop(bool onTop) {
    // Through the native window: the widget's own flags would hide the window to change them.
    // A window not made yet takes the widget's flags, which keep it on top.
    if (QWindow* window = windowHandle()) window->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

void Tfrm_Progress::closeEvent(QCloseEvent* event) {
    // The window goes when the work ends; closing it asks the work to stop, as Cancel does.
    Cancel();
    event->ignore();
}

void Tfrm_Progress::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace pelvor
