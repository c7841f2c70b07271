// The section bar's painting, in this order, later steps over earlier ones: background,
// cursor geometry, sections (the edited one last, with its sliders), guide lines of the next
// cut, cursor. Painting leaves the hit rectangles of the cursor and the sliders behind for
// the mouse handling; a rectangle left empty is never hit.
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QStyleOption>

#include <climits>
#include <cmath>

#include "app/ui/controls/control_painting.h"
#include "app/ui/controls/edge_rect.h"
#include "app/ui/controls/zel_section_bar.h"

namespace pelvor {
namespace {

// Fills whatever is neither kept nor cut, so that such a section or slider stands out.
constexpr TColor kMagenta = 0xFF00FF;
// Ends the search in FontOfHeight if no size reaches the height asked for.
constexpr int kMaxFittedPointSize = 400;
constexpr int kFrameDarker = -20;
constexpr int kGradientDarker = -30;
constexpr int kGradientLighter = 40;
constexpr int kOutlineDarker = -80;
constexpr int kHatchLighter = 50;
constexpr int kNudgeRounding = 5;

QColor Lum(TColor colour, int delta) {
    return AdjustLuminance(PaintColour(colour), delta);
}

// Fills `rect` and draws its outline with `pen` over a hatch of `hatch`.
void HatchedRect(QPainter& painter, const QRect& rect, const QColor& pen, const QColor& hatch,
                 Qt::BrushStyle style) {
    painter.setPen(pen);
    painter.setBrush(QBrush(hatch, style));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is made
    // smaller to keep the outline inside. The hatch leaves gaps, and callers fill the ground
    // beforehand.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.setBrush(Qt::NoBrush);
}

// Tries the point sizes upwards from 2 and takes the first whose line height reaches `height`, so
// the result may be slightly taller than asked. The search runs again for each paint that shows a
// time.
QFont FontOfHeight(QFont font, int height) {
    for (int size = 2; size <= kMaxFittedPointSize; ++size) {
        font.setPointSize(size);
        if (QFontMetrics(font).height() >= height) break;
    }
    return font;
}

bool Contains(const QRect& rect, const std::optional<QPoint>& p) {
    return p && rect.contains(*p);
}

} // namespace

// The working state of a single paint. It takes the sizes, the visible range and the mouse
// position once at the start, and writes its results, the rectangles and the hovered, visible and
// enabled flags, straight into the bar's slider and cursor objects.
class TZelSectionBarBase::TPainting {
public:
    // HT and HB are what the padding and the strips take away at the top and the bottom, and SB is
    // where the slider bars end. With a height of 100, no padding, a top strip of 10 and a bottom
    // strip of 20, the band runs from 10 to 80 and SB is 80.
    TPainting(TZelSectionBarBase& bar, QPainter& painter)
        : bar_(bar), painter_(painter), slider_(*bar.FSlider), cursor_(*bar.FCursor),
          colors_(*bar.FColors), CW(bar.width()), CH(bar.height()), PL(bar.FPadding->Left()),
          PR(bar.FPadding->Right()),
          HT(bar.FPadding->Top() + (slider_.ShowTop() ? slider_.HeightTop() : 0)),
          HB(bar.FPadding->Bottom() + (slider_.ShowBottom() ? slider_.HeightBottom() : 0)),
          Wp(CW - PL - PR), L(bar.ZoomLowerBound()), U(bar.ZoomUpperBound()),
          SB(CH - (slider_.ShowBottom() ? slider_.HeightBottom() : 0)), mouse_(bar.FMouse),
          dragging_(bar.FMouseDragState != mdsIdle), background_(PaintColour(bar.Color)) {}

    void Run() {
        painter_.fillRect(bar_.rect(), background_);
        ClearSliders();
        // The cursor is measured first although it is drawn last, because sections and sliders
        // need to know whether it is hovered and must not light up beneath it.
        CursorGeometry();
        cursorHovered_ = cursor_.Hovered();
        Sections();
        DropGripsOfHiddenSliders();
        if (cursor_.ShowCutGuideLines()) CutGuideLines();
        if (cursor_.Visible()) Cursor();
    }

private:
    int Px(double time) const { return bar_.TimeToPixel(time); }
    QRect Band(int from, int to) const { return LTRB(from, HT, to, CH - HB); }
    // The answer changes in the course of a paint. Until Sliders() sets the bar's rectangle just
    // the flag left by the last paint counts, and LeftSlider and RightSlider then narrow the
    // rectangle again.
    bool OnRightGrip() const {
        return Contains(slider_.RectRight, mouse_) || Contains(slider_.RectRightFlag, mouse_);
    }
    bool OnLeftGrip() const {
        return Contains(slider_.RectLeft, mouse_) || Contains(slider_.RectLeftFlag, mouse_);
    }

