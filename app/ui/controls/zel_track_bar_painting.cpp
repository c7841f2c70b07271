// The track bar's painting, one step per function and in this order, later steps over
// earlier ones: background, pins, border, bar, sections or zones, selection, cursor.
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>
#include <utility>

#include "app/ui/controls/control_painting.h"
#include "app/ui/controls/edge_rect.h"
#include "app/ui/controls/zel_track_bar.h"

namespace pelvor {
namespace {

// Largest point size tried when fitting text to a height, so a huge height cannot make the
// search run long.
constexpr int kMaxTrackPointSize = 400;
// Passed to AdjustLuminance as the amount by which FillFlatOrGradient changes the colour between
// the top and the bottom.
constexpr int kLighter = 35; // the bottom of a vertical gradient
constexpr int kHighlight = 50;

// An outline that covers the same pixels as the filled rectangle would.
QRect OutlineOf(const QRect& rect) {
    // A one-pixel pen makes drawRect reach one pixel past the width and height, so a 10 by 4
    // rectangle goes in as 9 by 3 to cover 10 by 4.
    return rect.adjusted(0, 0, -1, -1);
}

void FillFlatOrGradient(QPainter& painter, const QRect& rect, const QColor& colour, bool flat) {
    if (flat)
        painter.fillRect(rect, colour);
    else
        FillVerticalGradient(painter, rect, colour, AdjustLuminance(colour, kLighter));
}

// The control's font, from 2 points up, until `probe` is at least `height` pixels high.
QFont TrackFontOfHeight(QFont font, const QString& probe, int height) {
    // Takes the first size that reaches the height, so the text can come out slightly taller than
    // asked. A height of zero or less ends at 2 points, and one that is never reached ends at
    // kMaxTrackPointSize.
    for (int size = 2; size <= kMaxTrackPointSize; ++size) {
        font.setPointSize(size);
        if (QFontMetrics(font).boundingRect(probe).height() >= height) break;
    }
    return font;
}

// Measures and draws with the painter's current font and pen, so the caller sets both first. Text
// wider than the box ends in an ellipsis.
void DrawElided(QPainter& painter, const QRect& box, const QString& text, Qt::Alignment align) {
    const QString elided = painter.fontMetrics().elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, align | Qt::AlignVCenter, elided);
}

// TPainting::Zone dereferences its lookup in this table, so a draw kind without a case of its own
// there needs a row here.
constexpr std::array<std::pair<EtrckSectionDrawKind, Qt::BrushStyle>, 6> kHatches{{
    {tsdkHorizontal, Qt::HorPattern},
    {tsdkVertical, Qt::VerPattern},
    {tsdkFDiagonal, Qt::FDiagPattern},
    {tsdkBDiagonal, Qt::BDiagPattern},
    {tsdkCross, Qt::CrossPattern},
    {tsdkDiagCross, Qt::DiagCrossPattern},
}};

constexpr std::array<std::pair<TAlignment, Qt::Alignment>, 3> kTextAlignments{{
    {taLeftJustify, Qt::AlignLeft},
    {taRightJustify, Qt::AlignRight},
    {taCenter, Qt::AlignHCenter},
}};

// Linear search in which the first match wins. A missing key gives nullopt, and the caller chooses
// the fallback.
template <typename Key, typename Value, std::size_t N>
std::optional<Value> Lookup(const std::array<std::pair<Key, Value>, N>& table, Key key) {
    for (const auto& [k, v] : table)
        if (k == key) return v;
    return std::nullopt;
}

} // namespace

// One paint pass over the control. Bar finds out whether the mouse is over the bar and which rows
// later bands may fill, and Selection leaves its band for the bar-shaped cursor. The pass also
// writes the bar's and the cursor's rectangles back into the control.
class TZelTrackBarBase::TPainting {
public:
    // The cursor column X comes from the clamped position, so it stays within the bar's range.
    // Without a mouse position mouse_ becomes a point at INT_MIN, which lies in none of the
    // painted rectangles, so the hover tests need no special case.
    TPainting(TZelTrackBarBase& bar, QPainter& painter)
        : bar_(bar), painter_(painter), W(bar.width()), H(bar.height()), PL(bar.FPadding->Left()),
          PR(bar.FPadding->Right()), Y(bar.BarCentre()), MY(bar.PinCentre()),
          X(bar.TimeToPosition(bar.Clamped(bar.FPosition))), S(bar.CursorSize),
          G(PaintColour(bar.FColors->BackGround())),
          mouse_(bar.FMouse.value_or(QPoint(INT_MIN, INT_MIN))),
          dragged_(bar.FDragMode == tdmCursor) {}

