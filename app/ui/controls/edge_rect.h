// Rectangles given by their edges, right and bottom excluded, as the controls' geometry is
// stated: a point on the left or top edge lies inside, one on the right or bottom does not.
#pragma once

#include <QRect>

namespace pelvor {

inline QRect LTRB(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

// The excluded right and bottom edges of such a rectangle.
inline int RightEdge(const QRect& rect) {
    return rect.x() + rect.width();
}
inline int BottomEdge(const QRect& rect) {
    return rect.y() + rect.height();
}

} // namespace pelvor
