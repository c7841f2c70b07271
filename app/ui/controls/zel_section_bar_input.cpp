// The section bar's input: what lies under the mouse, the five drags (an edge, a whole
// section, the window, the cursor), clicks on the nudge buttons and sliders, double and right
// clicks, the wheel, the keys, the pointer shapes and the hints. Hit tests read the
// rectangles the last paint left behind.
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <array>
#include <cmath>
#include <utility>

#include "app/ui/controls/edge_rect.h"
#include "app/ui/controls/zel_section_bar.h"

namespace pelvor {
namespace {

// A press must move this far (pixels) before it drags.
constexpr double kDragThreshold = 2.0;
// Both factors multiply the zoom level on each wheel event. They are not exact inverses: one step
// in and one step out turn 1.0 into 0.95 and then 0.9975, so small differences add up.
constexpr double kWheelZoomIn = 0.95;
constexpr double kWheelZoomOut = 1.05;

// The platform tooltip's texts; what is not listed shows the control's own hint.
constexpr std::array<std::pair<EUnderMouse, const char*>, 14> kTooltips{{
    {umSelectedSection, "Section you are currently editing"},
    {umKeepSection, "Green sections will be kept in the final project"},
    {umCutSection, "Red sections will be be removed"},
    {umCursor, "Click and drag to move"},
    {umCursorNudgeLeft, "Click to move the cursor one step left"},
    {umCursorNudgeRight, "Click to move the cursor one step right"},
    {umSliderLeft, "Drag to move the left slider"},
    {umSliderRight, "Drag to move the right slider"},
    {umLowerSliderNudgeMinus, "Click to move the slider one step left"},
    {umUpperSliderNudgeMinus, "Click to move the slider one step left"},
    {umTextNudgeMinus, "Click to move the slider one step left"},
    {umLowerSliderNudgePlus, "Click to move the slider one step right"},
    {umUpperSliderNudgePlus, "Click to move the slider one step right"},
    {umTextNudgePlus, "Click to move the slider one step right"},
}};

// Returns null for a kind the table does not list, such as umNothing or umTempCutSection; event()
// then falls back to Hint.
const char* TooltipFor(EUnderMouse under) {
    for (const auto& [kind, text] : kTooltips)
        if (kind == under) return text;
    return nullptr;
}

} // namespace

// Runs through the targets from front to back, and the first match wins, so the order of the tests
// settles what happens where rectangles overlap. vSection is set just when the search gets as far
// as a section. It can come back set together with umNothing, for a section that is neither
// edited, kept nor cut, and it stays null for umTempCutSection.
EUnderMouse TZelSectionBarBase::WhatsUnderMouse(TZelSection*& vSection) const {
    vSection = nullptr;
    if (!FMouse) return umNothing;
    const QPoint p = *FMouse;
    const TZelSectionCursor& cursor = *FCursor;
    const TZelSectionBarSlider& slider = *FSlider;
    if (cursor.NudgesVisible && cursor.RectLeftNudge.contains(p)) return umCursorNudgeLeft;
    if (cursor.NudgesVisible && cursor.RectRightNudge.contains(p)) return umCursorNudgeRight;
    // The slider bars come ahead of the cursor here, whereas StartDrag lets a hovered cursor win
    // over them.
    if (slider.RectLeft.contains(p)) return umSliderLeft;
    if (slider.RectRight.contains(p)) return umSliderRight;
    if (cursor.Hovered()) return umCursor;
    // The position is not looked at here, so a text nudge is reported even with the cursor at Min
    // or Max; SetPointerShape and ClickAt make that check themselves.
    if (cursor.RectTextLowerNudge.contains(p)) return umTextNudgeMinus;
    if (cursor.RectTextUpperNudge.contains(p)) return umTextNudgePlus;
    const struct {
        const QRect& rect;
        bool enabled;
        bool hovered;
        EUnderMouse result;
    } nudges[] = {
        {slider.RectLeftLowerNudge, slider.LeftLowerNudgeEnabled, slider.LeftSliderHovered,
         umLowerSliderNudgeMinus},
        {slider.RectLeftUpperNudge, slider.LeftUpperNudgeEnabled, slider.LeftSliderHovered,
         umLowerSliderNudgePlus},
        {slider.RectRightLowerNudge, slider.RightLowerNudgeEnabled, slider.RightSliderHovered,
         umUpperSliderNudgeMinus},
        {slider.RectRightUpperNudge, slider.RightUpperNudgeEnabled, slider.RightSliderHovered,
         umUpperSliderNudgePlus},
    };
    for (const auto& nudge : nudges)
        if (nudge.rect.contains(p) && nudge.enabled && nudge.hovered) return nudge.result;
    // The cut being drawn runs from its start to the cursor, and the cursor may stand on either
    // side. With the start at pixel 300 and the cursor at 120 the band tested is 120 to 300.
    if (FCutInProgress) {
        const int start = TimeToPixel(FStartCutPosition);
        const int end = TimeToPixel(cursor.Position());
        if (LTRB(std::min(start, end), BandTop(), std::max(start, end), BandBottom()).contains(p))
            return umTempCutSection;
    }
    TZelSection* section = SectionAt(p, false);
    if (!section) return umNothing;
    vSection = section;
    // With no edited section the right side is null and cannot equal the section found, so the
    // kind decides.
    if (section == FEditedSection->Section()) return umSelectedSection;
    if (section->Kind() == skKeep) return umKeepSection;
    if (section->Kind() == skCut) return umCutSection;
    return umNothing;
}

// A left press does not act yet. It records where the mouse went down, and then either
// mouseMoveEvent turns the press into a drag or mouseReleaseEvent treats it as a click.
void TZelSectionBarBase::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    FMouse = p;
    if (event->button() == Qt::RightButton) {
        // While the left button is held a drag may be working on the edited section, so a right
        // press must not select another one under it.
        if (!FMouseDown) {
            setFocus(Qt::MouseFocusReason);
            if (TZelSection* section = SectionAt(p, true);
                section && section != FEditedSection->Section()) {
                FEditedSection->SetSection(section);
                repaint();
            }
        }
        QWidget::mousePressEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    FMouseDown = true;
    setFocus(Qt::MouseFocusReason);
    // StartDrag looks for the grabbed part at this point, and the drag threshold and the offset in
    // DragSection are measured from it, so it must stay fixed until the button is released.
    FMouseOriginalPos = p;
    FLastMousePos = p;
    FMouseDragState = mdsIdle;
    StopHintTimers();
    HideShownHint();
    // repaint() paints before it returns, so unless the bar is Locked the rectangles StartDrag
    // will test belong to this very press.
    repaint();
    QWidget::mousePressEvent(event);
}

// With the left button down a move starts or continues a drag; otherwise it updates the hint and
// the pointer shape for what lies below.
void TZelSectionBarBase::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    FMouse = p;
    if (FMouseDown) {
        HideShownHint();
        if (FMouseDragState == mdsIdle) {
            if (p == FLastMousePos) return;
            // The distance is taken in a straight line from the press: (1, 1) gives about 1.41 and
            // does not drag, while (2, 0) gives 2 and does.
            if (std::hypot(p.x() - FMouseOriginalPos.x(), p.y() - FMouseOriginalPos.y()) >=
                kDragThreshold)
                StartDrag(p, event->modifiers());
        }
        // The move that starts a drag also performs its first step, so the dragged part catches up
        // with the mouse at once.
        if (FMouseDragState != mdsIdle) DragStep(p);
        // This has to follow DragStep, which takes the pixels moved by a bar drag from the
        // previous position.
        FLastMousePos = p;
        return;
    }
    if (p == FLastMousePos) return;
    FLastMousePos = p;
    TZelSection* section = nullptr;
    const EUnderMouse under = WhatsUnderMouse(section);
    HoverHint(under, section);
    SetPointerShape(under, event->modifiers());
    Changed();
}

