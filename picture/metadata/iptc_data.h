// The IPTC record of a JPEG: the datasets of record 2 kept in the IPTC-NAA resource (0x0404)
// of the Photoshop APP13 segment, in file order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picture/metadata/jpeg_segments.h"

namespace pelvor {

// The named datasets of record 2 and their numbers.
enum class TIptcProperty : std::uint8_t {
    Title = 5,
    Urgency = 10,
    Keywords = 25,
    Instructions = 40,
    Creator = 80,
    CreatorTitle = 85,
    City = 90,
    State = 95,
    CountryCode = 100,
    Country = 101,
    TransmissionReference = 103,
    Headline = 105,
    Credit = 110,
    Source = 115,
    Copyright = 116,
    Description = 120,
    DescriptionWriter = 122,
};

// One dataset: its number in record 2 and its bytes.
struct TIptcSegment {
    std::uint8_t IptcType = 0;
    std::string Value;
    bool operator==(const TIptcSegment&) const = default;
};

// The datasets in file order. A type may occur more than once (keywords); the look-ups by
// type take the last one.
class TIptcList {
public:
    TIptcSegment& Add() { return FItems.emplace_back(); }
    std::size_t Count() const { return FItems.size(); }
    TIptcSegment& Tags(std::size_t index) { return FItems.at(index); }
    const TIptcSegment& Tags(std::size_t index) const { return FItems.at(index); }
    void Clear() { FItems.clear(); }

    TIptcSegment* GetSegmentByType(std::uint8_t SegType);
    const TIptcSegment* GetSegmentByType(std::uint8_t SegType) const;
    std::string GetTypeValue(std::uint8_t SegType) const;
    // Sets the last dataset of that type, appending one when there is none.
    void SetTypeValue(std::uint8_t SegType, std::string_view Value);

    bool operator==(const TIptcList&) const = default;

private:
    std::vector<TIptcSegment> FItems;
};

class TIptcData {
public:
    void Clear() { FIptcSegments.Clear(); }
    void Assign(const TIptcData& source) { FIptcSegments = source.FIptcSegments; }

    bool HasIptc() const { return FIptcSegments.Count() > 0; }
    TIptcList& IptcSegments() { return FIptcSegments; }
    const TIptcList& IptcSegments() const { return FIptcSegments; }

    std::string Value(TIptcProperty property) const {
        return FIptcSegments.GetTypeValue(static_cast<std::uint8_t>(property));
    }
    void SetValue(TIptcProperty property, std::string_view value) {
        FIptcSegments.SetTypeValue(static_cast<std::uint8_t>(property), value);
    }

    // Appends the datasets of the file's IPTC record (the list is not cleared first). False
    // when the file has no Photoshop APP13 segment or its resources are damaged before the
    // IPTC one; raises EReadError when the file cannot be read.
    bool ReadIPTC(const std::string& Filename);
    bool ReadIptcFromJpeg(std::span<const std::uint8_t> jpeg);

    // Writes the datasets into the IPTC resource of the JPEG's Photoshop segment, keeping its
    // other resources, or as a new segment before the first DQT segment. True without a
    // change when the list is empty; false, unchanged, when there is no place, the segment's
    // resources are damaged or the record does not fit one segment.
    bool AddJpegITPC(TJpegBytes& jpeg) const;

private:
    TIptcList FIptcSegments;
};

} // namespace pelvor
