// The track bar's time mapping, position rules, marks, zones and mouse and keyboard
// handling.
#include <QApplication>
#include <QWheelEvent>

#include <cmath>
#include <vector>

#include "tests/app_ui/track_bar_fixture.h"

namespace pelvor {
namespace zel_track_bar_test {

using test::TrackBarFixture;

// A bar `width` pixels wide with `left` and `right` padding over [min, max].
struct Geometry {
    int width, left, right;
    double min, max;
};

// Every mapping test builds its bar through here, and only columns are compared, so the height of
// 20 has no bearing on the results.
void Shape(TZelTrackBar& bar, const Geometry& g) {
    bar.resize(g.width, 20);
    bar.Padding().SetLeft(g.left);
    bar.Padding().SetRight(g.right);
    bar.SetMin(g.min);
    bar.SetMax(g.max);
}

// Usable width is 110 - 5 - 5 = 100 pixels for a span of 100, so a time t lies at column 5 + t.
constexpr Geometry kOnePixelASecond{110, 5, 5, 0, 100};
// Min equals max, so there is no span to divide by when a time is scaled to columns.
constexpr Geometry kNoSpan{110, 5, 5, 7, 7};
// The padding uses up the whole width, 10 - 5 - 5 = 0, so there are no pixels to divide by when a
// column is turned into a time.
constexpr Geometry kNoUsableWidth{10, 5, 5, 0, 100};

// A column is the left padding plus the scaled time, cut to an integer: 33.7 gives 38.7 and so 38.
// With {210, 10, 0, 100, 200} there are 200 pixels for 100 units, so 150 lies at 10 + 50 * 2 =
// 110. Times outside the range are mapped too, not clamped. An empty span gives column 0, while an
// empty width gives the left padding, 5.
TEST(TrackBarMappingTest, TimeToPositionOverTheWidthBetweenThePadding) {
    test::TestApplication();
    const struct {
        Geometry geometry;
        double time;
        int column;
    } cases[] = {
        {kOnePixelASecond, 0, 5},
        {kOnePixelASecond, 100, 105},
        {kOnePixelASecond, 33.7, 38},
        {kOnePixelASecond, -0.5, 4}, // truncated toward 0
        {{210, 10, 0, 100, 200}, 150, 110},
        {kNoSpan, 50, 0},
        {kNoUsableWidth, 50, 5},            // every time in the left margin
        {kOnePixelASecond, 1e300, 1 << 30}, // far off: stays a representable column
    };
    for (const auto& c : cases) {
        TZelTrackBar bar;
        Shape(bar, c.geometry);
        EXPECT_EQ(bar.TimeToPosition(c.time), c.column) << c.time << " on " << c.geometry.width;
    }
}

// The inverse subtracts the left padding and scales back: column 60 on the 210 pixel bar is 100 +
// (60 - 10) / 2 = 125. It does not clamp either, so column 0 is time -5, and callers must limit
// the result themselves. An empty span returns the minimum, 7, but an empty usable width returns
// 0.
TEST(TrackBarMappingTest, PositionToTimeIsTheInverseAndDegeneratesToZero) {
    test::TestApplication();
    const struct {
        Geometry geometry;
        int column;
        double time;
    } cases[] = {
        {kOnePixelASecond, 55, 50}, {kOnePixelASecond, 0, -5}, {{210, 10, 0, 100, 200}, 60, 125},
        {kNoSpan, 80, 7}, // the start from every column
        {kNoUsableWidth, 3, 0},
    };
    for (const auto& c : cases) {
        TZelTrackBar bar;
        Shape(bar, c.geometry);
        EXPECT_DOUBLE_EQ(bar.PositionToTime(c.column), c.time)
            << c.column << " on " << c.geometry.width;
    }
}

class TrackBarPositionTest : public TrackBarFixture {
protected:
    // The handlers are attached after the base setup, so position changes made there are not
    // counted.
    void SetUp() override {
        TrackBarFixture::SetUp();
        // The requested value is a reference the handler may overwrite. This one only records it,
        // so the bar's own clamping decides the result unless a test installs another handler.
        bar.OnOverflow = [this](TZelTrackBarBase*, double old, double& requested) {
            overflows.push_back({old, requested});
        };
        bar.OnPosChange = [this](TZelTrackBarBase*) { ++posChanges; };
    }
    std::vector<std::pair<double, double>> overflows;
    int posChanges = 0;
    // Stays 0 unless a test attaches OnUserPosChange itself, because SetUp does not.
    int userPosChanges = 0;
};

// The fixture's bar already stands at 50, so this asks for the position it has.
TEST_F(TrackBarPositionTest, SameValueRaisesNothing) {
    bar.SetPosition(50);
    EXPECT_EQ(posChanges, 0);
    EXPECT_TRUE(overflows.empty());
}

// A request outside 0..100 first reaches OnOverflow with the old and the wanted value, here 50 and
// 130, and only then is clamped to 100. The whole sequence raises a single OnPosChange.
TEST_F(TrackBarPositionTest, OutOfRangeGoesToOverflowAndIsClampedUnlessAllowed) {
    bar.SetPosition(130);
    ASSERT_EQ(overflows.size(), 1u);
    EXPECT_EQ(overflows[0], std::make_pair(50.0, 130.0));
    EXPECT_EQ(bar.Position(), 100);
    EXPECT_EQ(posChanges, 1);

    bar.SetPosition(-3);
    EXPECT_EQ(bar.Position(), 0);

    bar.AllowOverflow = true;
    bar.SetPosition(250);
    EXPECT_EQ(bar.Position(), 250);

    // The handler may change the value; the changed value is what is kept (or clamped).
    bar.OnOverflow = [](TZelTrackBarBase*, double, double& requested) { requested = 90; };
    // AllowOverflow is still true here, so 400 would have been kept as it is; the 90 can only come
    // from the handler.
    bar.SetPosition(400);
    EXPECT_EQ(bar.Position(), 90);
}

// With min 100 and max 0 no value satisfies both limits, and min wins. A clamp that applied max
// last would return 0 instead. Marks follow the same rule as the cursor.
TEST_F(TrackBarPositionTest, RangeWithMaxBelowMinClampsToMin) {
    bar.SetMin(100);
    bar.SetMax(0);
    bar.SetPosition(60);
    EXPECT_EQ(bar.Position(), 100);
    EXPECT_EQ(bar.AddMark(40)->Position(), 100);
    // Rendering the widget runs the paint code over the inverted range as well.
    bar.grab();
}

// A drag reports through OnUserPosChange and the keys through OnPosChange, so a host can tell a
// user's drag from other changes. A host that wants both has to attach both handlers.
TEST_F(TrackBarPositionTest, CursorDragRaisesOnlyUserPosChangeAndKeysRaisePosChange) {
    bar.OnUserPosChange = [this](TZelTrackBarBase*) { ++userPosChanges; };
    QTest::mousePress(&bar, Qt::LeftButton, {}, At(50, kBarY));
    EXPECT_EQ(bar.DragMode(), tdmCursor);
    // Reset after the press so that only the moves are measured. userPosChanges is not reset, and
    // its later value of 2 also shows that pressing at 50, where the cursor already is, raises no
    // user change.
    posChanges = 0;
    QTest::mouseMove(&bar, At(60, kBarY));
    QTest::mouseMove(&bar, At(70, kBarY + 8)); // the drag keeps going off the band
    EXPECT_EQ(bar.Position(), 70);
    EXPECT_EQ(userPosChanges, 2);
    EXPECT_EQ(posChanges, 0);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, At(70, kBarY + 8));
    EXPECT_EQ(bar.DragMode(), tdmIdle);

