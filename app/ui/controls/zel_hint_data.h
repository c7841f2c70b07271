// The hint window the time-line controls share: a frameless top-most window with a bold
// caption, lines of text and an optional picture, placed above an anchor point and kept on
// its monitor, plus the show and hide timers the controls drive. The controls decide what
// the hint says (their OnHint events) and where it goes.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/windows_colour.h"

class QTimer;
class QPainter;

namespace pelvor {

// The placement rule alone: a frame of `size` centred above `anchor` (its bottom 4 pixels
// over it), cut to `monitor`'s size and moved inside it. A frame whose top lies above the
// monitor keeps that top unless its bottom does too. Answers left, top, width and height.
QRect PlaceHintFrame(QSize size, QPoint anchor, const QRect& monitor);
// The monitor containing `point`, else the nearest; an empty rectangle when there is none.
QRect NearestMonitor(const std::vector<QRect>& monitors, QPoint point);

// Where WriteHintText draws the caption and each line, for a given width.
struct THintTextLayout {
    QRect caption; // empty without a caption
    std::vector<QRect> lines;
};

class TZelCustomHintData {
public:
    // The window and both timers belong to `owner`.
    explicit TZelCustomHintData(QWidget* owner);
    virtual ~TZelCustomHintData();
    TZelCustomHintData(const TZelCustomHintData&) = delete;
    TZelCustomHintData& operator=(const TZelCustomHintData&) = delete;

    std::vector<std::string> Text;
    QImage Image;
    std::string Caption; // the bold first line
    TColor Color = clInfoBk;
    QFont Font;
    TColor FontColor = clWindowText; // the text and the one-pixel frame
    // The owning control treats the hint as shown; it sets this, Hide clears it.
    bool HintShown = false;
    bool ShowImage = false;
    std::int32_t ImageHeight = 0;
    std::int32_t ImageWidth = 0;
    // Vertical offsets of the anchors of cursor, zone and bar hints, and of mark hints.
    std::int32_t OffsetCursorHint = -10;
    std::int32_t OffsetMarkHint = -8;
    // End colour of a vertical background gradient; clNone for a flat background.
    TColor ColorTo = clNone;
    // The monitors' rectangles in screen coordinates; the screens' by default.
    std::function<std::vector<QRect>()> Monitors;

    QWidget& HintForm() const { return *HintForm_; }
    QTimer& TimerShow() const { return *TimerShow_; }
    QTimer& TimerHide() const { return *TimerHide_; }
    // Runs when the mouse leaves the hint window.
    void SetOnHintFormLeave(std::function<void()> handler);

    // Shows the window without activating it when there is a caption or a line to show.
    bool Arm();
    // Stops the hide timer, hides the window and clears HintShown.
    bool Hide();
    // The window's frame (left, top, width, height) for an anchor in screen coordinates.
    QRect FindHintFrame(QPoint anchor) const;
    // The content's size before placement: the text (or picture) plus a margin.
    QSize HintSize() const;
    THintTextLayout LayoutHintText(int width) const;
    // Paints the window's content for `width`.
    void WriteHintText(QPainter& painter, int width) const;

private:
    bool HasImage() const { return ShowImage && ImageWidth > 0 && ImageHeight > 0; }

    std::unique_ptr<QWidget> HintForm_;
    std::unique_ptr<QTimer> TimerShow_;
    std::unique_ptr<QTimer> TimerHide_;
};

// The track bar's switches.
class TZelHintData : public TZelCustomHintData {
public:
    using TZelCustomHintData::TZelCustomHintData;
    bool AllowCursorHint = true; // follows the cursor while it is pressed and dragged
    bool AllowHoverHint = false; // follows the mouse over the bar
    bool AllowMarkHint = true;   // follows a mark while it is dragged
};

// The section bar's switches.
class TZelSectionBarHintData : public TZelCustomHintData {
public:
    using TZelCustomHintData::TZelCustomHintData;
    bool AllowSectionHint = true; // the edited section, cut sections and a cut being drawn
    bool AllowHelpHint = false;   // everything else (help mode)
};

} // namespace pelvor
