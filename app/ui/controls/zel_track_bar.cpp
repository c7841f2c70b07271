/*
 * Turns mouse, wheel and key input on a time scale into a cursor position, mark selection and mark
 * drags, and drives the hint window that goes with them. TimeToPosition and PositionToTime link
 * times to pixel columns, and cursor changes pass through SetPosition, which applies the range and
 * raises the events. A press, its moves and its release share FMouseDown, FDragMode and
 * FMouseOriginalPos, and the release returns them to idle. Hints are either shown at once and
 * moved along, or shown by a timer after the mouse has rested; in both cases OnHint can supply the
 * text.
 */
#include "app/ui/controls/zel_track_bar.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/ui/controls/edge_rect.h"

namespace pelvor {
namespace {

// The half-size of the square around a pin that hit tests and hover use.
constexpr int kPinReach = 8;
// A press must move this far (pixels) before it drags a mark.
constexpr double kTrackDragThreshold = 2.0;

} // namespace

TZelTrackBarBase::TZelTrackBarBase(QWidget* parent)
    : QWidget(parent), FColors(std::make_unique<TZelTckBarColors>()),
      FPadding(std::make_unique<TZelPadding>()),
      FTrackZones(std::make_unique<TZelTrackBarZoneCollection>()),
      FMarks(std::make_unique<TZelTrackBarMarkCollection>()),
      FHintData(std::make_unique<TZelHintData>(this)),
      FSelection(std::make_unique<TZelTrckBarSelection>()) {
    // One handler serves the five parts that affect the picture, so a change inside any of them
    // repaints the bar.
    const TChangeNotification repaint = [this](const TPersistent* sender) { Repaint(sender); };
    FColors->OnChange = repaint;
    FPadding->OnChange = repaint;
    FTrackZones->OnChange = repaint;
    FMarks->OnChange = repaint;
    FSelection->OnChange = repaint;
    // Looked up at each call rather than stored, so zones follow a later palette change.
    FTrackZones->DefaultFontColor = [this] {
        return FromQColor(palette().color(QPalette::WindowText));
    };
    FHintData->SetOnHintFormLeave([this] { HideHint(); });
    QObject::connect(&FHintData->TimerShow(), &QTimer::timeout, this, [this] { HoverHintTimer(); });
    QObject::connect(&FHintData->TimerHide(), &QTimer::timeout, this, [this] { HideHint(); });
    // Without tracking, Qt sends moves only while a button is down, and the hover hints would
    // never start.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

TZelTrackBarBase::~TZelTrackBarBase() {
    // The parts outlive no repaint: their notifications stop before they go.
    if (FSectionBar) FSectionBar->SetOnSourceChange(nullptr);
    FMarks->OnChange = nullptr;
    FTrackZones->OnChange = nullptr;
}

// Min 0, Max 100, width 220 and 10 pixels of padding on both sides leave 200 usable pixels, so
// time 25 lands at column 60. An empty range gives column 0 instead of a division by zero.
int TZelTrackBarBase::TimeToPosition(double Time) const {
    const double span = FMax - FMin;
    if (span == 0) return 0;
    const int PL = FPadding->Left();
    const int usable = width() - FPadding->Right() - PL;
    return ToColumn((Time - FMin) * (usable / span) + PL);
}

// The inverse of TimeToPosition: column 60 in the same setup gives 25. The result is not limited,
// so a column inside the left padding gives a time below Min, and callers have to deal with that.
double TZelTrackBarBase::PositionToTime(int pos) const {
    const int PL = FPadding->Left();
    const int usable = width() - FPadding->Right() - PL;
    if (usable == 0) return 0;
    return (FMax - FMin) / usable * (pos - PL) + FMin;
}

double TZelTrackBarBase::Clamped(double time) const {
    // Max below Min is the host's to mend; until then Min wins rather than anything undefined.
    return std::max(FMin, std::min(time, FMax));
}

// An equal value returns early, so setting a property to what it already is costs no repaint.
template <typename T> void TZelTrackBarBase::StoreAndRepaint(T& field, T value) {
    if (field == value) return;
    field = value;
    update();
}

void TZelTrackBarBase::SetPosition(double value) {
    if (value == FPosition) return;
    if (value < FMin || value > FMax) {
        // The handler gets the old position and the value as requested, before any limiting.
        if (OnOverflow) OnOverflow(this, FPosition, value);
        if (!AllowOverflow) value = Clamped(value);
    }
    FPosition = value;
    // While the cursor is dragged, OnUserPosChange takes the place of OnPosChange. If it is not
    // set, OnPosChange is called for drags too.
    if (FDragMode == tdmCursor && OnUserPosChange)
        OnUserPosChange(this);
    else if (OnPosChange)
        OnPosChange(this);
    update();
}

void TZelTrackBarBase::SetMax(double value) {
    StoreAndRepaint(FMax, value);
}

void TZelTrackBarBase::SetMin(double value) {
    StoreAndRepaint(FMin, value);
}

void TZelTrackBarBase::SetFlat(bool value) {
    StoreAndRepaint(FFlat, value);
}

void TZelTrackBarBase::SetOffset(std::int32_t value) {
    StoreAndRepaint(FOffset, value);
}

void TZelTrackBarBase::SetShowTrackBarBorder(bool value) {
    StoreAndRepaint(FShowTrackBarBorder, value);
}

void TZelTrackBarBase::SetTrackBarBorderPadding(std::int32_t value) {
    StoreAndRepaint(FTrackBarBorderPadding, value);
}

void TZelTrackBarBase::SetThickness(std::int32_t value) {
    StoreAndRepaint(FThickness, value);
}

void TZelTrackBarBase::SetSectionBar(ITrackBarSectionSource* value) {
    // The old source is released first so that it stops repainting this bar. The order also
    // matters when the same source is set again: it is cleared and then connected anew.
    if (FSectionBar) FSectionBar->SetOnSourceChange(nullptr);
    FSectionBar = value;
    if (FSectionBar) FSectionBar->SetOnSourceChange([this] { update(); });
    update();
}

// A mark already found at this time is returned as it is, without selecting it or raising
// OnMarkAdded. With Max 100, a new mark asked for at 130 is placed at 100. The reference is still
// used after Sort, so sorting must not move the mark objects themselves.
TZelTrackBarMark* TZelTrackBarBase::AddMark(double pos) {
    if (TZelTrackBarMark* existing = FMarks->FindByTime(pos)) return existing;
    TZelTrackBarMark& mark = FMarks->Add();
    mark.SetPosition(Clamped(pos));
    FMarks->SetTypedSelected(&mark);
    FMarks->Sort();
    if (OnMarkAdded) OnMarkAdded(this, &mark);
    return &mark;
}

// An Index of -1 stands for the selected mark. If none is selected, -1 goes on to the range check
// and nothing is deleted.
void TZelTrackBarBase::DeleteMark(int Index) {
    if (Index == -1 && SelectedMark()) Index = SelectedMark()->Index();
    if (Index < 0 || Index >= static_cast<int>(FMarks->Count())) return;
    FMarks->Delete(static_cast<std::size_t>(Index));
    if (OnMarkDeleted) OnMarkDeleted(this);
}

// Walks forward while the next mark is closer and stops at the first that is not, which relies on
// marks being in time order. With marks at 10, 20 and 40 and pos 24, the distances 14, 4 and 16
// stop it at the second. A tie keeps the earlier mark.
void TZelTrackBarBase::DeleteMarkClosessTo(double pos) {
    const int count = static_cast<int>(FMarks->Count());
    if (count == 0) return;
    int nearest = 0;
    const auto distance = [&](int i) { return std::abs(FMarks->Items(i)->Position() - pos); };
    while (nearest + 1 < count && distance(nearest + 1) < distance(nearest))
        ++nearest;
    DeleteMark(nearest);
}

// Null and disabled marks are ignored here; clearing the selection is done in ReleaseWithoutDrag.
void TZelTrackBarBase::SetSelectedMark(TZelTrackBarMark* mark) {
    if (!mark || !mark->Enabled() || mark == SelectedMark()) return;
    FMarks->SetTypedSelected(mark);
    if (OnMarkSelected) OnMarkSelected(this, mark);
}

TZelTrackBarMark* TZelTrackBarBase::MarkUnder(QPoint p) const {
    // Hidden pins are neither hit nor dragged: the user cannot see what he would move.
    if (!FMarks->Visible()) return nullptr;
    const int MY = PinCentre();
    // A cheap test of the height before the loop. The lower edge is excluded: with the pin centre
    // at 30, rows 22 to 37 count.
    if (p.y() < MY - kPinReach || p.y() >= MY + kPinReach) return nullptr;
    // Where the squares of two pins overlap, the mark that comes first in the collection wins.
    for (int i = 0; i < static_cast<int>(FMarks->Count()); ++i) {
        TZelTrackBarMark* mark = FMarks->Items(i);
        const int X = TimeToPosition(mark->Position());
        if (LTRB(X - kPinReach, MY - kPinReach, X + kPinReach, MY + kPinReach).contains(p))
            return mark;
    }
    return nullptr;
}

TZelTrackBarZone* TZelTrackBarBase::ZoneUnder(QPoint p) const {
    const int S = CursorSize;
    const int top = BarCentre() - S / 2;
    if (!LTRB(FPadding->Left(), top, width() - FPadding->Right(), top + S).contains(p))
        return nullptr;
    const double t = PositionToTime(p.x());
    for (int i = 0; i < static_cast<int>(FTrackZones->Count()); ++i) {
        TZelTrackBarZone* zone = FTrackZones->Items(i);
        if (!zone->HintSensitive) continue;
        double from = 0, to = 0;
        // Turns each kind into an absolute time range. At position 50, a tskRight zone with
        // RightBound 10 reaches from Min to 60, and a tskBoth zone with bounds -5 and 10 covers 45
        // to 60. The bounds of tskFree are absolute times already.
        switch (zone->Kind()) {
        case tskLeft:
            from = FPosition + zone->LeftBound(), to = FMax;
            break;
        case tskRight:
            from = FMin, to = FPosition + zone->RightBound();
            break;
        case tskBoth:
            from = FPosition + zone->LeftBound(), to = FPosition + zone->RightBound();
            break;
        case tskFree:
            from = zone->LeftBound(), to = zone->RightBound();
            break;
        case tskCursorToMouse:
            // Continues the for loop, not the switch, so this kind is never reported as hit.
            continue;
        }
        // Both ends belong to the zone, and the first match in collection order is returned.
        if (from <= t && t <= to) return zone;
    }
    return nullptr;
}

// The order of the tests is the priority: the cursor hides a mark beneath it, a mark hides a zone,
// and a zone hides the plain track.
TTrackBarHit TZelTrackBarBase::WhatsUnder(QPoint p) const {
    if (FCursorRect.contains(p)) return {vhmCursor, nullptr};
    if (TZelTrackBarMark* mark = MarkUnder(p)) return {vhmMark, mark};
    if (TZelTrackBarZone* zone = ZoneUnder(p)) return {vhmZone, zone};
    if (FTrackBarRect.contains(p)) return {vhmTrackBar, nullptr};
    return {vhmHover, nullptr};
}

// Spans the full width, padding included, so a press beside the track still moves the cursor;
// SetPosition then handles times outside the range.
QRect TZelTrackBarBase::CursorBand() const {
    const int top = BarCentre() - CursorSize / 2;
    return LTRB(0, top, width(), top + CursorSize);
}

void TZelTrackBarBase::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || TrackBarMode == tbmProgressBar) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    FMouse = p;
    FMouseDown = true;
    setFocus(Qt::MouseFocusReason);
    // Stops a pending hover hint from appearing in the middle of the press.
    StopHintTimers();
    HideShownHint();
    FMouseOriginalPos = p;
    if (CursorBand().contains(p)) {
        // Done before the hint is shown, because the cursor hint is anchored at FPosition.
        SetPosition(PositionToTime(p.x()));
        if (FHintData->AllowCursorHint) {
            ShowHintAt(vhmCursor);
            FHintData->Arm();
            MoveHint(vhmCursor);
        }
        // Set after the jump, so the press itself is reported through OnPosChange and only the
        // moves that follow count as a user drag.
        FDragMode = tdmCursor;
    } else if (FHintData->AllowMarkHint) {
        // Pressing a pin only shows its hint; the drag begins in mouseMoveEvent once the mouse has
        // moved far enough.
        if (TZelTrackBarMark* mark = MarkUnder(p)) ShowHintAt(vhmMark, mark);
    }
    repaint();
    if (OnMouseDown) OnMouseDown(this, *event);
}

