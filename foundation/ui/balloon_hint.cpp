/*
 * Shows a frameless tooltip window made of three labels in a grid. The setters fill the labels at
 * any time; ShowAt then sizes the window to them, places it on the screen of the given point and
 * starts a single-shot timer. The time-out and a mouse press both end in Expire, which hides the
 * window but keeps its contents for the next ShowAt.
 */
#include "foundation/ui/balloon_hint.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>

#include <array>

namespace pelvor {
namespace {

constexpr int kIconSize = 16;

QIcon StandardIcon(TBalloonIcon icon) {
    // Must stay in the order of TBalloonIcon without None: Information is 1 and takes element 0.
    static constexpr std::array<QStyle::StandardPixmap, 3> kPixmaps = {
        QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
        QStyle::SP_MessageBoxCritical};
    if (icon == TBalloonIcon::None) return {};
    return QApplication::style()->standardIcon(kPixmaps[static_cast<int>(icon) - 1]);
}

// The texts are worded with carriage returns between lines, which a label shows as spaces.
QString WithLineFeeds(QString text) {
    // The pair goes first; otherwise "\r\n" would become two line feeds and show an empty line.
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
}

} // namespace

TBalloonHint::TBalloonHint(QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint), FIconLabel(new QLabel(this)),
      FTitleLabel(new QLabel(this)), FTextLabel(new QLabel(this)) {
    setObjectName("BalloonHint");
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    QFont bold = FTitleLabel->font();
    bold.setBold(true);
    FTitleLabel->setFont(bold);
    FTextLabel->setWordWrap(false);
    FIconLabel->hide();
    auto* layout = new QGridLayout(this);
    layout->addWidget(FIconLabel, 0, 0, Qt::AlignTop);
    layout->addWidget(FTitleLabel, 0, 1);
    layout->addWidget(FTextLabel, 1, 1);
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TBalloonHint::Expire);
}

void TBalloonHint::SetTitle(const QString& title) {
    FTitleLabel->setText(WithLineFeeds(title));
}

void TBalloonHint::SetText(const QString& text) {
    FTextLabel->setText(WithLineFeeds(text));
}

void TBalloonHint::SetIcon(TBalloonIcon icon) {
    FIcon = icon;
    FIconLabel->setPixmap(StandardIcon(icon).pixmap(kIconSize, kIconSize));
    FIconLabel->setVisible(icon != TBalloonIcon::None);
}

QString TBalloonHint::Title() const {
    return FTitleLabel->text();
}

QString TBalloonHint::Text() const {
    return FTextLabel->text();
}

void TBalloonHint::ShowAt(const QWidget& control, int timeoutMs) {
    // The height as y is one pixel row below the control's last one, so the balloon does not cover
    // the control unless it is moved up.
    ShowAt(control.mapToGlobal(QPoint(control.width() / 2, control.height())), timeoutMs);
}

void TBalloonHint::ShowAt(const QPoint& globalPoint, int timeoutMs) {
    FAnchor = globalPoint;
    // Has to precede size(), which would otherwise still be that of the earlier contents.
    adjustSize();
    QRect frame(globalPoint, size());
    // Kept on the screen of the point, so that a control at the edge still shows it whole.
    if (const QScreen* screen = QGuiApplication::screenAt(globalPoint)) {
        const QRect available = screen->availableGeometry();
        // QRect's right() is the last pixel inside, hence the + 1: with pixels 0 to 1919 and a
        // width of 200 the left edge goes no further than 1720. The max keeps the upper bound from
        // falling below the lower one, which std::clamp forbids, when the balloon is wider than
        // the screen.
        frame.moveLeft(std::clamp(frame.left(), available.left(),
                                  std::max(available.left(), available.right() - width() + 1)));
        // With no room below, the balloon ends at the point instead of starting there.
        if (frame.bottom() > available.bottom()) frame.moveBottom(globalPoint.y());
    }
    move(frame.topLeft());
    show();
    raise();
    FTimer.start(timeoutMs);
}

void TBalloonHint::Expire() {
    // After a click the timer is still running.
    FTimer.stop();
    hide();
}

void TBalloonHint::mousePressEvent(QMouseEvent*) {
    Expire();
}

} // namespace pelvor