    // Besides layering, the order carries data: Bar sets hovered_ and R for the steps after it,
    // and Selection must come before Cursor because ckBar takes its height from the selection
    // band.
    void Run() {
        painter_.fillRect(bar_.rect(), PaintColour(bar_.Color));
        if (bar_.FMarks->Visible()) Pins();
        if (bar_.FShowTrackBarBorder) Border();
        Bar();
        // Sections replace the zones; the two are not drawn together.
        if (bar_.FSectionBar && bar_.FSectionBar->Sections())
            Sections();
        else if (bar_.FTrackZones->Count() > 0)
            Zones();
        if (bar_.FSelection->Visible()) Selection();
        Cursor();
    }

private:
    void Pins() {
        const TZelTrackBarMarkCollection& marks = *bar_.FMarks;
        for (int i = 0; i < static_cast<int>(marks.Count()); ++i) {
            const TZelTrackBarMark* mark = marks.Items(i);
            const int Xm = bar_.TimeToPosition(mark->Position());
            // Serves both as the hover area and as the place of the picture: a mark at column 100
            // with MY 20 reacts from 92 to 108 and from 12 to 28, and its image starts at (92,
            // 12).
            const QRect reach = LTRB(Xm - 8, MY - 8, Xm + 8, MY + 8);
            // The first matching state wins: a disabled mark shows neither selection nor hover,
            // and a selected one shows Move while a mark is being dragged.
            EPinPicture picture = EPinPicture::Enabled;
            if (!mark->Enabled())
                picture = EPinPicture::Disabled;
            else if (mark->Selected())
                picture = bar_.FDragMode == tdmMark ? EPinPicture::Move : EPinPicture::Selected;
            else if (reach.contains(mouse_))
                picture = EPinPicture::Hover;
            painter_.drawImage(reach.topLeft(), marks.Pin(picture));
        }
    }

    void Border() {
        // The taller of cursor and bar sets the frame's height. With S 20, thickness 8, border
        // padding 4, top padding 2 and Y 30, m is 10 and the frame starts at 30 - 10 - 4 - 2 = 14.
        const int m = std::max(S / 2, bar_.EffectiveThickness() / 2);
        const int B = bar_.FTrackBarBorderPadding;
        const QRect frame = LTRB(PL - B, Y - m - B - bar_.FPadding->Top(), W - PR + B,
                                 Y + m + B + bar_.FPadding->Bottom());
        painter_.setPen(PaintColour(bar_.FColors->Border()));
        // The frame has to stay hollow, because the pins are already painted beneath it.
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRoundedRect(OutlineOf(frame), 5, 5);
    }

    void Bar() {
        const int T = bar_.EffectiveThickness();
        // The bottom is the top plus T rather than Y + T / 2, so odd thicknesses keep their full
        // height: T 5 at Y 20 gives rows 18 to 22.
        const QRect rect = LTRB(PL, Y - T / 2, W - PR, Y - T / 2 + T);
        // Hover is judged on the plain bar, not on the enlarged rectangle stored below. The
        // tskCursorToMouse zones and the shy cursor depend on this result.
        hovered_ = rect.contains(mouse_);
        const bool lit = hovered_ || dragged_;
        R = rect;
        if (!bar_.FFlat) {
            FillFlatOrGradient(painter_, rect, G, false);
        } else if (lit) {
            painter_.setPen(PaintColour(bar_.FColors->CursorOutSide()));
            painter_.setBrush(G);
            painter_.drawRect(OutlineOf(rect));
            // Later steps take their top and height from R, so on a lit flat bar sections and
            // zones leave the outline's top and bottom rows visible. A bar on rows 16 to 23 leaves
            // them rows 17 to 22.
            R = rect.adjusted(2, 1, -1, -1);
        } else {
            painter_.fillRect(rect, G);
        }
        // Stored in the control with a margin while the bar is lit, so its size changes with hover
        // and dragging.
        bar_.FTrackBarRect = lit ? rect.adjusted(-3, -2, 2, 2) : rect;
    }

