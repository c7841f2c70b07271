// The progress window of long work done on the user-interface thread (files scanned into the
// project, earlier sessions imported): a message, a bar and Cancel. It stays on top without
// being modal, disables the window it was started over, takes closing and Escape as Cancel,
// and lets pending events run at every step so that Cancel is seen. A dialog opened while it
// shows (the work asking a question) stands above it, and Cancel shows disabled until the
// dialog goes: the work waits for the answer and cannot stop meanwhile. The window is kept on
// top only while no dialog shows: a window manager keeps a window on top over every window
// that is not, the question of another window that has the keyboard too.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pelvor {

class Tfrm_Progress : public QWidget {
public:
    explicit Tfrm_Progress(QWidget* parent = nullptr);

    // Shows the window over `FMainForm` (disabled meanwhile); false, changing nothing, while
    // it already shows.
    bool StartProgress(QWidget* FMainForm);
    void EndProgress();
    void setProgress(double Fraction); // 0..1
    void setProgress(int Percent);
    void SetProgressMessage(const std::string& Message);
    bool Cancelled() const { return FCancelled; }

    QProgressBar* Bar() const { return FBar; }
    QPushButton* CancelButton() const { return FCancel; }
    QLabel* Message() const { return FMessage; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void Refresh();
    void Cancel();
    // On top while no dialog stands above it; a shown window takes the change at once.
    void KeepOnTop(bool OnTop);

    // The dialogs showing over the window.
    std::vector<QPointer<QWidget>> FDialogsAbove;
    QPointer<QWidget> FForm;
    bool FCancelled = false;
    QLabel* FMessage;
    QProgressBar* FBar;
    QPushButton* FCancel;
};

} // namespace pelvor