    // The flags stay as last painted: whether the mouse is on one decides whether its slider
    // is hovered, and a hovered slider's flag spans its nudge buttons.
    void ClearSliders() {
        for (QRect* rect :
             {&slider_.RectLeft, &slider_.RectRight, &slider_.RectLeftText, &slider_.RectRightText,
              &slider_.RectLeftLowerNudge, &slider_.RectLeftUpperNudge,
              &slider_.RectRightUpperNudge, &slider_.RectRightLowerNudge})
            *rect = QRect();
        // UpdateSliders or CutBeingDrawn turns the sliders on again. If neither runs, as when no
        // edited section is in view, DropGripsOfHiddenSliders removes the old flags as well.
        slider_.LeftSliderVisible = slider_.RightSliderVisible = false;
        slider_.LeftSliderHovered = slider_.RightSliderHovered = false;
    }

    // Sets the rectangles of the cursor line, its handle and its nudge buttons. Those of the time
    // text are just cleared here and are filled by CursorTime.
    void CursorGeometry() {
        for (QRect* rect :
             {&cursor_.RectMain, &cursor_.RectGrab, &cursor_.RectLeftNudge, &cursor_.RectRightNudge,
              &cursor_.RectText, &cursor_.RectTextLowerNudge, &cursor_.RectTextUpperNudge})
            *rect = QRect();
        if (!cursor_.Visible()) {
            cursor_.NudgesVisible = false;
            return;
        }
        const int X = Px(cursor_.Position());
        cursor_.RectMain = LTRB(X, HT, X + 1, CH - HB);
        const int w = cursor_.Width();
        const int m = (HT + CH - HB) / 2;
        // The handle is centred on the line and includes a margin of 2 that GrabHandle leaves free
        // unless it is highlighted. With the cursor at pixel 100, w of 4 and m of 45, it spans 94
        // to 107 across and 39 to 51 down.
        const QRect grab = LTRB(X - w, m - w, X + 1 + w, m + w).adjusted(-2, -2, 2, 2);
        cursor_.RectGrab = grab;
        if (!cursor_.ShowNudges) {
            cursor_.NudgesVisible = false;
            return;
        }
        // Continuing those numbers, the buttons are 16 wide with a gap of 2: the left one spans 76
        // to 92 and the right one 109 to 125.
        const int size = 2 * w + 8;
        const QRect left = LTRB(grab.x() - 2 - size, grab.y(), grab.x() - 2, BottomEdge(grab));
        const QRect right =
            LTRB(RightEdge(grab) + 2, grab.y(), RightEdge(grab) + 2 + size, BottomEdge(grab));
        const QRect span = LTRB(left.x(), left.y(), RightEdge(right), BottomEdge(right));
        // The flag on the right still holds the last paint's value. The buttons appear when the
        // mouse reaches the handle, but then stay for as long as it is anywhere in the span of all
        // three, 76 to 125 in the example. Otherwise they would vanish in the gap on the way to
        // them. A drag hides them.
        cursor_.NudgesVisible = !dragging_ && Contains(cursor_.NudgesVisible ? span : grab, mouse_);
        if (cursor_.NudgesVisible) {
            cursor_.RectLeftNudge = left;
            cursor_.RectRightNudge = right;
        }
    }

    void Sections() {
        const TZelSectionCollection& sections = bar_.Sections();
        if (sections.Count() == 0) {
            // Without sections the whole band is shown as out of range, and the sliders remain
            // hidden.
            const QRect band = Band(PL, Wp);
            painter_.fillRect(band, PaintColour(colors_.OutOfRange()));
            if (!band.isEmpty()) {
                const QColor hatch = Lum(colors_.OutOfRange(), kHatchLighter);
                HatchedRect(painter_, band, hatch, hatch, Qt::BDiagPattern);
            }
            return;
        }
        painter_.fillRect(Band(PL, std::min(Px(bar_.FMin), Wp)), background_);
        TZelSection* edited = bar_.FEditedSection->Section();
        int i = 0;
        // Skips what lies before the view and then paints until the first section outside it. This
        // depends on the collection being in time order; a section out of order could end the loop
        // early.
        while (i < static_cast<int>(sections.Count()) && !sections.Items(i)->Intersects(L, U))
            ++i;
        for (; i < static_cast<int>(sections.Count()) && sections.Items(i)->Intersects(L, U); ++i)
            if (sections.Items(i) != edited) Section(*sections.Items(i));
        if (bar_.FCutInProgress) {
            CutBeingDrawn();
        } else if (edited && edited->Intersects(L, U)) {
            // The visibility flags have to be set before Section(), which calls Sliders() for a
            // selected, editable section.
            UpdateSliders(*edited);
            Section(*edited);
        }
        painter_.fillRect(Band(std::min(Wp, Px(bar_.FMax)), Wp), background_);
    }

