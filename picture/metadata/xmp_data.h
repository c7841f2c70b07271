// The XMP packet of a picture, kept as an XML document: read from a JPEG's APP1 segment or
// from a side-car ".xmp" file, with the XMP basic rating (stars) and the Windows photo rating
// (percent) read and written in it, and written back into the JPEG together with the EXIF
// rating tags.
//
// Properties are found by namespace URI (compared without regard to case), then by the
// prefix that the description element declares for it, as element or as attribute (both
// forms are common: one writer puts `<xmp:Rating>3</xmp:Rating>` inside the description,
// another `xmp:Rating="3"` on it).
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

#include "picture/metadata/jpeg_segments.h"

namespace pelvor {

class TZELMetaData;

inline constexpr std::string_view kXmpBasicNamespace = "http://ns.adobe.com/xap/1.0/";
inline constexpr std::string_view kMicrosoftPhotoNamespace = "http://ns.microsoft.com/photo/1.0/";
inline constexpr std::string_view kXmpTiffNamespace = "http://ns.adobe.com/tiff/1.0/";
inline constexpr std::string_view kXmpExifNamespace = "http://ns.adobe.com/exif/1.0/";

// The largest packet a JPEG APP1 segment holds beside its identifier, less some headroom.
inline constexpr std::size_t kXmpPacketLimit = 65502;

class TXmpData {
public:
    // `owner` (borrowed, may be null) supplies the picture's orientation, pixel size and
    // EXIF ratings when the packet is written back.
    explicit TXmpData(const TZELMetaData* owner = nullptr);
    TXmpData(const TXmpData&) = delete;
    TXmpData& operator=(const TXmpData&) = delete;

    // Empties the document; the packet's header instruction and begin value stay.
    void Clear();
    // The document and the ratings of `source`; this object keeps its own owner.
    void Assign(const TXmpData& source);

    // Loading. Each answers whether a packet was read.
    bool LoadXmpForFile(const std::string& Filename);
    bool LoadXmpFile(const std::string& Filename);
    bool LoadXmpFromJpgFile(const std::string& Filename);
    bool LoadXmpFromJpgStream(std::span<const std::uint8_t> jpeg);

    // Writing into a whole JPEG held in memory; false with the bytes unchanged when there is
    // no place for the segment or the packet does not fit one.
    bool AddJpgXmp(TJpegBytes& jpeg);
    bool WriteJpgExifRatings(TJpegBytes& jpeg) const;
    // The ratings written into the picture file (or back to its side-car).
    bool UpdateRatings(const std::string& Filename);

    // The packet text as written into a JPEG, padded towards `limit`; empty on failure.
    std::string BuildXmpPacket(std::size_t limit);

    bool DeleteSchema(std::string_view NamespaceURI);
    std::string GetProperty(std::string_view NamespaceURI, std::string_view PropertyName) const;
    bool SetProperty(std::string_view NamespaceURI, std::string_view Prefix, bool Create,
                     std::string_view Value, std::string_view PropertyName);
    bool DeleteProperty(std::string_view NamespaceURI, std::string_view PropertyName);

    bool HasXmp() const;
    const pugi::xml_document& XmlDoc() const { return FXml; }
    bool External() const { return FExternal; }
    const std::string& OptionalHeader() const { return FOptionalHeader; }
    const std::string& BeginValue() const { return FBOM; }

    int XmpRating() const { return FXmpRating; }
    void SetXmpRating(int Value);
    int MSPhotoRating() const { return FMsPhotoRating; }
    void SetMSPhotoRating(int Value);

private:
    // A description element and the prefix it declares for the namespace looked up.
    struct TSchema {
        pugi::xml_node node;
        std::string prefix;
    };

    pugi::xml_node FindRdfNode() const;
    TSchema FindSchemaNode(std::string_view NamespaceURI, std::string_view PropertyName = {}) const;
    void EnsureDocument();
    bool ParsePacket(std::string_view packet);
    void ReadRatings();
    void UpdateImageProperties();
    void SetRatingProperty(std::string_view NamespaceURI, std::string_view Prefix, int Value);

    const TZELMetaData* FOwner;
    pugi::xml_document FXml;
    bool FExternal = false;
    pugi::xml_node FRdfNode;
    std::string FRdfTag;
    std::string FOptionalHeader;
    std::string FBOM;
    int FMsPhotoRating = -1;
    int FXmpRating = -1;
};

} // namespace pelvor
