// A track bar of 110 x 40 pixels over 0 .. 100 seconds with 5 pixels of padding on either
// side, so one second is one pixel and time t lies in column t + 5.
#pragma once

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/controls/zel_track_bar.h"
#include "tests/common/qt_test_application.h"

namespace pelvor::test {

class TrackBarFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        bar.resize(110, 40);
        bar.Padding().SetLeft(5);
        bar.Padding().SetRight(5);
        bar.SetMin(0);
        bar.SetMax(100);
        bar.SetPosition(50);
    }

    static QPoint At(double time, int y) { return QPoint(static_cast<int>(time) + 5, y); }
    QColor Pixel(int x, int y) { return bar.grab().toImage().pixelColor(x, y); }

    // The bar's centre line (cursor band 15 .. 24 with the default cursor size).
    static constexpr int kBarY = 20;

    TZelTrackBar bar;
};

} // namespace pelvor::test
