/*
 * Measures, places and paints a small tool-tip window whose content lies in the data object's
 * public fields. FindHintFrame answers where the window belongs without moving it, and Arm only
 * shows it. Each paint event comes back through WriteHintText, which reads the fields as they are
 * at that moment and draws into the boxes of LayoutHintText. The timers get their intervals here
 * but are not started.
 */
#include "app/ui/controls/zel_hint_data.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <climits>

#include "app/ui/controls/edge_rect.h"

namespace pelvor {
namespace {

constexpr int kMargin = 5;
// End ellipsis with vertical centring, the flags every hint line is drawn with.
constexpr auto kLineFlags = Qt::AlignLeft | Qt::AlignVCenter;

class THintForm : public QWidget {
public:
    THintForm(QWidget* owner, const TZelCustomHintData& data)
        : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint), data_(data) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName("HintForm");
    }
    std::function<void()> OnLeave;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        data_.WriteHintText(painter, width());
    }
    void leaveEvent(QEvent*) override {
        if (OnLeave) OnLeave();
    }

private:
    const TZelCustomHintData& data_;
};

QFont Bold(QFont font) {
    font.setBold(true);
    return font;
}

// The size of `text` as drawn, line breaks included.
QSize TextSize(const QFont& font, const std::string& text) {
    return QFontMetrics(font).boundingRect(QRect(), 0, QString::fromStdString(text)).size();
}

std::vector<QRect> ScreenRectangles() {
    std::vector<QRect> monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors.push_back(screen->geometry());
    return monitors;
}

// The text is shortened with the painter's current font, so the caller sets the font first.
void DrawLine(QPainter& painter, const QRect& box, const std::string& text) {
    const QString elided =
        painter.fontMetrics().elidedText(QString::fromStdString(text), Qt::ElideRight, box.width());
    painter.drawText(box, kLineFlags, elided);
}

// Zero inside the rectangle. For one spanning x 0 to 1919, a point at x 1930 on a row within it
// gives 11 * 11 = 121. The squares are taken in 64 bits so that far coordinates cannot overflow.
long long SquaredDistance(const QRect& rect, QPoint point) {
    const long long dx = point.x() < rect.left()    ? rect.left() - point.x()
                         : point.x() > rect.right() ? point.x() - rect.right()
                                                    : 0;
    const long long dy = point.y() < rect.top()      ? rect.top() - point.y()
                         : point.y() > rect.bottom() ? point.y() - rect.bottom()
                                                     : 0;
    return dx * dx + dy * dy;
}

} // namespace

QRect PlaceHintFrame(QSize size, QPoint anchor, const QRect& monitor) {
    int width = size.width();
    int height = size.height();
    int left = anchor.x() - width / 2;
    int top = anchor.y() - height - 4;
    const int bottom = anchor.y() - 4;
    if (monitor.isEmpty()) return QRect(left, top, width, height);
    const int monitorRight = monitor.x() + monitor.width();
    const int monitorBottom = monitor.y() + monitor.height();
    // Cutting the size before moving the frame ensures that a shift off the right edge cannot push
    // it past the left one.
    width = std::min(width, monitor.width());
    height = std::min(height, monitor.height());
    if (top + height > monitorBottom) top = monitorBottom - height;
    if (left + width > monitorRight) left = monitorRight - width;
    if (left < monitor.x()) left = monitor.x();
    // This uses the bottom from before cutting and moving. On a monitor starting at y 0, a frame
    // 40 high with its anchor at y 30 spans -14 to 26 and stays; with the anchor at y 2 it ends at
    // -2 and moves to 0.
    if (bottom < monitor.y()) top = monitor.y();
    return QRect(left, top, width, height);
}

// The strict comparison lets the first monitor in the list win a tie, as with screens that
// overlap.
QRect NearestMonitor(const std::vector<QRect>& monitors, QPoint point) {
    QRect nearest;
    long long best = LLONG_MAX;
    for (const QRect& monitor : monitors) {
        const long long distance = SquaredDistance(monitor, point);
        if (distance < best) {
            best = distance;
            nearest = monitor;
        }
    }
    return nearest;
}