    void Sections() {
        const ITrackBarSectionSource& source = *bar_.FSectionBar;
        const auto sections = source.Sections();
        for (const TTrackBarSection& section : *sections) {
            // Stays in use for a kind that is neither Keep nor Cut, which then shows in magenta.
            TColor colour = 0xFF00FF;
            if (section.Kind == ETrackBarSectionKind::Keep) colour = source.SectionColor();
            if (section.Kind == ETrackBarSectionKind::Cut) colour = source.SectionCutColor();
            // The rows come from R, so Bar must have run. The bottom is top plus height because
            // QRect::bottom() is one less than that.
            const QRect band = LTRB(bar_.TimeToPosition(section.TimeIn), R.top(),
                                    bar_.TimeToPosition(section.TimeOut), R.top() + R.height());
            FillFlatOrGradient(painter_, band, PaintColour(colour), bar_.FFlat);
        }
    }

    void Zones() {
        // Set once for all zones; drawing a zone leaves the font alone. The two pixels taken off
        // keep the height asked for below the bar's thickness.
        painter_.setFont(TrackFontOfHeight(bar_.font(), "A", bar_.EffectiveThickness() - 2));
        TZelTrackBarZoneCollection& zones = *bar_.FTrackZones;
        TZelTrackBarZone* zone = nullptr;
        // Lower priorities come first, so higher ones paint over them. The walk keeps its progress
        // in the collection itself, so starting another one inside this loop would reset it.
        // Hidden zones are handed out too and skipped here.
        for (bool more = zones.Vip(zone); more; more = zones.NextByPriority(zone))
            if (zone->Visible()) Zone(*zone);
    }

    // The zone's columns, or none when it is not drawn now.
    std::optional<std::pair<int, int>> ZoneColumns(const TZelTrackBarZone& zone) const {
        // The position is taken unclamped here, unlike X, so the sums with the bounds start from
        // the stored value.
        const double P = bar_.FPosition;
        switch (zone.Kind()) {
        case tskLeft:
            return std::pair{bar_.TimeToPosition(P + zone.LeftBound()) - PR, W - PR};
        case tskRight:
            // The added 1 includes the column of the bound itself, and the max keeps the band from
            // ending left of its start when the bound falls before the bar.
            return std::pair{PL, std::max(bar_.TimeToPosition(P + zone.RightBound()) + 1, PL)};
        case tskBoth:
            return std::pair{bar_.TimeToPosition(P + zone.LeftBound()),
                             bar_.TimeToPosition(P + zone.RightBound()) + 1};
        case tskFree:
            // The bounds are cut to the bar's range: on a bar from 0 to 100 a zone from 80 to 130
            // is painted from 80 to 100.
            return std::pair{bar_.TimeToPosition(std::max(zone.LeftBound(), bar_.FMin)),
                             bar_.TimeToPosition(std::min(zone.RightBound(), bar_.FMax)) + 1};
        case tskCursorToMouse:
            if (!hovered_) return std::nullopt;
            // The mouse may stand on either side of the cursor, so the smaller column becomes the
            // left edge.
            return std::pair{std::min(mouse_.x(), X), std::max(mouse_.x(), X)};
        }
        return std::nullopt;
    }

    void Zone(const TZelTrackBarZone& zone) {
        const auto columns = ZoneColumns(zone);
        if (!columns) return;
        int left = columns->first;
        // A tskRight zone starts at PL, so with LeftBound 0 this step leaves the left column of
        // the hover outline visible. The test looks at the bound and not at the kind, so other
        // kinds shift as well.
        if (bar_.FFlat && hovered_ && zone.LeftBound() == 0) ++left;
        const QRect band = LTRB(left, R.top(), columns->second, R.top() + R.height());
        const QColor colour = PaintColour(zone.Color());
        switch (zone.DrawKind()) {
        case tsdkInherited:
            FillFlatOrGradient(painter_, band, colour, bar_.FFlat);
            break;
        // Leaves out the band alone; the zone's text is still drawn below.
        case tsdkNone:
            break;
        case tsdkFlat:
            painter_.fillRect(band, colour);
            break;
        case tsdkHorGradient: {
            QLinearGradient gradient(band.topLeft(), band.topRight());
            gradient.setColorAt(0, colour);
            gradient.setColorAt(1, PaintColour(zone.EndColor));
            painter_.fillRect(band, gradient);
            break;
        }
        case tsdkVerGradient:
            FillVerticalGradient(painter_, band, colour, PaintColour(zone.EndColor));
            break;
        default:
            // A hatch brush paints just its lines, so the bar's colour is laid down first;
            // otherwise lower zones would show between them.
            painter_.fillRect(band, G);
            painter_.setPen(colour);
            painter_.setBrush(QBrush(colour, *Lookup(kHatches, zone.DrawKind())));
            painter_.drawRect(OutlineOf(band));
            painter_.setBrush(Qt::SolidPattern);
        }
        // Text comes after the band so that the fill cannot cover it, and it is shortened to the
        // band's width.
        if (zone.ShowText() && !zone.Text().empty()) {
            painter_.setPen(bar_.palette().color(QPalette::WindowText));
            DrawElided(painter_, band, QString::fromStdString(zone.Text()),
                       Lookup(kTextAlignments, zone.TextAlignment()).value_or(Qt::AlignHCenter));
        }
    }

