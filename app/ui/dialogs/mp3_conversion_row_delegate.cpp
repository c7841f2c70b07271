/*
 * Draws each conversion job as a bar shaded from its edges to its middle. The paint method reads
 * state and progress from the row's data roles, picks a colour pair, shortens the bar of a running
 * job and fills it in two mirrored halves. The detailed-view flag decides the frame colour,
 * whether text is drawn and, in sizeHint, the row's height.
 */
#include "app/ui/dialogs/mp3_conversion_row_delegate.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "foundation/generic_thread_queuer.h"
#include "foundation/ui/windows_colour.h"

namespace pelvor {
namespace {

struct TBarColours {
    // Start is the colour at the top and bottom edge, End the one along the middle. The low byte
    // is red: 0x0000FF is pure red and 0x178BFF an orange.
    TColor Start, End;
};

TBarColours ColoursOf(TGenericThreadState state) {
    switch (state) {
    case GTS_Running:
        return {0x178BFF, 0x7DBEFF};
    case GTS_Canceled:
    case GTS_Error:
        return {0xCACAFF, 0x0000FF};
    case GTS_Finished:
        return {0x00D900, 0xA4FFA4};
    default:
        return {0xE9E9E9, 0xFFFFFF};
    }
}

void FillGradient(QPainter& painter, const QRect& area, const QColor& from, const QColor& to) {
    // A bar too thin for its frame has no inside left, and half of a height of 1 is 0; such areas
    // are skipped.
    if (area.isEmpty()) return;
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(area, gradient);
}

} // namespace

void TMp3ConversionRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const auto state = static_cast<TGenericThreadState>(index.data(MR_State).toInt());
    const double progress = index.data(MR_Progress).toDouble();
    const TBarColours colours = ColoursOf(state);
    const QColor start = PaintColour(colours.Start), end = PaintColour(colours.End);
    painter->save();
    QRect bar = option.rect;
    if (state == GTS_Running) {
        // Progress is a fraction: 0.375 of a row 200 wide gives 75 pixels. The clamp keeps a value
        // below 0 or above 1 within the row.
        const int right = static_cast<int>(std::lround(option.rect.width() * progress));
        bar.setWidth(std::clamp(right, 0, option.rect.width()));
    }
    if (state != GTS_InQueue && !bar.isEmpty()) {
        painter->setPen(FDetailedView ? QColor(0x80, 0x80, 0x80) : QColor(Qt::black));
        // A one pixel pen draws a rectangle one pixel wider and higher than its size, hence the
        // -1. A bar of 75 by 20 is framed exactly, and the fill then gets the 73 by 18 inside.
        painter->drawRect(bar.adjusted(0, 0, -1, -1));
        bar.adjust(1, 1, -1, -1);
    }
    const int half = bar.height() / 2;
    FillGradient(*painter, QRect(bar.left(), bar.top(), bar.width(), half), start, end);
    // The lower half takes the rest of the height, so an odd height leaves no gap: 19 splits into
    // 9 and 10.
    FillGradient(*painter, QRect(bar.left(), bar.top() + half, bar.width(), bar.height() - half),
                 end, start);
    if (FDetailedView) {
        painter->setPen(option.palette.color(QPalette::Text));
        // The text is laid out in the whole row and not in the bar, so a job at its start still
        // shows its full name.
        painter->drawText(option.rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(Qt::DisplayRole).toString());
    }
    painter->restore();
}

QSize TMp3ConversionRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                          const QModelIndex&) const {
    // SetDetailedView only sets the flag, so the view has to lay out its rows again before a new
    // height shows.
    return {option.rect.width(), FDetailedView ? 20 : 4};
}

} // namespace pelvor