// Picks the drag by what lay under the press, not under the mouse now; the present position merely
// gives the time at which room is made. The right edge is tested before the left, so it wins where
// the two overlap. If nothing matches the state stays idle, the next move tries again, and a
// release still counts as a click.
void TZelSectionBarBase::StartDrag(QPoint p, Qt::KeyboardModifiers modifiers) {
    const QPoint o = FMouseOriginalPos;
    const TZelSectionBarSlider& slider = *FSlider;
    // With the nudge buttons at the top, a hovered slider's flag covers those buttons. A press
    // there has to remain a click, so the flag is no grip in that mode.
    const bool flagsGrip = slider.ShowNudgeButtons() != npTop;
    const bool cursorHovered = FCursor->Hovered();
    const double t = MouseTime(p.x());
    TZelSection* edited = FEditedSection->Section();
    // While a cut is being drawn the painting leaves the right slider hidden and its rectangles
    // empty, so this case cannot be reached then.
    if ((slider.RectRight.contains(o) || (flagsGrip && slider.RectRightFlag.contains(o))) &&
        !cursorHovered) {
        FMouseDragState = mdsDragRight;
        if (edited && edited == FSections->Last()) MakeRoomAtEnd(t);
    } else if ((slider.RectLeft.contains(o) || (flagsGrip && slider.RectLeftFlag.contains(o))) &&
               !cursorHovered) {
        FMouseDragState = mdsDragLeft;
        // During a cut in progress the left slider stands for the start of that cut, not for an
        // edge of a section, so no room is made.
        if (!FCutInProgress && edited && edited == FSections->First()) MakeRoomAtStart(t);
    } else if (FCursor->Visible() && FCursor->RectGrab.contains(o)) {
        FMouseDragState = mdsDragCursor;
    } else if (TZelSection* section = SectionAt(p, true);
               (modifiers & Qt::ShiftModifier) && section) {
        FEditedSection->SetSection(section);
        FMouseDragState = mdsDragSection;
        // One unit is given up at each outer end so that the section has neighbours to push. A cut
        // that fills 0 to 100 becomes 1 to 100 here and 1 to 99 in the next step, with kept
        // sections 0 to 1 and 99 to 100 around it.
        if (section == FSections->First()) MakeRoomAtStart(FMin + 1);
        // The edited section is asked for again because MakeRoomAtStart selects by index.
        if (FEditedSection->Section() == FSections->Last()) MakeRoomAtEnd(FMax - 1);
    } else if (InSectionBand(p) && !FCursor->NudgesVisible) {
        FMouseDragState = mdsDragBar;
    }
    const bool editsSection = FMouseDragState == mdsDragLeft || FMouseDragState == mdsDragRight ||
                              FMouseDragState == mdsDragSection;
    // The backup is taken after room has been made, so it holds the trimmed section. DragSection
    // adds its offset to these times, and ReleaseAfterDrag may return to them.
    if (!FCutInProgress && editsSection) FEditedSection->PutIn(*FBackupSection);
}

