// The metadata record of one picture file: its file data and pixel size, the EXIF fields,
// the raw EXIF tag list, the XMP, IPTC and ICC blocks, and the program's own rating
// ("Interest") and comment, which are kept beside the picture by TZELMetaStream.
//
// Picture loaders fill a record kind by kind and note the kinds they delivered in
// MetaDataType. The ratings of all blocks meet in GetRating and SetRating.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/declared_properties.h"
#include "picture/metadata/exif_values.h"
#include "picture/metadata/icc_profile.h"
#include "picture/metadata/iptc_data.h"
#include "picture/metadata/xmp_data.h"

namespace pelvor {

enum TMetaDataKind : std::uint8_t {
    mtSystem,      // file dates and size
    mtImage,       // pixel size
    mtZEL,         // the program's own rating and comment
    mtExif,        //
    mtIPTC,        //
    mtXMP,         //
    mtOrientation, //
    mtICC,         //
};
inline constexpr std::string_view kMetaDataKindNames[] = {
    "mtSystem", "mtImage", "mtZEL", "mtExif", "mtIPTC", "mtXMP", "mtOrientation", "mtICC"};
constexpr std::span<const std::string_view> EnumNames(TMetaDataKind) {
    return kMetaDataKindNames;
}
using TMetaDataType = TSet<TMetaDataKind>;

enum TExifTagType : std::uint8_t {
    ettByte,
    ettASCII,
    ettShort,
    ettLong,
    ettRational,
    ettUndefined,
    ettSLong,
    ettSRational,
};

// Numerator and denominator pairs in turn.
using TRational = std::vector<std::int32_t>;

// One EXIF tag as read from a file: its number, type, size in bytes and value.
struct TExifTag {
    int TagId = 0;
    TExifTagType TagType = ettByte;
    int Length = 0;
    std::variant<std::int64_t, std::string, TRational> Value;
};

class TExifList {
public:
    TExifTag& Add() { return FItems.emplace_back(); }
    std::size_t Count() const { return FItems.size(); }
    TExifTag& Tags(std::size_t index) { return FItems.at(index); }
    const TExifTag& Tags(std::size_t index) const { return FItems.at(index); }
    void Remove(std::size_t index) { FItems.erase(FItems.begin() + static_cast<long>(index)); }
    void Clear() { FItems.clear(); }
    // The last tag with that number, or null.
    const TExifTag* GetTagById(int Id) const;

private:
    std::vector<TExifTag> FItems;
};

// The file's system data; dates in local time.
class TSystemData : public TPersistent {
public:
    TDateTime DateCreated = 0;
    TDateTime DateAccessed = 0;
    TDateTime DateModified = 0;
    std::int64_t Size = 0;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TImageData : public TPersistent {
public:
    std::int32_t Width = 0;
    std::int32_t Height = 0;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// The EXIF fields of a picture. Ratings: Rating in stars, MsRating in percent, -1 for none.
class TExifData : public TPersistent {
public:
    std::int32_t ImageWidth = 0;
    std::int32_t ImageHeight = 0;
    std::string Description;
    TDateTime Date = 0;
    TDateTime DateOriginal = 0;
    TDateTime DateDigitized = 0;
    std::string CameraModel;
    std::string Software;
    std::string Artist;
    std::string Copyright;
    double Aperture = 0;
    double FNumber = 0;
    double ExposureTime = 0;
    std::int32_t ExposureProgram = 0;
    bool Flash = false;
    std::int32_t IsoSpeed = 0;
    double ShutterSpeed = 0;
    double FocalLength = 0;
    std::string SubjectDistanceRange;
    double SubjectDistance = 0;
    std::string SceneCapture;
    std::string Sharpness;
    std::string Saturation;
    std::string WhiteBalance;
    std::int32_t Orientation = 0;
    std::int32_t OrgOrientation = 0;
    std::int32_t ColorSpace = 0;
    std::int32_t Rating = -1;
    std::int32_t MsRating = -1;
    float DpiX = 0;
    float DpiY = 0;
    std::string LensName;
    TGpsCoordinate GpsLatitude{};
    TGpsCoordinate GpsLongitude{};

    // The GPS texts; every write marks the position as modified.
    const std::string& GpsLatitudeRef() const { return FGpsLatitudeRef; }
    void SetGpsLatitudeRef(const std::string& value);
    const std::string& GpsLongitudeRef() const { return FGpsLongitudeRef; }
    void SetGpsLongitudeRef(const std::string& value);
    std::string GpsLatitudeStr() const { return FloatsToText(GpsLatitude); }
    void SetGpsLatitudeStr(const std::string& value);
    std::string GpsLongitudeStr() const { return FloatsToText(GpsLongitude); }
    void SetGpsLongitudeStr(const std::string& value);
    bool GpsModified() const { return FGpsModified; }
    void SetGpsModified(bool value) { FGpsModified = value; }

    // Every field to its empty value (ratings to -1).
    void ResetValues();

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    std::string FGpsLatitudeRef;
    std::string FGpsLongitudeRef;
    bool FGpsModified = false;
};

class TZELMetaData : public TPersistent {
public:
    TZELMetaData();
    TZELMetaData(const TZELMetaData&) = delete;
    TZELMetaData& operator=(const TZELMetaData&) = delete;

    // Back to an empty record; ImageData and Orientation keep their values.
    void ResetValues();
    // Everything but Orientation; the blocks keep belonging to this record.
    void Assign(const TZELMetaData& Source);

    TSystemData& SystemData() { return FSystemData; }
    const TSystemData& SystemData() const { return FSystemData; }
    TImageData& ImageData() { return FImageData; }
    const TImageData& ImageData() const { return FImageData; }
    TExifData& ExifData() { return FExifData; }
    const TExifData& ExifData() const { return FExifData; }

    TMetaDataType MetaDataType() const { return FMetaDataType; }
    void SetMetaDataType(TMetaDataType value) { FMetaDataType = value; }
    bool HasEXIF() const { return FHasEXIF; }
    void SetHasEXIF(bool value) { FHasEXIF = value; }
    std::uint32_t Orientation() const { return FOrientation; }
    void SetOrientation(std::uint32_t value) { FOrientation = value; }
    std::int32_t Interest() const { return FInterest; }
    void SetInterest(std::int32_t value) { FInterest = value; }
    const std::string& NTFSStreamName() const { return FStreamName; }
    bool GpsModified() const { return FExifData.GpsModified(); }

    // The best rating any block holds, in stars.
    int GetRating() const;
    // The rating into Interest, the EXIF fields and both XMP ratings.
    void SetRating(int Value);

    // The text kept beside the picture (an XML element with the rating and the comment), and
    // reading it back; a text that does not parse changes nothing.
    std::string WriteToStream() const;
    void ReadFromStream(std::string_view text);

    // Maps one tag of ExifList into the EXIF fields.
    void FillExifData(const TExifTag* ExifTag);

    std::string Comment;
    TExifList ExifList;
    TXmpData XmpData{this};
    TIptcData IptcData;
    TIccProfile IccProfile;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    std::int64_t OrientationValue() const { return FOrientation; }
    void SetOrientationValue(std::int64_t value) {
        FOrientation = static_cast<std::uint32_t>(value);
    }

    TSystemData FSystemData;
    TImageData FImageData;
    TExifData FExifData;
    TMetaDataType FMetaDataType;
    bool FHasEXIF = false;
    std::uint32_t FOrientation = 0;
    std::string FStreamName;
    std::int32_t FInterest = 0;
};

} // namespace pelvor