    // An edge exactly on the border of the view counts as visible: with a view of 10 to 50 and a
    // section of 5 to 50, the right slider shows and the left one does not. The enabled flags set
    // here hold until Sliders() works them out again with the nudge size.
    void UpdateSliders(const TZelSection& edited) {
        const double in = edited.TimeIn();
        const double out = edited.TimeOut();
        slider_.LeftSliderVisible = in >= L && in <= U;
        slider_.LeftLowerNudgeEnabled = in > bar_.FMin;
        slider_.LeftUpperNudgeEnabled = in < out - 1;
        slider_.RightSliderVisible = out >= L && out <= U;
        slider_.RightLowerNudgeEnabled = out > in + 1;
        slider_.RightUpperNudgeEnabled = out < bar_.FMax;
    }

    // Borrows the left slider to mark where the cut starts and fills the band from there to the
    // cursor. The right slider stays hidden, so there is just one edge to drag.
    void CutBeingDrawn() {
        const double start = bar_.FStartCutPosition;
        const int S = Px(start);
        slider_.RectLeft = LTRB(S - slider_.Width() - slider_.HitTolerance, 0, S, SB);
        slider_.LeftSliderVisible = true;
        // There is no opposite edge to keep clear of here, so the start may be nudged over the
        // whole range from Min to Max.
        slider_.LeftLowerNudgeEnabled = start > bar_.FMin;
        slider_.LeftUpperNudgeEnabled = start < bar_.FMax;
        LeftSlider(skCut, Px(std::round(bar_.FMax)) - S);
        // The cursor may stand before or after the start, so the two pixels are put in order.
        const QRect band =
            Band(std::min(S, Px(cursor_.Position())), std::max(S, Px(cursor_.Position())));
        painter_.fillRect(band, PaintColour(colors_.SectionCut()));
        HatchedRect(painter_, band, PaintColour(colors_.Cursor()),
                    PaintColour(colors_.SectionCutSelected()), Qt::DiagCrossPattern);
    }

    void Section(TZelSection& section) {
        const QRect R = Band(Px(section.TimeIn()), Px(section.TimeOut()));
        const bool editable = bar_.Editable(&section);
        bool hovered = false;
        if (dragging_)
            hovered = &section == bar_.FEditedSection->Section();
        else
            hovered = Contains(R, mouse_) && editable && !cursorHovered_ && !OnLeftGrip() &&
                      !OnRightGrip();
        const bool selected = section.Selected();
        // A handler replaces the default look of the section. OnAfterSectionDraw is called in both
        // cases, and the sliders come after it, so they cover whatever it paints.
        if (bar_.OnSectionDraw)
            bar_.OnSectionDraw(&bar_, painter_, R, &section, section.TimeIn(), section.TimeOut(),
                               section.Kind(), selected, hovered);
        else
            DefaultSection(section, R, selected, hovered);
        if (bar_.OnAfterSectionDraw)
            bar_.OnAfterSectionDraw(&bar_, painter_, R, &section, section.TimeIn(),
                                    section.TimeOut(), section.Kind(), selected, hovered);
        if (selected && editable) Sliders(section, R);
    }

    void DefaultSection(const TZelSection& section, const QRect& R, bool selected, bool hovered) {
        if (selected && section.Kind() == skCut) {
            const QRect inner = R.adjusted(1, 0, 0, 0);
            painter_.fillRect(inner, PaintColour(colors_.SectionCut()));
            // While the cursor is being dragged the edited section counts as hovered, so the drag
            // state is tested separately to keep its outline dark.
            const bool quiet = !hovered || cursorHovered_ || bar_.FMouseDragState == mdsDragCursor;
            const TColor hatch = colors_.SectionCutSelected();
            HatchedRect(painter_, inner, quiet ? Lum(hatch, kOutlineDarker) : PaintColour(hatch),
                        PaintColour(hatch), Qt::DiagCrossPattern);
            return;
        }
        // A section narrower than a pixel has nothing to fill.
        if (R.width() <= 0) return;
        TColor colour = kMagenta;
        if (section.Kind() == skKeep)
            colour = selected ? colors_.SectionSelected() : colors_.Section();
        if (section.Kind() == skCut) colour = colors_.SectionCut();
        const QColor C = PaintColour(colour);
        painter_.fillRect(R, Lum(colour, kFrameDarker));
        // The darker fill stays visible as a frame of 2 pixels around the gradient.
        const QRect inner = R.adjusted(2, 2, -2, -2);
        if (!hovered)
            FillVerticalGradient(painter_, inner, Lum(colour, kGradientDarker), C);
        else if (bar_.FMouseDown)
            FillVerticalGradient(painter_, inner, C, Lum(colour, kGradientLighter));
        else
            FillVerticalGradient(painter_, inner, Lum(colour, kGradientLighter), C);
    }