// The edited section is the last one: the section that will follow it once its end moves
// in is made now, up to Max, so the drag never opens a gap.
void TZelSectionBarBase::MakeRoomAtEnd(double time) {
    // At Max there is nothing to make room for; a section of no length would leave another
    // section selected.
    if (time >= FMax) return;
    // The edited section is used without a null check; StartDrag calls this when there is one and
    // it is the last.
    TZelSection* edited = FEditedSection->Section();
    if (edited->Kind() == skKeep) {
        AddCut(time, FMax);
    } else if (edited->Kind() == skCut) {
        // With Max at 100, an edited cut from 60 to 100 and the mouse at 90, the cut becomes 60 to
        // 90 and a kept section from 90 to 100 is put behind it.
        edited->SetTimeOut(time);
        FSections->InsertSection(time, FMax, FSections->Count(), skKeep);
    } else {
        return;
    }
    // The new section is now the last one, so the one being dragged is the last but one.
    FEditedSection->SetSection(FSections->Items(static_cast<int>(FSections->Count()) - 2));
}

// The mirror image of MakeRoomAtEnd: the new section goes in front, from Min to the given time,
// which pushes the edited one to index 1. It too needs an edited section.
void TZelSectionBarBase::MakeRoomAtStart(double time) {
    if (time <= FMin) return;
    TZelSection* edited = FEditedSection->Section();
    if (edited->Kind() == skKeep) {
        AddCut(FMin, time);
    } else if (edited->Kind() == skCut) {
        edited->SetTimeIn(time);
        FSections->InsertSection(FMin, time, 0, skKeep);
    } else {
        return;
    }
    FEditedSection->SetSection(FSections->Items(1));
}

