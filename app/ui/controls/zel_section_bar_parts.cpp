/*
 * Holds the out-of-line code of the section bar's parts: copying settings, limiting values,
 * hit-testing the cursor and describing the published properties. Each property table pairs a name
 * with a getter and setter, or with a public field, so a change to a setter's rules also concerns
 * the table that names it. The Assign methods write the fields directly and leave the target's
 * OnChange handler in place. The cursor keeps no range or mouse state of its own; it asks the
 * owning bar and combines the answers with the rectangles left by the last paint.
 */
#include "app/ui/controls/zel_section_bar_parts.h"

#include <algorithm>

#include "app/ui/controls/zel_section_bar.h"

namespace pelvor {
namespace {

// Each name sits at the index of its enumerator in the header, so npTop, with value 1, is the
// second entry of its list. Reordering or inserting an enumerator needs the same edit here.
constexpr std::string_view kCursorPositionNames[] = {"cpCenter", "cpStart", "cpEnd", "cpNone"};
constexpr std::string_view kTimeFormatNames[] = {"tdfHHmmSS", "tdMMMss"};
constexpr std::string_view kNudgesPositionNames[] = {"npNowhere", "npTop", "npBottom"};
constexpr std::string_view kWheelFunctionNames[] = {"wfZoom", "wfSeek"};

} // namespace

// The unnamed argument only selects the overload by its type; its value is not read. The span
// stays valid because the arrays have static storage.
std::span<const std::string_view> EnumNames(ECursorPosition) {
    return kCursorPositionNames;
}
std::span<const std::string_view> EnumNames(ETimeDisplayFormat) {
    return kTimeFormatNames;
}
std::span<const std::string_view> EnumNames(ENudgesPosition) {
    return kNudgesPositionNames;
}
std::span<const std::string_view> EnumNames(EWheelFunction) {
    return kWheelFunctionNames;
}

void TZelSectionBarColors::Assign(const TZelSectionBarColors& source) {
    // The whole-object copy below also overwrites OnChange with the source's handler, so the
    // target's own is saved first and put back afterwards.
    const TChangeNotification keep = OnChange;
    *this = source;
    OnChange = keep;
}

const PropertyTable& TZelSectionBarColors::Table() {
    using C = TZelSectionBarColors;
    // Built on the first call and shared by all instances. The last argument of each entry repeats
    // the member's initial value in the header; change both together.
    static const PropertyTable table(
        "TZelSectionBarColors",
        {
            Prop("Background", &C::Background, &C::SetBackground, clBtnFace),
            Prop("Cursor", &C::Cursor, &C::SetCursor, clMaroon),
            Prop("Section", &C::Section, &C::SetSection, 0x008000),
            Prop("SectionSelected", &C::SectionSelected, &C::SetSectionSelected, 0x008080),
            Prop("SectionHover", &C::SectionHover, &C::SetSectionHover, 0x00FF00),
            Prop("Slider", &C::Slider, &C::SetSlider, clBlue),
            Prop("SectionCut", &C::SectionCut, &C::SetSectionCut, clRed),
            Prop("OutOfRange", &C::OutOfRange, &C::SetOutOfRange, clBlack),
            Prop("SliderBorderColor", &C::SliderBorderColor, &C::SetSliderBorderColor, clBlack),
            Prop("SectionCutSelected", &C::SectionCutSelected, &C::SetSectionCutSelected, 0x00FFFF),
            Prop("SliderCut", &C::SliderCut, &C::SetSliderCut, clRed),
            Prop("ColorTo", &C::ColorTo, &C::SetColorTo, clSilver),
        });
    return table;
}

void TZelSectionBarSlider::Assign(const TZelSectionBarSlider& source) {
    // Copied field by field so that the rectangles and hover flags left by painting stay with this
    // slider.
    Font_ = source.Font_;
    HeightTop_ = source.HeightTop_;
    HeightBottom_ = source.HeightBottom_;
    HitTolerance = source.HitTolerance;
    NudgeSize_ = source.NudgeSize_;
    ShowNudgeButtons_ = source.ShowNudgeButtons_;
    ShowTop_ = source.ShowTop_;
    ShowBottom_ = source.ShowBottom_;
    Width_ = source.Width_;
}

const PropertyTable& TZelSectionBarSlider::Table() {
    using S = TZelSectionBarSlider;
    static const PropertyTable table(
        "TZelSectionBarSlider",
        {
            Prop("HeightTop", &S::HeightTop, &S::SetHeightTop, 10),
            Prop("HeightBottom", &S::HeightBottom, &S::SetHeightBottom, 20),
            Prop("ShowTop", &S::ShowTop, &S::SetShowTop, true),
            Prop("ShowBottom", &S::ShowBottom, &S::SetShowBottom, true),
            Prop("Width", &S::Width, &S::SetWidth, 1),
            Prop("HitTolerance", &S::HitTolerance, 0),
            Prop("ShowNudgeButtons", &S::ShowNudgeButtons, &S::SetShowNudgeButtons, npNowhere),
            Prop("NudgeSize", &S::NudgeSize, &S::SetNudgeSize, 10.0),
            Prop("ShowTimes", &S::ShowTimes, &S::SetShowTimes, false),
        });
    return table;
}

void TZelSectionCursor::SetPosition(double value) {
    if (value == Position_) return;
    // The upper limit is applied first, then the lower. With a range of 0 to 50, a request for 70
    // stores 50 and one for -5 stores 0.
    Position_ = std::max(Owner_.Min(), std::min(value, Owner_.Max()));
    // Called after the store, so a handler that reads Position() sees the new value.
    if (OnChange) OnChange(this);
}

bool TZelSectionCursor::Hovered() const {
    const auto mouse = Owner_.MousePosition();
    // Must come before the rectangle tests, which dereference the mouse position.
    if (!Visible_ || !mouse) return false;
    const EMouseDragState state = Owner_.MouseDragState();
    if (RectGrab.contains(*mouse) && (state == mdsIdle || state == mdsDragCursor)) return true;
    // Unlike the handle, the nudge buttons count in every drag state: during mdsDragLeft the
    // handle is ignored, but a shown button still reports a hover.
    return NudgesVisible && (RectLeftNudge.contains(*mouse) || RectRightNudge.contains(*mouse));
}

void TZelSectionCursor::Assign(const TZelSectionCursor& source) {
    // The reference to the owning bar rules out a whole-object assignment, so the fields are
    // copied singly.
    Position_ = source.Position_;
    ShowCutGuideLines_ = source.ShowCutGuideLines_;
    Visible_ = source.Visible_;
    Width_ = source.Width_;
}

const PropertyTable& TZelSectionCursor::Table() {
    using C = TZelSectionCursor;
    static const PropertyTable table(
        "TZelSectionCursor",
        {
            Prop("Visible", &C::Visible, &C::SetVisible, false),
            Prop("Width", &C::Width, &C::SetWidth, 3),
            Prop("Position", &C::Position, &C::SetPosition),
            Prop("ShowCutGuideLines", &C::ShowCutGuideLines, &C::SetShowCutGuideLines, false),
            Prop("ShowNudges", &C::ShowNudges, false),
            Prop("ShowBottomTime", &C::ShowBottomTime, &C::SetShowBottomTime, false),
            Prop("ShowBottomNudges", &C::ShowBottomNudges, &C::SetShowBottomNudges, false),
        });
    return table;
}

void TZelSectionScroll::SetScrollSpeed(std::int32_t value) {
    // Ignored rather than clamped: with 5 stored, 100 is accepted but 101 leaves 5.
    if (value >= 0 && value <= 100) ScrollSpeed_ = value;
}

void TZelSectionScroll::SetScrollThreshold(std::int32_t value) {
    if (value >= 0) ScrollThreshold_ = value;
}

void TZelSectionScroll::Assign(const TZelSectionScroll& source) {
    AutoScroll = source.AutoScroll;
    // Stored without a check, because the source's value has already passed its setter or is the
    // initial one.
    ScrollSpeed_ = source.ScrollSpeed_;
    ScrollThreshold_ = source.ScrollThreshold_;
}

const PropertyTable& TZelSectionScroll::Table() {
    using S = TZelSectionScroll;
    static const PropertyTable table(
        "TZelSectionScroll",
        {
            Prop("AutoScroll", &S::AutoScroll, true),
            Prop("ScrollSpeed", &S::ScrollSpeed, &S::SetScrollSpeed, 5),
            Prop("ScrollThreshold", &S::ScrollThreshold, &S::SetScrollThreshold, 20),
        });
    return table;
}

} // namespace pelvor
