/*
 * Paints a bar of coloured sections into an image, then draws that image, a faded mirror copy
 * below it and a caption. Changes to a section or to the list run a shared callback that schedules
 * a repaint, so the geometry is worked out anew on each paint and never stored. PaintBar also
 * records whether the sections reached the maximum, which is what Overloaded() reports until the
 * next paint.
 */
#include "app/ui/controls/zel_stacked_progress_bar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <random>

#include "app/ui/controls/control_painting.h"

namespace pelvor {
namespace {

// Both bounds are inclusive. Red goes into the lowest byte and blue into the third, so red 1,
// green 2 and blue 3 give 0x030201. The generator is seeded once and shared by later calls.
TColor RandomColour(int lowest, int highest) {
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> channel(lowest, highest);
    const int red = channel(generator), green = channel(generator), blue = channel(generator);
    return red | green << 8 | blue << 16;
}

} // namespace

// The callback is called without a check, so it must hold a function. Construction does not run
// it; Add does that once the section is in the list.
TZELStackedProgressBarSection::TZELStackedProgressBarSection(std::function<void()> onChanged)
    : FGradientColor(RandomColour(0, 127)), FGradientColorTo(RandomColour(128, 255)),
      FOnChanged(std::move(onChanged)) {}

void TZELStackedProgressBarSection::SetGradientColor(TColor value) {
    FGradientColor = value;
    FOnChanged();
}

void TZELStackedProgressBarSection::SetGradientColorTo(TColor value) {
    FGradientColorTo = value;
    FOnChanged();
}

void TZELStackedProgressBarSection::SetLength(std::int64_t value) {
    FLength = value;
    FOnChanged();
}

// Sections are held by pointer, so the returned reference stays valid while the list grows, and
// ends with Clear.
TZELStackedProgressBarSection& TZELStackedProgressBarSections::Add() {
    FItems.push_back(std::make_unique<TZELStackedProgressBarSection>(FOnChanged));
    FOnChanged();
    return *FItems.back();
}

void TZELStackedProgressBarSections::Clear() {
    FItems.clear();
    FOnChanged();
}

std::int64_t TZELStackedProgressBarSections::Total() const {
    std::int64_t total = 0;
    for (const auto& item : FItems)
        total += item->Length();
    return total;
}

TZELStackedProgressBar::TZELStackedProgressBar(QWidget* parent)
    : QWidget(parent), FSections([this] { update(); }) {
    resize(200, 40);
}

bool TZELStackedProgressBar::SectionsReachMax() const {
    // A maximum of 0 or less has no room at all (and nothing to divide by).
    return FSections.Count() > 0 && (FMax <= 0 || FSections.Total() >= FMax);
}

// With the default reflection of 10 rows and a gap of 2, a widget 40 high leaves 28 for the bar. A
// widget too low for its reflection gives 0, not a negative height.
int TZELStackedProgressBar::BarHeight() const {
    return std::max(0, height() - (FReflection ? FReflectionSize + FReflectionAxis : 0));
}

QImage TZELStackedProgressBar::PaintBar() {
    const int barHeight = BarHeight();
    const int half = barHeight / 2;
    QImage bar(width(), barHeight, QImage::Format_ARGB32);
    bar.fill(Qt::transparent);
    QPainter painter(&bar);
    // Both bands as a pair of mirrored vertical gradients between two colours.
    const auto fillBands = [&](int left, int right, TColor upperFrom, TColor upperTo) {
        if (right <= left) return;
        FillVerticalGradient(painter, QRect(left, 0, right - left, half), PaintColour(upperFrom),
                             PaintColour(upperTo));
        FillVerticalGradient(painter, QRect(left, half, right - left, half), PaintColour(upperTo),
                             PaintColour(upperFrom));
    };
    // Evaluated before the sections are drawn: if there are any, the other branch can rely on FMax
    // being above 0 when it divides.
    FOverloaded = SectionsReachMax();
    if (FOverloaded) {
        fillBands(0, width(), FOverloadColorTo, FOverloadColor);
    } else {
        int x = 0;
        for (int i = 0; i < FSections.Count(); ++i) {
            const TZELStackedProgressBarSection& section = FSections.Sections(i);
            // The division is done in double, since whole numbers would turn 25 of 100 into 0. At
            // width 200 that section is 50 pixels wide. Each section starts at the rounded end of
            // the one before, so rounding leaves no gaps.
            const int next =
                x + static_cast<int>(std::lround(static_cast<double>(section.Length()) /
                                                 static_cast<double>(FMax) * width()));
            fillBands(x, next, section.GradientColor(), section.GradientColorTo());
            x = next;
        }
        // Covers the full width when there are no sections, and nothing when rounding has already
        // brought x to the right edge.
        fillBands(x, width(), FBackgroundColorTo, FBackgroundColor);
    }
    if (const auto border = ToQColor(FBorderColor)) {
        painter.setPen(*border);
        painter.setBrush(Qt::NoBrush);
        // Qt draws a one-pixel outline one pixel beyond the rectangle's size, so the 1 is taken
        // off to keep the right and bottom lines inside the image.
        painter.drawRect(0, 0, width() - 1, barHeight - 1);
    }
    return bar;
}

// Blends linearly from start to end opacity. With size 10, start 120 and end 0, row 0 gives 120,
// row 5 gives 60 and row 10 onwards 0.
int TZELStackedProgressBar::ReflectionOpacity(int row) const {
    if (FReflectionSize <= 0 || row >= FReflectionSize) return 0;
    const double size = FReflectionSize;
    const double opacity =
        (size - row) / size * FReflectionOpacityStart + row / size * FReflectionOpacityEnd;
    return std::clamp(static_cast<int>(std::lround(opacity)), 0, 255);
}

QImage TZELStackedProgressBar::Reflected(const QImage& bar) const {
    // After the vertical flip, row 0 is the bar's bottom edge, so the reflection is strongest next
    // to the bar.
    QImage reflection = bar.mirrored(false, true);
    for (int y = 0; y < reflection.height(); ++y) {
        const int opacity = ReflectionOpacity(y);
        auto* line = reinterpret_cast<QRgb*>(reflection.scanLine(y));
        for (int x = 0; x < reflection.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha == 0) continue;
            // Scales the pixel's own alpha: opacity 120 turns 255 into 120 and 128 into 60. The
            // colours can stay unchanged because Format_ARGB32 is not premultiplied.
            const int faded = static_cast<int>(std::lround(opacity / 255.0 * alpha));
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), faded);
        }
    }
    return reflection;
}

void TZELStackedProgressBar::paintEvent(QPaintEvent*) {
    const QImage bar = PaintBar();
    QPainter painter(this);
    if (FReflection) painter.drawImage(0, bar.height() + FReflectionAxis, Reflected(bar));
    painter.drawImage(0, 0, bar);
    painter.setFont(font());
    painter.drawText(QRect(0, 0, width(), bar.height()), Qt::AlignHCenter | Qt::AlignTop, FCaption);
}

} // namespace pelvor