// Carries out one mouse move of the running drag. Edge and section drags ask their handler first;
// a refusal skips this step but leaves the drag running, so the next move asks again.
void TZelSectionBarBase::DragStep(QPoint p) {
    const int x = p.x();
    const double t = MouseTime(x);
    TZelSection* edited = FEditedSection->Section();
    switch (FMouseDragState) {
    case mdsDragLeft:
    case mdsDragRight: {
        const bool left = FMouseDragState == mdsDragLeft;
        // No section edge is involved here: the left slider moves the start of the cut being
        // drawn, and it has a handler of its own.
        if (left && FCutInProgress) {
            bool allow = true;
            if (OnSingleSliderChanging) OnSingleSliderChanging(this, t, allow);
            if (allow) SetStartCutPosition(t);
            break;
        }
        if (!edited) break;
        // The old times are kept because the setters below overwrite them and AutoScrollCode
        // compares old with new.
        const double oldIn = edited->TimeIn();
        const double oldOut = edited->TimeOut();
        bool accept = true;
        if (OnSectionChanging)
            OnSectionChanging(this, edited, left ? t : oldIn, left ? oldOut : t, FMouseDragState,
                              accept);
        if (!accept) break;
        if (left)
            FEditedSection->SetTimeIn(t);
        else
            FEditedSection->SetTimeOut(t);
        ApplyAutoScroll(
            AutoScrollCode(FEditedSection->TimeIn(), FEditedSection->TimeOut(), oldIn, oldOut));
        break;
    }
    case mdsDragSection:
        DragSection(x);
        break;
    case mdsDragBar: {
        if (x != FLastMousePos.x()) FLastDragDelta = x - FLastMousePos.x();
        const int usable = width() - FPadding->Left() - FPadding->Right();
        // The visible span divided by the usable pixels gives the time per pixel. With 50 units
        // over 500 pixels, 20 pixels to the right move the centre 2 units later. With no usable
        // width the middle value is used instead of dividing by zero.
        const double centre = usable == 0 ? (FMax - FMin) / 2
                                          : FZoomCenter + (ZoomUpperBound() - ZoomLowerBound()) /
                                                              usable * FLastDragDelta;
        SetZoomCenter(Clamped(centre));
        break;
    }
    case mdsDragCursor:
        FCursor->SetPosition(t);
        // The position is read back from the cursor, so the handler hears what was stored and not
        // what was asked for.
        if (OnCusorManuallyChanging) OnCusorManuallyChanging(this, FCursor->Position());
        break;
    case mdsIdle:
        break;
    }
}