    // Places both sliders outside the section, their inner edges on its ends, and settles which
    // nudges are possible. The rectangles start out with the hit tolerance included so that
    // LeftSlider and RightSlider can test for hovering, and those two then trim them.
    void Sliders(const TZelSection& section, const QRect& R) {
        const int Wd = slider_.Width();
        const int T = slider_.HitTolerance;
        // The limits keep the bars inside the control. With a width of 6 and a tolerance of 4, a
        // section starting at pixel 100 gets a left rectangle of 90 to 100. One starting at 0 gets
        // -4 to 6, of which the visible bar is 0 to 6.
        const int a = std::max(R.x(), Wd);
        const int b = std::min(RightEdge(R), std::min(CW, Px(bar_.FMax)) - Wd - 1);
        slider_.RectRight = LTRB(b, 0, b + Wd + T, SB);
        slider_.RectLeft = LTRB(a - Wd - T, 0, a, SB);
        const double in = section.TimeIn();
        const double out = section.TimeOut();
        const double N = slider_.NudgeSize();
        slider_.LeftLowerNudgeEnabled = in > bar_.FMin && in < out;
        // A nudge towards the other edge needs more than one whole step of room. With a nudge size
        // of 5 a section from 10 to 14 can be shortened from neither side, while one from 10 to 16
        // can.
        slider_.LeftUpperNudgeEnabled = in < bar_.FMax && in < out - N;
        slider_.RightLowerNudgeEnabled = out > in + N && out > bar_.FMin;
        slider_.RightUpperNudgeEnabled = in < out && out < bar_.FMax;
        const int room = R.width();
        // On a narrow section the two sliders overlap, and the one drawn second lies on top. That
        // is the right one while it is hovered or dragged, and the left one otherwise.
        const bool rightInFront =
            (OnRightGrip() || bar_.FMouseDragState == mdsDragRight) && !cursorHovered_;
        if (rightInFront) {
            LeftSlider(section.Kind(), room);
            RightSlider(section.Kind(), room);
        } else {
            RightSlider(section.Kind(), room);
            LeftSlider(section.Kind(), room);
        }
        // The times are placed from the trimmed slider rectangles, so both sliders must have been
        // drawn before.
        if (slider_.ShowBottom() && slider_.ShowTimes()) SliderTimes(section, a, b);
    }

    void LeftSlider(ESectionKind kind, int room) {
        if (!slider_.LeftSliderVisible) return;
        const int HTop = slider_.HeightTop();
        // The right grip has priority: it blocks the left slider here, while RightSlider does not
        // ask about the left grip. Where they overlap just one of them lights up, the same one
        // StartDrag would take.
        const bool hovered = (OnLeftGrip() || bar_.FMouseDragState == mdsDragLeft) &&
                             !cursorHovered_ && !OnRightGrip();
        QRect& bar = slider_.RectLeft;
        // Without hovering the tolerance is cut off, and the rectangle left for the mouse is
        // exactly the bar drawn.
        if (!hovered) bar = LTRB(RightEdge(bar) - slider_.Width(), 0, RightEdge(bar), SB);
        slider_.RectLeftFlag = LTRB(bar.x() - HTop, 0, bar.x(), HTop);
        if (hovered) {
            slider_.LeftSliderHovered = true;
            // A hovered bar becomes 2 pixels wider than normal: with a width of 6 and a tolerance
            // of 4, 90 to 100 shrinks to 92 to 100.
            bar.setLeft(bar.x() + slider_.HitTolerance - 2);
            if (slider_.ShowNudgeButtons() == npTop) {
                QRect& lower = slider_.RectLeftLowerNudge;
                QRect& upper = slider_.RectLeftUpperNudge;
                // If the section has room, the buttons stand on either side of the bar; otherwise
                // both go outside. With a top strip of 16 and a bar of 92 to 100, the minus takes
                // 75 to 91 and the plus 102 to 118 once the section is at least 21 pixels wide.
                // Below that the plus takes 75 to 91 and the minus 58 to 74, so minus stays on the
                // left.
                if (HTop + 4 < room) {
                    lower = LTRB(bar.x() - HTop - 1, 0, bar.x() - 1, HTop);
                    upper = LTRB(RightEdge(bar) + 2, 0, RightEdge(bar) + 2 + HTop, HTop);
                } else {
                    upper = LTRB(bar.x() - HTop - 1, 0, bar.x() - 1, HTop);
                    lower = upper.translated(-(HTop + 1), 0);
                }
                TopNudges(kind, lower, slider_.LeftLowerNudgeEnabled, upper,
                          slider_.LeftUpperNudgeEnabled);
                slider_.RectLeftFlag = lower.united(upper);
            }
        }
        SliderBar(kind, bar, true);
    }

