// A zoomable time-line editor for keep and cut sections over [Min, Max] seconds. It shows a
// window [ZoomLowerBound, ZoomUpperBound] of the time line, a cursor, the sections as bands
// and two sliders on the edges of the edited section; the user selects sections, drags
// their edges, moves whole sections, adds cuts at the cursor, deletes sections and scrolls or
// zooms the window. Every edit keeps the sections contiguous between Min and Max.
//
// The model and the edits are in zel_section_bar.cpp, painting (which leaves the hit
// rectangles in the cursor and slider parts) in zel_section_bar_painting.cpp, the mouse,
// keys and hints in zel_section_bar_input.cpp. A track bar shows the sections and the zoom
// window as an overview through TrackBarSource().
#pragma once

#include <QPoint>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/controls/track_bar_section_source.h"
#include "app/ui/controls/zel_hint_data.h"
#include "app/ui/controls/zel_padding.h"
#include "app/ui/controls/zel_section_bar_parts.h"
#include "app/ui/controls/zel_section_bar_wrapper.h"
#include "media/section_collection.h"

class QPainter;

namespace pelvor {

using TSectionChangingEvent =
    std::function<void(TZelSectionBarBase* Sender, TZelSection* Section, double NewTimeIn,
                       double NewTimeOut, EMouseDragState DragState, bool& Accept)>;
using TSectionChangedEvent = std::function<void(TZelSectionBarBase* Sender, TZelSection* Section,
                                                EMouseDragState DragState)>;
using TSectionEvent = std::function<void(TZelSectionBarBase* Sender, TZelSection* Section)>;
using TSectionSelectedEvent = TSectionEvent;
using TSectionCreatedEvent = TSectionEvent;
using TCutSectionCreatedEvent = TSectionEvent;
using TSectionRemovingEvent =
    std::function<void(TZelSectionBarBase* Sender, TZelSection* Section, bool& Accept)>;
using TSectionBarNotifyEvent = std::function<void(TZelSectionBarBase* Sender)>;
using TSectionRemovedEvent = TSectionBarNotifyEvent;
using TCursorNudgeClick = TSectionBarNotifyEvent;
using TSliderClicked =
    std::function<void(TZelSectionBarBase* Sender, TZelSection* Section, bool Left)>;
using TCursorManuallyChangeEvent = std::function<void(TZelSectionBarBase* Sender, double Position)>;
using TCursorManuallyChangingEvent = TCursorManuallyChangeEvent;
using TCursorManuallyChangedEvent = TCursorManuallyChangeEvent;
using TSingleSliderChanging =
    std::function<void(TZelSectionBarBase* Sender, double Position, bool& AllowChange)>;
using TSingleSliderChanged = TCursorManuallyChangeEvent;
using TSectionBarWheelEvent = std::function<void(TZelSectionBarBase* Sender, QWheelEvent& message)>;
using TSectionDrawEvent = std::function<void(
    TZelSectionBarBase* Sender, QPainter& SectionCanvas, QRect DrawRect, TZelSection* Section,
    double TimeIn, double TimeOut, ESectionKind Kind, bool Selected, bool Hovered)>;
using TSectionBarHintEvent =
    std::function<void(TZelSectionBarBase* Sender, EUnderMouse HintMode, std::string& ACaption,
                       std::vector<std::string>& AHint, TZelSection* Section)>;

// The value StartCutSection and EndCutSection take for "at the cursor".
inline constexpr double kAtCursor = std::numeric_limits<double>::max();

class TZelSectionBarBase : public QWidget {
public:
    explicit TZelSectionBarBase(QWidget* parent = nullptr);
    ~TZelSectionBarBase() override;

    // The time range. A Min not below Max (a Max not above Min) is ignored.
    double Min() const { return FMin; }
    double Max() const { return FMax; }
    void SetMin(double value);
    void SetMax(double value);

    // The visible window: ZoomLevel is its span as a fraction of Max - Min (0.01 to 1), kept
    // inside [Min, Max] by moving it.
    double ZoomCenter() const { return FZoomCenter; }
    void SetZoomCenter(double value);
    double ZoomLevel() const { return FZoomLevel; }
    void SetZoomLevel(double value);
    double ZoomLowerBound() const;
    double ZoomUpperBound() const;
    void SetZoomLowerBound(double value);
    void SetZoomUpperBound(double value);
    // The cursor's margin in the window, as a fraction of the visible span.
    double ZoomThreshold = 0.2;

    double MinSectionSize() const { return FMinSectionSize; }
    void SetMinSectionSize(double value);
    EBoundaryConflictResolution BoundaryConflictResolution() const {
        return FBoundaryConflictResolution;
    }
    void SetBoundaryConflictResolution(EBoundaryConflictResolution value);
    // Which kinds the user may select and edit.
    bool EditKeepSections() const { return FEditKeepSections; }
    bool EditCutSections() const { return FEditCutSections; }
    void SetEditKeepSections(bool value);
    void SetEditCutSections(bool value);
    ETimeDisplayFormat TimeFormatDisplay() const { return FTimeFormatDisplay; }
    void SetTimeFormatDisplay(ETimeDisplayFormat value);