    // Each key moves the cursor by 10: 70 to 60, then twice right to 80, which makes three
    // OnPosChange calls.
    QTest::keyClick(&bar, Qt::Key_Left);
    EXPECT_EQ(bar.Position(), 60);
    QTest::keyClick(&bar, Qt::Key_Right);
    QTest::keyClick(&bar, Qt::Key_Right);
    EXPECT_EQ(bar.Position(), 80);
    EXPECT_EQ(posChanges, 3);
    EXPECT_EQ(userPosChanges, 2);
}

// The band reaches into the padding, where columns map to times outside the range. Column 1 is
// time 1 - 5 = -4, which goes through OnOverflow and is clamped to 0. Column 108 is 103, which
// AllowOverflow lets stand.
TEST_F(TrackBarPositionTest, PressInTheCursorBandOutsideThePaddingSeeksClamped) {
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(1, kBarY));
    ASSERT_EQ(overflows.size(), 1u);
    EXPECT_DOUBLE_EQ(overflows[0].second, -4);
    EXPECT_EQ(bar.Position(), 0);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(1, kBarY));

    bar.AllowOverflow = true;
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(108, kBarY));
    EXPECT_EQ(bar.Position(), 103);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(108, kBarY));
}

// Row 2 lies above the cursor band, so the click does not seek. In progress bar mode even a click
// inside the band leaves the position alone.
TEST_F(TrackBarPositionTest, PressOutsideTheBandAndProgressBarModeDoNotSeek) {
    QTest::mouseClick(&bar, Qt::LeftButton, {}, At(80, 2));
    EXPECT_EQ(bar.Position(), 50);
    bar.TrackBarMode = tbmProgressBar;
    QTest::mouseClick(&bar, Qt::LeftButton, {}, At(80, kBarY));
    EXPECT_EQ(bar.Position(), 50);
}