// Works out each step from the backup and the whole distance since the press, not from the last
// step. Rounding therefore does not build up, and a section squeezed at a bound gets its length
// back when the mouse returns.
void TZelSectionBarBase::DragSection(int x) {
    TZelSection* edited = FEditedSection->Section();
    if (!edited) return;
    const int usable = width() - FPadding->Left() - FPadding->Right();
    const double d =
        usable == 0 ? 0
                    : (ZoomUpperBound() - ZoomLowerBound()) / usable * (x - FMouseOriginalPos.x());
    const double lower = FSections->LowerBound();
    const double upper = FSections->UpperBound();
    // Each end is limited separately, so at a bound the section shrinks, down to a length of 1.
    // With bounds 0 and 100 and a backup of 20 to 40, an offset of -30 gives 0 to 10, and -60
    // gives 0 to 1. std::clamp needs its limits in order, so the bounds must lie at least 1 apart.
    const double in = std::clamp(FBackupSection->TimeIn() + d, lower, upper - 1);
    const double out = std::clamp(FBackupSection->TimeOut() + d, lower + 1, upper);
    // The section may push its neighbours, never past the sections beyond them.
    const TZelSection* next = edited->NextSection();
    const TZelSection* afterNext = next ? next->NextSection() : nullptr;
    // The whole step is refused, not shortened: if the section after the next ends at 80, an end
    // of 85 leaves everything where the last accepted step put it.
    if (afterNext && afterNext->TimeOut() < out) return;
    const TZelSection* previous = edited->PreviousSection();
    const TZelSection* beforePrevious = previous ? previous->PreviousSection() : nullptr;
    if (beforePrevious && beforePrevious->TimeIn() > in) return;
    bool accept = true;
    if (OnSectionChanging) OnSectionChanging(this, edited, in, out, mdsDragSection, accept);
    if (!accept) return;
    const double oldIn = edited->TimeIn();
    const double oldOut = edited->TimeOut();
    FEditedSection->SetTimeIn(in);
    FEditedSection->SetTimeOut(out);
    ApplyAutoScroll(
        AutoScrollCode(FEditedSection->TimeIn(), FEditedSection->TimeOut(), oldIn, oldOut));
}

// Ends what the left press began in one of three ways: the tail of a double click is swallowed, a
// drag is finished, or a press that did not drag becomes a click. Other buttons leave the press
// untouched.
void TZelSectionBarBase::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    FMouse = p;
    if (FLockSelection) {
        // The release of a double click: the click has been handled already.
        FLockSelection = false;
    } else if (FMouseDragState != mdsIdle) {
        ReleaseAfterDrag();
    } else if (FMouseDown) {
        ClickAt(p);
    }
    // The flags are cleared after the handling, since ReleaseAfterDrag still switches on the drag
    // state, and before the repaint, which would otherwise show the drag.
    FMouseDown = false;
    FMouseDragState = mdsIdle;
    repaint();
    QWidget::mouseReleaseEvent(event);
}

void TZelSectionBarBase::ReleaseAfterDrag() {
    switch (FMouseDragState) {
    case mdsDragLeft:
    case mdsDragRight:
        if (FMouseDragState == mdsDragLeft && FCutInProgress) {
            if (OnSingleSliderChanged) OnSingleSliderChanged(this, FStartCutPosition);
            return;
        }
        // An edge dragged onto or past the other leaves a section such as 40 to 30. Switch() is
        // tried first and the edited section is asked for again. If that one has no length either
        // and is the only section, there is no other to take over, so the backup from the start of
        // the drag comes back.
        if (const TZelSection* edited = FEditedSection->Section();
            edited && edited->TimeOut() <= edited->TimeIn()) {
            FEditedSection->Switch();
            edited = FEditedSection->Section();
            if (edited && edited->TimeOut() <= edited->TimeIn() && FSections->Count() == 1)
                FEditedSection->GetFrom(*FBackupSection);
        }
        FinishSectionEdit();
        return;
    case mdsDragSection:
        FinishSectionEdit();
        return;
    case mdsDragCursor:
        if (OnCusorManuallyChanged) OnCusorManuallyChanged(this, FCursor->Position());
        return;
    case mdsDragBar:
    case mdsIdle:
        return;
    }
}

// The handler is told even if the cursor was already at the limit and did not move.
void TZelSectionBarBase::MoveCursorBy(double step) {
    FCursor->SetPosition(Clamped(FCursor->Position() + step));
    if (OnCusorManuallyChanged) OnCusorManuallyChanged(this, FCursor->Position());
}

