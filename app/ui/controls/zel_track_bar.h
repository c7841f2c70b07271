// A horizontal time ruler over [Min, Max] seconds: a cursor at Position that the user clicks
// or drags to seek, marks (pins) to select and drag, zones (coloured bands relative to the
// cursor or fixed in time), a selection band and a hint window that follows the cursor or
// a dragged mark. An attached section bar replaces the zones by its sections and the
// selection by its zoom range.
#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/controls/track_bar_section_source.h"
#include "app/ui/controls/zel_hint_data.h"
#include "app/ui/controls/zel_padding.h"
#include "app/ui/controls/zel_track_bar_colors.h"
#include "app/ui/controls/zel_track_bar_marks.h"
#include "app/ui/controls/zel_track_bar_zones.h"
#include "foundation/ui/windows_colour.h"

class QPainter;

namespace pelvor {

enum ECursorKind { ckNone, ckCircle, ckSquare, ckBar, ckLine, ckText, ckCustom };
enum ETrckDragMode { tdmIdle, tdmCursor, tdmMark };
enum ETrackBarMode { tbmTrackBar, tbmProgressBar }; // a progress bar ignores the left button
enum EHintMode { vhmHover, vhmCursor, vhmMark, vhmZone, vhmTrackBar, vhmSection };

class TZelTrackBarBase;

using TZelOverFlowEvent =
    std::function<void(TZelTrackBarBase* Sender, double OldPosition, double& NewPosition)>;
using TZelOnPosChangeEvent = std::function<void(TZelTrackBarBase* Sender)>;
using TZelOnMarkEvent = std::function<void(TZelTrackBarBase* Sender, TZelTrackBarMark* Mark)>;
using TZelOnMarkDeletedEvent = std::function<void(TZelTrackBarBase* Sender)>;
using TZelOnGetTextEvent = std::function<void(TZelTrackBarBase* Sender, std::string& DisplayText)>;
// Draws a ckCustom cursor at pixel column Position; ODrawRect is the (empty) cursor area.
using TZelOnDrawCursor = std::function<void(TZelTrackBarBase* Sender, QPainter& Canvas,
                                            int Position, int CursorHeight, QRect ODrawRect)>;
// ZelMark is the mark, the zone or none the hint is about.
using THintEvent =
    std::function<void(TZelTrackBarBase* Sender, EHintMode HintMode, std::string& ACaption,
                       std::vector<std::string>& AHint, TSelectableCollectionItem* ZelMark)>;
using TMouseWheelEvent = std::function<void(TZelTrackBarBase* Sender, QWheelEvent& message)>;
using TZelMouseEvent = std::function<void(TZelTrackBarBase* Sender, QMouseEvent& event)>;

// What lies under a point, for hints.
struct TTrackBarHit {
    EHintMode mode = vhmHover;
    TSelectableCollectionItem* item = nullptr; // the mark or zone
};

class TZelTrackBarBase : public QWidget {
public:
    explicit TZelTrackBarBase(QWidget* parent = nullptr);
    ~TZelTrackBarBase() override;

    // Time <-> pixel column over the width between the left and right padding; degenerate
    // geometry (no span, no usable width) maps to 0.
    int TimeToPosition(double Time) const;
    double PositionToTime(int pos) const;

    double Position() const { return FPosition; }
    // Out-of-range values go to OnOverflow first and are clamped unless AllowOverflow; a
    // change raises OnUserPosChange during a cursor drag (when assigned), else OnPosChange.
    void SetPosition(double value);
    double Max() const { return FMax; }
    double Min() const { return FMin; }
    // Neither moves Position.
    void SetMax(double value);
    void SetMin(double value);

    // A mark at `pos` (clamped to the range) that becomes the selected one; the mark
    // already at exactly `pos` when there is one.
    TZelTrackBarMark* AddMark(double pos);
    TZelTrackBarMark* AddMark() { return AddMark(FPosition); }
    // -1 deletes the selected mark.
    void DeleteMark(int Index);
    // Deletes the mark nearest to `pos` (the earlier one on a tie); the pixel column form
    // converts first.
    void DeleteMarkClosessTo(double pos);
    void DeleteMarkClosessTo(int pos) { DeleteMarkClosessTo(PositionToTime(pos)); }
    TZelTrackBarMark* SelectedMark() const { return FMarks->TypedSelected(); }
    // Selects an enabled mark that is not yet selected and raises OnMarkSelected.
    void SetSelectedMark(TZelTrackBarMark* mark);

    TTrackBarHit WhatsUnder(QPoint p) const;
    TZelTrackBarMark* MarkUnder(QPoint p) const;
    TZelTrackBarZone* ZoneUnder(QPoint p) const;
    // The areas as last painted.
    QRect CursorRect() const { return FCursorRect; }
    QRect TrackBarRect() const { return FTrackBarRect; }
    ETrckDragMode DragMode() const { return FDragMode; }

