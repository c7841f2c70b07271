/*
 * Draws ordinary menu items itself and leaves separators and other control elements to the base
 * style. An item is painted in layers: background, highlight, icon, then caption. The content
 * rectangle shrinks when an icon takes its place, and what remains limits the caption's width.
 */
#include "foundation/ui/zel_menu_item_style.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

namespace pelvor {
namespace {

// The content lies this far inside the item's frame, and the icon this far right of it.
constexpr int kFrameInset = 2;
constexpr int kIconOffset = 2;

} // namespace

QFont TZELMenuItemStyle::CaptionFont(QFont font, bool selected, bool checked) {
    // Both attributes are set outright, so bold or underline in the incoming font does not carry
    // over.
    font.setBold(selected && !checked);
    font.setUnderline(checked);
    return font;
}

void TZELMenuItemStyle::drawControl(ControlElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    painter->save();
    const bool selected = item->state & State_Selected;
    const bool checked = item->checked;
    painter->fillRect(item->rect, item->palette.brush(QPalette::Window));
    if (selected) painter->fillRect(item->rect, item->palette.brush(QPalette::Highlight));
    QRect content = item->rect.adjusted(kFrameInset, kFrameInset, -kFrameInset, -kFrameInset);

    if (!item->icon.isNull()) {
        const int size = pixelMetric(PM_SmallIconSize, option, widget);
        const QRect iconRect(content.left() + kIconOffset,
                             item->rect.top() + (item->rect.height() - size) / 2, size, size);
        item->icon.paint(painter, iconRect);
        // QRect::right() is the last column inside, hence the 1: with the item at left 0 and a
        // 16-pixel icon, the icon covers columns 4 to 19 and the caption starts at 20.
        content.setLeft(iconRect.right() + 1);
    }

    // Set before measuring, since bold text is usually wider and the elision must use the font
    // that is drawn.
    painter->setFont(CaptionFont(item->font, selected, checked));
    // The part after a tab, where Qt menus carry the shortcut, is left out.
    const QString caption = item->text.section(QLatin1Char('\t'), 0, 0);
    const QString shown = painter->fontMetrics().elidedText(caption, Qt::ElideRight,
                                                            content.width(), Qt::TextHideMnemonic);
    drawItemText(painter, content,
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextHideMnemonic,
                 item->palette, item->state & State_Enabled, shown,
                 selected ? QPalette::HighlightedText : QPalette::ButtonText);
    painter->restore();
}

} // namespace pelvor
