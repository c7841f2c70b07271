/*
 * Keeps an XMP document as a pugixml tree, reads and changes its ratings, and stores it in a JPEG
 * or a side-car file. Loading finds the packet's text, ParsePacket strips the wrapper and fills
 * the tree, and ReadRatings copies the two ratings into fields. The rating setters change field
 * and tree in memory; UpdateRatings writes to disk and picks the target by FExternal, which the
 * loading calls set. FRdfNode is a handle into FXml, so it has to be looked up again whenever the
 * tree is loaded, copied or reset.
 */
#include "picture/metadata/xmp_data.h"

#include <charconv>
#include <optional>
#include <sstream>

#include "foundation/log.h"
#include "foundation/long_path_files.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "picture/metadata/exif_ratings.h"
#include "picture/metadata/picture_file.h"
#include "picture/metadata/zel_meta_data.h"

namespace pelvor {
namespace {

// The length of 29 takes in the closing zero byte, so the packet starts right after this view's
// last byte.
constexpr std::string_view kXmpIdentifier{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kPacketInstruction = "<?xpacket";
constexpr std::string_view kPacketBegin = "<?xpacket begin=";
constexpr std::string_view kPacketEnd = "<?xpacket end=";
constexpr std::string_view kHeaderInstruction = "<?adobe-xap";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kRatingProperty = "Rating";

// The document a first rating write starts from.
constexpr std::string_view kMinimalDocument =
    "<xmp:xmpmeta xmlns:xmp=\"adobe:ns:meta/\">\r\n"
    "\t<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\r\n"
    "\t</rdf:RDF>\r\n"
    "</xmp:xmpmeta>";

// pugixml's default options leave comments, processing instructions and the XML declaration out of
// the tree, so a later save does not bring them back.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_trim_pcdata;

// "rdf:RDF" gives "RDF" and "xmlns:xap" gives "xap"; a name without a colon is returned whole.
std::string_view LocalName(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// A plain "xmlns" has no colon and gives an empty prefix, so FindSchemaNode passes over default
// namespace declarations.
std::string_view PrefixOf(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

// Namespace URIs compare without regard to case or a trailing "/": writers disagree on the
// Windows photo namespace's one.
bool SameNamespace(std::string_view a, std::string_view b) {
    if (a.ends_with('/')) a.remove_suffix(1);
    if (b.ends_with('/')) b.remove_suffix(1);
    return CompareIgnoringCase(a, b) == 0;
}

// Cuts bytes up to 0x20 from both ends, zero bytes included. Where char is signed, UTF-8 bytes
// from 0x80 up would compare as negative and be cut too without the cast.
std::string_view TrimXmlSpace(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    return text;
}

// Removes every processing instruction that starts with `start`, up to and including the
// next ">" (to the end when there is none); answers the first one removed.
std::string RemoveInstructions(std::string& text, std::string_view start) {
    std::string first;
    // The search goes on from the same offset because erase has moved the following text there.
    for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at)) {
        const std::size_t close = text.find('>', at);
        const std::size_t end = close == std::string::npos ? text.size() : close + 1;
        if (first.empty()) first = text.substr(at, end - at);
        text.erase(at, end - at);
    }
    return first;
}

// The value of the packet's begin instruction, between the quotes that follow it.
std::string PacketBeginValue(std::string_view packet) {
    const std::size_t at = packet.find(kPacketBegin);
    if (at == std::string_view::npos) return {};
    // The instruction's value must open with a quote right here, and the same kind of quote closes
    // it; anything else gives an empty result.
    const std::size_t open = at + kPacketBegin.size();
    if (open >= packet.size() || (packet[open] != '"' && packet[open] != '\'')) return {};
    const std::size_t close = packet.find(packet[open], open + 1);
    if (close == std::string_view::npos) return {};
    return std::string(packet.substr(open + 1, close - open - 1));
}

// The whole text must be a number: "4" gives 4, while "4.5", "4 stars", an empty text and a value
// too large for int give -1, the same as no rating. The range is not checked.
int RatingValue(std::string_view text) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : -1;
}

// Side-car files may be UTF-16 or carry a UTF-8 mark; the packet parser takes UTF-8.
std::string SideCarText(const TJpegBytes& bytes) {
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const bool little = raw.starts_with("\xFF\xFE");
    if (!little && !raw.starts_with("\xFE\xFF"))
        return std::string(raw.starts_with(kUtf8Mark) ? raw.substr(kUtf8Mark.size()) : raw);
    std::u16string units;
    // Starts after the two-byte mark and drops an odd last byte. "<" is 3C 00 in little-endian and
    // 00 3C in big-endian order; both give 0x003C.
    for (std::size_t i = 2; i + 1 < raw.size(); i += 2) {
        const auto first = static_cast<unsigned char>(raw[i]);
        const auto second = static_cast<unsigned char>(raw[i + 1]);
        units.push_back(static_cast<char16_t>(little ? first | second << 8 : first << 8 | second));
    }
    return Utf16ToUtf8(units);
}

std::string SaveDocument(const pugi::xml_document& document, unsigned flags) {
    std::ostringstream out;
    document.save(out, "\t", flags, pugi::encoding_utf8);
    return out.str();
}

// Skips children that are not elements. An empty node is allowed and gives an empty node, so
// callers need no test for a missing root.
pugi::xml_node FirstChildElement(pugi::xml_node node) {
    return node.find_child([](pugi::xml_node child) { return child.type() == pugi::node_element; });
}

} // namespace

// The owner may be null: UpdateImageProperties then does nothing and WriteJpgExifRatings returns
// false.
TXmpData::TXmpData(const TZELMetaData* owner) : FOwner(owner) {}

void TXmpData::Clear() {
    FXml.reset();
    FExternal = false;
    // The reset has destroyed the node this handle referred to.
    FRdfNode = {};
    FRdfTag.clear();
    FXmpRating = -1;
    FMsPhotoRating = -1;
}

void TXmpData::Assign(const TXmpData& source) {
    // Resetting the tree from itself would destroy the nodes before they are copied.
    if (&source == this) return;
    FXmpRating = source.FXmpRating;
    FMsPhotoRating = source.FMsPhotoRating;
    FRdfTag = source.FRdfTag;
    FXml.reset(source.FXml);
    // The copy has nodes of its own, so the handle is looked up here; the source's would point
    // into the source's tree.
    FRdfNode = FindRdfNode();
}

// True as soon as the root has a child element, so the minimal document with its empty RDF element
// counts as XMP.
bool TXmpData::HasXmp() const {
    return FirstChildElement(FXml.document_element());
}

// Looks no further than the first child element of the root. The prefix and the case of the name
// do not matter.
pugi::xml_node TXmpData::FindRdfNode() const {
    const pugi::xml_node first = FirstChildElement(FXml.document_element());
    return first && CompareIgnoringCase(LocalName(first.name()), "RDF") == 0 ? first
                                                                             : pugi::xml_node();
}

// Finds the child of the RDF element that declares the namespace and holds the property, as an
// element or as an attribute. The prefix comes from the declaration: with xmlns:xap bound to the
// URI, "Rating" is looked up as "xap:Rating". Several children may declare one namespace, so the
// search goes on until one has the property; with an empty PropertyName the first that declares it
// is taken.
TXmpData::TSchema TXmpData::FindSchemaNode(std::string_view NamespaceURI,
                                           std::string_view PropertyName) const {
    if (!FRdfNode || CompareIgnoringCase(LocalName(FRdfNode.name()), "RDF") != 0) return {};
    for (pugi::xml_node child : FRdfNode.children()) {
        if (child.type() != pugi::node_element) continue;
        for (pugi::xml_attribute attribute : child.attributes()) {
            const std::string_view name = attribute.name();
            if (PrefixOf(name) != "xmlns" || !SameNamespace(attribute.value(), NamespaceURI))
                continue;
            const std::string prefix(LocalName(name));
            const std::string qualified = prefix + ":" + std::string(PropertyName);
            if (PropertyName.empty() || child.child(qualified.c_str()) ||
                child.attribute(qualified.c_str()))
                return {child, prefix};
        }
    }
    return {};
}

std::string TXmpData::GetProperty(std::string_view NamespaceURI,
                                  std::string_view PropertyName) const {
    const TSchema schema = FindSchemaNode(NamespaceURI, PropertyName);
    if (!schema.node) return {};
    const std::string qualified = schema.prefix + ":" + std::string(PropertyName);
    // An element wins over an attribute of the same name.
    if (const pugi::xml_node element = schema.node.child(qualified.c_str()))
        return std::string(TrimXmlSpace(element.child_value()));
    // pugixml gives an empty string for an attribute that is not there.
    return std::string(TrimXmlSpace(schema.node.attribute(qualified.c_str()).value()));
}

// Fills an empty tree with the minimal document, then looks up the RDF node and its prefix again,
// since either may be out of date.
void TXmpData::EnsureDocument() {
    if (!FXml.first_child())
        FXml.load_buffer(kMinimalDocument.data(), kMinimalDocument.size(), kParseOptions,
                         pugi::encoding_utf8);
    FRdfNode = FindRdfNode();
    FRdfTag = FRdfNode ? std::string(PrefixOf(FRdfNode.name())) : std::string();
}

// Overwrites the property where it stands, under the document's own prefix; `Prefix` is used when
// a new one is created. False means the property is missing and was not created.
bool TXmpData::SetProperty(std::string_view NamespaceURI, std::string_view Prefix, bool Create,
                           std::string_view Value, std::string_view PropertyName) {
    EnsureDocument();
    // pugixml's setters need zero-terminated text, which a string_view does not promise.
    const std::string value(Value);
    const TSchema schema = FindSchemaNode(NamespaceURI, PropertyName);
    if (schema.node) {
        const std::string qualified = schema.prefix + ":" + std::string(PropertyName);
        if (pugi::xml_node element = schema.node.child(qualified.c_str()))
            element.text().set(value.c_str());
        else
            schema.node.attribute(qualified.c_str()).set_value(value.c_str());
        return true;
    }
    // A packet whose RDF element is not where it belongs is left as it is.
    if (!Create || !FRdfNode) return false;
    const std::string prefix(Prefix);
    // A new property gets its own element under RDF, even if another one already declares the
    // namespace. With the tag "rdf", prefix "xmp" and value 3, this adds an rdf:Description that
    // declares xmlns:xmp and holds xmp:Rating with the text 3.
    pugi::xml_node description = FRdfNode.append_child((FRdfTag + ":Description").c_str());
    description.append_attribute(("xmlns:" + prefix).c_str())
        .set_value(std::string(NamespaceURI).c_str());
    description.append_child((prefix + ":" + std::string(PropertyName)).c_str())
        .text()
        .set(value.c_str());
    return true;
}

// A property that is not there counts as deleted. The element that held it stays, even when
// nothing is left in it.
bool TXmpData::DeleteProperty(std::string_view NamespaceURI, std::string_view PropertyName) {
    TSchema schema = FindSchemaNode(NamespaceURI, PropertyName);
    if (!schema.node) return true;
    const std::string qualified = schema.prefix + ":" + std::string(PropertyName);
    if (!schema.node.remove_child(qualified.c_str()))
        schema.node.remove_attribute(qualified.c_str());
    // One element or one attribute has been removed, so this is false when the same element holds
    // the property a second time.
    return !schema.node.child(qualified.c_str()) && !schema.node.attribute(qualified.c_str());
}

// Removes the first element that declares the namespace, together with properties of other
// namespaces it may hold. False when none declares it.
bool TXmpData::DeleteSchema(std::string_view NamespaceURI) {
    const TSchema schema = FindSchemaNode(NamespaceURI);
    return schema.node && schema.node.parent().remove_child(schema.node);
}

void TXmpData::ReadRatings() {
    FRdfNode = FindRdfNode();
    // Without an RDF element the rating fields keep the values they had.
    if (!FRdfNode) return;
    FRdfTag = std::string(PrefixOf(FRdfNode.name()));
    FXmpRating = RatingValue(GetProperty(kXmpBasicNamespace, kRatingProperty));
    FMsPhotoRating = RatingValue(GetProperty(kMicrosoftPhotoNamespace, kRatingProperty));
}

// Turns packet text into the tree and reads the ratings from it. The wrapper instructions are
// removed, and the header instruction is kept for BuildXmpPacket to put back.
bool TXmpData::ParsePacket(std::string_view packet) {
    std::string text(packet);
    RemoveInstructions(text, kPacketInstruction);
    FOptionalHeader = RemoveInstructions(text, kHeaderInstruction);
    // Taken from `packet`, because `text` has already lost its begin instruction.
    FBOM = PacketBeginValue(packet);
    // A byte order mark quoted in the begin instruction goes in front of the XML, where pugixml's
    // automatic detection looks for it. The trim keeps white space from coming between the two.
    const std::string document = FBOM + std::string(TrimXmlSpace(text));
    if (!FXml.load_buffer(document.data(), document.size(), kParseOptions, pugi::encoding_auto)) {
        // A failed parse can leave part of a tree behind, which must not be taken for a document.
        FXml.reset();
        FRdfNode = {};
        return false;
    }
    ReadRatings();
    return true;
}

bool TXmpData::LoadXmpFromJpgStream(std::span<const std::uint8_t> jpeg) {
    const auto segment = FindJpegSegment(jpeg, kJpegApp1, kXmpIdentifier);
    // A segment with the identifier and nothing after it counts as no XMP and is not logged.
    if (!segment || segment->PayloadSize() <= kXmpIdentifier.size()) return false;
    const auto payload = SegmentPayload(jpeg, *segment).subspan(kXmpIdentifier.size());
    if (ParsePacket({reinterpret_cast<const char*>(payload.data()), payload.size()})) return true;
    AddLog(LK_WARNING, "The XMP packet of a JPEG file is not readable XML");
    return false;
}

bool TXmpData::LoadXmpFromJpgFile(const std::string& Filename) {
    return LoadXmpFromJpgStream(ReadPictureFile(Filename));
}

bool TXmpData::LoadXmpFile(const std::string& Filename) {
    Clear();
    // Has to follow Clear, which resets the flag. It makes UpdateRatings write the side-car
    // instead of the picture.
    FExternal = true;
    ParsePacket(SideCarText(ReadPictureFile(Filename)));
    // ParsePacket empties the tree when it fails, so a filled tree means success.
    return FXml.first_child();
}

// The packet inside a JPEG comes first; the side-car is tried for other file types and for a JPEG
// without a readable packet. A JPEG that cannot be read raises before the side-car is looked at.
bool TXmpData::LoadXmpForFile(const std::string& Filename) {
    Clear();
    if (IsJpegName(Filename) && LoadXmpFromJpgFile(Filename)) return true;
    const std::string side_car = ChangeFileExtension(Filename, ".xmp");
    // The test comes first because ReadPictureFile raises for a file that cannot be opened.
    return FileExistsLong(side_car) && LoadXmpFile(side_car);
}

// A negative value removes the property, while 0 is stored as a rating of 0.
void TXmpData::SetRatingProperty(std::string_view NamespaceURI, std::string_view Prefix,
                                 int Value) {
    if (Value < 0)
        DeleteProperty(NamespaceURI, kRatingProperty);
    else
        SetProperty(NamespaceURI, Prefix, true, std::to_string(Value), kRatingProperty);
}

void TXmpData::SetXmpRating(int Value) {
    FXmpRating = Value;
    SetRatingProperty(kXmpBasicNamespace, "xmp", Value);
}

// Neither setter touches the other's rating or converts between scales, so the caller sets both
// with values that agree.
void TXmpData::SetMSPhotoRating(int Value) {
    FMsPhotoRating = Value;
    SetRatingProperty(kMicrosoftPhotoNamespace, "MicrosoftPhoto", Value);
}

// Brings orientation and size up to date where the document already has them; `Create` is false,
// so missing ones are not added. SetProperty still calls EnsureDocument, so an empty tree becomes
// the minimal document.
void TXmpData::UpdateImageProperties() {
    if (!FOwner) return;
    SetProperty(kXmpTiffNamespace, "tiff", false, std::to_string(FOwner->ExifData().Orientation),
                "Orientation");
    SetProperty(kXmpExifNamespace, "exif", false, std::to_string(FOwner->ImageData().Width),
                "PixelXDimension");
    SetProperty(kXmpExifNamespace, "exif", false, std::to_string(FOwner->ImageData().Height),
                "PixelYDimension");
}

std::string TXmpData::BuildXmpPacket(std::size_t limit) {
    UpdateImageProperties();
    std::string xml = SaveDocument(FXml, pugi::format_indent | pugi::format_no_declaration);
    if (std::string_view(xml).starts_with(kUtf8Mark)) xml.erase(0, kUtf8Mark.size());
    const std::string text = FOptionalHeader + "\r\n" + xml;
    // Without a header the text starts with a line break, which this trim removes.
    std::string packet(TrimXmlSpace(text));
    if (limit > text.size()) {
        // Blank padding of at most 2048 bytes: 2048 / 101 gives 20 lines of 100 spaces and a line
        // feed (2020 bytes), then 28 spaces. It is added before the end instruction, so it lies
        // inside the packet.
        const std::size_t padding = std::min<std::size_t>(limit - text.size(), 2048);
        for (std::size_t line = 0; line < padding / 101; ++line)
            packet.append(100, ' ').push_back('\n');
        packet.append(padding % 101, ' ');
    }
    // ParsePacket took the old instructions out, so a loaded packet gets new ones here. The begin
    // value is the UTF-8 mark, which fits the encoding SaveDocument writes and is what
    // PacketBeginValue reads back.
    if (packet.find(kPacketBegin) == std::string::npos)
        packet = std::string(kPacketBegin) + "\"" + std::string(kUtf8Mark) +
                 "\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\r\n" + packet;
    if (packet.find(kPacketEnd) == std::string::npos)
        packet += "\r\n" + std::string(kPacketEnd) + "\"w\"?>";
    return packet;
}

// Puts the packet where the old one stood, else right after the Exif segment, else before the
// first DQT segment. `jpeg` is assigned in the last step, so a false result leaves it unchanged.
bool TXmpData::AddJpgXmp(TJpegBytes& jpeg) {
    const std::string packet = BuildXmpPacket(kXmpPacketLimit);
    if (packet.empty() || packet.size() >= kXmpPacketLimit) return false;
    std::size_t keep_until = 0;
    std::size_t resume_at = 0;
    if (const auto old_packet = FindJpegSegment(jpeg, kJpegApp1, kXmpIdentifier)) {
        keep_until = old_packet->Start();
        resume_at = old_packet->End();
    } else if (const auto exif = FindExifSegment(jpeg)) {
        keep_until = resume_at = exif->End();
    } else if (const auto dqt = FindJpegSegment(jpeg, kJpegDqt, {})) {
        keep_until = resume_at = dqt->Start();
    } else {
        return false;
    }
    TJpegBytes payload(kXmpIdentifier.begin(), kXmpIdentifier.end());
    payload.insert(payload.end(), packet.begin(), packet.end());
    // The identifier adds 29 bytes to the packet, so the segment limit is tested on both together.
    const auto segment = EncodeJpegSegment(kJpegApp1, payload);
    if (!segment) return false;
    jpeg = SpliceJpeg(jpeg, keep_until, resume_at, *segment);
    return true;
}

bool TXmpData::WriteJpgExifRatings(TJpegBytes& jpeg) const {
    if (!FOwner) return false;
    // With an Exif segment the owner's Exif ratings are passed on; without one, a new block is
    // built from the XMP ratings held here.
    if (const auto exif = FindExifSegment(jpeg))
        return RewriteExifRatings(jpeg, *exif, FOwner->ExifData().Rating,
                                  FOwner->ExifData().MsRating);
    return InsertExifRatingBlock(jpeg, FXmpRating, FMsPhotoRating);
}

bool TXmpData::UpdateRatings(const std::string& Filename) {
    if (FExternal) {
        // A side-car is plain XML: it is saved with a declaration and without the packet
        // instructions and padding.
        const std::string xml = SaveDocument(FXml, pugi::format_default);
        return ReplacePictureFile(ChangeFileExtension(Filename, ".xmp"),
                                  {reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()});
    }
    if (!IsJpegName(Filename)) return false;
    TJpegBytes jpeg = ReadPictureFile(Filename);
    // The Exif step runs first because AddJpgXmp looks for an Exif segment in the bytes it leaves.
    // Both work on the copy in memory, so if either fails the file is not touched.
    return WriteJpgExifRatings(jpeg) && AddJpgXmp(jpeg) && ReplacePictureFile(Filename, jpeg);
}

} // namespace pelvor