    // Mirrors LeftSlider: the inner edge stays put, and trimming or widening happens on the right.
    void RightSlider(ESectionKind kind, int room) {
        if (!slider_.RightSliderVisible) return;
        const int HTop = slider_.HeightTop();
        const bool hovered =
            (OnRightGrip() || bar_.FMouseDragState == mdsDragRight) && !cursorHovered_;
        QRect& bar = slider_.RectRight;
        if (!hovered) bar = LTRB(bar.x(), 0, bar.x() + slider_.Width(), SB);
        slider_.RectRightFlag = LTRB(RightEdge(bar), 0, RightEdge(bar) + HTop, HTop);
        if (hovered) {
            slider_.RightSliderHovered = true;
            bar.setRight(bar.right() - (slider_.HitTolerance - 2));
            if (slider_.ShowNudgeButtons() == npTop) {
                QRect& lower = slider_.RectRightLowerNudge;
                QRect& upper = slider_.RectRightUpperNudge;
                // For a bar of 200 to 208 and a top strip of 16, the wide case gives 182 to 198
                // for minus and 209 to 225 for plus. In the narrow case minus takes 209 to 225 and
                // plus 226 to 242, which again keeps minus on the left.
                if (HTop + 4 < room) {
                    lower = LTRB(bar.x() - 2 - HTop, 0, bar.x() - 2, HTop);
                    upper = LTRB(RightEdge(bar) + 1, 0, RightEdge(bar) + 1 + HTop, HTop);
                } else {
                    lower = LTRB(RightEdge(bar) + 1, 0, RightEdge(bar) + 1 + HTop, HTop);
                    upper = lower.translated(HTop + 1, 0);
                }
                TopNudges(kind, lower, slider_.RightLowerNudgeEnabled, upper,
                          slider_.RightUpperNudgeEnabled);
                slider_.RectRightFlag = lower.united(upper);
            }
        }
        SliderBar(kind, bar, false);
    }

    // A bar with a small flag at its top, pointing away from the section.
    void SliderBar(ESectionKind kind, const QRect& bar, bool left) {
        // Without a top strip the flag has no size and the polygon shrinks to a plain bar. With a
        // strip of 16 and a left bar of 92 to 100, the flag slants from (76, 0) down to (92, 16).
        const int HTop = slider_.ShowTop() ? slider_.HeightTop() : 0;
        const int l = bar.x();
        const int r = RightEdge(bar);
        QPolygon shape;
        if (left)
            shape << QPoint(r, 0) << QPoint(l - HTop, 0) << QPoint(l, HTop) << QPoint(l, SB)
                  << QPoint(r, SB);
        else
            shape << QPoint(l, 0) << QPoint(r + HTop, 0) << QPoint(r, HTop) << QPoint(r, SB)
                  << QPoint(l, SB);
        if (kind == skOther) {
            painter_.setPen(Qt::NoPen);
            painter_.setBrush(PaintColour(kMagenta));
        } else {
            const TColor colour = kind == skKeep ? colors_.Slider() : colors_.SliderCut();
            painter_.setPen(Lum(colour, kOutlineDarker));
            painter_.setBrush(Lum(colour, kFrameDarker));
        }
        painter_.drawPolygon(shape);
        painter_.setBrush(Qt::NoBrush);
    }

    void TopNudges(ESectionKind kind, const QRect& lower, bool lowerEnabled, const QRect& upper,
                   bool upperEnabled) {
        for (const auto& [rect, enabled, arrow] :
             {std::tuple{lower, lowerEnabled, QStyle::PE_IndicatorArrowLeft},
              std::tuple{upper, upperEnabled, QStyle::PE_IndicatorArrowRight}}) {
            // For a cut the button is drawn one pixel smaller, so the slider's colour remains as a
            // rim around it.
            QRect button = rect;
            if (kind == skCut) {
                painter_.fillRect(rect, PaintColour(colors_.SliderCut()));
                button = rect.adjusted(1, 1, -1, -1);
            }
            ArrowButton(button, arrow, enabled);
        }
    }

    // The widget style draws both the button and the arrow from the state flags. A disabled button
    // does not react to the mouse even if `hot` is set.
    void ArrowButton(const QRect& rect, QStyle::PrimitiveElement arrow, bool enabled,
                     bool hot = false) {
        QStyleOption option;
        option.initFrom(&bar_);
        option.rect = rect;
        option.state = QStyle::State_Raised;
        if (enabled) option.state |= QStyle::State_Enabled;
        if (hot && enabled) option.state |= QStyle::State_MouseOver;
        bar_.style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter_, &bar_);
        option.rect = rect.adjusted(2, 2, -2, -2);
        bar_.style()->drawPrimitive(arrow, &option, &painter_, &bar_);
    }

