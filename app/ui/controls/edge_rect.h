// Rectangles given by their edges, right and bottom excluded, as the controls' geometry is
// stated: a point on the left or top edge lies inside, one on the right or bottom does not.
#pragma once

#include <QRect>

namespace pelvor {

inline QRect LTRB(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

} // namespace pelvor
