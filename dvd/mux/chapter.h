// One chapter mark of a title: where it starts (as the user chose it and as the encoder
// reached it), its label with placeholders, the DVD cell it becomes, and how its entry looks
// in a chapter menu.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "dvd/menu/menu_customizer.h"

namespace pelvor {

class TChapter_collection;

class Tchapter : public TChapter_customizer {
public:
    Tchapter();

    // VOB number << 8 | cell number; -1 until the collection prepares it.
    std::int32_t Cell_Id() const { return FCell_Id; }
    void SetCell_Id(std::int32_t value) { FCell_Id = value; }
    std::int32_t tag() const { return Ftag; }
    void Settag(std::int32_t value) { Ftag = value; }
    // The user interface's tree node: stored, never dereferenced.
    void* visu_node = nullptr;

    // The start the user chose, seconds. A source position that followed the start moves
    // with it.
    double start_time() const { return Fuser_start_time; }
    void Setstart_time(double value);
    // The start the encoder reached; NaN until then.
    double real_start_pts() const { return Freal_start_time; }
    void Setreal_start_pts(double value) { Freal_start_time = value; }

    // The reached start when there is one, else the chosen one.
    double actual_start_time() const;
    // The next chapter's start, the title's end for the last one; NaN outside a collection.
    double actual_end_time() const;

    // Views of the actual start; setting one sets the chosen start and forgets the reached one.
    std::int64_t AsSecond() const;
    void SetAsSecond(std::int64_t value);
    std::int64_t AsMinute() const;
    void SetAsMinute(std::int64_t value);
    std::int64_t AsMillisecond() const;
    void SetAsMillisecond(std::int64_t value);
    // In days.
    double AsDateTime() const;
    void SetAsDateTime(double value);

    // The label with "<c>" as the chapter's number and, inside a collection, "<cc>" as the
    // number of chapters.
    std::string final_text_label() const;

    // The customisation's copy; from a chapter also the cell, the chosen and reached starts.
    void Assign(const TLoadable_element& source);
    // Becomes a copy of source chosen to start at `start`, its time slices shifted by
    // `shift`; not reached yet.
    void Assign_shifted(const Tchapter& source, double start, double shift);

    TChapter_collection* Chapters() const;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    void SetStartForgettingReached(double value);

    std::int32_t FCell_Id = -1;
    double Fuser_start_time = 0;
    double Freal_start_time = std::numeric_limits<double>::quiet_NaN();
    std::int32_t Ftag = 0;
};

} // namespace pelvor
