/*
 * Holds the state and edit rules of a zoomable time line: a range, a window into it, a cursor and
 * a collection of keep and cut sections. The window's bounds are derived from centre, level and
 * range; SetZoomCenter and SetZoomLevel push it back inside the range. Edits go to the collection,
 * may consolidate it and settle the selection, and end in Changed(), which repaints and tells an
 * attached track bar. Handlers that can refuse an edit run before it, notifying ones after it.
 */
#include "app/ui/controls/zel_section_bar.h"

#include <QTimer>

#include <cmath>

#include "app/ui/controls/edge_rect.h"
#include "foundation/text_helpers.h"

namespace pelvor {
namespace {

constexpr double kMinZoomLevel = 0.01;
constexpr double kCenterZoomStep = 0.05;
constexpr double kAutoScrollZoomMargin = 0.1;

ESectionKind Opposite(ESectionKind kind) {
    if (kind == skKeep) return skCut;
    if (kind == skCut) return skKeep;
    return kind;
}

} // namespace

// What a track bar paints of the bar: its sections in their colours and the zoom window.
class TZelSectionBarBase::TOverview final : public ITrackBarSectionSource {
public:
    explicit TOverview(const TZelSectionBarBase& bar) : bar_(bar) {}

    // An empty collection gives an empty list, not an empty optional.
    std::optional<std::vector<TTrackBarSection>> Sections() const override {
        std::vector<TTrackBarSection> sections;
        const TZelSectionCollection& collection = bar_.Sections();
        for (int i = 0; i < static_cast<int>(collection.Count()); ++i) {
            const TZelSection* section = collection.Items(i);
            ETrackBarSectionKind kind = ETrackBarSectionKind::Other;
            if (section->Kind() == skKeep) kind = ETrackBarSectionKind::Keep;
            if (section->Kind() == skCut) kind = ETrackBarSectionKind::Cut;
            sections.push_back({section->TimeIn(), section->TimeOut(), kind});
        }
        return sections;
    }
    TColor SectionColor() const override { return bar_.FColors->Section(); }
    TColor SectionCutColor() const override { return bar_.FColors->SectionCut(); }
    double ZoomLowerBound() const override { return bar_.ZoomLowerBound(); }
    double ZoomUpperBound() const override { return bar_.ZoomUpperBound(); }
    void SetOnSourceChange(std::function<void()> handler) override {
        OnChange = std::move(handler);
    }

