// A section bar attached to a track bar: the track bar paints the section bar's sections in
// its colours and its zoom window as the selection, follows their changes, and lets go of the
// section bar when either side goes.
#include <memory>

#include "app/ui/controls/zel_section_bar.h"
#include "tests/app_ui/track_bar_fixture.h"
#include "tests/app_ui/zel_section_bar_fixture.h"

namespace pelvor {
namespace zel_section_bar_track_bar_test {

constexpr TColor kGreen = 0x00FF00;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;

class SectionBarOnTrackBarTest : public test::TrackBarFixture {
protected:
    void SetUp() override {
        TrackBarFixture::SetUp();
        bar.SetFlat(true);
        bar.Color = clBlack;
        bar.CursorKind = ckNone;
        bar.Selection().SetColor(kBlue);
        bar.Selection().SetThickness(2);
        bar.Selection().SetOffset(10); // rows 29 .. 30
        bar.Selection().SetVisible(true);
        sections.SetMax(100);
        sections.SetZoomCenter(50);
        sections.Colors().SetSection(kGreen);
        sections.Colors().SetSectionCut(kRed);
        test::Lay(sections.Sections(), {{0, 40, skKeep}, {40, 60, skCut}, {60, 100, skKeep}});
        bar.SetSectionBar(&sections.TrackBarSource());
    }
    void TearDown() override { bar.SetSectionBar(nullptr); }
    static QColor Rgb(TColor colour) { return *ToQColor(colour); }

    TZelSectionBar sections;
};

TEST_F(SectionBarOnTrackBarTest, SectionsAndZoomWindowFollowTheSectionBar) {
    sections.SetZoomLevel(0.5); // [25, 75]
    QImage image = bar.grab().toImage();
    EXPECT_EQ(image.pixelColor(At(20, 0).x(), kBarY), Rgb(kGreen));
    EXPECT_EQ(image.pixelColor(At(50, 0).x(), kBarY), Rgb(kRed));
    EXPECT_EQ(image.pixelColor(At(80, 0).x(), kBarY), Rgb(kGreen));
    EXPECT_EQ(image.pixelColor(At(24, 0).x(), 29), Rgb(clBlack));
    EXPECT_EQ(image.pixelColor(At(25, 0).x(), 29), Rgb(kBlue));
    EXPECT_EQ(image.pixelColor(At(74, 0).x(), 29), Rgb(kBlue));
    EXPECT_EQ(image.pixelColor(At(75, 0).x(), 29), Rgb(clBlack));

    sections.SetZoomCenter(70); // [45, 95]
    sections.EditedSection().SetSection(sections.Sections().Items(1));
    sections.DeleteSection(-1, false, false);
    image = bar.grab().toImage();
    EXPECT_EQ(image.pixelColor(At(50, 0).x(), kBarY), Rgb(kGreen));
    EXPECT_EQ(image.pixelColor(At(44, 0).x(), 29), Rgb(clBlack));
    EXPECT_EQ(image.pixelColor(At(45, 0).x(), 29), Rgb(kBlue));
}

TEST_F(SectionBarOnTrackBarTest, TrackBarGoingFirstLeavesNoHandlerBehind) {
    auto track = std::make_unique<TZelTrackBar>();
    track->SetSectionBar(&sections.TrackBarSource());
    track.reset();
    // The section bar's changes must no longer reach the track bar that went.
    sections.SetZoomLevel(0.25);
    sections.AddCut(10, 20);
    bar.SetSectionBar(nullptr);
    sections.SetZoomLevel(0.5);
    EXPECT_EQ(sections.ZoomLevel(), 0.5);
}

} // namespace zel_section_bar_track_bar_test
} // namespace pelvor