    void Selection() {
        const TZelTrckBarSelection& selection = *bar_.FSelection;
        double from = selection.SelStart();
        double to = selection.SelEnd();
        // With a section source attached, the band shows the source's zoom range and the
        // selection's own start and end are ignored.
        if (bar_.FSectionBar) {
            from = bar_.FSectionBar->ZoomLowerBound();
            to = bar_.FSectionBar->ZoomUpperBound();
        }
        // Measured from the control's middle, not from the bar's centre Y: with H 40, offset 0 and
        // thickness 6 the band covers rows 17 to 22.
        const int top = H / 2 + selection.Offset() - selection.Thickness() / 2;
        selectionBand_ = LTRB(bar_.TimeToPosition(bar_.Clamped(from)), top,
                              bar_.TimeToPosition(bar_.Clamped(to)), top + selection.Thickness());
        FillFlatOrGradient(painter_, *selectionBand_, PaintColour(selection.Color()), bar_.FFlat);
    }

    void Cursor() {
        // Cleared first, so a cursor that is not drawn, whether shy or ckNone, leaves an empty
        // rectangle instead of the previous one.
        bar_.FCursorRect = QRect();
        // The custom handler starts with this pen, and it also outlines the inner circle when
        // there is no outside colour.
        painter_.setPen(PaintColour(bar_.FColors->Border()));
        if (bar_.ShyCursor && !hovered_ && !dragged_) return;
        switch (bar_.CursorKind) {
        case ckNone:
            break;
        case ckCircle:
        case ckSquare:
        case ckBar:
            ShapedCursor();
            break;
        case ckLine:
            LineCursor();
            break;
        case ckText:
            TextCursor();
            break;
        case ckCustom:
            if (bar_.OnDrawCursor) bar_.OnDrawCursor(&bar_, painter_, X, S, bar_.FCursorRect);
            break;
        }
    }

    QColor OutsideColour(bool highlighted) const {
        const QColor outside = PaintColour(bar_.FColors->CursorOutSide());
        return highlighted ? AdjustLuminance(outside, kHighlight) : outside;
    }