// One wheel notch, a delta of 120, moves the cursor by 10, forward for a positive delta. Once
// OnMouseWheel is attached the bar no longer steps by itself, so a host that takes the event must
// move the position on its own.
TEST_F(TrackBarPositionTest, WheelStepsUnlessTheHostTakesIt) {
    const auto wheel = [this](int delta) {
        QWheelEvent event(QPointF(10, 10), bar.mapToGlobal(QPointF(10, 10)), {}, {0, delta},
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        // sendEvent delivers the event before it returns, so the position can be read straight
        // after the call.
        QApplication::sendEvent(&bar, &event);
    };
    wheel(120);
    EXPECT_EQ(bar.Position(), 60);
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(bar.Position(), 40);
    int taken = 0;
    bar.OnMouseWheel = [&](TZelTrackBarBase*, QWheelEvent&) { ++taken; };
    wheel(120);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(bar.Position(), 40);
}

// Pins centred on row 8, clear of the cursor band.
class TrackBarMarksTest : public TrackBarFixture {
protected:
    static constexpr int kPinY = 8;
    void SetUp() override {
        TrackBarFixture::SetUp();
        bar.Marks().SetVisible(true);
        // The offset comes to 8 - 20 = -12.
        bar.Marks().SetOffset(kPinY - 20);
        bar.OnMarkAdded = [this](TZelTrackBarBase*, TZelTrackBarMark* m) { added.push_back(m); };
        bar.OnMarkSelected = [this](TZelTrackBarBase*, TZelTrackBarMark* m) {
            selected.push_back(m);
        };
        bar.OnMarkDeleted = [this](TZelTrackBarBase*) { ++deleted; };
    }
    // Reads the marks in collection order, so comparing the result checks the sorting as well as
    // the values.
    std::vector<double> Positions() {
        std::vector<double> positions;
        for (int i = 0; i < static_cast<int>(bar.Marks().Count()); ++i)
            positions.push_back(bar.Marks().Items(i)->Position());
        return positions;
    }
    // Marks belong to the bar's collection; these pointers are kept only to compare identities.
    std::vector<TZelTrackBarMark*> added;
    std::vector<TZelTrackBarMark*> selected;
    int deleted = 0;
};

// Marks are kept sorted by time, but default names count in order of creation: the mark at 70 is
// "Chapter 1" although the later one at 20 comes before it in the collection.
TEST_F(TrackBarMarksTest, AddMarkSortsSelectsClampsAndReturnsAnExistingMark) {
    TZelTrackBarMark* late = bar.AddMark(70);
    TZelTrackBarMark* early = bar.AddMark(20);
    EXPECT_EQ(Positions(), (std::vector<double>{20, 70}));
    EXPECT_EQ(bar.SelectedMark(), early);
    EXPECT_EQ(late->Name(), "Chapter 1");
    EXPECT_EQ(early->Name(), "Chapter 2");
    EXPECT_EQ(added, (std::vector<TZelTrackBarMark*>{late, early}));

    // Adding at a time that already has a mark returns that mark, raises no OnMarkAdded and leaves
    // the selection on the mark at 20.
    EXPECT_EQ(bar.AddMark(70), late);
    EXPECT_EQ(added.size(), 2u);
    EXPECT_EQ(bar.SelectedMark(), early);

    EXPECT_EQ(bar.AddMark(500)->Position(), 100);
    EXPECT_EQ(bar.AddMark()->Position(), 50); // at the cursor
    EXPECT_EQ(Positions(), (std::vector<double>{20, 50, 70, 100}));
    EXPECT_EQ(bar.Marks().FindByTime(70), late);
    EXPECT_EQ(bar.Marks().FindByTime(70.5), nullptr);
}

// The nearest mark by absolute distance goes: from 16 the distances are 6, 4 and 14, so 20 is
// removed. There is no limit on the distance, which is why a target of 0 still removes a lone mark
// at 80.
TEST_F(TrackBarMarksTest, DeleteMarkClosestTo) {
    struct Case {
        std::vector<double> marks;
        double target;
        std::vector<double> left;
    };
    const Case cases[] = {
        {{10, 20, 30}, 16, {10, 30}},
        {{10, 20, 30}, 15, {20, 30}}, // a tie takes the earlier mark
        {{10, 20, 30}, 99, {10, 20}},
        {{80}, 0, {}}, // the only mark goes wherever it is
        {{}, 5, {}},   // nothing to delete
    };
    for (const Case& c : cases) {
        bar.Marks().Clear();
        for (double m : c.marks)
            bar.AddMark(m);
        // Zeroed after the clearing and filling, so only the deletion under test is counted.
        deleted = 0;
        bar.DeleteMarkClosessTo(c.target);
        EXPECT_EQ(Positions(), c.left) << c.target;
        EXPECT_EQ(deleted, c.marks.empty() ? 0 : 1) << c.target;
    }
}

// Adding a mark selects it, so -1 stands for the mark at 30 here. The deletion leaves nothing
// selected instead of moving to a neighbour, and a second -1 does nothing. Indexes outside the
// collection, 5 and -7, are ignored without raising OnMarkDeleted.
TEST_F(TrackBarMarksTest, DeleteMarkTakesTheSelectionForMinusOne) {
    bar.AddMark(10);
    bar.AddMark(30);
    bar.DeleteMark(-1);
    EXPECT_EQ(Positions(), (std::vector<double>{10}));
    EXPECT_EQ(bar.SelectedMark(), nullptr);
    bar.DeleteMark(-1); // nothing selected
    bar.DeleteMark(5);
    bar.DeleteMark(-7);
    EXPECT_EQ(Positions(), (std::vector<double>{10}));
    EXPECT_EQ(deleted, 1);
}

// Only the first call changes anything: null, a disabled mark and the mark already selected are
// all ignored. The single recorded event also shows that AddMark selects its mark without raising
// OnMarkSelected.
TEST_F(TrackBarMarksTest, SelectedMarkIgnoresNoneDisabledAndTheSelectedMark) {
    TZelTrackBarMark* a = bar.AddMark(10);
    TZelTrackBarMark* b = bar.AddMark(30);
    b->SetEnabled(false);
    bar.SetSelectedMark(a);
    bar.SetSelectedMark(nullptr);
    EXPECT_EQ(bar.SelectedMark(), a);
    bar.SetSelectedMark(b);
    bar.SetSelectedMark(a);
    EXPECT_EQ(bar.SelectedMark(), a);
    EXPECT_EQ(selected, (std::vector<TZelTrackBarMark*>{a}));
}

// The middle mark at 50 may travel only between its neighbours at 20 and 80: dragging to 2 stops
// at 20 and dragging to 95 stops at 80. OnMarkChanging comes with each move, OnMarkChanged is
// checked once the button is released.
TEST_F(TrackBarMarksTest, DragWithRestrictToAdjacentStopsAtNeighboursAndTheEnds) {
    bar.Marks().SetRestrictToAdjacent(true);
    bar.Marks().SetBindCursor(true);
    int changing = 0;
    TZelTrackBarMark* changed = nullptr;
    bar.OnMarkChanging = [&](TZelTrackBarBase*, TZelTrackBarMark*) { ++changing; };
    bar.OnMarkChanged = [&](TZelTrackBarBase*, TZelTrackBarMark* m) { changed = m; };
    TZelTrackBarMark* first = bar.AddMark(20);
    TZelTrackBarMark* middle = bar.AddMark(50);
    bar.AddMark(80);

    QTest::mousePress(&bar, Qt::LeftButton, {}, At(50, kPinY));
    QTest::mouseMove(&bar, At(47, kPinY)); // still on the pin: the drag starts
    QTest::mouseMove(&bar, At(2, kPinY));
    EXPECT_EQ(bar.DragMode(), tdmMark);
    EXPECT_EQ(middle->Position(), 20);
    EXPECT_EQ(bar.Position(), 20); // the cursor is bound to the mark
    QTest::mouseMove(&bar, At(95, kPinY));
    EXPECT_EQ(middle->Position(), 80);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, At(95, kPinY));
    EXPECT_EQ(changed, middle);
    EXPECT_EQ(changing, 3); // the move that starts the drag moves the mark too

    // The first mark has no left neighbour, so the start of the range limits it: column 0 would be
    // time -5 and becomes 0.
    QTest::mousePress(&bar, Qt::LeftButton, {}, At(20, kPinY));
    QTest::mouseMove(&bar, At(17, kPinY));
    QTest::mouseMove(&bar, QPoint(0, kPinY));
    EXPECT_EQ(first->Position(), 0);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(0, kPinY));
    // A drag may stop exactly on a neighbour, so two marks can share a time here, which AddMark
    // does not allow.
    EXPECT_EQ(Positions(), (std::vector<double>{0, 80, 80}));
}

