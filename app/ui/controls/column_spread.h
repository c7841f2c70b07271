// Lists whose name column fills the row: on every resize the other visible columns keep their
// widths and the name column takes what is left.
#pragma once

class QTreeView;

namespace pelvor {

void SpreadColumnsToFill(QTreeView& View, int FillColumn);

} // namespace pelvor