// The first matching case takes the click. The buttons on the cursor report through
// OnCusorManuallyChanged alone, while the ones beside the time texts and on the sliders also call
// OnCurseNudgeClick. A click on a slider bar goes to OnFlagClicked and does not select the section
// behind it.
void TZelSectionBarBase::ClickAt(QPoint p) {
    const double N = FSlider->NudgeSize();
    const TZelSectionCursor& cursor = *FCursor;
    const TZelSectionBarSlider& slider = *FSlider;
    const double position = cursor.Position();
    const auto nudgeClick = [this] {
        if (OnCurseNudgeClick) OnCurseNudgeClick(this);
    };
    if (cursor.NudgesVisible && cursor.RectLeftNudge.contains(p)) {
        MoveCursorBy(-N);
    } else if (cursor.NudgesVisible && cursor.RectRightNudge.contains(p)) {
        MoveCursorBy(N);
    } else if (slider.RectLeft.contains(p) || slider.RectRight.contains(p)) {
        if (OnFlagClicked)
            OnFlagClicked(this, FEditedSection->Section(), slider.RectLeft.contains(p));
    } else if (TZelSection* section = SectionAt(p, true)) {
        FEditedSection->SetSection(section);
    } else if (cursor.RectTextLowerNudge.contains(p) && position > FMin) {
        MoveCursorBy(-N);
        nudgeClick();
    } else if (cursor.RectTextUpperNudge.contains(p) && position < FMax) {
        MoveCursorBy(N);
        nudgeClick();
    } else if (slider.LeftSliderHovered &&
               ((slider.RectLeftLowerNudge.contains(p) && slider.LeftLowerNudgeEnabled) ||
                (slider.RectLeftUpperNudge.contains(p) && slider.LeftUpperNudgeEnabled))) {
        // If both buttons are enabled and contain the point, minus wins, as it also does for the
        // right slider below.
        const bool plus = slider.RectLeftUpperNudge.contains(p) && slider.LeftUpperNudgeEnabled &&
                          !(slider.RectLeftLowerNudge.contains(p) && slider.LeftLowerNudgeEnabled);
        if (FCutInProgress) {
            // With a nudge size of 5, a cut that starts at 40 goes to 45 or 35.
            SetStartCutPosition(Clamped(FStartCutPosition + (plus ? N : -N)));
            if (OnSingleSliderNudgeClick) OnSingleSliderNudgeClick(this);
        } else {
            NudgeEdge(true, plus);
        }
        nudgeClick();
    } else if (slider.RightSliderHovered && slider.RectRightLowerNudge.contains(p) &&
               slider.RightLowerNudgeEnabled) {
        NudgeRightMinus();
        nudgeClick();
    } else if (slider.RightSliderHovered && slider.RectRightUpperNudge.contains(p) &&
               slider.RightUpperNudgeEnabled) {
        NudgeRightPlus();
        nudgeClick();
    }
}

void TZelSectionBarBase::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // QWidget passes a double click on to mousePressEvent, so a quick second right click is
        // handled like a single one.
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    FMouse = p;
    // Qt sends another release after the double click; this makes mouseReleaseEvent swallow it.
    // FMouseDown is not set here, so moving before that release cannot start a drag.
    FLockSelection = true;
    FMouseOriginalPos = p;
    // A handler replaces the whole default action, the scroll notice included.
    if (OnDblClick) {
        OnDblClick(this);
        return;
    }
    const bool onCursorNudge = FCursor->NudgesVisible && (FCursor->RectLeftNudge.contains(p) ||
                                                          FCursor->RectRightNudge.contains(p));
    if (!InSectionBand(p) || onCursorNudge) return;
    // On a section the view goes to that section; elsewhere in the band the cursor jumps to the
    // clicked time and the view is centred on it.
    if (TZelSection* section = SectionAt(p, true)) {
        FEditedSection->SetSection(section);
        CenterOnSection(section, cpStart);
    } else {
        FCursor->SetPosition(PixelToTime(p.x()));
        if (OnCusorManuallyChanged) OnCusorManuallyChanged(this, FCursor->Position());
        SetZoomCenter(FCursor->Position());
    }
    if (OnScroll) OnScroll(this);
}

