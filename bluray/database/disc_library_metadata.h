// Disc-library metadata: the bdmt_<language>.xml files of BDMV/META/DL, each giving the
// disc's title in one language and naming thumbnail pictures beside it. They are searched as
// text, not parsed as XML, and only read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/stream.h"

namespace pelvor {

class THdBdmT {
public:
    // True when the file or its language could not be used or a thumbnail is missing or
    // names a file outside the metadata folder.
    bool Corrupted() const { return FIsCorrupted; }
    std::string Title;
    std::string Language;                // three-letter code
    std::vector<std::string> Thumbnails; // host paths of the thumbnails that exist, in order

    // Reads one metadata file; `fileName` is its full path (its name gives the language, its
    // folder holds the thumbnails). 1 when a title or thumbnail tag was found, else 0.
    int Load(TStream* iStream, std::string_view fileName);
    // The same over the file's bytes.
    int LoadFromBytes(std::span<const std::uint8_t> bytes, std::string_view fileName);

    void AssignTo(THdBdmT& destination) const { destination = *this; }

private:
    void TakeLanguage(std::string_view fileName);
    bool TakeTitle(std::string_view text);
    bool TakeThumbnails(std::string_view text, std::string_view fileName);

    bool FIsCorrupted = false;
};

class THDBdmTCollection {
public:
    std::size_t Count() const { return FItems.size(); }
    THdBdmT& Add() { return FItems.emplace_back(); }
    // Raise the list-index error outside the collection / on an empty one.
    THdBdmT& GetItem(std::size_t index);
    const THdBdmT& GetItem(std::size_t index) const;
    THdBdmT& Last();
    // The first entry whose Language equals `lang` exactly (letter case counts), or none.
    const THdBdmT* FindByLanguage(std::string_view lang) const;
    // Clears the destination and adds a copy of each entry, in order.
    void AssignTo(THDBdmTCollection& destination) const { destination.FItems = FItems; }

private:
    std::vector<THdBdmT> FItems;
};

} // namespace pelvor
