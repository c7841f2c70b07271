// The chapters of one title in ascending start order, with the chapter rules: the default
// label, the maximum count, automatic chapters every so many seconds, the cell ids given
// before an encode, and the choice of the chapter the encoder is in. Encoders read it as
// their IEncoderChapters.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "dvd/menu/menu_customizers.h"
#include "dvd/mux/chapter.h"
#include "media/encoding/encoder_chapters.h"

namespace pelvor {

class Tmenu_Template;

class TChapter_collection : public TMenu_Customizers, public IEncoderChapters {
public:
    TChapter_collection();

    // Seconds between automatic chapters; NaN when there are none.
    double Auto_add_period() const { return FAuto_add_period; }
    void SetAuto_add_period(double value) { FAuto_add_period = value; }
    // The label new chapters get.
    const std::string& chapter_name_format() const { return Fchapter_name_format; }
    void Setchapter_name_format(std::string value) { Fchapter_name_format = std::move(value); }
    // 0 or less for no maximum; a maximum drops the chapters beyond it.
    std::int32_t max_chapters() const { return Fmax_chapters; }
    void Setmax_chapters(std::int32_t value);
    // The end of the last chapter: the title's duration.
    double last_time() const { return FLast_time; }
    void Setlast_time(double value) { FLast_time = value; }

    Tchapter* Chapter(int index) const { return static_cast<Tchapter*>(customizers(index)); }
    int Current_Chapter_Index() const { return FCurrent_Chapter_Index; }
    Tchapter* Current_chapter() const { return Chapter(FCurrent_Chapter_Index); }

    // Every new chapter, also one a stored file or a copy fills, gets its index as param
    // and the collection's label.
    TSelectableCollectionItem& AddItem() override;

    // Settings and chapters of another chapter collection (the title's end excepted); the
    // chapters alone of any other list.
    void Assign(const TMenu_Customizers& source);

    // A chapter at 0 when there is none.
    void Add_first_chapter();
    // Number steps of EachSecond from 0, each beyond the last chapter adding one there;
    // false as soon as the maximum stops it.
    bool Add_Chapters(int Number, double EachSecond);
    // None at the maximum or at 0 or before.
    Tchapter* Insert_chapter(double AtSecond);
    // The chapter starting exactly there, else a new one; at the maximum the chapter that
    // starts there or where one would go (the last at the end).
    Tchapter* Add_New_Chapter(double atSecond);
    // The chapter's index once moved to NewTime; -1 for no such chapter.
    int ModifyChapter(int Index, double NewTime);
    void Exchange(int I1, int I2);
    // By chosen start; equal starts keep their order, NaN starts go last.
    void Sort();
    // Takes a cut of the source out of the chapters after the first: those inside it go,
    // those after it move earlier. Answers how many went.
    int Remove_chapters(double FromSecond, double Duration);
    // The looks of the template's chapter-page chapter graphics, taken in turn; true when
    // any was applied.
    bool Apply_template(const Tmenu_Template& Tmpl);

    // IEncoderChapters. prepare gives each chapter without a cell its place's cell (cells
    // 1-255 of VOB 1, then of VOB 2...), adds a first chapter to an empty collection and
    // starts the encode at the first chapter with nothing reached.
    void prepare() override;
    int count() const override { return static_cast<int>(Count()); }
    double start(int index) const override;
    std::int64_t cell_id(int index) const override;
    std::string final_label(int index) const override;

    // The choice of the chapter an encoder is in, at the time it reached (seconds).
    // True when the time is past the next chapter's start, less a margin for the VOBU.
    bool InNewChapter(double vobu_start_time) const;
    // Moves on to the next chapter (adding an automatic one after the last) and marks it
    // reached there.
    Tchapter* SetNext(bool& new_chapter, double vobu_start_time);
    Tchapter* Select(double pts, bool can_select_inactive);
    Tchapter* select_chapter(double ts, bool auto_create);
    bool switch_needed(double ts, Tchapter*& run_chapter);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    bool HasRoom() const;
    bool AutoChapters() const;
    Tchapter& AddAt(double start);
    // An automatic chapter: a copy of source at `start`, its time slices one period later,
    // appended with its own cell.
    Tchapter& AppendAutomatic(const Tchapter& source, double start);
    // Steps back one chapter when the time is before the current one.
    int StartingIndex(double time);

    double FAuto_add_period = std::numeric_limits<double>::quiet_NaN();
    double FLast_time = 0;
    std::string Fchapter_name_format = "Chapter #<c>";
    std::int32_t FCurrent_Chapter_Index = 0;
    std::int32_t Fmax_chapters = 99;
};

// The cell id of the chapter at that position: cells 1-255 of VOB 1, then of VOB 2...
std::int32_t ChapterCellId(int index);

} // namespace pelvor