TEST_F(TrackBarMarksTest, MoveUnderTwoPixelsStartsNoDrag) {
    TZelTrackBarMark* mark = bar.AddMark(50);
    QTest::mousePress(&bar, Qt::LeftButton, {}, At(50, kPinY));
    QTest::mouseMove(&bar, At(51, kPinY + 1)); // 1.41 pixels
    EXPECT_EQ(bar.DragMode(), tdmIdle);
    EXPECT_EQ(mark->Position(), 50);
    // Distance is measured from the press, not from the last move: (51, 9) to (52, 8) is again
    // only 1.41 pixels, but 50 to 52 is 2. Exactly 2 pixels is enough to start the drag.
    QTest::mouseMove(&bar, At(52, kPinY));
    EXPECT_EQ(bar.DragMode(), tdmMark);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, At(52, kPinY));
}

TEST_F(TrackBarMarksTest, ClickSelectsAMarkAndAReleaseElsewhereClearsTheSelection) {
    TZelTrackBarMark* mark = bar.AddMark(30);
    // AddMark has selected the mark, so the selection is dropped first to let the click make it
    // anew. This call raises no OnMarkSelected.
    bar.Marks().SetTypedSelected(nullptr);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, At(30, kPinY));
    EXPECT_EQ(bar.SelectedMark(), mark);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, At(70, kPinY));
    EXPECT_EQ(bar.SelectedMark(), nullptr);
    // Clearing an empty selection still raises OnMarkSelected with null, so handlers must accept
    // null, even twice in a row.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, At(70, kPinY)); // nothing was selected
    EXPECT_EQ(selected, (std::vector<TZelTrackBarMark*>{mark, nullptr, nullptr}));
}