// The owner, as parent, would also delete the window and timers, so this object must be destroyed
// before the owner deletes its children, as a member of the owner is. The window keeps a reference
// to this object and reads it only when painting.
TZelCustomHintData::TZelCustomHintData(QWidget* owner)
    : Monitors(ScreenRectangles), HintForm_(std::make_unique<THintForm>(owner, *this)),
      TimerShow_(std::make_unique<QTimer>(owner)), TimerHide_(std::make_unique<QTimer>(owner)) {
    const QStyle* style = QApplication::style();
    TimerShow_->setInterval(style->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
    TimerHide_->setInterval(style->styleHint(QStyle::SH_ToolTip_FallAsleepDelay));
}

TZelCustomHintData::~TZelCustomHintData() = default;

void TZelCustomHintData::SetOnHintFormLeave(std::function<void()> handler) {
    static_cast<THintForm&>(*HintForm_).OnLeave = std::move(handler);
}

// A picture alone does not open the window. HintShown stays as it is, for the control to set.
bool TZelCustomHintData::Arm() {
    if (Caption.empty() && Text.empty()) return false;
    HintForm_->show();
    return true;
}

bool TZelCustomHintData::Hide() {
    TimerHide_->stop();
    HintForm_->hide();
    HintShown = false;
    return true;
}

QSize TZelCustomHintData::HintSize() const {
    int width = 0;
    int height = 0;
    if (!Caption.empty()) {
        const QSize caption = TextSize(Bold(Font), Caption);
        width = caption.width();
        height = caption.height();
    }
    if (!Text.empty()) {
        for (const std::string& line : Text)
            width = std::max(width, TextSize(Font, line).width());
        height += TextSize(Font, Text.front()).height() * static_cast<int>(Text.size());
    }
    width += 2 * kMargin;
    height += 2 * kMargin;
    if (HasImage()) {
        width = std::max(width, Image.width());
        height += Image.height();
    }
    return QSize(width, height);
}

// The monitor is chosen by the unplaced frame's top left corner, not by the anchor. With monitors
// at x 0 to 1919 and from 1920 on, a hint 100 wide anchored at x 1940 starts at 1890, so it
// belongs to the first and moves left to 1820.
QRect TZelCustomHintData::FindHintFrame(QPoint anchor) const {
    const QRect unplaced = PlaceHintFrame(HintSize(), anchor, QRect());
    const std::vector<QRect> monitors = Monitors ? Monitors() : std::vector<QRect>{};
    return PlaceHintFrame(HintSize(), anchor, NearestMonitor(monitors, unplaced.topLeft()));
}

THintTextLayout TZelCustomHintData::LayoutHintText(int width) const {
    THintTextLayout layout;
    const int captionHeight = TextSize(Bold(Font), Caption).height();
    int top = HasImage() ? ImageHeight : kMargin;
    int bottom = top + captionHeight + kMargin;
    if (!Caption.empty()) {
        layout.caption = LTRB(kMargin, top, width - kMargin, bottom);
        top += captionHeight;
        bottom = top + captionHeight;
    } else if (!Text.empty()) {
        bottom = top + TextSize(Font, Text.front()).height() + kMargin;
    }
    const int letterHeight = TextSize(Font, "A").height();
    for (const std::string& line : Text) {
        layout.lines.push_back(LTRB(kMargin, top, width - kMargin, bottom));
        // An empty line still takes the height of a letter.
        const int lineHeight = std::max(TextSize(Font, line).height(), letterHeight);
        top += lineHeight;
        bottom = top + lineHeight;
    }
    return layout;
}

void TZelCustomHintData::WriteHintText(QPainter& painter, int width) const {
    const QRect client = painter.window();
    // The one-pixel frame is what remains of this fill once the inner rectangle is painted over
    // it.
    painter.fillRect(client, PaintColour(FontColor));
    const QRect inner = client.adjusted(1, 1, -1, -1);
    if (const auto end = ToQColor(ColorTo)) {
        QLinearGradient gradient(inner.topLeft(), inner.bottomLeft());
        gradient.setColorAt(0, PaintColour(Color));
        gradient.setColorAt(1, *end);
        painter.fillRect(inner, gradient);
    } else {
        painter.fillRect(inner, PaintColour(Color));
    }
    // The layout leaves room for the picture even when Image is null; otherwise the image is
    // scaled to its box.
    if (HasImage() && !Image.isNull())
        painter.drawImage(LTRB(kMargin, kMargin, ImageWidth - kMargin, ImageHeight - kMargin),
                          Image);
    const THintTextLayout layout = LayoutHintText(width);
    painter.setPen(PaintColour(FontColor));
    if (!Caption.empty()) {
        painter.setFont(Bold(Font));
        DrawLine(painter, layout.caption, Caption);
    }
    // The caption may have left its bold font on the painter. The layout holds one box per entry
    // of Text, so one index serves both.
    painter.setFont(Font);
    for (std::size_t i = 0; i < Text.size(); ++i)
        DrawLine(painter, layout.lines[i], Text[i]);
}

} // namespace pelvor
