/*
 * Measures and draws menu items with stamp pictures beside their captions. The menu puts each
 * action into the style option, the style finds the item there, widens or heightens it for its
 * stamps, lets the base style draw it and paints the stamps on top. Measuring and drawing share
 * the same pictures and margins, so a change to one has to be made in the other. The menu also
 * keeps the position of a mouse release while the base class handles it.
 */
#include "media/ui/encoder_profile_menu_item.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <array>

#include "media/conversion/encoder_templates.h"

namespace pelvor {
namespace {

// The stamps lie this far inside the item's frame, and this far from its edges.
constexpr int kStampFrame = 1;
constexpr int kStampMargin = 2;
// Room for the GPU stamp before the caption.
constexpr int kGpuStampMargin = 2;

// The menu item style measuring and drawing each item through its TEncoderProfileMenuItem,
// which the menu hands over as the option's style object.
class TEncoderProfileMenuStyle : public TZELMenuItemStyle {
public:
    // Answers null for a null option or a style object of another class, and both overrides then
    // fall back to the base style.
    static const TEncoderProfileMenuItem* ItemOf(const QStyleOption* option) {
        return option ? dynamic_cast<const TEncoderProfileMenuItem*>(option->styleObject) : nullptr;
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize measured = TZELMenuItemStyle::sizeFromContents(type, option, size, widget);
        const TEncoderProfileMenuItem* item = ItemOf(option);
        if (type == CT_MenuItem && item) {
            if (item->HasEditStamps()) {
                // The height is replaced, not enlarged, while the widths add up. An edit picture
                // 16 pixels square would give a height of 36 and 18 more pixels of width.
                measured.setHeight(TEncoderProfileMenuItem::EditStampsItemHeight());
                measured.rwidth() += ProfileStamp(EProfileStamp::Edit).width() + kStampMargin;
            }
            if (item->HasGpuStamp())
                measured.rwidth() += ProfileStamp(EProfileStamp::Gpu).width() + kGpuStampMargin;
        }
        return measured;
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const TEncoderProfileMenuItem* item = ItemOf(option);
        if (element != CE_MenuItem || !item || !item->HasGpuStamp()) {
            TZELMenuItemStyle::drawControl(element, option, painter, widget);
        } else {
            // The item is drawn right of the GPU stamp, over a strip in its own background.
            const int strip = ProfileStamp(EProfileStamp::Gpu).width() + kGpuStampMargin;
            // The strip is as wide as the room sizeFromContents() added for the GPU stamp, so the
            // caption loses none of its space.
            const QRect stripRect(option->rect.topLeft(), QSize(strip, option->rect.height()));
            painter->fillRect(stripRect, option->palette.brush(QPalette::Window));
            if (option->state & State_Selected)
                painter->fillRect(stripRect, option->palette.brush(QPalette::Highlight));
            QStyleOptionMenuItem shifted = *qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            // Only the left edge moves; the right edge, which the edit stamps are placed from,
            // stays where it was.
            shifted.rect.setLeft(shifted.rect.left() + strip);
            TZELMenuItemStyle::drawControl(element, &shifted, painter, widget);
        }
        // The stamps come last, or the item's background would cover them. They get the unshifted
        // rectangle because the GPU stamp lies in the strip.
        if (element == CE_MenuItem && item) item->DrawStamps(*painter, option->rect);
    }
};

// The order has to follow EProfileStamp, whose value is the index in ProfileStamp().
const char* const kStampFiles[] = {":/pelvor/media/CustomProfile_Edit.png",
                                   ":/pelvor/media/CustomProfile_Delete.png",
                                   ":/pelvor/media/CUDAStamp.png"};

} // namespace

// The pictures are loaded at the first call, which has to come after the application object
// exists, as QPixmap requires.
const QPixmap& ProfileStamp(EProfileStamp stamp) {
    static const std::array<QPixmap, 3> stamps = {QPixmap(kStampFiles[0]), QPixmap(kStampFiles[1]),
                                                  QPixmap(kStampFiles[2])};
    return stamps[static_cast<std::size_t>(stamp)];
}

QString ProfileCaption(const TZELEncoderContext& profile) {
    QString caption = QString::fromStdString(profile.ContextName());
    if (profile.CUDAEncoderEnabled()) caption += " - CUDA";
    return caption;
}

TEncoderProfileMenuItem::TEncoderProfileMenuItem(TZELEncoderTemplate* aTemplate, QObject* parent)
    : QAction(QString::fromStdString(aTemplate->TemplateName), parent), template_(aTemplate) {}

// The caption is fixed here, while HasGpuStamp() asks the profile each time. The profile's CUDA
// flag therefore has to be set before the item is made. The item keeps a plain pointer and does
// not own the profile.
TEncoderProfileMenuItem::TEncoderProfileMenuItem(TZELEncoderContext* aProfile, QObject* parent)
    : QAction(ProfileCaption(*aProfile), parent), profile_(aProfile) {
    setToolTip(QString::fromStdString(aProfile->Description()));
}

bool TEncoderProfileMenuItem::HasEditStamps() const {
    return profile_ && profile_->CustomContext() && !profile_->Dummy;
}

bool TEncoderProfileMenuItem::HasGpuStamp() const {
    return profile_ && profile_->CUDAEncoderEnabled();
}

// QRect::right() is the last pixel inside, hence the + 1. For an item of 200 x 36 at 0,0 and a
// 16-pixel stamp, the inner right is 198 and the stamp starts at x = 198 - 2 - 16 + 1 = 181, y =
// 3.
QRect TEncoderProfileMenuItem::EditStampRect(const QRect& item) {
    const QSize size = ProfileStamp(EProfileStamp::Edit).size();
    const QRect inner = item.adjusted(kStampFrame, kStampFrame, -kStampFrame, -kStampFrame);
    return QRect(
        QPoint(inner.right() - kStampMargin - size.width() + 1, inner.top() + kStampMargin), size);
}

// The stamp touches the edit stamp: if that one covers rows 3 to 18, this one starts at row 19.
QRect TEncoderProfileMenuItem::DeleteStampRect(const QRect& item) {
    const QRect edit = EditStampRect(item);
    return QRect(QPoint(edit.left(), edit.bottom() + 1),
                 ProfileStamp(EProfileStamp::Delete).size());
}

QRect TEncoderProfileMenuItem::GpuStampRect(const QRect& item) {
    const QSize size = ProfileStamp(EProfileStamp::Gpu).size();
    return QRect(
        QPoint(item.left() + kStampMargin, item.top() + (item.height() - size.height()) / 2), size);
}

// The 4 extra pixels are the frame and margin above the stamps (1 + 2) and one frame pixel below.
int TEncoderProfileMenuItem::EditStampsItemHeight() {
    return 2 * ProfileStamp(EProfileStamp::Edit).height() + 4;
}

void TEncoderProfileMenuItem::DrawStamps(QPainter& painter, const QRect& item) const {
    if (HasEditStamps()) {
        painter.drawPixmap(EditStampRect(item), ProfileStamp(EProfileStamp::Edit));
        painter.drawPixmap(DeleteStampRect(item), ProfileStamp(EProfileStamp::Delete));
    }
    if (HasGpuStamp()) painter.drawPixmap(GpuStampRect(item), ProfileStamp(EProfileStamp::Gpu));
}

TEncoderProfileMenu::TEncoderProfileMenu(QWidget* parent) : QMenu(parent) {
    auto* style = new TEncoderProfileMenuStyle;
    // setStyle() does not take ownership, so the parent link is what deletes the style with the
    // menu.
    style->setParent(this);
    setStyle(style);
}

void TEncoderProfileMenu::initStyleOption(QStyleOptionMenuItem* option,
                                          const QAction* action) const {
    QMenu::initStyleOption(option, action);
    // The base call fills in its own style object, so the action has to be set after it.
    option->styleObject = const_cast<QAction*>(action);
}

// QMenu triggers the action inside the base call, so the position is stored before and dropped
// after it. An item triggered by keyboard finds none.
void TEncoderProfileMenu::mouseReleaseEvent(QMouseEvent* event) {
    triggering_release_ = event->position().toPoint();
    QMenu::mouseReleaseEvent(event);
    triggering_release_.reset();
}

} // namespace pelvor