TEST_F(TrackBarMarksTest, HiddenMarksAreNeitherHitNorDragged) {
    TZelTrackBarMark* mark = bar.AddMark(50);
    bar.Marks().SetVisible(false);
    EXPECT_EQ(bar.MarkUnder(At(50, kPinY)), nullptr);
    QTest::mousePress(&bar, Qt::LeftButton, {}, At(50, kPinY));
    QTest::mouseMove(&bar, At(30, kPinY));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, At(30, kPinY));
    EXPECT_EQ(mark->Position(), 50);
}

// Listeners on the chapter data are told once for the new position and once for the new name.
// Setting the same name again tells nobody, which gives 2.
TEST_F(TrackBarMarksTest, MarkChangesReachTheChapterDataAndTheControl) {
    TZelTrackBarMark* mark = bar.AddMark(30);
    int told = 0;
    int host = 0;
    // The address of host serves as the listener's identity; its value is not used.
    mark->ChapterData().AddRef<int>(&host, [&](const void* sender, void*) {
        EXPECT_EQ(sender, mark);
        ++told;
    });
    mark->SetPosition(31);
    mark->SetName("Intro");
    mark->SetName("Intro");
    mark->SetEnabled(false); // not chapter data
    EXPECT_EQ(told, 2);
}

TEST(TrackBarZonesTest, NewZonesTakePriorityAndColoursInTurn) {
    test::TestApplication();
    TZelTrackBar bar;
    std::vector<TZelTrackBarZone*> zones;
    // One zone more than the colour table has entries, so that both colours wrap: zone 21 ends in
    // entry 0 and zone 22 starts with it. The pointers are kept while more zones are added, so
    // growing the collection must not move existing zones.
    for (int i = 0; i < 23; ++i)
        zones.push_back(&bar.TrackZones().Add());
    EXPECT_FALSE(zones[0]->Visible());
    EXPECT_EQ(zones[0]->Color(), ZoneColorTable[0]);
    EXPECT_EQ(zones[0]->EndColor, ZoneColorTable[1]);
    EXPECT_EQ(zones[21]->Color(), ZoneColorTable[21]);
    EXPECT_EQ(zones[21]->EndColor, ZoneColorTable[0]);
    EXPECT_EQ(zones[22]->Color(), ZoneColorTable[0]);
    EXPECT_EQ(zones[22]->Priority(), 22);
    EXPECT_EQ(zones[0]->FontColor(), FromQColor(bar.palette().color(QPalette::WindowText)));
}