    // The text's box in the time strip, `centre` being the column it is centred around.
    QRect TimeBox(int start, int width) const {
        // One pixel stays free above and below: with a height of 100 and a bottom strip of 20 the
        // box runs from 81 to 99. That is 18 high, the height the fonts are fitted to.
        return LTRB(start, CH - slider_.HeightBottom() + 1, start + width, CH - 1);
    }

    // Writes the start and end times below the sliders. Each box is first placed at its own slider
    // and kept inside the control, and the two are pushed apart if they would overlap. An edge
    // outside the view gets no text.
    void SliderTimes(const TZelSection& section, int a, int b) {
        painter_.setFont(FontOfHeight(slider_.Font(), slider_.HeightBottom() - 2));
        const QFontMetrics metrics = painter_.fontMetrics();
        const int Wd = slider_.Width();
        // Bottom nudge buttons sit inside the time box, one at each end, so its width must allow
        // for them.
        const int nudges =
            slider_.ShowNudgeButtons() == npBottom ? 2 * slider_.HeightBottom() + 1 : 0;
        const QString leftText = QString::fromStdString(bar_.GetStrTime(section.TimeIn()));
        const QString rightText = QString::fromStdString(bar_.GetStrTime(section.TimeOut()));
        const bool showLeft = section.TimeIn() >= L;
        const bool showRight = section.TimeOut() <= U;
        QRect& left = slider_.RectLeftText;
        QRect& right = slider_.RectRightText;
        if (showLeft) {
            const int w = metrics.horizontalAdvance(leftText) + nudges;
            left = TimeBox(slider_.RectLeft.x() - Wd - w / 2 - 1, w);
            if (left.x() < 0) left.moveLeft(0);
        }
        if (showRight) {
            const int w = metrics.horizontalAdvance(rightText) + nudges;
            right = TimeBox(RightEdge(slider_.RectRight) - Wd - w / 2 - 1, w);
            if (RightEdge(right) > CW) right.moveLeft(CW - right.width());
        }
        if (showLeft && showRight && left.intersects(right)) {
            // Overlapping boxes are set side by side, touching halfway between the edges. With
            // edges at 100 and 120 and boxes 50 wide they take 60 to 110 and 110 to 160.
            const int meet = (a + b) / 2;
            left.moveLeft(meet - left.width());
            right.moveLeft(meet);
            if (left.x() < 0) {
                // Both boxes move by the same amount, so they still touch. With edges at 6 and 20
                // the left box would start at -37; after the shift the two take 0 to 50 and 50 to
                // 100.
                const int shift = -left.x();
                left.translate(shift, 0);
                right.translate(shift, 0);
            } else if (RightEdge(right) > CW) {
                const int shift = RightEdge(right) - CW;
                left.translate(-shift, 0);
                right.translate(-shift, 0);
            }
        }
        if (showLeft)
            SliderTime(section.Kind(), left, leftText, slider_.RectLeftLowerNudge,
                       slider_.RectLeftUpperNudge, slider_.LeftLowerNudgeEnabled,
                       slider_.LeftUpperNudgeEnabled);
        if (showRight)
            SliderTime(section.Kind(), right, rightText, slider_.RectRightLowerNudge,
                       slider_.RectRightUpperNudge, slider_.RightLowerNudgeEnabled,
                       slider_.RightUpperNudgeEnabled);
    }

    void SliderTime(ESectionKind kind, const QRect& box, const QString& text, QRect& lower,
                    QRect& upper, bool lowerEnabled, bool upperEnabled) {
        const int HBottom = slider_.HeightBottom();
        QRect textBox = box;
        // `lower` and `upper` are the slider's own hit rectangles. They are written in this mode
        // alone, because with top buttons they already hold the places LeftSlider and RightSlider
        // gave them.
        if (slider_.ShowNudgeButtons() == npBottom) {
            lower = LTRB(box.x(), box.y(), box.x() + HBottom, BottomEdge(box));
            upper = LTRB(RightEdge(box) - HBottom, box.y(), RightEdge(box), BottomEdge(box));
            textBox = box.adjusted(HBottom, 0, -HBottom, 0);
        }
        // The text comes before the buttons because DrawText clears the whole box, including the
        // ends where they go.
        DrawText(box, textBox, text);
        if (slider_.ShowNudgeButtons() != npBottom) return;
        TColor colour = colors_.Cursor();
        if (kind == skKeep) colour = colors_.Slider();
        if (kind == skCut) colour = colors_.SliderCut();
        BottomNudge(lower, colour, lowerEnabled, false);
        BottomNudge(upper, colour, upperEnabled, true);
    }

