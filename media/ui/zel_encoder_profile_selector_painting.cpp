// The selector's face: the style's button with a drop-down arrow, the selected template's
// icon, and the template and profile names in the largest font that fits.
#include <QPainter>
#include <QStyleOption>

#include "foundation/format.h"
#include "media/ui/zel_encoder_profile_selector.h"

namespace pelvor {
namespace {

// The drop-down arrow's square at the right, and the gap the text keeps to it.
constexpr int kArrowLeftOfRight = 22;
constexpr int kArrowInset = 2;
constexpr int kTextRightOfArrow = 24;
constexpr int kIconOffset = 4;
// Font sizes are tried from the smallest up to (not including) the bound.
constexpr int kSmallestFontSize = 2;
constexpr int kFontSizeBound = 19;
constexpr int kLargestFontSize = 18;
constexpr int kHeightMargin = 4;
constexpr int kLineGap = 2;

QFont SizedFont(QFont font, int size) {
    font.setPointSize(size);
    return font;
}

} // namespace

// The size grows while the names fit on one line, then, with a profile, while they fit on
// two; the bound keeps a large control from trying sizes nobody asked for.
FittedText FitSelectorText(const QFont& base, const QRect& area, const QString& templateName,
                           const QString& single, const QString& profileLine) {
    int size = kSmallestFontSize;
    const auto fitsOneLine = [&](int s) {
        const QFontMetrics metrics(SizedFont(base, s));
        return metrics.horizontalAdvance(single) <= area.width() &&
               metrics.height() < area.height() - kHeightMargin;
    };
    const auto fitsTwoLines = [&](int s) {
        const QFontMetrics metrics(SizedFont(base, s));
        return 2 * metrics.height() < area.height() - kHeightMargin &&
               std::max(metrics.horizontalAdvance(templateName),
                        metrics.horizontalAdvance(profileLine)) <= area.width();
    };
    while (size < kFontSizeBound && fitsOneLine(size))
        ++size;
    bool twoLines = false;
    if (!profileLine.isEmpty())
        while (size < kFontSizeBound && fitsTwoLines(size)) {
            ++size;
            twoLines = true;
        }
    return {std::min(size - 1, kLargestFontSize), twoLines};
}

void TZELEncoderProfileSelector::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);
    QStyleOption arrow = option;
    arrow.rect = QRect(QPoint(rect().right() - kArrowLeftOfRight, rect().top() + kArrowInset),
                       QPoint(rect().right() - kArrowInset, rect().bottom() - kArrowInset));
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
    QRect area = rect().adjusted(0, 0, -kTextRightOfArrow, 0);

    const TZELEncoderTemplate* aTemplate = FSelectedTemplate;
    if (!aTemplate) return;
    const TZELEncoderContext* profile = FSelectedContext;
    const int imageIndex =
        profile && profile->ImageIndex() >= 0 ? profile->ImageIndex() : aTemplate->ImageIndex;
    if (FImageList && imageIndex >= 0 && imageIndex < FImageList->size()) {
        const int side = height() - 2 * kIconOffset;
        // Scaled to the face, as a small icon would not grow by itself.
        const QIcon& icon = (*FImageList)[imageIndex];
        painter.drawPixmap(QRect(kIconOffset, kIconOffset, side, side),
                           icon.pixmap(icon.actualSize(QSize(side, side))));
        area.setLeft(kIconOffset + side + kIconOffset);
    }

    const QString templateName = QString::fromStdString(aTemplate->TemplateName);
    const QString profileLine = profile ? ProfileCaption(*profile) : QString();
    const QString single = profile
                               ? QString::fromStdString(Format("%s - %s", aTemplate->TemplateName,
                                                               profileLine.toStdString()))
                               : templateName;
    if (profile && profile->CUDAEncoderEnabled()) {
        const QPixmap& stamp = ProfileStamp(EProfileStamp::Gpu);
        painter.drawPixmap(area.left(), area.top() + (area.height() - stamp.height()) / 2, stamp);
        area.setLeft(area.left() + stamp.width());
    }

    const FittedText fitted = FitSelectorText(font(), area, templateName, single, profileLine);
    painter.setFont(SizedFont(font(), std::max(fitted.size, 1)));
    painter.setPen(palette().color(QPalette::ButtonText));
    if (!fitted.twoLines) {
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, single);
        return;
    }
    const int lineHeight = painter.fontMetrics().height();
    const int first = area.top() + (area.height() - 2 * lineHeight) / 3;
    painter.drawText(QRect(area.left(), first, area.width(), lineHeight),
                     Qt::AlignLeft | Qt::TextSingleLine, templateName);
    painter.drawText(QRect(area.left(), first + lineHeight + kLineGap, area.width(), lineHeight),
                     Qt::AlignLeft | Qt::TextSingleLine, profileLine);
}

} // namespace pelvor
