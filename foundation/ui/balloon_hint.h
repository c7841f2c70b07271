// A balloon hint: a small window with a title, a text and an optional icon, shown below a
// control or at a point of the screen, hidden again by a click or after a time-out.
#pragma once

#include <QFrame>
#include <QTimer>

class QLabel;

namespace pelvor {

enum class TBalloonIcon { None, Information, Warning, Error };

class TBalloonHint : public QFrame {
public:
    static constexpr int kDefaultTimeoutMs = 5000;

    explicit TBalloonHint(QWidget* parent = nullptr);

    // Carriage returns of the texts break lines as line feeds do; Title() and Text() give
    // them as shown.
    void SetTitle(const QString& Title);
    void SetText(const QString& Text);
    void SetIcon(TBalloonIcon Icon);
    QString Title() const;
    QString Text() const;
    TBalloonIcon Icon() const { return FIcon; }

    // Shows the balloon with its tip at the middle of the control's lower edge.
    void ShowAt(const QWidget& Control, int TimeoutMs = kDefaultTimeoutMs);
    // Shows the balloon with its tip at a global point.
    void ShowAt(const QPoint& GlobalPoint, int TimeoutMs = kDefaultTimeoutMs);
    // The global point the balloon was last shown at.
    QPoint Anchor() const { return FAnchor; }
    int TimeoutMs() const { return FTimer.interval(); }
    // What the time-out does: hides the balloon.
    void Expire();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* FIconLabel;
    QLabel* FTitleLabel;
    QLabel* FTextLabel;
    TBalloonIcon FIcon = TBalloonIcon::None;
    QPoint FAnchor;
    QTimer FTimer;
};

} // namespace pelvor
