// READ DISC STRUCTURE answers: what a DVD, HD DVD or BD says about itself (physical
// format, manufacturing information, pre-recorded and ADIP information, BD disc
// information). Texts are empty when nothing was read.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "drives/pages/one_shot_read_page.h"

namespace pelvor {

// Format 00h: the physical format of a DVD, or with BDROM set the disc information of a
// BD, whose maker fields then lie further on.
class TDvdStructure00h : public TOneShotReadPage {
public:
    explicit TDvdStructure00h(TAbstractDevice* ADev) : TOneShotReadPage(ADev, 4100) {}
    void ClearPage() override { ZeroWholeBuffer(); }

    std::uint8_t LayerNumber() const { return FLayerNumber; }
    void SetLayerNumber(std::uint8_t value) { FLayerNumber = value; }
    bool BDROM() const { return FBDROM; }
    void SetBDROM(bool value) { FBDROM = value; }

    std::string BookType() const;
    std::uint8_t NumberOfLayers() const { return Byte(6) >> 5 & 0x03; } // less one
    bool OTP() const { return Bit(6, 4); }
    std::uint32_t StartingSectorOfMainData() const { return Word24(9); }
    std::uint32_t EndSectorOfMainData() const { return Word24(13); }
    std::uint32_t EndSectorNumberInLayer0() const { return Word24(17); }
    std::string ManufacturerId() const;
    std::string MediaTypeId() const;
    std::string ProductRevision() const;

protected:
    std::vector<std::uint8_t> Command() const override;
    std::size_t ReportedSize() const override { return AnswerLengthField(0, 2) + 2; }

private:
    std::uint32_t Word24(std::size_t index) const { return DWord(index - 1) & 0xFFFFFF; }

    std::uint8_t FLayerNumber = 0;
    bool FBDROM = false;
};

// Format 04h: the disc manufacturing information (HD DVD).
class TDvdStructure04h : public TOneShotReadPage {
public:
    explicit TDvdStructure04h(TAbstractDevice* ADev) : TOneShotReadPage(ADev, 2052) {}
    void ClearPage() override { ZeroWholeBuffer(); }

    std::string ManufacturerID() const;
    std::string FactoryLocation() const;
    std::string MediaTypeId() const;

protected:
    std::vector<std::uint8_t> Command() const override;
    std::size_t ReportedSize() const override { return AnswerLengthField(0, 2) + 2; }

private:
    std::string Text(std::size_t at, std::size_t length) const;
};

// Format 0Eh: the pre-recorded information of a DVD-R/-RW.
class TDvdStructure0Eh : public TOneShotReadPage {
public:
    explicit TDvdStructure0Eh(TAbstractDevice* ADev) : TOneShotReadPage(ADev, 2052) {}
    void ClearPage() override { ZeroWholeBuffer(); }

    std::uint8_t DiscApplicationCode() const { return Byte(5); }
    std::uint8_t DiscPhysicalcode() const { return Byte(6); }
    std::uint32_t LastAddressOfDataRecordableArea() const { return DWord(6) & 0xFFFFFF; }
    std::uint8_t PartVersion() const { return Byte(10) >> 4; }
    std::uint8_t ExtensionCode() const { return Byte(10) & 0x0F; }
    std::uint8_t OpcSuggestedCode() const { return Byte(13); }
    std::uint8_t WaveLengthCode() const { return Byte(14); }
    // Field 5 (bytes 37-42) continues the write strategy on a disc of a later part
    // version, else the manufacturer.
    std::string WriteStrategyCode() const;
    std::string ManufacturerId() const;

protected:
    std::vector<std::uint8_t> Command() const override;
    std::size_t ReportedSize() const override { return AnswerLengthField(0, 2) + 2; }

private:
    // The bytes of 20h and above of the fields, joined and trimmed.
    std::string Printable(std::initializer_list<std::pair<std::size_t, std::size_t>> fields) const;
};

// Format 11h: the ADIP information of a DVD+R/+RW.
class TDvdStructure11h : public TOneShotReadPage {
public:
    explicit TDvdStructure11h(TAbstractDevice* ADev) : TOneShotReadPage(ADev, 2052) {}
    void ClearPage() override { ZeroWholeBuffer(); }

    std::string ManufacturerID() const;
    std::string MediaTypeId() const;
    std::string ProductRevision() const;

protected:
    std::vector<std::uint8_t> Command() const override;
    std::size_t ReportedSize() const override { return AnswerLengthField(0, 2) + 2; }
};

// BD format 00h: the disc information unit.
class TBdStructure00h : public TOneShotReadPage {
public:
    explicit TBdStructure00h(TAbstractDevice* ADev) : TOneShotReadPage(ADev, 4100) {}
    void ClearPage() override { ZeroWholeBuffer(); }

    std::uint16_t Disc_Information_Identifier() const { return Word(4); }
    std::uint8_t Disc_Information_Format() const { return Byte(6); }
    std::uint8_t N_DI_Units_per_DI_block() const { return Byte(7); }
    std::uint8_t Di_Unit_Sequence_Number() const { return Byte(9); }
    std::uint8_t Byte_Used_In_DI_Unit() const { return Byte(10); }
    std::string Disc_Type_ID() const { return Text(12, 3); }
    std::uint8_t Disc_Size_Class_Version() const { return Byte(15); }
    std::uint8_t DIU_BD_Structure() const { return Byte(16); }
    std::string Disc_Manufacturer_ID() const { return Text(104, 6); }
    std::string Media_type_ID() const { return Text(110, 3); }
    std::uint16_t TimeStamp() const { return Word(113); }
    std::uint8_t Product_Revision_Number() const { return Byte(115); }

protected:
    std::vector<std::uint8_t> Command() const override;
    std::size_t ReportedSize() const override { return AnswerLengthField(0, 2) + 2; }

private:
    std::string Text(std::size_t at, std::size_t length) const;
};

} // namespace pelvor
