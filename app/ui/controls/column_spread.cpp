#include "app/ui/controls/column_spread.h"

#include <QHeaderView>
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

} // namespace pelvor