void TZelSectionBarBase::leaveEvent(QEvent* event) {
    // Without a mouse position WhatsUnderMouse finds nothing and the next paint shows nothing
    // hovered.
    FMouse.reset();
    // The mouse may have left the bar by moving onto the hint itself. Hiding the hint then would
    // put the mouse back over the bar and could make the hint flicker.
    if (QApplication::widgetAt(QCursor::pos()) != &FHintData->HintForm()) {
        StopHintTimers();
        HideShownHint();
    }
    repaint();
    QWidget::leaveEvent(event);
}

void TZelSectionBarBase::wheelEvent(QWheelEvent* event) {
    if (OnMouseWheel) {
        OnMouseWheel(this, *event);
        return;
    }
    const bool forward = event->angleDelta().y() >= 0;
    if (WheelFunction == wfZoom) {
        ZoomOnPosition(FZoomLevel * (forward ? kWheelZoomIn : kWheelZoomOut), -1);
    } else {
        const double N = FSlider->NudgeSize();
        MoveCursorBy(forward ? N : -N);
    }
    // QWidget ignores wheel events, so the parent gets to see this one too.
    QWidget::wheelEvent(event);
}

// The same condition as StartDrag uses for moving a whole section, so the pointer shows in advance
// what a drag would do.
bool TZelSectionBarBase::MovePointerWanted(Qt::KeyboardModifiers modifiers) const {
    return (modifiers & Qt::ShiftModifier) && FMouse && SectionAt(*FMouse, true);
}

void TZelSectionBarBase::keyPressEvent(QKeyEvent* event) {
    // QWidget ignores the key, which lets it travel on to the parent. The keys handled below
    // accept the event again at the end; the default case leaves it ignored.
    QWidget::keyPressEvent(event);
    if (MovePointerWanted(event->modifiers())) setCursor(Qt::SizeAllCursor);
    TZelSection* section = nullptr;
    switch (event->key()) {
    case Qt::Key_Left:
        // If there is no section in that direction, null is set and no section is edited.
        FEditedSection->SetSection(PrevSection(section, true) ? section : nullptr);
        break;
    case Qt::Key_Right:
        FEditedSection->SetSection(NextSection(section, true) ? section : nullptr);
        break;
    case Qt::Key_Insert:
        AddCut();
        break;
    case Qt::Key_Delete:
        DeleteSection(-1, false, false);
        break;
    default:
        return;
    }
    event->accept();
    Changed();
}

void TZelSectionBarBase::keyReleaseEvent(QKeyEvent*) {
    // During a drag the move pointer stays even if Shift is let go, because the drag goes on
    // without it.
    if (cursor().shape() == Qt::SizeAllCursor && FMouseDragState == mdsIdle) unsetCursor();
}

void TZelSectionBarBase::SetPointerShape(EUnderMouse under, Qt::KeyboardModifiers modifiers) {
    const TZelSectionBarSlider& slider = *FSlider;
    const double position = FCursor->Position();
    const bool onFlag =
        slider.ShowNudgeButtons() != npTop && FMouse &&
        (slider.RectLeftFlag.contains(*FMouse) || slider.RectRightFlag.contains(*FMouse));
    const bool textNudges = FCursor->ShowBottomNudges();
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (FHelpMode)
        shape = Qt::WhatsThisCursor;
    else if (MovePointerWanted(modifiers))
        shape = Qt::SizeAllCursor;
    else if (under == umSliderLeft || under == umSliderRight || under == umCursor || onFlag)
        shape = Qt::SizeHorCursor;
    else if (under == umLowerSliderNudgeMinus || under == umLowerSliderNudgePlus ||
             under == umUpperSliderNudgeMinus || under == umUpperSliderNudgePlus ||
             (textNudges && under == umTextNudgeMinus && position > FMin) ||
             (textNudges && under == umTextNudgePlus && position < FMax))
        shape = Qt::PointingHandCursor;
    setCursor(shape);
}