    void DrawText(const QRect& box, const QRect& textBox, const QString& text) {
        painter_.fillRect(box, background_);
        painter_.setPen(bar_.palette().color(QPalette::WindowText));
        // The text is cut short with dots if it does not fit between the buttons.
        const QString elided =
            painter_.fontMetrics().elidedText(text, Qt::ElideRight, textBox.width());
        painter_.drawText(textBox, Qt::AlignCenter, elided);
    }

    // A rounded button with a minus (lower) or plus (upper) sign carved out of it.
    void BottomNudge(const QRect& rect, TColor colour, bool enabled, bool plus) {
        painter_.setPen(Qt::black);
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRoundedRect(rect.adjusted(0, 0, -1, -1), kNudgeRounding, kNudgeRounding);
        QColor fill = AdjustLuminance(background_, -40);
        if (enabled) {
            // An enabled button is darkened by 20. Under the mouse this becomes 60, or 40 while
            // the mouse button is down.
            int delta = kFrameDarker;
            if (Contains(rect, mouse_)) delta += bar_.FMouseDown ? -20 : -40;
            fill = Lum(colour, delta);
        }
        const QRect inner = rect.adjusted(2, 2, -2, -2);
        painter_.fillRect(inner, fill);
        // The integer divisions give an odd thickness, so the sign lies evenly around the centre
        // pixel: a height of 18 gives 5 and 24 gives 7. Very small buttons would come out at -1
        // and are raised to 1.
        const int thick = std::max(1, rect.height() / 3 / 2 * 2 - 1);
        const QPoint c = inner.center();
        const int half = inner.width() / 3;
        painter_.fillRect(
            LTRB(c.x() - half, c.y() - thick / 2, c.x() + half + 1, c.y() - thick / 2 + thick),
            background_);
        // The plus is the minus with an upright stroke of the same thickness added.
        if (plus)
            painter_.fillRect(
                LTRB(c.x() - thick / 2, c.y() - half, c.x() - thick / 2 + thick, c.y() + half + 1),
                background_);
    }

    // The mouse handling tests these rectangles without asking whether the slider is visible, so
    // those of a hidden slider must be emptied. This matters most for the flags, which
    // ClearSliders leaves alone. With npNowhere the sliders have been drawn by now but can no
    // longer be grabbed.
    void DropGripsOfHiddenSliders() {
        const bool noGrips = slider_.ShowNudgeButtons() == npNowhere;
        if (!slider_.LeftSliderVisible || noGrips)
            slider_.RectLeft = slider_.RectLeftFlag = slider_.RectLeftLowerNudge =
                slider_.RectLeftUpperNudge = QRect();
        if (!slider_.RightSliderVisible || noGrips)
            slider_.RectRight = slider_.RectRightFlag = slider_.RectRightLowerNudge =
                slider_.RectRightUpperNudge = QRect();
    }

    void CutGuideLines() {
        const double P = cursor_.Position();
        const double D = bar_.CutDefaultSize;
        // Shows where a cut of the default size would lie around the cursor. With the cursor at 50
        // and a size of 10 the lines stand at 45 and 55, for cpStart at 50 and 60, and for cpEnd
        // at 40 and 50.
        double from = P - D / 2, to = P + D / 2;
        if (bar_.CutDefaultPosition == cpStart) from = P, to = P + D;
        if (bar_.CutDefaultPosition == cpEnd) from = P - D, to = P;
        const int w = cursor_.Width();
        for (const double e : {from, to}) {
            const int x = Px(e) - w / 2;
            painter_.fillRect(Band(x, x + w), PaintColour(colors_.SliderCut()));
        }
    }

    // Draws the line first, then the handle over it, then the nudge buttons and the time, using
    // the rectangles CursorGeometry has prepared.
    void Cursor() {
        painter_.fillRect(cursor_.RectMain, PaintColour(colors_.Cursor()));
        GrabHandle();
        if (cursor_.NudgesVisible) {
            const double P = cursor_.Position();
            // At Min or Max the button that leads further out is shown disabled.
            ArrowButton(cursor_.RectLeftNudge, QStyle::PE_IndicatorArrowLeft, P > bar_.FMin,
                        Contains(cursor_.RectLeftNudge, mouse_));
            ArrowButton(cursor_.RectRightNudge, QStyle::PE_IndicatorArrowRight, P < bar_.FMax,
                        Contains(cursor_.RectRightNudge, mouse_));
        }
        if (slider_.ShowBottom() && cursor_.ShowBottomTime()) CursorTime();
    }