void TZelTrackBarBase::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    FMouse = p;
    if (p == FLastMousePos) return;
    FLastMousePos = p;
    if (FMouseDown) {
        // Measured in a straight line from the press: one pixel across and one down is about 1.41
        // and starts nothing, two pixels across does. The mark is looked up under the current
        // point, not under the pressed one.
        if (FDragMode == tdmIdle &&
            std::hypot(p.x() - FMouseOriginalPos.x(), p.y() - FMouseOriginalPos.y()) >=
                kTrackDragThreshold) {
            TZelTrackBarMark* mark = MarkUnder(p);
            if (mark && mark->Enabled()) {
                FMarks->SetTypedSelected(mark);
                FDragMode = tdmMark;
                if (FHintData->AllowMarkHint) FHintData->Arm();
            }
        }
        if (FDragMode == tdmCursor) {
            SetPosition(PositionToTime(p.x()));
            if (FHintData->AllowCursorHint) MoveHint(vhmCursor);
        } else if (FDragMode == tdmMark) {
            DragMark(p.x());
        }
    } else if (FHintData->AllowHoverHint) {
        FHintData->TimerShow().stop();
        // Over the track and outside a hint-sensitive zone, the hint appears at once and follows
        // the mouse. Elsewhere each move hides it and restarts the timer, so it returns only when
        // the mouse rests.
        if (FTrackBarRect.contains(p) && !ZoneUnder(p)) {
            if (!FHintData->HintShown) {
                ShowHintAt(vhmTrackBar);
                FHintData->Arm();
            }
            MoveHint(vhmTrackBar);
        } else {
            HideShownHint();
            FHintData->TimerShow().start();
        }
    }
    update();
}

