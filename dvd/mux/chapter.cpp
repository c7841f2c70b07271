/*
 * Holds a chapter's timing rules: the chosen start and the start the encoder reached are kept
 * apart, and NaN in the reached one means not reached yet. The second, minute, millisecond and day
 * views read through actual_start_time, so a reached start wins, and they write through
 * SetStartForgettingReached, which drops it. Assign and Assign_shifted copy a chapter's look and
 * timing; the collection builds its automatic chapters on the latter.
 */
#include "dvd/mux/chapter.h"

#include <cmath>

#include "dvd/mux/chapter_collection.h"
#include "foundation/text_helpers.h"

namespace pelvor {
namespace {

constexpr double kSecondsPerDay = 86400;

std::int64_t Truncated(double value) {
    return static_cast<std::int64_t>(std::trunc(value));
}

} // namespace

Tchapter::Tchapter() {
    Setcust_action(SNAPACTION_REPLACE);
    SetLocation(ML_PLAY_CHAPTER);
    Setmenu_style(MNUS_CHAPTER);
    Setgfx_type(GT_VIDEO);
    Setoriginal_type(GT_VIDEO);
    Setsrc_stream_index(-1);
    Settext_action(SNAPACTION_NOCHANGES);
}

TChapter_collection* Tchapter::Chapters() const {
    return dynamic_cast<TChapter_collection*>(Collection());
}

void Tchapter::Setstart_time(double value) {
    // The comparison has to come before the new start is stored. With start and source position
    // both 10, setting 12 moves both to 12; with the source position at 300, it stays at 300.
    if (src_start_time() == Fuser_start_time) Setsrc_start_time(value);
    Fuser_start_time = value;
}

double Tchapter::actual_start_time() const {
    return std::isnan(Freal_start_time) ? Fuser_start_time : Freal_start_time;
}

double Tchapter::actual_end_time() const {
    const TChapter_collection* chapters = Chapters();
    if (!chapters) return std::numeric_limits<double>::quiet_NaN();
    const Tchapter* next = chapters->Chapter(Index() + 1);
    return next ? next->start_time() : chapters->last_time();
}

void Tchapter::SetStartForgettingReached(double value) {
    Setstart_time(value);
    // Without this, actual_start_time would go on answering the old reached start, and the view
    // just set would read back unchanged.
    Freal_start_time = std::numeric_limits<double>::quiet_NaN();
}

std::int64_t Tchapter::AsSecond() const {
    return Truncated(actual_start_time());
}
void Tchapter::SetAsSecond(std::int64_t value) {
    SetStartForgettingReached(double(value));
}
std::int64_t Tchapter::AsMinute() const {
    return Truncated(actual_start_time() / 60);
}
void Tchapter::SetAsMinute(std::int64_t value) {
    SetStartForgettingReached(double(value) * 60);
}
std::int64_t Tchapter::AsMillisecond() const {
    return Truncated(actual_start_time() * 1000);
}
void Tchapter::SetAsMillisecond(std::int64_t value) {
    SetStartForgettingReached(double(value) / 1000);
}
double Tchapter::AsDateTime() const {
    return actual_start_time() / kSecondsPerDay;
}
void Tchapter::SetAsDateTime(double value) {
    SetStartForgettingReached(value * kSecondsPerDay);
}

std::string Tchapter::final_text_label() const {
    // The third chapter of twelve turns "<c> of <cc>" into "3 of 12". Replacing "<c>" first leaves
    // "<cc>" whole, as its second c keeps it from matching.
    std::string label = ReplaceAll(text_value(), "<c>", std::to_string(Index() + 1), kReplaceEvery);
    if (const TChapter_collection* chapters = Chapters())
        label = ReplaceAll(label, "<cc>", std::to_string(chapters->Count()), kReplaceEvery);
    return label;
}

void Tchapter::Assign(const TLoadable_element& source) {
    // The copied start must not drag the copied source position along with it.
    const double start = Fuser_start_time;
    Fuser_start_time = std::numeric_limits<double>::quiet_NaN();
    TMenu_customizer::Assign(source);
    Fuser_start_time = start;
    if (const auto* chapter = dynamic_cast<const Tchapter*>(&source)) {
        FCell_Id = chapter->FCell_Id;
        Fuser_start_time = chapter->Fuser_start_time;
        Freal_start_time = chapter->Freal_start_time;
    }
}

void Tchapter::Assign_shifted(const Tchapter& source, double start, double shift) {
    Assign(source);
    // Written straight to the field after Assign has copied the source's own start; Setstart_time
    // could move the copied source position as well.
    Fuser_start_time = start;
    Freal_start_time = std::numeric_limits<double>::quiet_NaN();
    time_slices.offset_time_slices(shift);
}

const PropertyTable& Tchapter::Table() {
    static const PropertyTable table(
        "Tchapter", {Prop("start_time", &Tchapter::start_time, &Tchapter::Setstart_time, 0.0)},
        &TChapter_customizer::Table());
    return table;
}

} // namespace pelvor