TEST(TrackBarZonesTest, WalkByPriorityLowestFirstEarliestOnATie) {
    test::TestApplication();
    TZelTrackBar bar;
    TZelTrackBarZoneCollection& zones = bar.TrackZones();
    TZelTrackBarZone* none = nullptr;
    EXPECT_FALSE(zones.Vip(none));
    TZelTrackBarZone& a = zones.Add();
    TZelTrackBarZone& b = zones.Add();
    TZelTrackBarZone& c = zones.Add();
    a.SetPriority(5);
    b.SetPriority(1);
    c.SetPriority(1);
    std::vector<TZelTrackBarZone*> order;
    TZelTrackBarZone* zone = nullptr;
    // Vip finds the start and returns false for an empty collection; NextByPriority moves the same
    // pointer on and returns false after the last zone.
    for (bool more = zones.Vip(zone); more; more = zones.NextByPriority(zone))
        order.push_back(zone);
    EXPECT_EQ(order, (std::vector<TZelTrackBarZone*>{&b, &c, &a}));
    // On a tie this lookup returns the later zone, c, while the walk above visits b first.
    EXPECT_EQ(zones.GetFindByPriority(1), &c);
    EXPECT_EQ(zones.GetFindByPriority(7), nullptr);
}

// The kind decides which interval is halved. tskLeft runs from the left bound to the second
// argument, (10 + 100) / 2 = 55, and tskRight from the first argument to the right bound, (20 +
// 30) / 2 = 25. tskBoth uses both bounds, (10 + 30) / 2 = 20. tskCursorToMouse has no centre here
// and yields -1.
TEST(TrackBarZonesTest, CenterByKind) {
    test::TestApplication();
    TZelTrackBar bar;
    TZelTrackBarZone& zone = bar.TrackZones().Add();
    zone.SetLeftBound(10);
    zone.SetRightBound(30);
    const std::pair<ETrckSectionKind, double> cases[] = {
        {tskLeft, 55}, {tskRight, 25}, {tskBoth, 20}, {tskFree, 20}, {tskCursorToMouse, -1}};
    for (const auto& [kind, centre] : cases) {
        zone.SetKind(kind);
        EXPECT_EQ(zone.Center(20, 100), centre) << kind;
    }
}

