// The title search pointers of the video manager (TT_SRPT) and the part-of-title
// (chapter) search pointers of a title set (VTS_PTT_SRPT).
#pragma once

#include <span>

#include "dvd/ifo/ifo_part.h"

namespace pelvor {

// An 8-byte header followed by one 12-byte entry per title. Index is 0-based in all accessors and
// is not checked against NumberOfTitles, so callers keep it below that count.
class TVMG_PTT_SRPT_Table : public TIfoPart {
public:
    using TIfoPart::TIfoPart;

    void SetTableBase(std::uint8_t* Value, std::size_t Available) override;
    // Tests the size the title count calls for, not EndAddress, which SetTableBase has already
    // limited to that size. Three titles need 44 bytes.
    bool Fits() const override {
        return Empty() || InImage(0, 8 + 12 * std::size_t{NumberOfTitles()});
    }
    void Allocfor(std::uint16_t N);

    std::uint16_t NumberOfTitles() const { return GetWords(0); }
    void SetNumberOfTitles(std::uint16_t v) { setWords(0, v); }
    std::uint16_t Unknown() const { return GetWords(2); }
    void SetUnknown(std::uint16_t v) { setWords(2, v); }
    std::uint32_t EndAddress() const { return GetDWords(4); }
    void SetEndAddress(std::uint32_t v) { setDWords(4, v); }

    std::uint8_t GetTitleType(int Index) const { return GetBytes(Entry(Index)); }
    void SetTitleType(int Index, std::uint8_t v) { setBytes(Entry(Index), v); }
    std::uint8_t GetNumberOfAngles(int Index) const { return GetBytes(Entry(Index) + 1); }
    void SetNumberOfAngles(int Index, std::uint8_t v) { setBytes(Entry(Index) + 1, v); }
    std::uint16_t GetNumberOfChapters(int Index) const { return GetWords(Entry(Index) + 2); }
    void SetNumberOfChapters(int Index, std::uint16_t v) { setWords(Entry(Index) + 2, v); }
    std::uint16_t GetParentalManagementMask(int Index) const { return GetWords(Entry(Index) + 4); }
    void SetParentalManagementMask(int Index, std::uint16_t v) { setWords(Entry(Index) + 4, v); }
    std::uint8_t GetVideoTitleSetNumber(int Index) const { return GetBytes(Entry(Index) + 6); }
    void SetVideoTitleSetNumber(int Index, std::uint8_t v) { setBytes(Entry(Index) + 6, v); }
    std::uint8_t GetTitleNumberWithinVTS(int Index) const { return GetBytes(Entry(Index) + 7); }
    void SetTitleNumberWithinVTS(int Index, std::uint8_t v) { setBytes(Entry(Index) + 7, v); }
    std::uint32_t GetTitleSetStartingSector(int Index) const { return GetDWords(Entry(Index) + 8); }
    void SetTitleSetStartingSector(int Index, std::uint32_t v) { setDWords(Entry(Index) + 8, v); }

private:
    // Title 0 starts at byte 8, title 2 at byte 32.
    static std::size_t Entry(int Index) { return 8 + 12 * static_cast<std::size_t>(Index); }
};

// Three areas in a row: an 8-byte header, a 4-byte offset per title, then 4-byte part entries of
// all titles together. The titles are told apart only by their offsets, since a part entry does
// not name its title.
class TVTS_PTT_SRPT_Table : public TIfoPart {
public:
    using TIfoPart::TIfoPart;

    void SetTableBase(std::uint8_t* Value, std::size_t Available) override;
    bool Fits() const override;
    // One entry per part of each title, title t's parts playing program chain t + 1.
    void AllocFor(std::span<const std::uint16_t> PartsPerTitle);

    std::uint16_t NumberOfTitles() const { return GetWords(0); }
    // Moves the place where part entries are looked up, as Part() starts after the offset table.
    // Set it before writing offsets or parts; entries already written are not shifted.
    void SetNumberOfTitles(std::uint16_t v) { setWords(0, v); }
    std::uint32_t EndAddress() const { return GetDWords(4); }
    void SetEndAddress(std::uint32_t v) { setDWords(4, v); }
    // Counted in bytes from the start of the table, not from the first part. To get the flat index
    // that GetPGCN and GetPGN take, subtract 8 + 4 * NumberOfTitles() and divide by 4: with 2
    // titles, offset 24 is index 2.
    std::uint32_t GetOffsetToPTTForTitle(int Index) const {
        return GetDWords(8 + 4 * std::size_t(Index));
    }
    void SetOffsetToPTTForTitle(int Index, std::uint32_t v) {
        setDWords(8 + 4 * std::size_t(Index), v);
    }
    // The part-of-title entries as one flat array after the offset table.
    std::uint16_t GetPGCN(int Index) const { return GetWords(Part(Index)); }
    void SetPGCN(int Index, std::uint16_t v) { setWords(Part(Index), v); }
    std::uint16_t GetPGN(int Index) const { return GetWords(Part(Index) + 2); }
    void SetPGN(int Index, std::uint16_t v) { setWords(Part(Index) + 2, v); }
    // The number of part entries in the table, from the offset table to its end.
    std::size_t NumberOfParts() const;

private:
    // Index runs across all titles and does not restart at each one. With 2 titles, part 0 lies at
    // byte 16 and part 3 at byte 28.
    std::size_t Part(int Index) const {
        return 8 + 4 * std::size_t{NumberOfTitles()} + 4 * static_cast<std::size_t>(Index);
    }
};

} // namespace pelvor