    // Circle, square and bar: an outline in the outside colour, then the inner part.
    void ShapedCursor() {
        const int h = S / 2;
        const ECursorKind kind = bar_.CursorKind;
        // With S 10 at X 50 and Y 20, circle and square cover columns 45 to 55 and rows 15 to 24.
        // The bar shape is five columns wide whatever S is.
        const QRect area = kind == ckBar ? LTRB(X - 2, Y - h, X + 3, Y - h + S)
                                         : LTRB(X - h, Y - h, X + h + 1, Y - h + S);
        bar_.FCursorRect = area;
        if (ToQColor(bar_.FColors->CursorOutSide())) {
            // A shy cursor is drawn only while hovered or dragged, so its outline is always the
            // highlighted one.
            painter_.setPen(QPen(OutsideColour(area.contains(mouse_) || bar_.ShyCursor), 3));
            painter_.setBrush(Qt::NoBrush);
            if (kind == ckCircle)
                painter_.drawEllipse(OutlineOf(area));
            else
                painter_.drawRect(OutlineOf(area));
            // Back to one pixel in the same colour, or the inner ellipse would get the thick
            // outline too.
            painter_.setPen(QPen(painter_.pen().color(), 1));
        }
        const auto inside = ToQColor(bar_.FColors->CursorInside());
        if (!inside) return;
        const bool lit = dragged_ || (kind != ckCircle && bar_.ShyCursor);
        const QRect inner = LTRB(X - h + 2, Y - h + 2, X + h - 1, Y - h + S - 2);
        switch (kind) {
        case ckCircle:
            painter_.setBrush(lit ? AdjustLuminance(*inside, kHighlight) : *inside);
            painter_.drawEllipse(OutlineOf(inner));
            break;
        case ckSquare:
            painter_.fillRect(inner, lit ? AdjustLuminance(*inside, kHighlight) : *inside);
            break;
        default: {
            // This is ckBar: a stripe one pixel wide that stays two rows inside the selection
            // band, or inside R when no selection was drawn. A band with top 10 and height 8 gives
            // rows 12 to 15. Its lit colour is darker, not lighter as for the other shapes.
            const QRect band = selectionBand_.value_or(R);
            painter_.fillRect(LTRB(X, band.top() + 2, X + 1, band.top() + band.height() - 2),
                              lit ? AdjustLuminance(*inside, -kHighlight) : *inside);
        }
        }
    }

    void LineCursor() {
        const int h = S / 2;
        const QRect line = LTRB(X, Y - h, X + 2, Y - h + S);
        // The stored rectangle is always this larger one, even when the thin line is drawn: at X
        // 100 the line covers columns 100 and 101, the rectangle 99 to 103.
        const QRect grown = line.adjusted(-1, -1, 2, 1);
        bar_.FCursorRect = grown;
        QRect fill = grown;
        QColor colour;
        // Dragging counts here only while the mouse button is down.
        if ((dragged_ && bar_.FMouseDown) || bar_.ShyCursor)
            colour = OutsideColour(true);
        else if (grown.contains(mouse_))
            colour = OutsideColour(false);
        else {
            fill = line;
            colour = PaintColour(bar_.FColors->CursorInside());
        }
        painter_.setPen(PaintColour(bar_.FColors->CursorInside()));
        painter_.setBrush(colour);
        painter_.drawRect(OutlineOf(fill));
    }

    void TextCursor() {
        std::string text = bar_.DefaultText;
        if (bar_.OnGetText) bar_.OnGetText(&bar_, text);
        const QString shown = QString::fromStdString(text);
        // Empty text has no height to measure, so "A" stands in; otherwise the search would run to
        // the largest size.
        painter_.setFont(TrackFontOfHeight(bar_.font(), shown.isEmpty() ? "A" : shown, S));
        painter_.setBrush(Qt::NoBrush);
        const int TW = painter_.fontMetrics().horizontalAdvance(shown);
        const int h = S / 2;
        QRect area = LTRB(X - TW / 2 - 1, Y - h - 1, X + TW / 2 + 1, Y + h + 1);
        // Keeps the text three pixels inside the bar's ends: with PL 10, text width 40 and X 15
        // the left edge moves from -6 to 13. The right-hand check comes second, so it wins when
        // the text is wider than the space.
        if (area.left() < PL + 3) area = QRect(PL + 3, area.top(), TW, area.height());
        if (area.left() + area.width() > W - PR - 3)
            area = QRect(W - PR - 3 - TW, area.top(), TW, area.height());
        bar_.FCursorRect = area;
        QColor colour = bar_.palette().color(QPalette::WindowText);
        if (dragged_)
            colour = AdjustLuminance(colour, -kHighlight);
        else if (area.contains(mouse_) || bar_.ShyCursor)
            colour = AdjustLuminance(colour, kHighlight);
        painter_.setPen(colour);
        DrawElided(painter_, area, shown, Qt::AlignHCenter);
    }

    TZelTrackBarBase& bar_;
    QPainter& painter_;
    const int W, H, PL, PR, Y, MY, X, S;
    const QColor G; // the bar's colour
    const QPoint mouse_;
    const bool dragged_;
    bool hovered_ = false;
    QRect R; // the working band inside the bar
    std::optional<QRect> selectionBand_;
};

void TZelTrackBarBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A new object for each paint event, so the hover state and the selection band never carry
    // over from an earlier pass.
    TPainting(*this, painter).Run();
}

} // namespace pelvor
