// Menu items painted by the menu style, probed on an image: where the icon and the caption
// start, and the caption's font in each state.
#include <QImage>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <gtest/gtest.h>

#include "foundation/ui/zel_menu_item_style.h"
#include "tests/common/qt_test_application.h"

namespace pelvor::test {
namespace zel_menu_item_style_test {

constexpr QRgb kIconColour = qRgb(255, 0, 0);
const QRect kItem(0, 0, 200, 24);

class MenuItemStyleTest : public ::testing::Test {
protected:
    void SetUp() override { TestApplication(); }

    QImage Paint(bool withIcon, bool selected, bool checked) {
        QStyleOptionMenuItem option;
        option.rect = kItem;
        option.text = "WWWW";
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.state = QStyle::State_Enabled;
        if (selected) option.state |= QStyle::State_Selected;
        option.checked = checked;
        option.checkType = QStyleOptionMenuItem::NonExclusive;
        option.palette.setColor(QPalette::Window, Qt::white);
        option.palette.setColor(QPalette::ButtonText, Qt::black);
        option.palette.setColor(QPalette::Highlight, Qt::white);
        option.palette.setColor(QPalette::HighlightedText, Qt::black);
        if (withIcon) {
            QPixmap red(16, 16);
            red.fill(QColor(kIconColour));
            option.icon = QIcon(red);
        }
        QImage image(kItem.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        style_.drawControl(QStyle::CE_MenuItem, &option, &painter);
        return image;
    }
    // Columns of dark (caption) pixels, and the dark pixels of each row.
    static int FirstColumn(const QImage& image, QRgb colour) {
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixel(x, y) == colour) return x;
        return -1;
    }
    static int FirstDarkColumn(const QImage& image) {
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixel(x, y) != kIconColour && qGray(image.pixel(x, y)) < 128) return x;
        return -1;
    }
    static std::vector<int> DarkPerRow(const QImage& image) {
        std::vector<int> counts(image.height());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                counts[y] += qGray(image.pixel(x, y)) < 128;
        return counts;
    }

    TZELMenuItemStyle style_;
};

TEST_F(MenuItemStyleTest, CaptionStartsAtTheLeftOrAfterTheIcon) {
    const QImage plain = Paint(false, false, false);
    const int captionLeft = FirstDarkColumn(plain);
    EXPECT_GE(captionLeft, 2);
    EXPECT_LE(captionLeft, 4);

    const QImage withIcon = Paint(true, false, false);
    const int iconLeft = FirstColumn(withIcon, kIconColour);
    EXPECT_EQ(iconLeft, 4); // the frame inset and the icon's own offset
    EXPECT_EQ(withIcon.pixel(iconLeft, kItem.height() / 2), kIconColour);
    EXPECT_GE(FirstDarkColumn(withIcon), iconLeft + 16);
}

TEST_F(MenuItemStyleTest, SelectedAndCheckedIsUnderlinedNotBold) {
    const auto ink = [](const std::vector<int>& rows) {
        int total = 0;
        for (int count : rows)
            total += count;
        return total;
    };
    const std::vector<int> normal = DarkPerRow(Paint(false, false, false));
    const std::vector<int> bold = DarkPerRow(Paint(false, true, false));
    const std::vector<int> both = DarkPerRow(Paint(false, true, true));
    EXPECT_GT(ink(bold), ink(normal));
    // The underline is one (or a few) rows of ink as wide as the caption; the glyphs above it
    // are the normal weight's.
    int underlineInk = 0;
    for (std::size_t y = 0; y < both.size(); ++y)
        if (both[y] > normal[y]) underlineInk += both[y] - normal[y];
    EXPECT_GT(underlineInk, 20);
    EXPECT_EQ(ink(both) - underlineInk, ink(normal));
}

} // namespace zel_menu_item_style_test
} // namespace pelvor::test
