// The name editor of the file list: a file keeps its extension whatever is typed, so the
// editor shows that extension after the text, where the user sees it will stay.
#pragma once

#include <QStyledItemDelegate>

namespace pelvor {

class TNameEditDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

} // namespace pelvor