    std::function<void()> OnChange;

private:
    const TZelSectionBarBase& bar_;
};

TZelSectionBarBase::TZelSectionBarBase(QWidget* parent)
    : QWidget(parent), FBackupSection(std::make_unique<TZelSection>()),
      FColors(std::make_unique<TZelSectionBarColors>()),
      FSlider(std::make_unique<TZelSectionBarSlider>()),
      FScroll(std::make_unique<TZelSectionScroll>()),
      FCursor(std::make_unique<TZelSectionCursor>(*this)),
      FPadding(std::make_unique<TZelPadding>()),
      FTrackBarSource(std::make_unique<TOverview>(*this)) {
    // The other parts need only a repaint, but a moved cursor may also have to scroll the window,
    // hence its own handler.
    const TChangeNotification repaint = [this](const TPersistent*) { Changed(); };
    FColors->OnChange = repaint;
    FSlider->OnChange = repaint;
    FCursor->OnChange = [this](const TPersistent*) { FollowCursor(); };
    FPadding->OnChange = repaint;
    FZoomCenter = (FMax - FMin) / 2;
    FCursor->StorePosition(FZoomCenter);
    FOwnSections = std::make_unique<TZelSectionCollection>(FMin, FMax);
    FSections = FOwnSections.get();
    FSections->SetMinSectionSize(FMinSectionSize);
    FSections->SetBoundaryConflictResolution(FBoundaryConflictResolution);
    FHintData = std::make_unique<TZelSectionBarHintData>(this);
    FHintData->SetOnHintFormLeave([this] { FHintData->Hide(); });
    QObject::connect(&FHintData->TimerShow(), &QTimer::timeout, this, [this] { HintTimer(); });
    QObject::connect(&FHintData->TimerHide(), &QTimer::timeout, this,
                     [this] { FHintData->Hide(); });
    FEditedSection = std::make_unique<TZelSectionWrapper>(*this);
    FEditedSection->OnChange = repaint;
    // Without tracking, Qt sends move events only while a button is down, so hovering would go
    // unnoticed.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

// Defaulted here because deleting the unique_ptr to TOverview needs the complete class, which the
// header only declares.
TZelSectionBarBase::~TZelSectionBarBase() = default;

ITrackBarSectionSource& TZelSectionBarBase::TrackBarSource() {
    return *FTrackBarSource;
}

// update() only queues a paint, so repeated calls in one step share a repaint; the track bar's
// handler runs on each call.
void TZelSectionBarBase::Changed() {
    update();
    if (FTrackBarSource->OnChange) FTrackBarSource->OnChange();
}

// With the window 0 to 5400, width 1000 and paddings of 10, time 2700 gives 980 * 0.5 + 10 =
// column 500.
int TZelSectionBarBase::TimeToPixel(double time) const {
    const double L = ZoomLowerBound();
    const double U = ZoomUpperBound();
    if (U - L == 0) return 0;
    const int PL = FPadding->Left();
    const int usable = width() - PL - FPadding->Right();
    return ToColumn(std::nearbyint(usable * (time - L) / (U - L))) + PL;
}

// The inverse of TimeToPixel, rounded to whole seconds: column 500 in the same example gives 5400
// / 980 * 490 = 2700. Columns in the padding extrapolate past the window; MouseTime clamps them to
// the range.
double TZelSectionBarBase::PixelToTime(int x) const {
    const int PL = FPadding->Left();
    const int usable = width() - PL - FPadding->Right();
    if (usable == 0) return 0;
    const double L = ZoomLowerBound();
    return std::nearbyint(L + (ZoomUpperBound() - L) / usable * (x - PL));
}

void TZelSectionBarBase::SetMin(double value) {
    if (value == FMin || value >= FMax) return;
    FMin = value;
    FSections->SetLowerBound(value);
    Changed();
}

void TZelSectionBarBase::SetMax(double value) {
    if (value == FMax || value <= FMin) return;
    FMax = value;
    FSections->SetUpperBound(value);
    Changed();
}

// Half the range times the level on either side of the centre: range 0 to 5400, centre 2700 and
// level 0.5 give 1350 to 4050.
double TZelSectionBarBase::ZoomLowerBound() const {
    return FZoomCenter - (FMax - FMin) / 2 * FZoomLevel;
}

double TZelSectionBarBase::ZoomUpperBound() const {
    return FZoomCenter + (FMax - FMin) / 2 * FZoomLevel;
}

void TZelSectionBarBase::SetZoomLowerBound(double value) {
    SetZoomCenter(value + (FMax - FMin) / 2 * FZoomLevel);
}

void TZelSectionBarBase::SetZoomUpperBound(double value) {
    SetZoomCenter(value - (FMax - FMin) / 2 * FZoomLevel);
}

// KeepZoomInRange may correct the centre before OnScroll runs, so the handler reads the corrected
// window. At level 0.5 over 0 to 5400, centre 1000 would start the window at -350 and becomes
// 1350.
void TZelSectionBarBase::SetZoomCenter(double value) {
    if (value == FZoomCenter) return;
    FZoomCenter = value;
    KeepZoomInRange();
    if (OnScroll) OnScroll(this);
    Changed();
}

// Clamped before the comparison, so asking for 2 while at 1 changes nothing and raises no event.
void TZelSectionBarBase::SetZoomLevel(double value) {
    value = std::clamp(value, kMinZoomLevel, 1.0);
    if (value == FZoomLevel) return;
    FZoomLevel = value;
    KeepZoomInRange();
    if (OnScaleChange) OnScaleChange(this);
    Changed();
}

// For callers that have already written FZoomCenter: SetZoomLevel returns early on an unchanged
// level and would leave the new centre unchecked and unpainted.
void TZelSectionBarBase::ApplyZoomLevel(double level) {
    const double before = FZoomLevel;
    SetZoomLevel(level);
    if (FZoomLevel != before) return;
    // The centre was moved directly: the window may now lie partly outside the range.
    KeepZoomInRange();
    Changed();
}

// The setters below lead back here through SetZoomCenter; FConsolidating stops that second round.
// One correction is enough, because at a level of at most 1 the window is no wider than the range.
void TZelSectionBarBase::KeepZoomInRange() {
    if (FConsolidating) return;
    FConsolidating = true;
    const double L = ZoomLowerBound();
    const double U = ZoomUpperBound();
    if (L < FMin)
        SetZoomLowerBound(FMin);
    else if (U > FMax)
        SetZoomUpperBound(FMax);
    FConsolidating = false;
}

// Scrolls just far enough to put the cursor back on the margin. With a window of 1000 to 2000 and
// threshold 0.2, a cursor at 1900 is 100 past 1800, so the window starts at 1100.
void TZelSectionBarBase::FollowCursor() {
    const double L = ZoomLowerBound();
    const double U = ZoomUpperBound();
    const double V = U - L;
    const double P = FCursor->Position();
    const double a = L + V * ZoomThreshold;
    const double c = U - V * ZoomThreshold;
    if (P < a)
        SetZoomLowerBound(L - (a - P));
    else if (P > c)
        SetZoomLowerBound(L + (P - c));
    Changed();
}

void TZelSectionBarBase::SetMinSectionSize(double value) {
    if (value == FMinSectionSize) return;
    FMinSectionSize = value;
    FSections->SetMinSectionSize(value);
    Changed();
}

void TZelSectionBarBase::SetBoundaryConflictResolution(EBoundaryConflictResolution value) {
    if (value == FBoundaryConflictResolution) return;
    FBoundaryConflictResolution = value;
    FSections->SetBoundaryConflictResolution(value);
}

void TZelSectionBarBase::SetEditKeepSections(bool value) {
    if (value == FEditKeepSections) return;
    FEditKeepSections = value;
    Changed();
}

void TZelSectionBarBase::SetEditCutSections(bool value) {
    if (value == FEditCutSections) return;
    FEditCutSections = value;
    Changed();
}

void TZelSectionBarBase::SetTimeFormatDisplay(ETimeDisplayFormat value) {
    if (value == FTimeFormatDisplay) return;
    FTimeFormatDisplay = value;
    Changed();
}

// With CxMode the bar keeps the caller's pointer, so that collection must stay alive while shown.
// Without it, null or the collection already shown copies nothing but still clears the selection
// and rereads the bounds.
void TZelSectionBarBase::SetSections(TZelSectionCollection* value) {
    // Read first, since replacing the sections can drop the selection, and the event is raised
    // only if there was one.
    const bool hadSelection = FEditedSection->Section() != nullptr;
    Locked = true;
    if (CxMode) {
        FSections = value ? value : FOwnSections.get();
    } else if (value && value != FSections) {
        // A copy goes into the own collection, never into a collection shown in CxMode.
        FOwnSections->Assign(*value);
        FSections = FOwnSections.get();
    }
    FMin = FSections->LowerBound();
    FMax = FSections->UpperBound();
    Locked = false;
    // A copy drops the old selection with the old sections; the edited section is cleared
    // either way.
    FSections->SetSelected(nullptr);
    if (hadSelection && OnSectionSelected) OnSectionSelected(this, nullptr);
    Changed();
}

void TZelSectionBarBase::SetCutInProgress(bool value) {
    FCutInProgress = value;
    Changed();
}

void TZelSectionBarBase::SetStartCutPosition(double value) {
    FStartCutPosition = value;
    Changed();
}

void TZelSectionBarBase::SetHelpMode(bool value) {
    FHelpMode = value;
    FHintData->AllowHelpHint = value;
}

bool TZelSectionBarBase::Editable(const TZelSection* section) const {
    if (!section) return false;
    return (section->Kind() == skKeep && FEditKeepSections) ||
           (section->Kind() == skCut && FEditCutSections);
}

// The cut is already the edited section when OnCutSectionCreated runs; a null result raises no
// event.
TZelSection* TZelSectionBarBase::AddCut(double iTimeIn, double iTimeOut) {
    TZelSection* cut = FSections->AddCut(iTimeIn, iTimeOut);
    FEditedSection->SetSection(cut);
    if (cut && OnCutSectionCreated) OnCutSectionCreated(this, cut);
    Changed();
    return cut;
}

// With the cursor at 600 and a duration of 180, cpCenter gives 510 to 690, cpStart 600 to 780 and
// cpEnd 420 to 600.
TZelSection* TZelSectionBarBase::AddCut(ECursorPosition Position, double Duration) {
    const double P = FCursor->Position();
    switch (Position) {
    case cpCenter:
        return AddCut(P - Duration / 2, P + Duration / 2);
    case cpStart:
        return AddCut(P, P + Duration);
    case cpEnd:
        return AddCut(P - Duration, P);
    case cpNone:
        break;
    }
    return nullptr;
}

void TZelSectionBarBase::AddCutSections() {
    const std::size_t before = FSections->Count();
    FSections->FillGapsWith(skCut);
    if (FSections->Count() != before) Changed();
}

TZelSection* TZelSectionBarBase::AddSection(double iTimeIn, double iTimeOut) {
    TZelSection* section = FSections->AddSection(iTimeIn, iTimeOut, skKeep);
    if (FEditKeepSections) {
        if (OnSectionCreated) OnSectionCreated(this, section);
        FEditedSection->SetSection(section);
    }
    Changed();
    return section;
}

TZelSection* TZelSectionBarBase::InsertSection(double iTimeIn, double iTimeOut, int index,
                                               ESectionKind Kind) {
    // A negative index means the front; cast as it is, -1 would become a huge unsigned position.
    TZelSection& section = FSections->InsertSection(
        iTimeIn, iTimeOut, static_cast<std::size_t>(std::max(index, 0)), Kind);
    Changed();
    return &section;
}

void TZelSectionBarBase::DeleteCutSecions() {
    if (FSections->RemoveSections(skCut) > 0) Changed();
}

// Flips the kind instead of removing the section, so no hole is left in the time line. Silent
// mutes OnSectionDeleted but not the veto, and that event runs before the selection is settled.
void TZelSectionBarBase::DeleteSection(int index, bool SelectOther, bool Silent) {
    if (index == -1) {
        if (!FEditedSection->Section()) return;
        index = FEditedSection->Section()->Index();
    }
    TZelSection* section = FSections->Items(index);
    if (!section) return;
    bool accept = true;
    if (OnSectionDeleting) OnSectionDeleting(this, section, accept);
    if (!accept) return;
    section->SetKind(Opposite(section->Kind()));
    FSections->FullConsolidation();
    if (!Silent && OnSectionDeleted) OnSectionDeleted(this);
    // With only keeps editable, a deleted keep is now a cut the user can't edit, so SelectOther
    // moves the selection to the previous editable section, wrapping to the last one if needed.
    if (!SelectOther) {
        FEditedSection->SetSection(nullptr);
    } else if (const TZelSection* edited = FEditedSection->Section();
               edited && ((edited->Kind() == skCut && FEditKeepSections) ||
                          (edited->Kind() == skKeep && FEditCutSections))) {
        TZelSection* previous = nullptr;
        FEditedSection->SetSection(PrevSection(previous, true) ? previous : nullptr);
    }
    repaint();
    Changed();
}

// Centres the window, then widens it in steps until the section fits or the level reaches 1. Over
// a range of 5400, level 0.1 shows 540; a section of 800 needs one step to 0.15, which shows 810.
void TZelSectionBarBase::CenterOnSection(TZelSection* iSection, ECursorPosition CursorPos) {
    if (!iSection) return;
    double position = iSection->Center();
    if (CursorPos == cpStart) position = iSection->TimeIn();
    if (CursorPos == cpEnd) position = iSection->TimeOut();
    FCursor->StorePosition(position);
    // Copied so that the loop doesn't read the section after scroll and scale handlers have run.
    const double time_in = iSection->TimeIn();
    const double time_out = iSection->TimeOut();
    SetZoomCenter(iSection->Center());
    while ((ZoomLowerBound() > time_in || ZoomUpperBound() < time_out) && FZoomLevel < 1)
        SetZoomLevel(FZoomLevel + kCenterZoomStep);
    Changed();
}

// For 1000 to 1540 in a range of 5400 with a margin of 0.1, the level is 540 / 5400 * 1.1 = 0.11,
// a window from 973 to 1567.
void TZelSectionBarBase::SetZoomRange(double Lower, double Upper, double Marging) {
    FZoomCenter = (Lower + Upper) / 2;
    const double span = FMax - FMin;
    if (span != 0 && Marging != -1)
        ApplyZoomLevel((Upper - Lower) / span * (1 + Marging));
    else
        ApplyZoomLevel(1);
}

void TZelSectionBarBase::SetZoomRange(const TZelSection* Section, double Marging) {
    if (Section) SetZoomRange(Section->TimeIn(), Section->TimeOut(), Marging);
}

void TZelSectionBarBase::ZoomOnPosition(double iZoomLevel, double iPos) {
    FZoomCenter = iPos == -1 ? FCursor->Position() : Clamped(iPos);
    ApplyZoomLevel(iZoomLevel);
}

void TZelSectionBarBase::StartCutSection(double StartPos) {
    FEditedSection->SetSection(nullptr);
    FCutInProgress = true;
    SetStartCutPosition(StartPos == kAtCursor ? FCursor->Position() : StartPos);
}

// A cut may run backwards: start 500 and end 300 give 300 to 500, and equal times give none. The
// flag is cleared first, so handlers raised by AddCut see no cut in progress.
void TZelSectionBarBase::EndCutSection(double EndPos) {
    const double end = EndPos == kAtCursor ? FCursor->Position() : EndPos;
    FCutInProgress = false;
    if (end != FStartCutPosition)
        AddCut(std::min(end, FStartCutPosition), std::max(end, FStartCutPosition));
    Changed();
}

void TZelSectionBarBase::CancelCut() {
    SetCutInProgress(false);
}

// Starts next to the edited section, or at the outer end without one; vSection becomes null when
// nothing is found.
bool TZelSectionBarBase::FindEditable(TZelSection*& vSection, bool Cycle, bool forward) {
    const auto step = [forward](const TZelSection* s) {
        return forward ? s->NextSection() : s->PreviousSection();
    };
    const TZelSection* selected = FEditedSection->Section();
    TZelSection* s = selected ? step(selected) : (forward ? FSections->First() : FSections->Last());
    while (s && !Editable(s))
        s = step(s);
    // Clearing the selection makes the second search start at the outer end, and passing false for
    // Cycle limits it to one wrap. The selection stays cleared even if that search fails.
    if (!s && Cycle && FSections->Count() > 0) {
        FSections->SetSelected(nullptr);
        return FindEditable(vSection, false, forward);
    }
    vSection = s;
    return s != nullptr;
}

std::string TZelSectionBarBase::GetStrTime(double iTime) const {
    switch (FTimeFormatDisplay) {
    case tdfHHmmSS:
        return SecondsToHmsText(iTime);
    case tdMMMss:
        return SecondsToMsText(iTime);
    }
    return "00:00";
}

// Keeps the moved end inside the range and at least one second from the other: for 198 to 200,
// moving the start up by 5 gives min(203, 199) = 199. OnSectionChanging can refuse before anything
// is stored.
void TZelSectionBarBase::NudgeEdge(bool left, bool plus) {
    TZelSection* section = FEditedSection->Section();
    if (!section) return;
    const double N = FSlider->NudgeSize();
    const double oldIn = section->TimeIn();
    const double oldOut = section->TimeOut();
    double in = oldIn;
    double out = oldOut;
    if (left)
        in = plus ? std::min(oldIn + N, oldOut - 1) : std::max(oldIn - N, FMin);
    else
        out = plus ? std::min(oldOut + N, FMax) : std::max(oldOut - N, oldIn + 1);
    const EMouseDragState state = left ? mdsDragLeft : mdsDragRight;
    bool accept = true;
    if (OnSectionChanging) OnSectionChanging(this, section, in, out, state, accept);
    if (!accept) return;
    if (left)
        FEditedSection->SetTimeIn(in);
    else
        FEditedSection->SetTimeOut(out);
    if (AutoConsolidate) FSections->FullConsolidation();
    // The auto-scroll rule reads the drag state; the bar is idle again afterwards, whatever
    // a handler does.
    FMouseDragState = state;
    struct TBackToIdle {
        EMouseDragState& state;
        ~TBackToIdle() { state = mdsIdle; }
    } back_to_idle{FMouseDragState};
    ApplyAutoScroll(AutoScrollCode(in, out, oldIn, oldOut));
    if (OnSectionChanged) OnSectionChanged(this, FEditedSection->Section(), state);
}

// Returns 0 for no scroll, 1 or 2 to show the start near the window's lower or upper edge, 3 or 4
// likewise for the end, and 5 to zoom to the whole section. FMouseDragState must already hold the
// drag being judged.
int TZelSectionBarBase::AutoScrollCode(double in, double out, double oldIn, double oldOut) const {
    if (!FScroll->AutoScroll) return 0;
    const double L = ZoomLowerBound();
    const double U = ZoomUpperBound();
    const auto inside = [&](double t) { return t >= L && t <= U; };
    switch (FMouseDragState) {
    case mdsDragLeft:
        if (inside(in)) return 0;
        return in <= L ? 1 : 2;
    case mdsDragRight:
        if (inside(out)) return 0;
        return out >= U ? 4 : 3;
    case mdsDragSection:
        // Scrolling can't fit a section as wide as the window. Otherwise only an end moving
        // outwards is followed, so dragging back towards the window doesn't scroll.
        if (out - in >= U - L) return 5;
        if (!inside(in) && in < oldIn) return 1;
        if (!inside(out)) return out > oldOut ? 4 : 0;
        return 0;
    default:
        return 0;
    }
}

// Leaves a small gap beside the edge: with a window of 1000 to 2000 and the start now at 950, code
// 1 sets the lower bound to 950 - 10 = 940.
void TZelSectionBarBase::ApplyAutoScroll(int code) {
    const TZelSection* section = FEditedSection->Section();
    if (!section) code = 0;
    const double V = ZoomUpperBound() - ZoomLowerBound();
    switch (code) {
    case 1:
        SetZoomLowerBound(section->TimeIn() - V / 100);
        break;
    case 2:
        SetZoomUpperBound(section->TimeIn() + V / 80);
        break;
    case 3:
        SetZoomLowerBound(section->TimeOut() - V / 80);
        break;
    case 4:
        SetZoomUpperBound(section->TimeOut() + V / 100);
        break;
    case 5:
        SetZoomRange(section, kAutoScrollZoomMargin);
        Changed();
        return;
    default:
        Changed();
        return;
    }
    // Only a scroll takes the cursor along to the window's middle; codes 0 and 5 have returned by
    // now.
    FCursor->SetPosition(FZoomCenter);
    Changed();
}

// Merging can replace the edited section, so it is found again by its earlier centre: a keep of
// 100 to 200 merged into 100 to 300 is found at 150. Run this before the drag state is reset, as
// OnSectionChanged receives it.
void TZelSectionBarBase::FinishSectionEdit() {
    const TZelSection* section = FEditedSection->Section();
    if (!section) return;
    const double centre = section->Center();
    if (AutoConsolidate) FSections->FullConsolidation();
    FEditedSection->SetSection(FSections->FindFromPosition(centre));
    if (OnSectionChanged) OnSectionChanged(this, FEditedSection->Section(), FMouseDragState);
}

int TZelSectionBarBase::BandTop() const {
    return FSlider->ShowTop() ? FSlider->HeightTop() : 0;
}

int TZelSectionBarBase::BandBottom() const {
    return height() - (FSlider->ShowBottom() ? FSlider->HeightBottom() : 0);
}

bool TZelSectionBarBase::InSectionBand(QPoint p) const {
    return p.y() >= BandTop() && p.y() <= BandBottom();
}

// Relies on time order: the first section ending at or after the time decides. At 200, between 100
// to 200 and 200 to 300, the earlier one is hit; if it isn't editable, the later one isn't tried.
TZelSection* TZelSectionBarBase::SectionAt(QPoint p, bool editableOnly) const {
    if (!InSectionBand(p)) return nullptr;
    const double t = PixelToTime(p.x());
    for (int i = 0; i < static_cast<int>(FSections->Count()); ++i) {
        TZelSection* section = FSections->Items(i);
        if (section->TimeOut() < t) continue;
        if (section->TimeIn() > t) return nullptr;
        return !editableOnly || Editable(section) ? section : nullptr;
    }
    return nullptr;
}

// With the mouse outside the control this gives the time of column 0.
double TZelSectionBarBase::TimeUnderMouse() const {
    return PixelToTime(FMouse.value_or(QPoint()).x());
}

bool TZelSectionBarBase::FindSectionUnderMouse(TZelSection*& Section) const {
    Section = FMouse ? SectionAt(*FMouse, true) : nullptr;
    return Section != nullptr;
}

} // namespace pelvor