    void GrabHandle() {
        const bool dragged = bar_.FMouseDragState == mdsDragCursor;
        // During another drag the handle stays plain even if the mouse passes over it.
        const bool highlighted =
            (Contains(cursor_.RectGrab, mouse_) && bar_.FMouseDragState == mdsIdle) || dragged;
        // The highlight just uses up the margin of 2 in RectGrab. The hit area stays the same, so
        // the handle cannot flicker at its border.
        const QRect rect = highlighted ? cursor_.RectGrab : cursor_.RectGrab.adjusted(2, 2, -2, -2);
        QStyleOption option;
        option.initFrom(&bar_);
        option.rect = rect;
        option.state = QStyle::State_Enabled;
        if (highlighted && bar_.FMouseDown)
            option.state |= QStyle::State_Sunken;
        else if (highlighted)
            option.state |= QStyle::State_MouseOver | QStyle::State_Raised;
        else
            option.state |= QStyle::State_Raised;
        bar_.style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter_, &bar_);
        // A small arrow head near each end, pointing outwards.
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(bar_.palette().color(QPalette::ButtonText));
        const int mid = rect.center().y();
        const int left = rect.x() + 2;
        const int right = RightEdge(rect) - 3;
        painter_.drawPolygon(
            QPolygon({QPoint(left, mid), QPoint(left + 2, mid - 2), QPoint(left + 2, mid + 2)}));
        painter_.drawPolygon(
            QPolygon({QPoint(right, mid), QPoint(right - 2, mid - 2), QPoint(right - 2, mid + 2)}));
        painter_.setBrush(Qt::NoBrush);
    }

    // Writes the cursor's time into the bottom strip and sets the rectangles of the text and its
    // nudge buttons.
    void CursorTime() {
        const double P = cursor_.Position();
        // With the cursor outside the view the text rectangles stay as CursorGeometry emptied
        // them, so the buttons beside the time cannot be clicked.
        if (P < L || P > U) return;
        painter_.setFont(FontOfHeight(slider_.Font(), slider_.HeightBottom() - 2));
        const QString text = QString::fromStdString(bar_.GetStrTime(P));
        const int HBottom = slider_.HeightBottom();
        const bool nudges = cursor_.ShowBottomNudges();
        const int w =
            painter_.fontMetrics().horizontalAdvance(text) + (nudges ? 2 * HBottom + 2 : 0);
        const int X = Px(P);
        QRect box = TimeBox(X - w / 2, w);
        if (box.x() < 0) box.moveLeft(0);
        // The right limit is applied last, so a box wider than the control lines up with its right
        // side and loses its beginning.
        if (RightEdge(box) > CW) box.moveLeft(CW - w);
        cursor_.RectText = box;
        QRect textBox = box;
        if (nudges) {
            cursor_.RectTextLowerNudge = LTRB(box.x(), box.y(), box.x() + HBottom, BottomEdge(box));
            cursor_.RectTextUpperNudge =
                LTRB(RightEdge(box) - HBottom, box.y(), RightEdge(box), BottomEdge(box));
            textBox = box.adjusted(HBottom, 0, -HBottom, 0);
        }
        DrawText(box, textBox, text);
        if (!nudges) return;
        ArrowButton(cursor_.RectTextLowerNudge, QStyle::PE_IndicatorArrowLeft, P > bar_.FMin,
                    Contains(cursor_.RectTextLowerNudge, mouse_));
        ArrowButton(cursor_.RectTextUpperNudge, QStyle::PE_IndicatorArrowRight, P < bar_.FMax,
                    Contains(cursor_.RectTextUpperNudge, mouse_));
    }

    TZelSectionBarBase& bar_;
    QPainter& painter_;
    TZelSectionBarSlider& slider_;
    TZelSectionCursor& cursor_;
    const TZelSectionBarColors& colors_;
    // Members are initialised in the order they are declared, not in the order of the
    // constructor's list. slider_ must therefore stay ahead of HT, HB and SB, CW, PL and PR ahead
    // of Wp, and CH ahead of SB.
    const int CW, CH, PL, PR, HT, HB, Wp;
    const double L, U;
    const int SB;
    // A copy, so that the hover tests of one paint agree with each other even if a drawing handler
    // changes the bar's own position.
    const std::optional<QPoint> mouse_;
    const bool dragging_;
    const QColor background_;
    // False until Run() has measured the cursor; reading it earlier would let parts beneath the
    // cursor light up.
    bool cursorHovered_ = false;
};

void TZelSectionBarBase::paintEvent(QPaintEvent*) {
    // While the bar is Locked nothing is measured either, so the mouse handling goes on with the
    // rectangles of the last full paint.
    if (Locked) return;
    QPainter painter(this);
    TPainting(*this, painter).Run();
}

} // namespace pelvor