void TZelTrackBarBase::DragMark(int x) {
    TZelTrackBarMark* mark = SelectedMark();
    if (!mark) return;
    TZelTrackBarMark* neighbour = nullptr;
    // With marks at 10, 30 and 50 and the restriction on, dragging the middle one to 60 stops it
    // at 50. Where there is no neighbour on a side, Min or Max is the limit.
    const bool restrict = FMarks->RestrictToAdjacent();
    const double lower = restrict && mark->prev(neighbour) ? neighbour->Position() : FMin;
    const double upper = restrict && mark->next(neighbour) ? neighbour->Position() : FMax;
    mark->SetPosition(std::max(lower, std::min(PositionToTime(x), upper)));
    // FDragMode is tdmMark here, so a bound cursor reports its moves through OnPosChange, not
    // OnUserPosChange.
    if (FMarks->BindCursor()) SetPosition(mark->Position());
    if (FHintData->AllowMarkHint) MoveHint(vhmMark, mark);
    if (OnMarkChanging) OnMarkChanging(this, mark);
}

void TZelTrackBarBase::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || TrackBarMode == tbmProgressBar) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    if (FDragMode == tdmCursor) {
        HideShownHint();
    } else if (FDragMode == tdmMark) {
        HideShownHint();
        // Raised once when the drag ends, whereas OnMarkChanging is raised for each step in
        // DragMark.
        if (OnMarkChanged) OnMarkChanged(this, SelectedMark());
    } else if (FMarks->Visible()) {
        ReleaseWithoutDrag(p);
    }
    // Reset before the repaint and OnMouseUp, so the handler finds the bar idle again.
    FMouseDown = false;
    FDragMode = tdmIdle;
    repaint();
    if (OnMouseUp) OnMouseUp(this, *event);
}

