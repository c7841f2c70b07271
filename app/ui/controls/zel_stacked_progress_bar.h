// The capacity bar: coloured sections stacked from the left, each as long as its share of
// a maximum, the rest in a background gradient, the whole bar in an alarm gradient once the
// sections reach the maximum, a centred caption on top and an optional fading reflection
// below.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/ui/windows_colour.h"

namespace pelvor {

class TZELStackedProgressBarSection {
public:
    // A new section has a random dark start colour, a random light end colour and length 0.
    explicit TZELStackedProgressBarSection(std::function<void()> onChanged);

    TColor GradientColor() const { return FGradientColor; }
    void SetGradientColor(TColor value);
    TColor GradientColorTo() const { return FGradientColorTo; }
    void SetGradientColorTo(TColor value);
    // In the bar's unit (the main window counts bytes or seconds).
    std::int64_t Length() const { return FLength; }
    void SetLength(std::int64_t value);

private:
    TColor FGradientColor;
    TColor FGradientColorTo;
    std::int64_t FLength = 0;
    std::function<void()> FOnChanged;
};

// The bar's sections; every change of one repaints the bar.
class TZELStackedProgressBarSections {
public:
    explicit TZELStackedProgressBarSections(std::function<void()> onChanged)
        : FOnChanged(std::move(onChanged)) {}
    TZELStackedProgressBarSection& Add();
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    TZELStackedProgressBarSection& Sections(int Index) { return *FItems.at(Index); }
    const TZELStackedProgressBarSection& Sections(int Index) const { return *FItems.at(Index); }
    // The sum of all lengths: where the last section ends.
    std::int64_t Total() const;

private:
    std::vector<std::unique_ptr<TZELStackedProgressBarSection>> FItems;
    std::function<void()> FOnChanged;
};

class TZELStackedProgressBar : public QWidget {
public:
    explicit TZELStackedProgressBar(QWidget* parent = nullptr);

    TZELStackedProgressBarSections& Sections() { return FSections; }
    // Whether the last paint showed the sections at or past the maximum.
    bool Overloaded() const { return FOverloaded; }
    // The same question for the current values, without a paint.
    bool SectionsReachMax() const;

    bool Reflection() const { return FReflection; }
    void SetReflection(bool value) { Store(FReflection, value); }
    int ReflectionSize() const { return FReflectionSize; }
    void SetReflectionSize(int value) { Store(FReflectionSize, value); }
    int ReflectionOpacityStart() const { return FReflectionOpacityStart; }
    void SetReflectionOpacityStart(int value) { Store(FReflectionOpacityStart, value); }
    int ReflectionOpacityEnd() const { return FReflectionOpacityEnd; }
    void SetReflectionOpacityEnd(int value) { Store(FReflectionOpacityEnd, value); }
    int ReflectionAxis() const { return FReflectionAxis; }
    void SetReflectionAxis(int value) { Store(FReflectionAxis, value); }
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& value) { Store(FCaption, value); }
    // A maximum of 0 or less makes any section overload the bar.
    std::int64_t Max() const { return FMax; }
    void SetMax(std::int64_t value) { Store(FMax, value); }
    TColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TColor value) { Store(FBackgroundColor, value); }
    TColor BackgroundColorTo() const { return FBackgroundColorTo; }
    void SetBackgroundColorTo(TColor value) { Store(FBackgroundColorTo, value); }
    TColor OverloadColor() const { return FOverloadColor; }
    void SetOverloadColor(TColor value) { Store(FOverloadColor, value); }
    TColor OverloadColorTo() const { return FOverloadColorTo; }
    void SetOverloadColorTo(TColor value) { Store(FOverloadColorTo, value); }
    // clNone draws no border.
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor value) { Store(FBorderColor, value); }

    QSize sizeHint() const override { return {200, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    template <typename T> void Store(T& field, const T& value) {
        field = value;
        update();
    }
    int BarHeight() const;
    QImage PaintBar();
    QImage Reflected(const QImage& bar) const;
    // The opacity of reflection row `row`, 0..255.
    int ReflectionOpacity(int row) const;

    bool FReflection = true;
    std::int64_t FMax = 100;
    TZELStackedProgressBarSections FSections;
    TColor FBorderColor = clBlack;
    TColor FBackgroundColor = 0x808080;
    TColor FBackgroundColorTo = 0xC0C0C0;
    TColor FOverloadColor = 0xCACAFF;
    TColor FOverloadColorTo = 0x0000FF;
    QString FCaption;
    int FReflectionSize = 10;
    int FReflectionOpacityStart = 120;
    int FReflectionOpacityEnd = 0;
    int FReflectionAxis = 2;
    bool FOverloaded = false;
};

} // namespace pelvor
