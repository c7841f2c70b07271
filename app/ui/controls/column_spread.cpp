#include "app/ui/controls/column_spread.h"

#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace pelvor {

void SpreadColumnsToFill(QTreeView& view, int fillColumn) {
    const QHeaderView& header = *view.header();
    int others = 0;
    for (int column = 0; column < header.count(); ++column)
        if (column != fillColumn && !view.isColumnHidden(column))
            others += view.columnWidth(column);
    view.setColumnWidth(fillColumn,
                        std::max(header.minimumSectionSize(), view.viewport()->width() - others));
}

int ColumnWidthForCharacters(const QTreeView& view, int characters) {
    const QStyle& style = *view.style();
    // Digits are about as wide as the letters of most names; the item's text margins and an
    // icon with its gap come on top.
    const int text = view.fontMetrics().horizontalAdvance(QString(characters, QLatin1Char('0')));
    const int margins = 2 * (style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
    const int icon = style.pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view) +
                     style.pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &view);
    return text + margins + icon;
}

void KeepColumnsWide(QTreeView& view, int characters, int numberColumn, int numberCharacters) {
    QHeaderView& header = *view.header();
    const int wide = ColumnWidthForCharacters(view, characters);
    header.setDefaultSectionSize(wide);
    if (numberColumn < 0) {
        header.setMinimumSectionSize(wide);
        return;
    }
    // The header knows one minimum for all its columns: the number column's, and the others
    // are held at theirs as they are resized. A new model content makes the columns anew.
    const int narrow = ColumnWidthForCharacters(view, numberCharacters);
    header.setMinimumSectionSize(narrow);
    const auto narrowNumbers = [&header, numberColumn, narrow] {
        header.resizeSection(numberColumn, narrow);
    };
    narrowNumbers();
    QObject::connect(view.model(), &QAbstractItemModel::modelReset, &header, narrowNumbers);
    QObject::connect(&header, &QHeaderView::sectionResized, &header,
                     [&header, numberColumn, wide](int column, int, int size) {
                         if (column != numberColumn && size < wide)
                             header.resizeSection(column, wide);
                     });
}

} // namespace pelvor