// Also reached after a move too short to start a drag. A click on no mark, or on a disabled one,
// clears the selection and reports it with a null mark.
void TZelTrackBarBase::ReleaseWithoutDrag(QPoint p) {
    TZelTrackBarMark* mark = MarkUnder(p);
    if (mark && mark->Enabled()) {
        SetSelectedMark(mark);
        return;
    }
    FMarks->SetTypedSelected(nullptr);
    if (OnMarkSelected) OnMarkSelected(this, nullptr);
}

void TZelTrackBarBase::leaveEvent(QEvent* event) {
    FMouse.reset();
    // A point no real move can have, so coming back at the same pixel is not dropped as a repeated
    // position.
    FLastMousePos = QPoint(INT_MAX, INT_MAX);
    // The hint stays when the mouse has moved onto the hint window itself; the leave handler set
    // in the constructor hides it later.
    if (QApplication::widgetAt(QCursor::pos()) != &FHintData->HintForm()) {
        StopHintTimers();
        HideShownHint();
    }
    update();
    QWidget::leaveEvent(event);
}

void TZelTrackBarBase::wheelEvent(QWheelEvent* event) {
    // A host handler replaces the built-in step completely.
    if (OnMouseWheel)
        OnMouseWheel(this, *event);
    else
        SetPosition(FPosition + (event->angleDelta().y() >= 0 ? Step : -Step));
    QWidget::wheelEvent(event);
}

void TZelTrackBarBase::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        SetPosition(FPosition - Step);
        break;
    case Qt::Key_Right:
        SetPosition(FPosition + Step);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool TZelTrackBarBase::event(QEvent* event) {
    // The text is requested just before QWidget shows its tooltip, so it fits what is under the
    // mouse now. With ShowHint off, the event is ignored and reported as handled, so no tooltip
    // appears.
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    if (!ShowHint) {
        event->ignore();
        return true;
    }
    const TTrackBarHit hit = WhatsUnder(static_cast<QHelpEvent*>(event)->pos());
    AskHint(hit.mode, hit.item);
    setToolTip(QString::fromStdString(FHintData->Caption));
    return QWidget::event(event);
}

