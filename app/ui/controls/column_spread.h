// Lists whose name column fills the row: on every resize the other visible columns keep their
// widths and the name column takes what is left.
#pragma once

class QTreeView;

namespace pelvor {

void SpreadColumnsToFill(QTreeView& View, int FillColumn);

// The width of `Characters` characters of the view's font with an item's margins and icon.
int ColumnWidthForCharacters(const QTreeView& View, int Characters);

// Columns never narrower than `Characters` characters of the view's font, with room for an
// icon: a list too narrow for them scrolls rather than cutting every text short. A column of
// short numbers (`NumberColumn`, -1 none) keeps `NumberCharacters` instead.
void KeepColumnsWide(QTreeView& View, int Characters, int NumberColumn = -1,
                     int NumberCharacters = 0);

} // namespace pelvor
