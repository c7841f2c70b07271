// The section bar's persistent parts: its colours, the two sliders on the edges of the
// edited section, the cursor and the scroll switches. Their setters notify the owning bar;
// the rectangles and flags are written by painting and read by the mouse handling.
#pragma once

#include <QFont>
#include <QRect>

#include <cstdint>
#include <span>
#include <string_view>

#include "app/ui/controls/change_notification.h"
#include "foundation/ui/windows_colour.h"

namespace pelvor {

class TZelSectionBarBase;

enum EMouseDragState {
    mdsIdle,
    mdsDragLeft,
    mdsDragRight,
    mdsDragSection,
    mdsDragBar,
    mdsDragCursor
};
enum ECursorPosition { cpCenter, cpStart, cpEnd, cpNone };
enum ETimeDisplayFormat { tdfHHmmSS, tdMMMss };
enum ENudgesPosition { npNowhere, npTop, npBottom };
enum EUnderMouse {
    umNothing,
    umSelectedSection,
    umKeepSection,
    umCutSection,
    umTempCutSection,
    umCursor,
    umCursorNudgeLeft,
    umCursorNudgeRight,
    umSliderLeft,
    umSliderRight,
    umLowerSliderNudgeMinus,
    umUpperSliderNudgeMinus,
    umLowerSliderNudgePlus,
    umUpperSliderNudgePlus,
    umTextNudgeMinus,
    umTextNudgePlus
};
enum EWheelFunction { wfZoom, wfSeek };

std::span<const std::string_view> EnumNames(ECursorPosition);
std::span<const std::string_view> EnumNames(ETimeDisplayFormat);
std::span<const std::string_view> EnumNames(ENudgesPosition);
std::span<const std::string_view> EnumNames(EWheelFunction);

class TZelSectionBarColors : public TPersistent {
public:
    TChangeNotification OnChange;

    TColor Background() const { return Background_; }
    TColor Cursor() const { return Cursor_; }
    TColor Section() const { return Section_; }
    TColor SectionSelected() const { return SectionSelected_; }
    TColor SectionHover() const { return SectionHover_; }
    TColor Slider() const { return Slider_; }
    TColor SectionCut() const { return SectionCut_; }
    TColor OutOfRange() const { return OutOfRange_; }
    TColor SliderBorderColor() const { return SliderBorderColor_; }
    TColor SectionCutSelected() const { return SectionCutSelected_; }
    TColor SliderCut() const { return SliderCut_; }
    TColor ColorTo() const { return ColorTo_; }
    void SetBackground(TColor value) { StoreAndNotify(Background_, value, OnChange, this); }
    void SetCursor(TColor value) { StoreAndNotify(Cursor_, value, OnChange, this); }
    void SetSection(TColor value) { StoreAndNotify(Section_, value, OnChange, this); }
    void SetSectionSelected(TColor value) {
        StoreAndNotify(SectionSelected_, value, OnChange, this);
    }
    void SetSectionHover(TColor value) { StoreAndNotify(SectionHover_, value, OnChange, this); }
    void SetSlider(TColor value) { StoreAndNotify(Slider_, value, OnChange, this); }
    // These two are stored without a repaint; the next paint shows them.
    void SetSectionCut(TColor value) { SectionCut_ = value; }
    void SetSliderBorderColor(TColor value) { SliderBorderColor_ = value; }
    void SetOutOfRange(TColor value) { StoreAndNotify(OutOfRange_, value, OnChange, this); }
    void SetSectionCutSelected(TColor value) {
        StoreAndNotify(SectionCutSelected_, value, OnChange, this);
    }
    void SetSliderCut(TColor value) { StoreAndNotify(SliderCut_, value, OnChange, this); }
    void SetColorTo(TColor value) { StoreAndNotify(ColorTo_, value, OnChange, this); }

    // Copies the twelve colours without notifying.
    void Assign(const TZelSectionBarColors& source);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    // Background, SectionHover, SliderBorderColor and ColorTo are kept for the host; the
    // bar's own painting does not use them.
    TColor Background_ = clBtnFace;
    TColor Cursor_ = clMaroon;
    TColor Section_ = 0x008000;
    TColor SectionSelected_ = 0x008080;
    TColor SectionHover_ = 0x00FF00;
    TColor Slider_ = clBlue;
    TColor SectionCut_ = clRed;
    TColor OutOfRange_ = clBlack;
    TColor SliderBorderColor_ = clBlack;
    TColor SectionCutSelected_ = 0x00FFFF;
    TColor SliderCut_ = clRed;
    TColor ColorTo_ = clSilver;
};

// The two sliders on the edges of the edited section, the flag strip above the sections
// (HeightTop) and the time strip below them (HeightBottom).
class TZelSectionBarSlider : public TPersistent {
public:
    TChangeNotification OnChange;

