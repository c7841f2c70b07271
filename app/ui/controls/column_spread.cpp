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

void KeepColumnsWide(QTreeView& view, int characters) {
    QHeaderView& header = *view.header();
    header.setMinimumSectionSize(ColumnWidthForCharacters(view, characters));
    header.setDefaultSectionSize(header.minimumSectionSize());
}

} // namespace pelvor
