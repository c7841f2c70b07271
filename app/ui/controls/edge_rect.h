// Rectangles given by their edges, right and bottom excluded, as the controls' geometry is
// stated: a point on the left or top edge lies inside, one on the right or bottom does not.
#pragma once

#include <QRect>

#include <algorithm>
#include <cmath>

namespace pelvor {

inline QRect LTRB(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

// A pixel column from a computed one: far-off times (overflowing positions, huge ranges)
// stay representable instead of overflowing the integer.
inline int ToColumn(double column) {
    if (std::isnan(column)) return 0;
    constexpr double kLimit = 1 << 30;
    return static_cast<int>(std::clamp(column, -kLimit, kLimit));
}

// The excluded right and bottom edges of such a rectangle.
inline int RightEdge(const QRect& rect) {
    return rect.x() + rect.width();
}
inline int BottomEdge(const QRect& rect) {
    return rect.y() + rect.height();
}

} // namespace pelvor
