// A section bar of 200 x 60 pixels over 0 .. 200 seconds at full zoom, so time t lies in
// column t: the flag strip is rows 0 .. 9, the section band rows 10 .. 39 and the time strip
// rows 40 .. 59. Sections are laid out directly in the collection, unconsolidated.
#pragma once

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "app/ui/controls/zel_section_bar.h"
#include "tests/common/qt_test_application.h"

namespace pelvor::test {

using SectionLayout = std::vector<std::tuple<double, double, ESectionKind>>;

inline SectionLayout LayoutOf(const TZelSectionCollection& sections) {
    SectionLayout layout;
    for (int i = 0; i < static_cast<int>(sections.Count()); ++i) {
        const TZelSection* s = sections.Items(i);
        layout.emplace_back(s->TimeIn(), s->TimeOut(), s->Kind());
    }
    return layout;
}

inline void Lay(TZelSectionCollection& sections, const SectionLayout& layout) {
    sections.Clear();
    for (const auto& [in, out, kind] : layout)
        sections.InsertSection(in, out, sections.Count(), kind);
}

class SectionBarFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        bar.resize(200, 60);
        bar.SetMax(200);
        bar.SetZoomCenter(100);
    }

    void Lay(const SectionLayout& layout) { test::Lay(bar.Sections(), layout); }
    SectionLayout Layout() const { return LayoutOf(bar.Sections()); }
    void Edit(int index) { bar.EditedSection().SetSection(bar.Sections().Items(index)); }
    QColor Pixel(int x, int y) { return bar.grab().toImage().pixelColor(x, y); }

    void Send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, p, bar.mapToGlobal(p), button, buttons, modifiers);
        QApplication::sendEvent(&bar, &event);
    }
    void Press(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void Drag(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void Release(QPoint p) { Send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    void DoubleClick(QPoint p) {
        Send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    }
    // A move with no button held; the bar is painted first, as it is on screen, so the hit
    // rectangles are current.
    void Hover(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, modifiers);
        bar.grab();
    }

    static constexpr int kBandY = 25;
    static constexpr int kFlagY = 5;
    static constexpr int kTimeY = 50;

    TZelSectionBar bar;
};

} // namespace pelvor::test