    // The sections shown. Setting copies the given collection into the bar's own one, or with
    // CxMode shows the given one itself (not owned; none brings the own one back). Either
    // way Min and Max take its bounds and the edited section is cleared.
    TZelSectionCollection& Sections() const { return *FSections; }
    void SetSections(TZelSectionCollection* value);
    bool CxMode = false;

    bool AutoConsolidate = true; // merge the sections after each edit
    ECursorPosition CutDefaultPosition = cpStart;
    double CutDefaultSize = 180.0;
    EWheelFunction WheelFunction = wfSeek;
    double WheelStep = 1.0;   // kept for the host
    TColor Color = clBtnFace; // background
    bool ShowHint = false;    // the platform tooltip with the texts of what is under the mouse
    std::string Hint;         // the tooltip over nothing in particular

    TZelSectionBarColors& Colors() { return *FColors; }
    TZelSectionBarSlider& Slider() { return *FSlider; }
    TZelSectionScroll& Scroll() { return *FScroll; }
    TZelSectionCursor& TrackCursor() { return *FCursor; }
    TZelPadding& Padding() { return *FPadding; }
    TZelSectionBarHintData& hintData() { return *FHintData; }
    TZelSectionWrapper& EditedSection() { return *FEditedSection; }

    // Painting is skipped while set.
    bool Locked = false;
    bool CutInProgress() const { return FCutInProgress; }
    void SetCutInProgress(bool value);
    double StartCutPosition() const { return FStartCutPosition; }
    void SetStartCutPosition(double value);
    bool HelpMode() const { return FHelpMode; }
    void SetHelpMode(bool value);

    // A cut over [iTimeIn, iTimeOut] that becomes the edited section.
    TZelSection* AddCut(double iTimeIn, double iTimeOut);
    // A cut of `Duration` placed at the cursor as `Position` says; none for cpNone.
    TZelSection* AddCut(ECursorPosition Position, double Duration);
    TZelSection* AddCut() { return AddCut(CutDefaultPosition, CutDefaultSize); }
    void AddCutSections();
    // A keep section; the edited one when keep sections may be edited.
    TZelSection* AddSection(double iTimeIn, double iTimeOut);
    TZelSection* InsertSection(double iTimeIn, double iTimeOut, int index, ESectionKind Kind);
    void Reset() { AddSection(FMin, FMax); }
    void DeleteCutSecions();
    // Deleting turns a section into its opposite kind and merges it with its neighbours;
    // index -1 is the edited section.
    void DeleteSection(int index, bool SelectOther, bool Silent);
    void CenterOnSection(TZelSection* iSection, ECursorPosition CursorPos);
    // Shows [Lower, Upper] widened by the fraction Marging (-1: the whole range).
    void SetZoomRange(double Lower, double Upper, double Marging);
    void SetZoomRange(const TZelSection* Section, double Marging);
    // iPos -1 zooms on the cursor.
    void ZoomOnPosition(double iZoomLevel, double iPos);
    void StartCutSection(double StartPos = kAtCursor);
    void EndCutSection(double EndPos = kAtCursor);
    void CancelCut();
    // The next / previous section the user may edit; with Cycle the search starts over from
    // the first / last section once.
    bool NextSection(TZelSection*& vSection, bool Cycle) {
        return FindEditable(vSection, Cycle, true);
    }
    bool PrevSection(TZelSection*& vSection, bool Cycle) {
        return FindEditable(vSection, Cycle, false);
    }
    std::string GetStrTime(double iTime) const;

    // The nudges of the edited section's ends by Slider().NudgeSize().
    void NudgeLeftMinus() { NudgeEdge(true, false); }
    void NudgeLeftPlus() { NudgeEdge(true, true); }
    void NudgeRightMinus() { NudgeEdge(false, false); }
    void NudgeRightPlus() { NudgeEdge(false, true); }

    // Time <-> column over the width between the left and right padding; times from columns
    // are whole seconds. Degenerate windows map to 0.
    int TimeToPixel(double time) const;
    double PixelToTime(int x) const;

    // The mouse in client coordinates; none while it is outside the control.
    std::optional<QPoint> MousePosition() const { return FMouse; }
    EMouseDragState MouseDragState() const { return FMouseDragState; }
    double TimeUnderMouse() const;
    EUnderMouse WhatsUnderMouse(TZelSection*& vSection) const;
    EUnderMouse WhatsUnderMouse() const {
        TZelSection* section = nullptr;
        return WhatsUnderMouse(section);
    }
    bool FindSectionUnderMouse(TZelSection*& Section) const;
    // The section under `p` in the section band, none in the flag or time strip.
    TZelSection* SectionAt(QPoint p, bool editableOnly) const;
    bool Editable(const TZelSection* section) const;