    // The owned parts; their setters repaint the control.
    TZelTckBarColors& Colors() { return *FColors; }
    TZelPadding& Padding() { return *FPadding; }
    TZelTrackBarZoneCollection& TrackZones() { return *FTrackZones; }
    TZelTrackBarMarkCollection& Marks() { return *FMarks; }
    TZelTrckBarSelection& Selection() { return *FSelection; }
    TZelHintData& HintData() { return *FHintData; }

    // Take effect at the next paint.
    std::int32_t CursorSize = 10;
    ECursorKind CursorKind = ckCircle;
    std::string DefaultText = "ZEL"; // the text of a ckText cursor
    bool ShyCursor = false;          // the cursor shows only while the bar is hovered or dragged
    double Step = 10.0;              // arrow keys and wheel
    ETrackBarMode TrackBarMode = tbmTrackBar;
    bool AllowOverflow = false; // positions outside [Min, Max] are kept
    TColor Color = clBtnFace;   // background
    bool ShowHint = false;      // the platform tooltip, filled through OnHint

    bool Flat() const { return FFlat; }
    std::int32_t Offset() const { return FOffset; }
    bool ShowTrackBarBorder() const { return FShowTrackBarBorder; }
    std::int32_t TrackBarBorderPadding() const { return FTrackBarBorderPadding; }
    // -1 stands for the control's height.
    std::int32_t Thickness() const { return FThickness; }
    void SetFlat(bool value);
    void SetOffset(std::int32_t value);
    void SetShowTrackBarBorder(bool value);
    void SetTrackBarBorderPadding(std::int32_t value);
    void SetThickness(std::int32_t value);
    // Not owned; the host clears it before the section bar goes.
    ITrackBarSectionSource* SectionBar() const { return FSectionBar; }
    void SetSectionBar(ITrackBarSectionSource* value);

    TZelOverFlowEvent OnOverflow;
    TZelOnPosChangeEvent OnPosChange;
    TZelOnPosChangeEvent OnUserPosChange;
    TZelOnMarkEvent OnMarkAdded;
    TZelOnMarkEvent OnMarkChanged;
    TZelOnMarkEvent OnMarkChanging;
    TZelOnMarkEvent OnMarkSelected;
    TZelOnMarkDeletedEvent OnMarkDeleted;
    TZelOnGetTextEvent OnGetText;
    TZelOnDrawCursor OnDrawCursor;
    THintEvent OnHint;
    TMouseWheelEvent OnMouseWheel;
    // After the control's own handling of a press and a release.
    TZelMouseEvent OnMouseDown;
    TZelMouseEvent OnMouseUp;

    // The hint steps the control takes; public for the host's own hints.
    void ShowHintAt(EHintMode mode, TSelectableCollectionItem* mark = nullptr);
    void MoveHint(EHintMode mode, TSelectableCollectionItem* mark = nullptr);
    void HoverHintTimer();
    void HideHint();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class TPainting;

    double Clamped(double time) const;
    int BarCentre() const { return height() / 2 + FOffset; }
    int PinCentre() const { return height() / 2 + FMarks->Offset(); }
    int EffectiveThickness() const { return FThickness == -1 ? height() : FThickness; }
    QRect CursorBand() const;
    void DragMark(int x);
    void ReleaseWithoutDrag(QPoint p);
    QPoint HintAnchor(EHintMode mode, TSelectableCollectionItem* item) const;
    // Raises OnHint with the hint data's caption and lines and keeps the caption.
    void AskHint(EHintMode mode, TSelectableCollectionItem* item);
    void PlaceHint(const QRect& frame);
    void StopHintTimers();
    void HideShownHint();
    void Repaint(const TPersistent*) { update(); }
    template <typename T> void StoreAndRepaint(T& field, T value);

    double FPosition = 2700.0;
    double FMax = 5400.0;
    double FMin = 0.0;
    std::unique_ptr<TZelTckBarColors> FColors;
    QRect FCursorRect;
    std::int32_t FThickness = 6;
    bool FMouseDown = false;
    QPoint FMouseOriginalPos;
    QPoint FLastMousePos{INT_MAX, INT_MAX};
    ETrckDragMode FDragMode = tdmIdle;
    std::int32_t FOffset = 0;
    std::unique_ptr<TZelPadding> FPadding;
    std::unique_ptr<TZelTrackBarZoneCollection> FTrackZones;
    ITrackBarSectionSource* FSectionBar = nullptr;
    std::unique_ptr<TZelTrackBarMarkCollection> FMarks;
    bool FShowTrackBarBorder = false;
    std::int32_t FTrackBarBorderPadding = 2;
    std::unique_ptr<TZelHintData> FHintData;
    bool FFlat = false;
    std::unique_ptr<TZelTrckBarSelection> FSelection;
    QRect FTrackBarRect;
    // The mouse in client coordinates; none while it is outside the control.
    std::optional<QPoint> FMouse;
};

// The control as hosts place it.
class TZelTrackBar final : public TZelTrackBarBase {
public:
    using TZelTrackBarBase::TZelTrackBarBase;
};

} // namespace pelvor
