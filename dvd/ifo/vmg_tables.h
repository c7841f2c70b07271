// The small tables of the video manager: parental management (PTL_MAIT), the attributes
// of every title set (VTS_ATRT) and the text data table (TXTDT_MG).
#pragma once

#include <span>
#include <string>

#include "dvd/ifo/ifo_part.h"

namespace pelvor {

class TVMG_PTL_MAIT_Table : public TIfoPart {
public:
    using TIfoPart::TIfoPart;

    bool Fits() const override;

    std::uint16_t NumberOfCountries() const { return GetWords(0); }
    void SetNumberOfCountries(std::uint16_t v) { setWords(0, v); }
    std::uint16_t NumberOfTitleSets() const { return GetWords(2); }
    void SetNumberOfTitleSets(std::uint16_t v) { setWords(2, v); }
    std::uint32_t EndAddress() const { return GetDWords(4); }
    void SetEndAddress(std::uint32_t v) { setDWords(4, v); }
    std::string GetCountryCode(int CountryIndex) const {
        return GetIso639LangCode(Country(CountryIndex));
    }
    void SetCountryCode(int CountryIndex, const std::string& v) {
        SetIso639LangCode(Country(CountryIndex), v);
    }
    std::uint16_t GetOffsetToPTL_MAIT(int CountryIndex) const {
        return GetWords(Country(CountryIndex) + 4);
    }
    void SetOffsetToPTL_MAIT(int CountryIndex, std::uint16_t v) {
        setWords(Country(CountryIndex) + 4, v);
    }
    // The mask word of a title set (0: the video manager) at a parental level 1-8. A
    // country's table holds one row per level, level 8 first, each with a word for the
    // video manager and one for each title set.
    std::uint16_t GetParentalMask(int CountryIndex, int VTSIndex, int ParentalLevel) const {
        return GetWords(Mask(CountryIndex, VTSIndex, ParentalLevel));
    }
    void SetParentalMask(int CountryIndex, int VTSIndex, int ParentalLevel, std::uint16_t Value) {
        setWords(Mask(CountryIndex, VTSIndex, ParentalLevel), Value);
    }

private:
    static std::size_t Country(int Index) { return 8 + 8 * static_cast<std::size_t>(Index); }
    std::size_t Mask(int CountryIndex, int VTSIndex, int ParentalLevel) const;
};

class TVMG_VTS_ATRT_Table : public TIfoPart {
public:
    using TIfoPart::TIfoPart;

    static constexpr std::size_t AttributeCopySize = 768;
    bool Fits() const override;
    // One entry per title-set IFO image, with its category and its attribute blocks.
    void AllocFor(std::span<const TIfoPart* const> TitleSetIfos);

    std::uint16_t NumberOfTitleSets() const { return GetWords(0); }
    void SetNumberOfTitleSets(std::uint16_t v) { setWords(0, v); }
    std::uint32_t EndAddress() const { return GetDWords(4); }
    void SetEndAddress(std::uint32_t v) { setDWords(4, v); }
    std::uint32_t GetOffsetToVTS_ATRT(int VTSIndex) const {
        return GetDWords(8 + 4 * std::size_t(VTSIndex));
    }
    void SetOffsetToVTS_ATRT(int VTSIndex, std::uint32_t v) {
        setDWords(8 + 4 * std::size_t(VTSIndex), v);
    }
    std::uint32_t GetVTS_ATRT_EndAdress(int VTSIndex) const {
        return GetDWords(GetOffsetToVTS_ATRT(VTSIndex));
    }
    void SetVTS_ATRT_EndAdress(int VTSIndex, std::uint32_t v) {
        setDWords(GetOffsetToVTS_ATRT(VTSIndex), v);
    }
    std::uint32_t GetVTS_CAT(int VTSIndex) const {
        return GetDWords(std::size_t{GetOffsetToVTS_ATRT(VTSIndex)} + 4);
    }
    void SetVTS_CAT(int VTSIndex, std::uint32_t v) {
        setDWords(std::size_t{GetOffsetToVTS_ATRT(VTSIndex)} + 4, v);
    }
    // The copy of the title set's two attribute blocks; null when it lies outside the image.
    std::uint8_t* GetCopyOfVTSAttributes(int VTSIndex) const {
        return BytesAt(std::uint64_t{GetOffsetToVTS_ATRT(VTSIndex)} + 8, AttributeCopySize);
    }
};

// Only attached at its pointer; the model reads none of its fields.
class TVMG_TXTDT_MG_Table : public TIfoPart {
public:
    using TIfoPart::TIfoPart;
};

} // namespace pelvor