    // Runs when the hint data's show timer fires; public for hosts and tests.
    void HintTimer();

    // What an attached track bar shows of this bar.
    ITrackBarSectionSource& TrackBarSource();

    TSectionChangedEvent OnSectionChanged;
    TSectionChangingEvent OnSectionChanging;
    TSectionCreatedEvent OnSectionCreated;
    TSectionRemovedEvent OnSectionDeleted;
    TSectionRemovingEvent OnSectionDeleting;
    TSectionSelectedEvent OnSectionSelected;
    TSectionDrawEvent OnSectionDraw;
    TSectionDrawEvent OnAfterSectionDraw;
    TCutSectionCreatedEvent OnCutSectionCreated;
    TSectionBarWheelEvent OnMouseWheel;
    TSliderClicked OnFlagClicked;
    TCursorManuallyChangingEvent OnCusorManuallyChanging;
    TCursorManuallyChangedEvent OnCusorManuallyChanged;
    TCursorNudgeClick OnCurseNudgeClick;
    TSectionBarNotifyEvent OnSingleSliderNudgeClick;
    TSingleSliderChanged OnSingleSliderChanged;
    TSingleSliderChanging OnSingleSliderChanging;
    TSectionBarNotifyEvent OnScaleChange;
    TSectionBarNotifyEvent OnScroll;
    TSectionBarNotifyEvent OnDblClick;
    TSectionBarHintEvent OnHint;

    // Repaints the bar and the track bar showing it.
    void Changed();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    class TPainting;
    class TOverview;

    bool FindEditable(TZelSection*& vSection, bool Cycle, bool forward);
    void KeepZoomInRange();
    void FollowCursor();
    // After a change of the window that may have left ZoomLevel as it was.
    void ApplyZoomLevel(double level);
    void NudgeEdge(bool left, bool plus);
    int AutoScrollCode(double in, double out, double oldIn, double oldOut) const;
    void ApplyAutoScroll(int code);
    void FinishSectionEdit();
    double Clamped(double time) const { return std::max(FMin, std::min(time, FMax)); }
    // PixelToTime clamped to the range: every time the mouse gives.
    double MouseTime(int x) const { return Clamped(PixelToTime(x)); }
    int BandTop() const;
    int BandBottom() const;
    bool InSectionBand(QPoint p) const;

    // Input steps (zel_section_bar_input.cpp).
    void StartDrag(QPoint p, Qt::KeyboardModifiers modifiers);
    void MakeRoomAtEnd(double time);
    void MakeRoomAtStart(double time);
    void DragStep(QPoint p);
    void DragSection(int x);
    void ReleaseAfterDrag();
    void ClickAt(QPoint p);
    void MoveCursorBy(double step);
    void HoverHint(EUnderMouse under, TZelSection* section);
    void PlaceHint(EUnderMouse mode, TZelSection* section);
    void SetPointerShape(EUnderMouse under, Qt::KeyboardModifiers modifiers);
    bool MovePointerWanted(Qt::KeyboardModifiers modifiers) const;
    void StopHintTimers();
    void HideShownHint();
    void AskHint(EUnderMouse mode, TZelSection* section);

    std::unique_ptr<TZelSection> FBackupSection;
    std::unique_ptr<TZelSectionBarColors> FColors;
    bool FConsolidating = false;
    bool FEditKeepSections = true;
    bool FEditCutSections = true;
    bool FLockSelection = false;
    double FMin = 0.0;
    double FMax = 5400.0;
    EMouseDragState FMouseDragState = mdsIdle;
    bool FMouseDown = false;
    QPoint FMouseOriginalPos;
    QPoint FLastMousePos{0, 0};
    int FLastDragDelta = 0;
    std::unique_ptr<TZelSectionBarSlider> FSlider;
    std::unique_ptr<TZelSectionCollection> FOwnSections;
    TZelSectionCollection* FSections = nullptr; // the own collection or the one shown in CxMode
    double FZoomCenter = 2700.0;
    double FZoomLevel = 1.0;
    EBoundaryConflictResolution FBoundaryConflictResolution = bcrIgnore;
    std::unique_ptr<TZelSectionScroll> FScroll;
    std::unique_ptr<TZelSectionCursor> FCursor;
    double FMinSectionSize = 0.5;
    ETimeDisplayFormat FTimeFormatDisplay = tdfHHmmSS;
    EUnderMouse FLastHintActive = umNothing;
    bool FCutInProgress = false;
    double FStartCutPosition = 0;
    std::unique_ptr<TZelPadding> FPadding;
    std::unique_ptr<TZelSectionBarHintData> FHintData;
    bool FHelpMode = false;
    std::unique_ptr<TZelSectionWrapper> FEditedSection;
    std::unique_ptr<TOverview> FTrackBarSource;
    std::optional<QPoint> FMouse;
};

// The control as hosts place it.
class TZelSectionBar final : public TZelSectionBarBase {
public:
    using TZelSectionBarBase::TZelSectionBarBase;
};

} // namespace pelvor