// Cursor, zone and bar share one row, so the order of the tests matters: the cursor at 50 and the
// zone at 20 are reported ahead of the bar beneath them. Only marks and zones carry an item; the
// other modes leave it null.
TEST_F(TrackBarPositionTest, WhatsUnderFindsCursorMarkZoneAndBar) {
    bar.Marks().SetVisible(true);
    bar.Marks().SetOffset(-12);
    TZelTrackBarMark* mark = bar.AddMark(80);
    TZelTrackBarZone& zone = bar.TrackZones().Add();
    zone.SetLeftBound(10);
    zone.SetRightBound(30);
    zone.HintSensitive = true;
    bar.grab(); // the cursor and bar areas are those last painted
    struct Case {
        QPoint point;
        EHintMode mode;
        TSelectableCollectionItem* item;
    };
    const Case cases[] = {
        {At(50, kBarY), vhmCursor, nullptr}, {At(80, 8), vhmMark, mark},
        {At(20, kBarY), vhmZone, &zone},     {At(40, kBarY), vhmTrackBar, nullptr},
        {At(40, 36), vhmHover, nullptr},
    };
    for (const Case& c : cases) {
        const TTrackBarHit hit = bar.WhatsUnder(c.point);
        EXPECT_EQ(hit.mode, c.mode) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(hit.item, c.item) << c.point.x() << "," << c.point.y();
    }
}

TEST_F(TrackBarPositionTest, CursorHintFollowsTheDragAndGoesAtTheRelease) {
    // One huge monitor around the origin keeps screen edges from shifting the hint, so its place
    // depends on the anchor alone.
    bar.HintData().Monitors = [] { return std::vector<QRect>{QRect(-5000, -5000, 10000, 10000)}; };
    std::vector<EHintMode> asked;
    bar.OnHint = [&](TZelTrackBarBase* sender, EHintMode mode, std::string& caption,
                     std::vector<std::string>& lines, TSelectableCollectionItem*) {
        asked.push_back(mode);
        caption = "At";
        lines = {std::to_string(static_cast<int>(sender->Position()))};
    };
    // The reference is held from the press to the release, so the bar has to show and hide one and
    // the same form.
    QWidget& form = bar.HintData().HintForm();
    QTest::mousePress(&bar, Qt::LeftButton, {}, At(30, kBarY));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(bar.HintData().HintShown);
    const QPoint anchor = bar.mapToGlobal(QPoint(35, kBarY - 10));
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The hint ends 4 pixels
    // above the anchor, which lies 10 rows above the band's row at column 5 + 30 = 35.
    EXPECT_EQ(form.geometry().bottom() + 1, anchor.y() - 4);
    EXPECT_NEAR(form.geometry().center().x(), anchor.x(), 1);

    QTest::mouseMove(&bar, At(60, kBarY));
    EXPECT_EQ(bar.HintData().Text, std::vector<std::string>{"60"});
    EXPECT_NEAR(form.geometry().center().x(), bar.mapToGlobal(At(60, 0)).x(), 1);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, At(60, kBarY));
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(bar.HintData().HintShown);
    // The press, the move and the release together ask the handler three times, each time for the
    // cursor.
    EXPECT_EQ(asked, (std::vector<EHintMode>{vhmCursor, vhmCursor, vhmCursor}));
}

} // namespace zel_track_bar_test
} // namespace pelvor
