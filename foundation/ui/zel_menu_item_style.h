// The look of the application's menu items: the style's own item background and frame, the
// item's icon at its left, and the caption in a plain font, bold while the item is selected
// and underlined (never bold) while it is checked.
#pragma once

#include <QProxyStyle>

namespace pelvor {

class TZELMenuItemStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // The caption's font for an item's state.
    static QFont CaptionFont(QFont Font, bool Selected, bool Checked);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

} // namespace pelvor
