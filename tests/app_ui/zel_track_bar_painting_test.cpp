// The track bar's painting, probed pixel by pixel on flat fills: zones by priority and
// kind, the selection band, the cursor column and an attached section source.
#include <QPainter>

#include <optional>

#include "tests/app_ui/track_bar_fixture.h"

namespace pelvor {
namespace zel_track_bar_painting_test {

// Renders the track bar in flat colours and checks single pixels against positions mapped with
// At(). The fixture hides the cursor and gives bar and surroundings different colours, so that a
// probe tells a zone, the bar and the area around it apart; tests about the cursor switch it on
// again. Zones come from the bar's own list, or from an attached section source that takes their
// place while it has sections to offer. The colour constants hold red in the lowest byte and blue
// in the highest.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kGreen = 0x00FF00;
constexpr TColor kBarColour = 0xFFFFFF;

class TrackBarPaintingTest : public test::TrackBarFixture {
protected:
    void SetUp() override {
        TrackBarFixture::SetUp();
        bar.SetFlat(true);
        bar.Colors().SetBackGround(kBarColour);
        bar.Color = clBlack;
        bar.CursorKind = ckNone;
    }
    // Adds a zone with two fixed bounds that shows up as one plain colour. It has to be made
    // visible explicitly, as a new zone starts hidden. The reference lets a test change its
    // priority or kind afterwards.
    TZelTrackBarZone& FreeZone(double from, double to, TColor colour) {
        TZelTrackBarZone& zone = bar.TrackZones().Add();
        zone.SetLeftBound(from);
        zone.SetRightBound(to);
        zone.SetColor(colour);
        zone.SetDrawKind(tsdkFlat);
        zone.SetVisible(true);
        return zone;
    }
    static QColor Rgb(TColor colour) { return *ToQColor(colour); }
};

TEST_F(TrackBarPaintingTest, NewZoneIsInvisible) {
    bar.TrackZones().Add().SetDrawKind(tsdkFlat);
    // Only the draw kind is set, so the middle of the bar must still show the bar's own colour.
    EXPECT_EQ(Pixel(At(50, 0).x(), kBarY), Rgb(kBarColour));
}

TEST_F(TrackBarPaintingTest, HigherPrioritiesPaintOverLowerOnes) {
    TZelTrackBarZone& red = FreeZone(10, 50, kRed);
    TZelTrackBarZone& blue = FreeZone(30, 70, kBlue);
    EXPECT_EQ(Pixel(At(20, 0).x(), kBarY), Rgb(kRed));
    // The zones overlap from 30 to 50. Before the test sets priorities, the one added later lies
    // on top there.
    EXPECT_EQ(Pixel(At(40, 0).x(), kBarY), Rgb(kBlue));
    EXPECT_EQ(Pixel(At(80, 0).x(), kBarY), Rgb(kBarColour));
    red.SetPriority(9);
    blue.SetPriority(2);
    // Priority 9 against 2 turns the overlap round, although the order in the list stays the same.
    // At 60 there is only the blue zone, so it still shows.
    EXPECT_EQ(Pixel(At(40, 0).x(), kBarY), Rgb(kRed));
    EXPECT_EQ(Pixel(At(60, 0).x(), kBarY), Rgb(kBlue));
}

TEST_F(TrackBarPaintingTest, ZonesRelativeToTheCursor) {
    struct Case {
        ETrckSectionKind kind;
        double left, right;
        double inside, outside;
    };
    // The cursor is at 50. Thus tskRight ends at 60 and tskBoth runs from 40 to 60, with the
    // probes five units on either side of a bound. The bound that a kind does not use is 0.
    const Case cases[] = {
        {tskRight, 0, 10, 55, 65},  // start .. cursor + 10
        {tskBoth, -10, 10, 45, 65}, // cursor - 10 .. cursor + 10
        {tskLeft, 20, 0, 80, 60},   // cursor + 20 (less the right padding) .. end
    };
    for (const Case& c : cases) {
        // A zone left from the previous kind could cover the outside probe and hide a mistake.
        bar.TrackZones().Clear();
        TZelTrackBarZone& zone = FreeZone(c.left, c.right, kGreen);
        zone.SetKind(c.kind);
        EXPECT_EQ(Pixel(At(c.inside, 0).x(), kBarY), Rgb(kGreen)) << c.kind;
        EXPECT_EQ(Pixel(At(c.outside, 0).x(), kBarY), Rgb(kBarColour)) << c.kind;
    }
}

TEST_F(TrackBarPaintingTest, HatchKindLeavesAPatternedBand) {
    bar.SetThickness(16);
    FreeZone(20, 80, kRed).SetDrawKind(tsdkCross);
    const QImage image = bar.grab().toImage();
    int zoneColour = 0, barColour = 0;
    // The scan covers 50 columns by 12 rows, well within the zone and the thickened bar. Finding
    // more than 20 pixels of both colours among these 600 shows a pattern without fixing where its
    // lines run.
    for (int x = At(25, 0).x(); x < At(75, 0).x(); ++x) {
        for (int y = 14; y < 26; ++y) {
            zoneColour += image.pixelColor(x, y) == Rgb(kRed);
            barColour += image.pixelColor(x, y) == Rgb(kBarColour);
        }
    }
    EXPECT_GT(zoneColour, 20);
    EXPECT_GT(barColour, 20);
}

TEST_F(TrackBarPaintingTest, SelectionBandLiesWhereTheMappingSays) {
    bar.Selection().SetColor(kBlue);
    bar.Selection().SetSelStart(20);
    bar.Selection().SetSelEnd(400); // clamped to the end
    bar.Selection().SetThickness(4);
    bar.Selection().SetOffset(8); // rows 26 .. 29
    bar.Selection().SetVisible(true);
    const QImage image = bar.grab().toImage();
    // The band includes its start and excludes its end: column 20 is blue and 19 is not, while 99
    // is blue and 100 is not. An end of 400 therefore behaves just like 100.
    EXPECT_EQ(image.pixelColor(At(19, 0).x(), 27), Rgb(clBlack));
    EXPECT_EQ(image.pixelColor(At(20, 0).x(), 27), Rgb(kBlue));
    EXPECT_EQ(image.pixelColor(At(99, 0).x(), 27), Rgb(kBlue));
    EXPECT_EQ(image.pixelColor(At(100, 0).x(), 27), Rgb(clBlack));
    // Rows 25 and 30 are the first ones outside the band, so a thickness of 4 must give exactly
    // rows 26, 27, 28 and 29.
    EXPECT_EQ(image.pixelColor(At(50, 0).x(), 25), Rgb(clBlack));
    EXPECT_EQ(image.pixelColor(At(50, 0).x(), 26), Rgb(kBlue));
    EXPECT_EQ(image.pixelColor(At(50, 0).x(), 29), Rgb(kBlue));
    EXPECT_EQ(image.pixelColor(At(50, 0).x(), 30), Rgb(clBlack));
}

TEST_F(TrackBarPaintingTest, LineCursorColumnLiesWhereTheMappingSays) {
    bar.CursorKind = ckLine;
    bar.Colors().SetCursorInside(kRed);
    bar.SetPosition(37);
    const QImage image = bar.grab().toImage();
    const int column = At(37, 0).x();
    // The line is two columns wide and starts on the mapped column, rather than being centred on
    // it.
    EXPECT_EQ(image.pixelColor(column, kBarY), Rgb(kRed));
    EXPECT_EQ(image.pixelColor(column + 1, kBarY), Rgb(kRed));
    EXPECT_EQ(image.pixelColor(column - 1, kBarY), Rgb(kBarColour));
    EXPECT_EQ(image.pixelColor(column + 2, kBarY), Rgb(kBarColour));
    // The area is larger than the line: five columns against two, starting one column to its left.
    EXPECT_EQ(bar.CursorRect(), QRect(column - 1, 14, 5, 12));

    bar.SetPosition(300); // clamped: the cursor stays at the end of the bar
    EXPECT_EQ(bar.grab().toImage().pixelColor(At(100, 0).x(), kBarY), Rgb(kRed));
}

TEST_F(TrackBarPaintingTest, CustomCursorIsDrawnByTheHostAndNeverHit) {
    bar.CursorKind = ckCustom;
    std::optional<int> drawnAt;
    bar.OnDrawCursor = [&](TZelTrackBarBase*, QPainter& canvas, int x, int height, QRect area) {
        drawnAt = x;
        EXPECT_EQ(height, 10);
        // A custom cursor has no area of its own, so the handler must work from x and the bar's
        // height alone.
        EXPECT_TRUE(area.isEmpty());
        canvas.fillRect(QRect(x, 0, 1, 40), Qt::green);
    };
    const QImage image = bar.grab().toImage();
    // The optional stays empty if the handler is never called, and an empty one differs from any
    // column. The assertion ends the test here in that case.
    ASSERT_EQ(drawnAt, At(50, 0).x());
    // Row 2 is well above the bar, so the handler may draw outside the bar's own strip.
    EXPECT_EQ(image.pixelColor(At(50, 0).x(), 2), QColor(Qt::green));
    // Without an area there is nothing to hit, so even the exact spot of the cursor does not count
    // as the cursor.
    EXPECT_NE(bar.WhatsUnder(At(50, kBarY)).mode, vhmCursor);
}

// A section source with fixed colours and a zoom window from 40 to 60. An empty optional means
// that it has no sections, which is the case the bar answers by painting its own zones. Tests fill
// or reset the public member directly, and the bar is not told of the change.
class TestSectionSource : public ITrackBarSectionSource {
public:
    std::optional<std::vector<TTrackBarSection>> Sections() const override { return sections; }
    TColor SectionColor() const override { return kGreen; }
    TColor SectionCutColor() const override { return kRed; }
    double ZoomLowerBound() const override { return 40; }
    double ZoomUpperBound() const override { return 60; }
    std::optional<std::vector<TTrackBarSection>> sections;
};

TEST_F(TrackBarPaintingTest, AttachedSectionSourceReplacesZonesAndSetsTheSelection) {
    // This zone would turn the whole bar blue, so another colour at the probes below proves that
    // the source has replaced it.
    FreeZone(0, 100, kBlue);
    bar.Selection().SetColor(kBlue);
    bar.Selection().SetThickness(2);
    bar.Selection().SetOffset(10); // rows 29 .. 30
    bar.Selection().SetVisible(true);
    TestSectionSource source;
    source.sections = std::vector<TTrackBarSection>{
        {0, 30, ETrackBarSectionKind::Keep},
        {30, 60, ETrackBarSectionKind::Cut},
        {60, 100, ETrackBarSectionKind::Other},
    };
    bar.SetSectionBar(&source);
    const QImage image = bar.grab().toImage();
    EXPECT_EQ(image.pixelColor(At(10, 0).x(), kBarY), Rgb(kGreen));
    EXPECT_EQ(image.pixelColor(At(40, 0).x(), kBarY), Rgb(kRed));
    // Kept and cut sections take the two colours of the source, but a section of another kind is
    // magenta, which the source does not supply.
    EXPECT_EQ(image.pixelColor(At(80, 0).x(), kBarY), QColor(Qt::magenta));
    // No start or end is set on the selection; 40 and 60 come from the source's zoom bounds, again
    // with the end excluded.
    EXPECT_EQ(image.pixelColor(At(39, 0).x(), 29), Rgb(clBlack));
    EXPECT_EQ(image.pixelColor(At(40, 0).x(), 29), Rgb(kBlue));
    EXPECT_EQ(image.pixelColor(At(59, 0).x(), 29), Rgb(kBlue));
    EXPECT_EQ(image.pixelColor(At(60, 0).x(), 29), Rgb(clBlack));

    source.sections.reset(); // a bar without sections leaves the zones in place
    // The sections were reset without notifying the bar, so it has to ask the source again when it
    // paints.
    EXPECT_EQ(bar.grab().toImage().pixelColor(At(10, 0).x(), kBarY), Rgb(kBlue));
    // The bar belongs to the fixture and outlives the local source, so it must let go of the
    // pointer before the source is destroyed.
    bar.SetSectionBar(nullptr);
}

} // namespace zel_track_bar_painting_test
} // namespace pelvor
