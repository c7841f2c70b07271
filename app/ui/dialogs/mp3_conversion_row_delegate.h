// Paints a row of the MP3 conversion window: a bar in the colours of its job's state (a
// running job's bar as long as its progress), and in the detailed view the row's text.
#pragma once

#include <QStyledItemDelegate>

namespace pelvor {

// The data a row carries besides its text (Qt::DisplayRole).
enum TMp3RowRole { MR_State = Qt::UserRole + 1, MR_Progress };

class TMp3ConversionRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool DetailedView() const { return FDetailedView; }
    void SetDetailedView(bool Value) { FDetailedView = Value; }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
    bool FDetailedView = true;
};

} // namespace pelvor