void TZelTrackBarBase::StopHintTimers() {
    FHintData->TimerShow().stop();
    FHintData->TimerHide().stop();
}

void TZelTrackBarBase::HideShownHint() {
    if (FHintData->HintShown) HideHint();
}

void TZelTrackBarBase::HideHint() {
    FHintData->Hide();
}

// Works in widget coordinates and converts to screen coordinates at the end. An item that is not
// of the type its mode expects leaves the point at the widget's top left corner.
QPoint TZelTrackBarBase::HintAnchor(EHintMode mode, TSelectableCollectionItem* item) const {
    const int Y = BarCentre() + FHintData->OffsetCursorHint;
    QPoint local;
    switch (mode) {
    case vhmCursor:
        local = QPoint(TimeToPosition(FPosition), Y);
        break;
    case vhmMark:
        if (auto* mark = dynamic_cast<TZelTrackBarMark*>(item))
            local =
                QPoint(TimeToPosition(mark->Position()), PinCentre() + FHintData->OffsetMarkHint);
        break;
    case vhmZone:
        if (auto* zone = dynamic_cast<TZelTrackBarZone*>(item))
            local = QPoint(TimeToPosition(zone->Center(FMin, FMax)), Y);
        break;
    case vhmTrackBar:
        local = QPoint(FMouse.value_or(QPoint()).x(), Y);
        break;
    case vhmHover:
    case vhmSection:
        local = FMouse.value_or(QPoint());
        break;
    }
    return mapToGlobal(local);
}

void TZelTrackBarBase::AskHint(EHintMode mode, TSelectableCollectionItem* item) {
    // The handler starts from the current caption and its change is written back; without a
    // handler the last caption stays.
    std::string caption = FHintData->Caption;
    if (OnHint) OnHint(this, mode, caption, FHintData->Text, item);
    FHintData->Caption = caption;
}

void TZelTrackBarBase::PlaceHint(const QRect& frame) {
    QWidget& form = FHintData->HintForm();
    form.setGeometry(frame);
    form.raise();
    form.update();
}

void TZelTrackBarBase::ShowHintAt(EHintMode mode, TSelectableCollectionItem* mark) {
    HideShownHint();
    // Set only after HideShownHint, which would otherwise hide the hint being opened.
    FHintData->HintShown = true;
    AskHint(mode, mark);
    PlaceHint(FHintData->FindHintFrame(HintAnchor(mode, mark)));
}

void TZelTrackBarBase::MoveHint(EHintMode mode, TSelectableCollectionItem* mark) {
    AskHint(mode, mark);
    const EHintMode anchor = mode == vhmTrackBar ? vhmHover : mode;
    const QRect frame = FHintData->FindHintFrame(HintAnchor(anchor, mark));
    QWidget& form = FHintData->HintForm();
    form.resize(frame.size());
    // Only the column follows the mouse. The row stays where ShowHintAt placed it, so the hint
    // slides sideways without jumping up or down.
    if (form.x() != frame.left()) form.move(frame.left(), form.y());
    form.update();
}

void TZelTrackBarBase::HoverHintTimer() {
    FHintData->TimerShow().stop();
    // The timer can fire after a hint was opened another way or after the mouse has left, and
    // leaveEvent empties FMouse for that case.
    if (FHintData->HintShown || !underMouse() || !FMouse) return;
    FHintData->HintShown = true;
    const TTrackBarHit hit = WhatsUnder(*FMouse);
    AskHint(hit.mode, hit.item);
    const bool followsMouse = hit.mode == vhmHover || hit.mode == vhmTrackBar;
    QRect frame =
        FHintData->FindHintFrame(HintAnchor(followsMouse ? vhmHover : hit.mode, hit.item));
    // Moves the hint clear of the mouse pointer: a frame of 80 by 20 shifts 40 to the right and 40
    // down.
    if (followsMouse) frame.translate(frame.width() / 2, frame.height() + 20);
    PlaceHint(frame);
    FHintData->Arm();
    // A hint opened by resting the mouse also closes by timer, unlike those shown while pressing
    // or following the mouse, which start no hide timer here.
    FHintData->TimerHide().start();
}

} // namespace pelvor