bool TZelSectionBarBase::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    if (!ShowHint) {
        // Keeping the event away from QWidget stops it from showing the tooltip.
        event->ignore();
        return true;
    }
    FMouse = static_cast<QHelpEvent*>(event)->pos();
    const char* text = TooltipFor(WhatsUnderMouse());
    // The text must be set before QWidget handles the event, because that is when the tooltip is
    // read and shown.
    setToolTip(text ? QString(text) : QString::fromStdString(Hint));
    return QWidget::event(event);
}

void TZelSectionBarBase::StopHintTimers() {
    FHintData->TimerShow().stop();
    FHintData->TimerHide().stop();
}

void TZelSectionBarBase::HideShownHint() {
    if (FHintData->HintShown) FHintData->Hide();
}

void TZelSectionBarBase::AskHint(EUnderMouse mode, TZelSection* section) {
    // The handler works on a copy of the caption, stored once it returns. Without a handler the
    // last caption stays.
    std::string caption = FHintData->Caption;
    if (OnHint) OnHint(this, mode, caption, FHintData->Text, section);
    FHintData->Caption = caption;
}

// Runs on each hover move. A change of target hides the old hint first; after that the hint is
// armed once and merely asked for again and moved while the target stays the same.
void TZelSectionBarBase::HoverHint(EUnderMouse under, TZelSection* section) {
    if (under != FLastHintActive) HideShownHint();
    FLastHintActive = under;
    if (under == umNothing) {
        HideShownHint();
        return;
    }
    // A kept section that is not the edited one is left out, so it needs AllowHelpHint to get a
    // hint.
    const bool aboutSection =
        under == umSelectedSection || under == umCutSection || under == umTempCutSection;
    const bool allowed = FHintData->AllowHelpHint || (aboutSection && FHintData->AllowSectionHint);
    if (!allowed) {
        HideShownHint();
        return;
    }
    const bool prepare = !FHintData->HintShown;
    if (prepare) FHintData->HintShown = true;
    PlaceHint(under, aboutSection ? section : nullptr);
    if (prepare) FHintData->Arm();
}

void TZelSectionBarBase::PlaceHint(EUnderMouse mode, TZelSection* section) {
    AskHint(mode, section);
    const int column = mapToGlobal(FMouse.value_or(QPoint())).x();
    // The anchor takes its column from the mouse and its row from the top of the bar, so the hint
    // slides sideways and ignores vertical movement.
    const QPoint anchor(column, mapToGlobal(QPoint(0, 0)).y());
    const QRect frame = FHintData->FindHintFrame(anchor);
    QWidget& form = FHintData->HintForm();
    form.resize(frame.size());
    if (form.pos() != frame.topLeft()) form.move(frame.topLeft());
    form.update();
}

// Shows the hint for the bar as a whole after a delay, placed at the mouse itself. It stops its
// own timer first, so it fires once, and gives up if a hint is already showing or the mouse has
// gone.
void TZelSectionBarBase::HintTimer() {
    FHintData->TimerShow().stop();
    if (FHintData->HintShown || !underMouse()) return;
    FHintData->HintShown = true;
    AskHint(umNothing, nullptr);
    const QPoint mouse = FMouse ? mapToGlobal(*FMouse) : QCursor::pos();
    QWidget& form = FHintData->HintForm();
    form.setGeometry(FHintData->FindHintFrame(mouse));
    form.raise();
    FHintData->Arm();
    form.update();
    FHintData->TimerHide().start();
}

} // namespace pelvor
