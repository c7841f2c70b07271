// Painting steps the time-line controls share.
#pragma once

#include <QLinearGradient>
#include <QPainter>

namespace pelvor {

// `rect` filled from `from` at its top to `to` at its bottom.
inline void FillVerticalGradient(QPainter& painter, const QRect& rect, const QColor& from,
                                 const QColor& to) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(rect, gradient);
}

} // namespace pelvor
