// The items of the encoder-profile menu: one per template or profile, drawn by the menu item
// style with stamps added. A custom profile carries an edit stamp with a delete stamp below
// it at its right; a profile that will encode on the GPU carries the GPU stamp at its left.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPixmap>
#include <QPoint>
#include <optional>

#include "foundation/ui/zel_menu_item_style.h"

namespace pelvor {

class TZELEncoderContext;
class TZELEncoderTemplate;

enum class EProfileStamp { Edit, Delete, Gpu };

// The stamp's picture, loaded once per process.
const QPixmap& ProfileStamp(EProfileStamp stamp);

// The caption of a profile: its name, with " - CUDA" when it encodes on the GPU.
QString ProfileCaption(const TZELEncoderContext& profile);

class TEncoderProfileMenuItem : public QAction {
public:
    TEncoderProfileMenuItem(TZELEncoderTemplate* aTemplate, QObject* parent);
    TEncoderProfileMenuItem(TZELEncoderContext* aProfile, QObject* parent);

    // What the item stands for: a template or a profile, never both.
    TZELEncoderTemplate* TemplateData() const { return template_; }
    TZELEncoderContext* ProfileData() const { return profile_; }

    // A custom profile other than the "add a custom profile" entry.
    bool HasEditStamps() const;
    bool HasGpuStamp() const;

    // Where the stamps lie in an item drawn in `item`.
    static QRect EditStampRect(const QRect& item);
    static QRect DeleteStampRect(const QRect& item);
    static QRect GpuStampRect(const QRect& item);
    // The height of an item carrying edit stamps.
    static int EditStampsItemHeight();

    void DrawStamps(QPainter& painter, const QRect& item) const;

private:
    TZELEncoderTemplate* template_ = nullptr;
    TZELEncoderContext* profile_ = nullptr;
};

// The menu and its submenus: items are measured and drawn through their
// TEncoderProfileMenuItem, and the place of the mouse release that triggers an item is known
// while the item's handlers run.
class TEncoderProfileMenu : public QMenu {
public:
    explicit TEncoderProfileMenu(QWidget* parent = nullptr);

    // The release that is triggering an item, in this menu's coordinates; none otherwise.
    std::optional<QPoint> TriggeringRelease() const { return triggering_release_; }

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QPoint> triggering_release_;
};

} // namespace pelvor
