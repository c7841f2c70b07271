/*
 * Turns raw EXIF tags into typed fields, spreads one star rating over the metadata blocks and
 * merges it back, and converts the record's own rating and comment to and from a short XML text. A
 * tag goes through FillExifData to its entry in kTagMappings, whose function picks a converter;
 * the converters check which alternative the value variant holds, so an unexpected kind gives 0,
 * an empty text or an untouched field. Because fields can stay untouched, a record that is reused
 * needs ResetValues before new tags are mapped. The GPS modified flag is shared by these paths:
 * setters, reset and Assign raise it, while FillExifData lowers it.
 */
#include "picture/metadata/zel_meta_data.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "picture/metadata/rating_scales.h"

namespace pelvor {
namespace {

// The default name of the metadata stream beside the picture file.
const std::string kDefaultStreamName = ":\x05ZelSummaryInformation:$DATA";
// WriteToStream writes this element name and ReadFromStream compares against it, so changing it
// makes texts already stored beside pictures unreadable.
constexpr const char* kStreamRoot = "ZELMetaData";

// Text is read up to its first non-digit, so "200 ISO" gives 200. Text without a leading number, a
// number too large for 64 bits and a rational value all give 0.
std::int64_t IntegerOf(const TExifTag& tag) {
    if (const auto* number = std::get_if<std::int64_t>(&tag.Value)) return *number;
    if (const auto* text = std::get_if<std::string>(&tag.Value)) {
        std::int64_t value = 0;
        std::from_chars(text->data(), text->data() + text->size(), value);
        return value;
    }
    return 0;
}

// A number becomes its decimal text; a rational value gives an empty string.
std::string TextOf(const TExifTag& tag) {
    if (const auto* text = std::get_if<std::string>(&tag.Value)) return *text;
    if (const auto* number = std::get_if<std::int64_t>(&tag.Value)) return std::to_string(*number);
    return {};
}

// The quotient of rational pair `index` of the tag; false for a missing pair or a zero
// denominator, so the field it would go to stays as it is.
bool RationalOf(const TExifTag& tag, std::size_t index, double& value) {
    // The check goes by the stored alternative and not by TagType, so a tag holding a number or
    // text is refused here whatever type it claims.
    const auto* pairs = std::get_if<TRational>(&tag.Value);
    // Pair 0 needs two entries and pair 2 needs six, with its denominator at position 5. The size
    // test comes first because the denominator is read right after it.
    if (!pairs || pairs->size() < 2 * index + 2 || (*pairs)[2 * index + 1] == 0) return false;
    // The cast comes before the division to keep the fraction: 1/200 gives 0.005, where integer
    // division would give 0.
    value = static_cast<double>((*pairs)[2 * index]) / (*pairs)[2 * index + 1];
    return true;
}

// The text of a numbered EXIF choice: texts[value - 1], else the fallback texts[last].
template <std::size_t N>
std::string ChoiceText(const TExifTag& tag, const char* const (&texts)[N]) {
    const std::int64_t value = IntegerOf(tag);
    // N counts the fallback too, so the numbered choices run from 1 to N - 1. With "Soft", "Hard",
    // "Normal", N is 3: 1 gives "Soft", 2 gives "Hard", and 0, 3 or a negative value gives
    // "Normal".
    return value >= 1 && value < static_cast<std::int64_t>(N) ? texts[value - 1] : texts[N - 1];
}

// Only unsigned rationals are taken; another tag type leaves the coordinate as it was. A pair with
// a zero denominator likewise keeps the old element while the others are still filled.
void FillGpsCoordinate(const TExifTag& tag, TGpsCoordinate& coordinate) {
    if (tag.TagType != ettRational) return;
    // Length is in bytes and a pair takes 8, two 32-bit numbers, so 24 bytes make 3 pairs. A
    // negative length counts as 0, and the coordinate's own size caps the loop.
    const std::size_t pairs = std::min<std::size_t>(std::max(tag.Length, 0) / 8, coordinate.size());
    for (std::size_t i = 0; i < pairs; ++i)
        RationalOf(tag, i, coordinate[i]);
}

// The field is assigned only after a successful conversion, so a missing or invalid rational keeps
// the earlier value and does not become 0. T lets the same code serve the double fields and the
// float DPI fields.
template <typename T> void FillRational(const TExifTag& tag, T& field) {
    double value = 0;
    if (RationalOf(tag, 0, value)) field = static_cast<T>(value);
}

using TTagMapper = void (*)(TExifData&, const TExifTag&);
// The mapper is a plain function pointer, which the table's lambdas convert to because they
// capture nothing. A new entry must stay free of captures.
struct TTagMapping {
    int id;
    TTagMapper map;
};

// How each EXIF tag reaches the fields; tags not listed are not kept.
const TTagMapping kTagMappings[] = {
    {0x100, [](TExifData& e, const TExifTag& t) { e.ImageWidth = static_cast<int>(IntegerOf(t)); }},
    {0x101,
     [](TExifData& e, const TExifTag& t) { e.ImageHeight = static_cast<int>(IntegerOf(t)); }},
    {0x10E, [](TExifData& e, const TExifTag& t) { e.Description = TextOf(t); }},
    {0x132, [](TExifData& e, const TExifTag& t) { e.Date = ExifDateToDateTime(TextOf(t)); }},
    {0x9003,
     [](TExifData& e, const TExifTag& t) { e.DateOriginal = ExifDateToDateTime(TextOf(t)); }},
    {0x9004,
     [](TExifData& e, const TExifTag& t) { e.DateDigitized = ExifDateToDateTime(TextOf(t)); }},
    {0x110, [](TExifData& e, const TExifTag& t) { e.CameraModel = TextOf(t); }},
    {0x131, [](TExifData& e, const TExifTag& t) { e.Software = TextOf(t); }},
    {0x13B, [](TExifData& e, const TExifTag& t) { e.Artist = TextOf(t); }},
    {0x8298, [](TExifData& e, const TExifTag& t) { e.Copyright = TextOf(t); }},
    {0x9202, [](TExifData& e, const TExifTag& t) { FillRational(t, e.Aperture); }},
    {0x829D, [](TExifData& e, const TExifTag& t) { FillRational(t, e.FNumber); }},
    {0x829A, [](TExifData& e, const TExifTag& t) { FillRational(t, e.ExposureTime); }},
    {0x8822,
     [](TExifData& e, const TExifTag& t) { e.ExposureProgram = static_cast<int>(IntegerOf(t)); }},
    {0x9209, [](TExifData& e, const TExifTag& t) { e.Flash = (IntegerOf(t) & 1) != 0; }},
    {0x8827, [](TExifData& e, const TExifTag& t) { e.IsoSpeed = static_cast<int>(IntegerOf(t)); }},
    {0x9201, [](TExifData& e, const TExifTag& t) { FillRational(t, e.ShutterSpeed); }},
    {0x920A, [](TExifData& e, const TExifTag& t) { FillRational(t, e.FocalLength); }},
    {0xA40C,
     [](TExifData& e, const TExifTag& t) {
         // "Unknown" must stay last, since ChoiceText returns the last text for 0 and for numbers
         // above 3.
         static const char* const texts[] = {"Macro", "Close", "Distant", "Unknown"};
         e.SubjectDistanceRange = ChoiceText(t, texts);
     }},
    {0x9206, [](TExifData& e, const TExifTag& t) { FillRational(t, e.SubjectDistance); }},
    {0xA406,
     [](TExifData& e, const TExifTag& t) {
         static const char* const texts[] = {"Landscape", "Portrait", "Night Scene", "Standard"};
         e.SceneCapture = ChoiceText(t, texts);
     }},
    {0xA40A,
     [](TExifData& e, const TExifTag& t) {
         static const char* const texts[] = {"Soft", "Hard", "Normal"};
         e.Sharpness = ChoiceText(t, texts);
     }},
    {0xA409,
     [](TExifData& e, const TExifTag& t) {
         static const char* const texts[] = {"Low", "High", "Normal"};
         e.Saturation = ChoiceText(t, texts);
     }},
    {0xA403,
     [](TExifData& e, const TExifTag& t) {
         // With two texts, 1 is the single numbered choice; 0, and also a value that cannot be
         // read as a number, gives "Auto".
         static const char* const texts[] = {"Manual", "Auto"};
         e.WhiteBalance = ChoiceText(t, texts);
     }},
    {0x112,
     [](TExifData& e, const TExifTag& t) {
         // Both fields start out equal. The record's own Orientation is a separate value that this
         // mapping does not touch.
         e.Orientation = e.OrgOrientation = static_cast<int>(IntegerOf(t));
     }},
    {0xA001,
     [](TExifData& e, const TExifTag& t) { e.ColorSpace = static_cast<int>(IntegerOf(t)); }},
    {0x4746, [](TExifData& e, const TExifTag& t) { e.Rating = static_cast<int>(IntegerOf(t)); }},
    {0x4749, [](TExifData& e, const TExifTag& t) { e.MsRating = static_cast<int>(IntegerOf(t)); }},
    {0x11A, [](TExifData& e, const TExifTag& t) { FillRational(t, e.DpiX); }},
    {0x11B, [](TExifData& e, const TExifTag& t) { FillRational(t, e.DpiY); }},
    {1, [](TExifData& e, const TExifTag& t) { e.SetGpsLatitudeRef(TextOf(t)); }},
    {3, [](TExifData& e, const TExifTag& t) { e.SetGpsLongitudeRef(TextOf(t)); }},
    {2, [](TExifData& e, const TExifTag& t) { FillGpsCoordinate(t, e.GpsLatitude); }},
    {4, [](TExifData& e, const TExifTag& t) { FillGpsCoordinate(t, e.GpsLongitude); }},
};

// Stricter than IntegerOf: the whole text must be one number that fits 32 bits. "4" and "-1" pass;
// "4x", " 4", "+4" and an empty text fail. After a failure `value` may still have been changed, as
// "4x" stores 4, so callers must go by the result.
bool ParseMetaInteger(std::string_view text, std::int32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

} // namespace

const TExifTag* TExifList::GetTagById(int Id) const {
    // Searching from the back makes the most recently added tag win when a number occurs twice.
    const auto found = std::find_if(FItems.rbegin(), FItems.rend(),
                                    [Id](const TExifTag& tag) { return tag.TagId == Id; });
    // The pointer refers to an element inside the vector, so adding, removing or clearing tags can
    // invalidate it.
    return found == FItems.rend() ? nullptr : &*found;
}

// The table is built at the first call and then shared by all objects of the class, which avoids
// depending on the initialization order of globals in other files.
const PropertyTable& TSystemData::Table() {
    static const PropertyTable table("TSystemData",
                                     {
                                         Prop("DateCreated", &TSystemData::DateCreated),
                                         Prop("DateAccessed", &TSystemData::DateAccessed),
                                         Prop("DateModified", &TSystemData::DateModified),
                                         Prop("Size", &TSystemData::Size),
                                     });
    return table;
}

const PropertyTable& TImageData::Table() {
    static const PropertyTable table("TImageData", {
                                                       Prop("Width", &TImageData::Width),
                                                       Prop("Height", &TImageData::Height),
                                                   });
    return table;
}

void TExifData::SetGpsLatitudeRef(const std::string& value) {
    FGpsLatitudeRef = value;
    FGpsModified = true;
}

void TExifData::SetGpsLongitudeRef(const std::string& value) {
    FGpsLongitudeRef = value;
    FGpsModified = true;
}

// The flag is raised whatever TextToFloats makes of the text.
void TExifData::SetGpsLatitudeStr(const std::string& value) {
    TextToFloats(value, GpsLatitude);
    FGpsModified = true;
}

void TExifData::SetGpsLongitudeStr(const std::string& value) {
    TextToFloats(value, GpsLongitude);
    FGpsModified = true;
}

void TExifData::ResetValues() {
    *this = TExifData();
    // These calls must follow the assignment above, which sets the modified flag to false. Going
    // through the setters raises it again, so a reset position counts as modified.
    SetGpsLatitudeRef({});
    SetGpsLongitudeRef({});
}

const PropertyTable& TExifData::Table() {
    using E = TExifData;
    // The four GPS texts are bound through getters and setters, not directly to fields, so a write
    // through the table also raises the modified flag.
    static const PropertyTable table(
        "TExifData", {
                         Prop("ImageWidth", &E::ImageWidth),
                         Prop("ImageHeight", &E::ImageHeight),
                         Prop("Description", &E::Description),
                         Prop("Date", &E::Date),
                         Prop("DateOriginal", &E::DateOriginal),
                         Prop("DateDigitized", &E::DateDigitized),
                         Prop("CameraModel", &E::CameraModel),
                         Prop("Software", &E::Software),
                         Prop("Artist", &E::Artist),
                         Prop("Copyright", &E::Copyright),
                         Prop("Aperture", &E::Aperture),
                         Prop("FNumber", &E::FNumber),
                         Prop("ExposureTime", &E::ExposureTime),
                         Prop("ExposureProgram", &E::ExposureProgram),
                         Prop("Flash", &E::Flash),
                         Prop("IsoSpeed", &E::IsoSpeed),
                         Prop("ShutterSpeed", &E::ShutterSpeed),
                         Prop("FocalLength", &E::FocalLength),
                         Prop("SubjectDistanceRange", &E::SubjectDistanceRange),
                         Prop("SubjectDistance", &E::SubjectDistance),
                         Prop("SceneCapture", &E::SceneCapture),
                         Prop("Sharpness", &E::Sharpness),
                         Prop("Saturation", &E::Saturation),
                         Prop("WhiteBalance", &E::WhiteBalance),
                         Prop("Orientation", &E::Orientation),
                         Prop("OrgOrientation", &E::OrgOrientation),
                         Prop("ColorSpace", &E::ColorSpace),
                         Prop("Rating", &E::Rating),
                         Prop("MsRating", &E::MsRating),
                         Prop("DpiX", &E::DpiX),
                         Prop("DpiY", &E::DpiY),
                         Prop("LensName", &E::LensName),
                         Prop("GpsLatitudeRef", &E::GpsLatitudeRef, &E::SetGpsLatitudeRef),
                         Prop("GpsLongitudeRef", &E::GpsLongitudeRef, &E::SetGpsLongitudeRef),
                         Prop("GpsLatitudeStr", &E::GpsLatitudeStr, &E::SetGpsLatitudeStr),
                         Prop("GpsLongitudeStr", &E::GpsLongitudeStr, &E::SetGpsLongitudeStr),
                     });
    return table;
}

// Goes through the reset so that a new record and a cleared one agree, including the default
// stream name, which has no initializer in the class.
TZELMetaData::TZELMetaData() {
    ResetValues();
}

const PropertyTable& TZELMetaData::Table() {
    using M = TZELMetaData;
    // Orientation goes through 64-bit accessors because the field is an unsigned 32-bit number;
    // the setter keeps the low 32 bits.
    static const PropertyTable table(
        "TZELMetaData", {
                            Prop("SystemData", &M::FSystemData),
                            Prop("ImageData", &M::FImageData),
                            Prop("ExifData", &M::FExifData),
                            Prop("MetaDataType", &M::FMetaDataType),
                            Prop("Interest", &M::FInterest),
                            Prop("HasEXIF", &M::FHasEXIF),
                            Prop("Orientation", &M::OrientationValue, &M::SetOrientationValue),
                        });
    return table;
}

void TZELMetaData::ResetValues() {
    FInterest = 0;
    FStreamName = kDefaultStreamName;
    FHasEXIF = false;
    // Leaves GpsModified true, also for a record just constructed; a later FillExifData lowers it.
    FExifData.ResetValues();
    Comment.clear();
    ExifList.Clear();
    XmpData.Clear();
    IptcData.Clear();
    IccProfile.Clear();
    FSystemData = TSystemData();
    FMetaDataType = {};
}

void TZELMetaData::Assign(const TZELMetaData& Source) {
    if (&Source == this) return;
    FSystemData = Source.FSystemData;
    FImageData = Source.FImageData;
    FInterest = Source.FInterest;
    FStreamName = Source.FStreamName;
    Comment = Source.Comment;
    FHasEXIF = Source.FHasEXIF;
    FExifData = Source.FExifData;
    // Must come after the copy of the EXIF fields, which brings the source's flag along. The
    // copied position thus counts as modified here even if it did not in the source.
    FExifData.SetGpsModified(true);
    ExifList = Source.ExifList;
    // The blocks are copied through their own Assign; for XMP this keeps the owner pointer on this
    // record instead of taking over the source's.
    XmpData.Assign(Source.XmpData);
    IptcData.Assign(Source.IptcData);
    IccProfile.Assign(Source.IccProfile);
    FMetaDataType = Source.FMetaDataType;
}

// The highest value wins, with percent ratings converted to stars first: Interest 2, EXIF Rating 4
// and no XMP give 4. Starting from 0 keeps the -1 that means "none" out of the result. XMP and
// EXIF values count only when their block is present, so a loader has to call SetHasEXIF for
// mapped EXIF ratings to be seen.
int TZELMetaData::GetRating() const {
    int rating = 0;
    if (XmpData.HasXmp())
        rating = std::max({rating, XmpData.XmpRating(), PercentToStars(XmpData.MSPhotoRating())});
    if (FHasEXIF) rating = std::max({rating, FExifData.Rating, PercentToStars(FExifData.MsRating)});
    return std::max(rating, FInterest);
}

void TZELMetaData::SetRating(int Value) {
    if (Value == FInterest) return;
    FInterest = Value;
    // The EXIF fields are filled even when HasEXIF is false. GetRating then ignores them and finds
    // the rating in Interest.
    FExifData.Rating = Value;
    FExifData.MsRating = StarsToPercent(Value);
    XmpData.SetXmpRating(Value);
    XmpData.SetMSPhotoRating(StarsToPercent(Value));
}

std::string TZELMetaData::WriteToStream() const {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(kStreamRoot);
    root.append_attribute("Interest").set_value(FInterest);
    // pugixml escapes quotes and angle brackets, so the comment may contain them.
    root.append_attribute("Comment").set_value(Comment.c_str());
    std::ostringstream out;
    // The raw format adds no indentation or line breaks between nodes.
    document.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

void TZELMetaData::ReadFromStream(std::string_view text) {
    pugi::xml_document document;
    // An empty text fails here too, because pugixml reports a document without a root element as
    // an error.
    if (!document.load_buffer(text.data(), text.size())) return;
    const pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != kStreamRoot) return;
    std::int32_t interest = 0;
    // A missing attribute reads as "0" and resets the rating, while a malformed one such as "4x"
    // ends the call. Parsing into a local before either member is assigned keeps the old rating
    // and comment together in that case.
    if (!ParseMetaInteger(root.attribute("Interest").as_string("0"), interest)) return;
    FInterest = interest;
    // A missing attribute gives an empty string, which clears the old comment. The text is copied
    // into the member because the document holding it ends with this call.
    Comment = root.attribute("Comment").as_string();
}

// A null tag is ignored, so the result of GetTagById can be passed directly. HasEXIF is left to
// the caller.
void TZELMetaData::FillExifData(const TExifTag* ExifTag) {
    if (!ExifTag) return;
    for (const TTagMapping& mapping : kTagMappings)
        if (mapping.id == ExifTag->TagId) mapping.map(FExifData, *ExifTag);
    // The setters used for tags 1 and 3 raise the flag, so it is lowered after the mapping: values
    // read from a file are not changes. This happens for unlisted tags as well, so an edit of the
    // position made before a further call loses its mark.
    FExifData.SetGpsModified(false);
}

} // namespace pelvor