    const QFont& Font() const { return Font_; }
    std::int32_t HeightTop() const { return HeightTop_; }
    std::int32_t HeightBottom() const { return HeightBottom_; }
    bool ShowTop() const { return ShowTop_; }
    bool ShowBottom() const { return ShowBottom_; }
    std::int32_t Width() const { return Width_; }
    ENudgesPosition ShowNudgeButtons() const { return ShowNudgeButtons_; }
    double NudgeSize() const { return NudgeSize_; }
    bool ShowTimes() const { return ShowTimes_; }
    void SetFont(const QFont& value) { StoreAndNotify(Font_, value, OnChange, this); }
    void SetHeightTop(std::int32_t value) { StoreAndNotify(HeightTop_, value, OnChange, this); }
    void SetHeightBottom(std::int32_t value) {
        StoreAndNotify(HeightBottom_, value, OnChange, this);
    }
    void SetShowTop(bool value) { StoreAndNotify(ShowTop_, value, OnChange, this); }
    void SetShowBottom(bool value) { StoreAndNotify(ShowBottom_, value, OnChange, this); }
    void SetWidth(std::int32_t value) { StoreAndNotify(Width_, value, OnChange, this); }
    void SetShowNudgeButtons(ENudgesPosition value) {
        StoreAndNotify(ShowNudgeButtons_, value, OnChange, this);
    }
    void SetNudgeSize(double value) { StoreAndNotify(NudgeSize_, value, OnChange, this); }
    void SetShowTimes(bool value) { StoreAndNotify(ShowTimes_, value, OnChange, this); }

    // Extra grab width on the outer side of a slider bar.
    std::int32_t HitTolerance = 0;

    // Left by painting for the mouse handling.
    QRect RectLeft, RectRight, RectLeftFlag, RectRightFlag, RectLeftText, RectRightText;
    QRect RectLeftLowerNudge, RectLeftUpperNudge, RectRightUpperNudge, RectRightLowerNudge;
    bool LeftSliderVisible = false;
    bool RightSliderVisible = false;
    bool LeftLowerNudgeEnabled = false;
    bool LeftUpperNudgeEnabled = false;
    bool RightLowerNudgeEnabled = false;
    bool RightUpperNudgeEnabled = false;
    bool LeftSliderHovered = false;
    bool RightSliderHovered = false;

    // Copies font, heights, tolerance, nudge size and position, the two Show switches and the
    // width without notifying.
    void Assign(const TZelSectionBarSlider& source);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    QFont Font_;
    std::int32_t HeightTop_ = 10;
    std::int32_t HeightBottom_ = 20;
    bool ShowTop_ = true;
    bool ShowBottom_ = true;
    std::int32_t Width_ = 1;
    ENudgesPosition ShowNudgeButtons_ = npNowhere;
    double NudgeSize_ = 10.0;
    bool ShowTimes_ = false;
};

// The play cursor: a column at Position with a grab handle in the middle of the section band,
// optional nudge buttons beside the handle and an optional time text below.
class TZelSectionCursor : public TPersistent {
public:
    explicit TZelSectionCursor(const TZelSectionBarBase& owner) : Owner_(owner) {}

    TChangeNotification OnChange;

    bool Visible() const { return Visible_; }
    // Half the width of the grab handle.
    std::int32_t Width() const { return Width_; }
    double Position() const { return Position_; }
    bool ShowCutGuideLines() const { return ShowCutGuideLines_; }
    bool ShowBottomTime() const { return ShowBottomTime_; }
    bool ShowBottomNudges() const { return ShowBottomNudges_; }
    void SetVisible(bool value) { StoreAndNotify(Visible_, value, OnChange, this); }
    void SetWidth(std::int32_t value) { StoreAndNotify(Width_, value, OnChange, this); }
    // Clamped to the bar's range; a change notifies (the bar then keeps it in view).
    void SetPosition(double value);
    // Stores without notifying, for moves that place the view themselves.
    void StorePosition(double value) { Position_ = value; }
    void SetShowCutGuideLines(bool value) {
        StoreAndNotify(ShowCutGuideLines_, value, OnChange, this);
    }
    void SetShowBottomTime(bool value) { StoreAndNotify(ShowBottomTime_, value, OnChange, this); }
    void SetShowBottomNudges(bool value) {
        StoreAndNotify(ShowBottomNudges_, value, OnChange, this);
    }

    // The nudge buttons beside the grab handle appear while the mouse is on it.
    bool ShowNudges = false;
    // Left by painting for the mouse handling.
    bool NudgesVisible = false;
    QRect RectMain, RectGrab, RectLeftNudge, RectRightNudge;
    QRect RectText, RectTextLowerNudge, RectTextUpperNudge;

    // The mouse is on the grab handle while the bar is idle or dragging the cursor, or on a
    // shown nudge button.
    bool Hovered() const;

    // Copies position, guide lines, visibility and width without notifying.
    void Assign(const TZelSectionCursor& source);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    const TZelSectionBarBase& Owner_;
    bool Visible_ = false;
    std::int32_t Width_ = 3;
    double Position_ = 0;
    bool ShowCutGuideLines_ = false;
    bool ShowBottomTime_ = false;
    bool ShowBottomNudges_ = false;
};

// Scrolling of the view while a section edge is dragged past it; only AutoScroll acts.
class TZelSectionScroll : public TPersistent {
public:
    TChangeNotification OnChange;

    bool AutoScroll = true;
    std::int32_t ScrollSpeed() const { return ScrollSpeed_; }
    std::int32_t ScrollThreshold() const { return ScrollThreshold_; }
    // 0 to 100; other values are ignored.
    void SetScrollSpeed(std::int32_t value);
    // 0 and more; other values are ignored.
    void SetScrollThreshold(std::int32_t value);

    void Assign(const TZelSectionScroll& source);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    std::int32_t ScrollSpeed_ = 5;
    std::int32_t ScrollThreshold_ = 20;
};

} // namespace pelvor
