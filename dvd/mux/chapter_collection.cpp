/*
 * Keeps a title's chapters in order of start and works out which one an encoder is in.
 * Insert_chapter, Add_New_Chapter and ModifyChapter end in Sort, and prepare resets the reached
 * starts, active flags and current index before an encode. During the encode, InNewChapter and
 * SetNext step chapter by chapter, while Select and switch_needed search from the current index by
 * chosen starts. These share FCurrent_Chapter_Index, whereas select_chapter scans by actual starts
 * and leaves it alone. When a period is set and there is room, running past the last chapter can
 * append a copy of it through AppendAutomatic.
 */
#include "dvd/mux/chapter_collection.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dvd/menu/menu_template.h"

namespace pelvor {
namespace {

constexpr int kCellsPerVob = 255;
// A VOBU reaching this close before a chapter's start already opens it.
constexpr double kChapterStartMargin = 0.4;
// The end of a chapter belongs to the next one.
constexpr double kChapterEndMargin = 1e-7;

constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();

bool AutoPeriodStored(const TChapter_collection& chapters) {
    // NaN stands for no automatic chapters, so such a period is left out of the stored properties.
    return !std::isnan(chapters.Auto_add_period());
}

// NaN starts sort last, so the order stays strict and weak.
bool StartsEarlier(const Tchapter* a, const Tchapter* b) {
    const double x = a->start_time(), y = b->start_time();
    // A comparison with NaN is false, so two NaN starts count as equal and a number comes before
    // NaN, never after it.
    return x < y || (!std::isnan(x) && std::isnan(y));
}

} // namespace

std::int32_t ChapterCellId(int index) {
    // Index 0 gives VOB 1, cell 1, or 257; index 254 gives cell 255, or 511; index 255 starts VOB
    // 2 at cell 1, or 513. Cells start at 1, and 255 is the most the low byte can hold.
    const std::int32_t vob = index / kCellsPerVob + 1;
    const std::int32_t cell = index % kCellsPerVob + 1;
    return vob << 8 | cell;
}

TChapter_collection::TChapter_collection()
    : TMenu_Customizers(Tchapter::Table().ClassName(),
                        [] { return std::make_unique<Tchapter>(); }) {}

void TChapter_collection::Setmax_chapters(std::int32_t value) {
    Fmax_chapters = value;
    if (value <= 0) return;
    while (Count() > static_cast<std::size_t>(value))
        Delete(Count() - 1);
}

TSelectableCollectionItem& TChapter_collection::AddItem() {
    auto& chapter = static_cast<Tchapter&>(TMenu_Customizers::AddItem());
    // The new chapter is last, so count() - 1 is its index. The maximum is not checked here;
    // callers that must respect it ask HasRoom first.
    chapter.Setparam(count() - 1);
    if (!Fchapter_name_format.empty()) chapter.Settext_value(Fchapter_name_format);
    return chapter;
}

void TChapter_collection::Assign(const TMenu_Customizers& source) {
    if (const auto* chapters = dynamic_cast<const TChapter_collection*>(&source)) {
        FAuto_add_period = chapters->FAuto_add_period;
        Fchapter_name_format = chapters->Fchapter_name_format;
        Fmax_chapters = chapters->Fmax_chapters;
    }
    Clear();
    for (int i = 0; i < static_cast<int>(source.Count()); ++i)
        static_cast<Tchapter&>(AddItem()).Assign(*source.customizers(i));
}

bool TChapter_collection::HasRoom() const {
    return Fmax_chapters <= 0 || count() < Fmax_chapters;
}

bool TChapter_collection::AutoChapters() const {
    return !std::isnan(FAuto_add_period);
}

Tchapter& TChapter_collection::AddAt(double start) {
    auto& chapter = static_cast<Tchapter&>(AddItem());
    chapter.Setstart_time(start);
    return chapter;
}

Tchapter& TChapter_collection::AppendAutomatic(const Tchapter& source, double start) {
    auto& chapter = static_cast<Tchapter&>(AddItem());
    const int index = chapter.Index();
    chapter.Assign_shifted(source, start, FAuto_add_period);
    chapter.Setparam(index);
    // A copied cell would file two chapters under one cell.
    chapter.SetCell_Id(ChapterCellId(index));
    // Not begun yet: switch_needed answers true for an inactive chapter, and a copy of the running
    // one could otherwise count as already entered.
    chapter.SetActive(false);
    return chapter;
}

void TChapter_collection::Add_first_chapter() {
    if (Count() == 0) AddAt(0);
}

bool TChapter_collection::Add_Chapters(int Number, double EachSecond) {
    Add_first_chapter();
    // Taken once, before any step adds a chapter. With a last chapter at 25 and steps of 10, the
    // sums 10 and 20 add nothing and 30 adds a chapter; the rising sums keep the order without
    // Sort.
    const double last = Chapter(count() - 1)->start_time();
    double sum = 0;
    for (int n = 0; n < Number; ++n) {
        if (!HasRoom()) return false;
        sum += EachSecond;
        if (sum > last) AddAt(sum);
    }
    return true;
}

Tchapter* TChapter_collection::Insert_chapter(double AtSecond) {
    // The second test is written as a negation so that NaN is refused too.
    if (!HasRoom() || !(AtSecond > 0)) return nullptr;
    Tchapter& chapter = AddAt(AtSecond);
    Sort();
    return &chapter;
}

Tchapter* TChapter_collection::Add_New_Chapter(double atSecond) {
    if (std::isnan(atSecond)) return nullptr;
    // Finds the first place whose start is not before atSecond. Past the end Chapter gives null,
    // so no equal start is looked for there.
    int position = 0;
    while (position < count() && Chapter(position)->start_time() < atSecond)
        ++position;
    if (Tchapter* same = Chapter(position); same && same->start_time() == atSecond) return same;
    if (!HasRoom()) return Chapter(std::min(position, count() - 1));
    Tchapter& chapter = AddAt(atSecond);
    Sort();
    return &chapter;
}

int TChapter_collection::ModifyChapter(int Index, double NewTime) {
    Tchapter* chapter = Chapter(Index);
    if (!chapter) return -1;
    chapter->Setstart_time(NewTime);
    Sort();
    return chapter->Index();
}

void TChapter_collection::Exchange(int I1, int I2) {
    Tchapter* first = Chapter(I1);
    Tchapter* second = Chapter(I2);
    if (!first || !second || first == second) return;
    Tchapter held;
    held.Assign(*first);
    first->Assign(*second);
    second->Assign(held);
}

void TChapter_collection::Sort() {
    std::vector<Tchapter*> order;
    for (int i = 0; i < count(); ++i)
        order.push_back(Chapter(i));
    std::ranges::stable_sort(order, StartsEarlier);
    // Earlier moves shift the chapters behind them, so each one's present index is looked up anew;
    // once place i is filled, later moves leave it alone.
    for (std::size_t i = 0; i < order.size(); ++i)
        Move(static_cast<std::size_t>(IndexOf(order[i])), i);
}

int TChapter_collection::Remove_chapters(double FromSecond, double Duration) {
    if (!(Duration > 0)) return 0;
    const double cutEnd = FromSecond + Duration;
    int removed = 0;
    // Runs backwards so that a deletion does not shift chapters still to be visited, and stops
    // before index 0. For a cut of 5 s from 10, a chapter at 12 goes and one at 20 moves to 15;
    // one exactly at 15 moves to 10.
    for (int i = count() - 1; i > 0; --i) {
        Tchapter& chapter = *Chapter(i);
        const double start = chapter.start_time();
        if (start >= cutEnd) {
            chapter.Setstart_time(start - Duration);
        } else if (start >= FromSecond) {
            Delete(static_cast<std::size_t>(i));
            ++removed;
        }
    }
    return removed;
}

bool TChapter_collection::Apply_template(const Tmenu_Template& Tmpl) {
    std::vector<TMenu_Graphic*> texts, pictures;
    Tmpl.pages.listgraphics(MNUS_CHAPTER, ML_PLAY_CHAPTER, GT_TEXT, texts, true);
    Tmpl.pages.listgraphics(MNUS_CHAPTER, ML_PLAY_CHAPTER, GT_VIDEO, pictures, true);
    bool applied = false;
    for (int i = 0; i < count(); ++i) {
        Tchapter& chapter = *Chapter(i);
        const auto look = static_cast<std::size_t>(i);
        if (texts.empty())
            chapter.Sethave_text(false);
        else
            chapter.Cust_Init(*texts[look % texts.size()]);
        if (pictures.empty())
            chapter.Sethave_bg(false);
        else
            chapter.Cust_Init(*pictures[look % pictures.size()]);
        applied = applied || !texts.empty() || !pictures.empty();
        // Set after Cust_Init, so whatever that took from the graphic, the entry still plays the
        // chapter at its own index.
        chapter.SetLocation(ML_PLAY_CHAPTER);
        chapter.Setmenu_style(MNUS_CHAPTER);
        chapter.Setparam(i);
    }
    return applied;
}

void TChapter_collection::prepare() {
    Add_first_chapter();
    for (int i = 0; i < count(); ++i) {
        Tchapter& chapter = *Chapter(i);
        if (chapter.Cell_Id() <= 0) chapter.SetCell_Id(ChapterCellId(i));
        chapter.Setreal_start_pts(kNoTime);
        chapter.SetActive(false);
    }
    FCurrent_Chapter_Index = 0;
}

double TChapter_collection::start(int index) const {
    const Tchapter* chapter = Chapter(index);
    return chapter ? chapter->start_time() : kNoTime;
}

std::int64_t TChapter_collection::cell_id(int index) const {
    const Tchapter* chapter = Chapter(index);
    return chapter ? chapter->Cell_Id() : -1;
}

std::string TChapter_collection::final_label(int index) const {
    const Tchapter* chapter = Chapter(index);
    return chapter ? chapter->final_text_label() : std::string{};
}

bool TChapter_collection::InNewChapter(double vobu_start_time) const {
    // The last chapter has no next start to compare with. For a next start of 60, a VOBU at 59.7
    // already counts, since it lies past 59.6.
    if (FCurrent_Chapter_Index >= count() - 1) return false;
    if (FCurrent_Chapter_Index < 0) return true;
    return vobu_start_time >
           Chapter(FCurrent_Chapter_Index + 1)->start_time() - kChapterStartMargin;
}

Tchapter* TChapter_collection::SetNext(bool& new_chapter, double vobu_start_time) {
    if (count() == 0) return nullptr;
    // Appending before the index moves lets the clamp below step onto the new chapter; otherwise
    // the index stays on the last one, whose reached start is overwritten. new_chapter is only
    // ever set to true, so the caller must initialise it.
    if (FCurrent_Chapter_Index >= count() - 1 && AutoChapters() && HasRoom()) {
        const Tchapter& last = *Chapter(count() - 1);
        AppendAutomatic(last, last.start_time() + FAuto_add_period);
        new_chapter = true;
    }
    FCurrent_Chapter_Index = std::clamp(FCurrent_Chapter_Index + 1, 0, count() - 1);
    Tchapter& reached = *Chapter(FCurrent_Chapter_Index);
    reached.Setreal_start_pts(vobu_start_time);
    reached.SetActive(true);
    return &reached;
}

int TChapter_collection::StartingIndex(double time) {
    // Needs at least one chapter: std::clamp requires its lower bound not to exceed the upper, and
    // the callers return early on an empty list.
    FCurrent_Chapter_Index = std::clamp(FCurrent_Chapter_Index, 0, count() - 1);
    if (FCurrent_Chapter_Index > 0 && time < Chapter(FCurrent_Chapter_Index)->start_time())
        --FCurrent_Chapter_Index;
    return FCurrent_Chapter_Index;
}

Tchapter* TChapter_collection::Select(double pts, bool can_select_inactive) {
    if (count() == 0) return nullptr;
    int index = StartingIndex(pts);
    while (index + 1 < count() && Chapter(index + 1)->start_time() <= pts &&
           (can_select_inactive || Chapter(index + 1)->Active()))
        ++index;
    Tchapter* result = Chapter(index);
    // With the last chapter at 600 and a period of 300, a time of 901 adds one at 900. One call
    // adds at most one, so a much later time catches up over several calls.
    const double next_automatic = result->start_time() + FAuto_add_period;
    if (can_select_inactive && index == count() - 1 && AutoChapters() && pts > next_automatic &&
        HasRoom()) {
        result = &AppendAutomatic(*result, next_automatic);
        index = result->Index();
    }
    FCurrent_Chapter_Index = index;
    result->SetActive(true);
    // Keeps the earliest time seen, so times arriving out of order cannot move the reached start
    // later.
    if (std::isnan(result->real_start_pts()) || pts < result->real_start_pts())
        result->Setreal_start_pts(pts);
    return result;
}

Tchapter* TChapter_collection::select_chapter(double ts, bool auto_create) {
    FLast_time = ts;
    if (count() == 0) return nullptr;
    for (int i = 0; i + 1 < count(); ++i) {
        Tchapter* chapter = Chapter(i);
        if (chapter->actual_start_time() <= ts &&
            ts <= chapter->actual_end_time() - kChapterEndMargin)
            return chapter;
    }
    Tchapter* last = Chapter(count() - 1);
    const double next_automatic = last->actual_start_time() + FAuto_add_period;
    if (auto_create && AutoChapters() && ts > next_automatic && HasRoom())
        return &AppendAutomatic(*last, next_automatic);
    return last;
}

bool TChapter_collection::switch_needed(double ts, Tchapter*& run_chapter) {
    run_chapter = nullptr;
    if (count() == 0) return false;
    int reached = StartingIndex(ts);
    while (reached + 1 < count() && Chapter(reached + 1)->start_time() <= ts)
        ++reached;
    Tchapter* chapter = Chapter(reached);
    run_chapter = chapter;
    // An inactive chapter has not been entered yet; run_chapter names it, but the index found is
    // not stored as the current one.
    if (!chapter->Active()) return true;
    const double next_automatic = chapter->start_time() + FAuto_add_period;
    // Automatic chapters only ever follow the last one, so the order stays.
    if (!AutoChapters() || ts <= next_automatic || reached != count() - 1 || !HasRoom()) {
        FCurrent_Chapter_Index = reached;
        return false;
    }
    run_chapter = &AppendAutomatic(*chapter, next_automatic);
    return true;
}

const PropertyTable& TChapter_collection::Table() {
    using C = TChapter_collection;
    static const PropertyTable table(
        "TChapter_collection",
        {
            StoredWhen(Prop("Auto_add_period", &C::Auto_add_period, &C::SetAuto_add_period),
                       &AutoPeriodStored),
            Prop("chapter_name_format", &C::chapter_name_format, &C::Setchapter_name_format,
                 std::string("Chapter #<c>")),
            Prop("max_chapters", &C::max_chapters, &C::Setmax_chapters, 99),
            Prop("last_time", &C::last_time, &C::Setlast_time, 0.0),
        },
        &TMenu_Customizers::Table());
    return table;
}

} // namespace pelvor
