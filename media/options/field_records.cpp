// The member tables of the records field paths reach: the format context, its streams,
// chapters and programs, codec parameters, frames and rationals.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

#include "media/options/expression_evaluator.h"
#include "media/options/field_members.h"
#include "media/rational.h"
#include "media/rational_text.h"

namespace pelvor::field_paths {

// A const object at namespace scope has internal linkage unless it was first declared extern.
// These declarations let the member tables below take the addresses of types whose definitions
// come last, since those definitions in turn need the tables.
extern const TRecordType kRationalType;
extern const TRecordType kCodecParametersType;
extern const TRecordType kChapterType;
extern const TRecordType kProgramType;
// An exact, case-sensitive linear search; the first matching row wins. Null is an ordinary answer:
// the path walk then tries the name as a metadata key. The pointer refers to a static table, so it
// stays valid.
const TFieldMember* TRecordType::Find(std::string_view member) const {
    for (const TFieldMember& candidate : members)
        if (candidate.name == member) return &candidate;
    return nullptr;
}

namespace {

// Splits a pointer to member into its record and member types. The primary template has no
// definition, so a row built from anything else does not compile.
template <typename> struct MemberTraits;
template <typename C, typename T> struct MemberTraits<T C::*> {
    using Record = C;
    using Type = T;
};

// Turns the untyped record back into the type that M belongs to. Nothing checks this at run time:
// a table must be paired with records of its own type, which the TRecordType definitions at the
// end do.
template <auto M> auto& Ref(void* record) {
    return static_cast<typename MemberTraits<decltype(M)>::Record*>(record)->*M;
}
template <auto M> const auto& Ref(const void* record) {
    return static_cast<const typename MemberTraits<decltype(M)>::Record*>(record)->*M;
}

// --- Numbers ---------------------------------------------------------------------------------

template <typename T> std::string FieldNumberText(T value) {
    // Enumerations are written by their underlying integer, so a member without a name table still
    // reads as a number that SetNumber accepts.
    if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        // Without a precision, to_chars gives the shortest text that reads back as the same value,
        // independent of the locale. It writes no terminator, hence the string built from the end
        // pointer.
        char text[64];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        return std::string(text, end);
    } else {
        return std::to_string(value);
    }
}

// The evaluated text when it fits T (integers rounded); false for NaN and values beyond T.
template <typename T> bool NumberFromText(std::string_view text, T& out) {
    // NaN as the fallback joins two failures in one test: a text that does not parse and an
    // evaluation that ends in NaN, such as a spent budget. "1.5Ki" arrives here as 1536. Integers
    // pass through a double too, which holds them exactly up to 2^53.
    const double x = EvaluateExpression(text, std::numeric_limits<double>::quiet_NaN());
    if (std::isnan(x)) return false;
    if constexpr (std::is_floating_point_v<T>) {
        // A finite value too large for a float is refused, while an infinity is passed on as one.
        // When T is double the comparison is never true.
        if (std::isfinite(x) && std::abs(x) > std::numeric_limits<T>::max()) return false;
        out = static_cast<T>(x);
    } else {
        using N = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>,
                                              std::type_identity<T>>::type;
        // Rounding comes before the range test, so the test sees the value that would be stored.
        // In the default rounding mode ties go to the even number: 2.5 becomes 2 and 3.5 becomes
        // 4.
        const double rounded = std::nearbyint(x);
        // max() + 1 is a power of two, exact as a double, where max() itself may not be.
        const double limit = static_cast<double>(std::numeric_limits<N>::max() / 2 + 1) * 2;
        // For a 32-bit int, max() / 2 + 1 is 2^30 and the limit 2^31, so 2147483647 passes and
        // 2147483648 does not. The test has to precede the cast, because converting a double
        // outside N's range is undefined. Infinities fail it as well, and an unsigned N refuses
        // -1.
        if (!(rounded >= static_cast<double>(std::numeric_limits<N>::min()) && rounded < limit))
            return false;
        // An enumeration is checked against its underlying type alone; a number that matches none
        // of its enumerators is stored too.
        out = static_cast<T>(static_cast<N>(rounded));
    }
    return true;
}

// One instantiation per member yields a plain function pointer, which is what a TFieldMember row
// holds.
template <auto M> bool GetNumber(const void* record, std::string& out) {
    out = FieldNumberText(Ref<M>(record));
    return true;
}
// The member itself is passed as the output. That is sound because NumberFromText assigns it as
// its last step, after every check, so a refused text leaves the old value.
template <auto M> bool SetNumber(void* record, std::string_view text) {
    return NumberFromText(text, Ref<M>(record));
}

// --- Enumerations with names -----------------------------------------------------------------

using TNameOf = const char* (*)(int value);
using TValueOf = int (*)(const char* name); // below 0 for an unknown name

// A value without a name reads as its decimal number. SetNamed takes such a number back when it is
// 0 or more, so codec id 0, which has no descriptor, reads as "0" and can be written as "0".
template <auto M, TNameOf NameOf> bool GetNamed(const void* record, std::string& out) {
    const int value = static_cast<int>(Ref<M>(record));
    const char* name = NameOf(value);
    out = name ? name : std::to_string(value);
    return true;
}
// The value named by the text, else the text as a decimal number; stored when 0 or more.
template <auto M, TValueOf ValueOf> bool SetNamed(void* record, std::string_view text) {
    // The lookup functions need a terminated string, which a string_view does not promise, hence
    // the copy.
    int value = ValueOf(std::string(text).c_str());
    if (value < 0) {
        // The whole text must be consumed, so "12abc" is refused, as are a leading "+" and spaces.
        // Unlike number members, named ones do not evaluate expressions: "1+1" fails here.
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < 0)
            return false;
    }
    // Reached with a value of 0 or more, either from a name or from plain digits. Digits are not
    // compared with the known names.
    Ref<M>(record) = static_cast<std::remove_reference_t<decltype(Ref<M>(record))>>(value);
    return true;
}

// Adapts FFmpeg's function, which takes the enumeration, to the int signature of TNameOf. Null for
// a value without a name makes GetNamed fall back to the number.
const char* MediaTypeName(int value) {
    return av_get_media_type_string(static_cast<AVMediaType>(value));
}
int MediaTypeValue(const char* name) {
    // Starts at 0 because the unknown type is -1 and has no name, and strcmp must not be given
    // null. The comparison is case-sensitive: "video" matches, "Video" does not.
    for (int type = 0; type < AVMEDIA_TYPE_NB; ++type)
        if (std::strcmp(MediaTypeName(type), name) == 0) return type;
    return -1;
}
// The name is that of the codec's descriptor, not of an encoder or decoder: "h264" rather than
// "libx264".
const char* CodecDescriptorName(int value) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(static_cast<AVCodecID>(value));
    return descriptor ? descriptor->name : nullptr;
}
// Returns -1 for an unknown name, so that SetNamed goes on to try the text as a number.
int CodecValue(const char* name) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(name);
    return descriptor ? descriptor->id : -1;
}
// This and the four wrappers below give FFmpeg's colour name functions the signature of TNameOf.
// They answer null outside their tables, which GetNamed turns into a number.
const char* RangeName(int v) {
    return av_color_range_name(static_cast<AVColorRange>(v));
}
const char* PrimariesName(int v) {
    return av_color_primaries_name(static_cast<AVColorPrimaries>(v));
}
const char* TransferName(int v) {
    return av_color_transfer_name(static_cast<AVColorTransferCharacteristic>(v));
}
const char* SpaceName(int v) {
    return av_color_space_name(static_cast<AVColorSpace>(v));
}
const char* LocationName(int v) {
    return av_chroma_location_name(static_cast<AVChromaLocation>(v));
}

// --- Rationals, texts ------------------------------------------------------------------------

template <auto M> bool GetRational(const void* record, std::string& out) {
    // "::AVRational" is FFmpeg's struct; without the colons the name means this project's own
    // rational type, which the text functions work with. The two are converted member by member.
    const ::AVRational& value = Ref<M>(record);
    out = RationalToText({value.num, value.den});
    return true;
}
// "16:9", "30000/1001", "25"; an unreadable text stores nothing.
template <auto M> bool SetRational(void* record, std::string_view text) {
    const AVRational value = RationalFromText(text);
    // Tested before the assignment, so a refused text leaves the member as it was.
    if (value.Empty()) return false;
    Ref<M>(record) = ::AVRational{value.num, value.den};
    return true;
}
// The address of a rational inside its record, for paths that go on to "num" or "den". It is no
// array, so even the index 0 is refused.
template <auto M> void* Embedded(void* record, long long index) {
    return index < 0 ? &Ref<M>(record) : nullptr;
}

// A text of FFmpeg's: its own copy with 16 zeroed bytes after it; an empty text frees it.
bool StoreText(char*& member, std::string_view text) {
    // av_freep also sets the member to null, which GetText reads back as an empty text.
    if (text.empty()) {
        av_freep(&member);
        return true;
    }
    constexpr std::size_t kPadding = 16;
    // av_realloc allocates afresh when the member is null. On failure the old block stays valid
    // and the member still points to it, so the record is unchanged. `text` must not point into
    // the member's own block, which may be moved or freed before the copy. FFmpeg's allocator is
    // required because the record's owner frees the text with it.
    auto* copy = static_cast<char*>(av_realloc(member, text.size() + kPadding));
    if (!copy) return false;
    std::memcpy(copy, text.data(), text.size());
    // The first of these zeros is the terminator: a text of 5 bytes takes 21, with zeros from byte
    // 5 on.
    std::memset(copy + text.size(), 0, kPadding);
    member = copy;
    return true;
}

// An unset text and an empty one both read as "" and answer true.
template <auto M> bool GetText(const void* record, std::string& out) {
    const char* text = Ref<M>(record);
    out = text ? text : "";
    return true;
}
template <auto M> bool SetText(void* record, std::string_view text) {
    return StoreText(Ref<M>(record), text);
}

// "filename" was a fixed array of 1024 bytes; it is the URL now, cut where the array ended
// (before a character that would not have fitted whole).
constexpr std::size_t kFilenameBytes = 1024;
// text[end] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx), the cut
// moves back to the start of that character. With a three-byte character at bytes 1023 to 1025,
// byte 1024 is a continuation and byte 1023 is not, so 1023 bytes remain. The early return
// guarantees that text[1024] exists.
std::string_view CutFilename(std::string_view text) {
    if (text.size() <= kFilenameBytes) return text;
    std::size_t end = kFilenameBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}
// Cuts the answer alone; the record keeps its full URL, which the "url" row returns whole.
bool GetFilename(const void* record, std::string& out) {
    const char* url = static_cast<const AVFormatContext*>(record)->url;
    out = CutFilename(url ? url : "");
    return true;
}
// Replaces the same member as the "url" row, but with the shortened text.
bool SetFilename(void* record, std::string_view text) {
    return StoreText(static_cast<AVFormatContext*>(record)->url, CutFilename(text));
}

// --- Records and arrays ----------------------------------------------------------------------

template <auto M> void* Pointee(void* record, long long index) {
    // A null pointer in the record is returned as such, and the walk answers false for it.
    return index < 0 ? Ref<M>(record) : nullptr;
}
// The element at `index` of an array of record pointers counted by `Count`; the first one
// without an index.
template <auto Array, auto Count> void* Element(void* record, long long index) {
    // Widened to a signed type so that the comparison with the index is signed on both sides.
    const auto count = static_cast<long long>(Ref<Count>(record));
    // "streams.id" therefore means "streams[0].id". In an empty array 0 < 0 fails, so this default
    // is refused there too.
    const long long at = index < 0 ? 0 : index;
    auto* array = Ref<Array>(record);
    return array && at < count ? array[at] : nullptr;
}

// The address of the dictionary pointer rather than its value: adding the first entry makes FFmpeg
// create the dictionary and store it through this address.
template <auto M> AVDictionary** MetadataOf(void* record) {
    return &Ref<M>(record);
}

// --- Rows ------------------------------------------------------------------------------------

template <auto M> constexpr TFieldMember Number(std::string_view name) {
    // No nested type is given, so a path that goes on after a number, such as "width.num", fails
    // in the walk.
    return {name, TFieldKind::Value, GetNumber<M>, SetNumber<M>};
}
// The length of an array: writing it would let paths and FFmpeg reach beyond the array.
template <auto M> constexpr TFieldMember Count(std::string_view name) {
    // The null setter is what makes the row read-only: the walk answers false on writing, while
    // reading works as for other numbers.
    return {name, TFieldKind::Value, GetNumber<M>, nullptr};
}
template <auto M, TNameOf NameOf, TValueOf ValueOf>
constexpr TFieldMember Named(std::string_view name) {
    return {name, TFieldKind::Value, GetNamed<M, NameOf>, SetNamed<M, ValueOf>};
}
constexpr TFieldMember Untyped(std::string_view name) {
    // The accessors stay null because the walk answers true for this kind before looking at them,
    // whatever follows in the path. A read thus succeeds with an empty text.
    return {name, TFieldKind::Untyped};
}
// A record the paths do not enter: false, as at the end of a path. The channel counts and
// masks FFmpeg deprecated for `ch_layout` are refused the same way, rather than taken for
// metadata keys.
constexpr TFieldMember Opaque(std::string_view name) {
    // With neither a nested type nor a child function, a path that tries to go on is refused as
    // well.
    return {name, TFieldKind::Record};
}
template <auto M> constexpr TFieldMember Text(std::string_view name) {
    return {name, TFieldKind::Value, GetText<M>, SetText<M>};
}
constexpr TFieldMember Metadata() {
    // This row keeps "metadata" itself from being taken for a key of the dictionary.
    return {"metadata", TFieldKind::Dictionary};
}
template <auto M>
constexpr TFieldMember RecordPointer(std::string_view name, const TRecordType* type) {
    // The two nulls are the text accessors, which the walk does not use for records. Only the
    // address of `type` is needed, so the row can be constexpr before that type is defined.
    return {name, TFieldKind::Record, nullptr, nullptr, type, Pointee<M>};
}
template <auto Array, auto Count>
constexpr TFieldMember RecordArray(std::string_view name, const TRecordType* type) {
    return {name, TFieldKind::Record, nullptr, nullptr, type, Element<Array, Count>};
}

// `R` is resolved where the macro is used, so each table's namespace must define it first. The
// member's spelling becomes the name used in paths.
#define NUMBER(member) Number<&R::member>(#member)
#define COUNT(member) Count<&R::member>(#member)
#define TEXT(member) Text<&R::member>(#member)
#define CODEC_ID(member) Named<&R::member, CodecDescriptorName, CodecValue>(#member)
// Expands to five rows. The names are parameters because the records differ: the colour space is
// "color_space" in codec parameters and "colorspace" in a frame.
#define COLOURS(range, primaries, trc, space, location)                                            \
    Named<&R::range, RangeName, av_color_range_from_name>(#range),                                 \
        Named<&R::primaries, PrimariesName, av_color_primaries_from_name>(#primaries),             \
        Named<&R::trc, TransferName, av_color_transfer_from_name>(#trc),                           \
        Named<&R::space, SpaceName, av_color_space_from_name>(#space),                             \
        Named<&R::location, LocationName, av_chroma_location_from_name>(#location)

// A value and a record at once. At the end of a path it is read or written whole, as in
// "time_base=1/25"; with "time_base.den" the walk enters it through Embedded and finds "den" in
// the rational's table.
#define RATIONAL(member)                                                                           \
    TFieldMember {                                                                                 \
#member, TFieldKind::Value, GetRational < &R::member>, SetRational < &R::member>,          \
            &kRationalType, Embedded < &R::member>                                                 \
    }

namespace rational {
using R = ::AVRational;
constexpr TFieldMember kMembers[] = {NUMBER(num), NUMBER(den)};
} // namespace rational

namespace codec_parameters {
using R = AVCodecParameters;
// `format` stays a number because its meaning depends on codec_type: a pixel format for video, a
// sample format for audio.
constexpr TFieldMember kMembers[] = {
    Named<&R::codec_type, MediaTypeName, MediaTypeValue>("codec_type"),
    CODEC_ID(codec_id),
    NUMBER(codec_tag),
    Untyped("extradata"),
    COUNT(extradata_size),
    NUMBER(format),
    NUMBER(bit_rate),
    NUMBER(bits_per_coded_sample),
    NUMBER(bits_per_raw_sample),
    NUMBER(profile),
    NUMBER(level),
    NUMBER(width),
    NUMBER(height),
    RATIONAL(sample_aspect_ratio),
    NUMBER(field_order),
    COLOURS(color_range, color_primaries, color_trc, color_space, chroma_location),
    NUMBER(video_delay),
    Opaque("channel_layout"),
    Opaque("channels"),
    NUMBER(sample_rate),
    NUMBER(block_align),
    NUMBER(frame_size),
    NUMBER(initial_padding),
    NUMBER(trailing_padding),
    NUMBER(seek_preroll),
    Opaque("ch_layout"),
};
} // namespace codec_parameters

namespace frame {
using R = AVFrame;
// Writing a row changes that field and nothing else: a new width or height does not reallocate or
// rescale the picture, whose buffers are untyped here.
constexpr TFieldMember kMembers[] = {
    Untyped("data"),
    Untyped("linesize"),
    Untyped("extended_data"),
    NUMBER(width),
    NUMBER(height),
    NUMBER(nb_samples),
    NUMBER(format),
    NUMBER(key_frame),
    NUMBER(pict_type),
    RATIONAL(sample_aspect_ratio),
    NUMBER(pts),
    NUMBER(pkt_dts),
    RATIONAL(time_base),
    NUMBER(coded_picture_number),
    NUMBER(display_picture_number),
    NUMBER(quality),
    Untyped("opaque"),
    NUMBER(repeat_pict),
    NUMBER(interlaced_frame),
    NUMBER(top_field_first),
    NUMBER(palette_has_changed),
    NUMBER(reordered_opaque),
    NUMBER(sample_rate),
    Opaque("channel_layout"),
    Untyped("buf"),
    Untyped("extended_buf"),
    COUNT(nb_extended_buf),
    Untyped("side_data"),
    COUNT(nb_side_data),
    NUMBER(flags),
    COLOURS(color_range, color_primaries, color_trc, colorspace, chroma_location),
    NUMBER(best_effort_timestamp),
    NUMBER(pkt_pos),
    NUMBER(pkt_duration),
    Metadata(),
    NUMBER(decode_error_flags),
    Opaque("channels"),
    NUMBER(pkt_size),
    Untyped("hw_frames_ctx"),
    Untyped("opaque_ref"),
    NUMBER(crop_top),
    NUMBER(crop_bottom),
    NUMBER(crop_left),
    NUMBER(crop_right),
    Untyped("private_ref"),
    Opaque("ch_layout"),
};
} // namespace frame

namespace stream {
using R = AVStream;
// A row takes precedence over a metadata key of the same name, so adding one changes what existing
// paths reach. "codecpar" and "codec" lead to the same parameters.
constexpr TFieldMember kMembers[] = {
    Untyped("av_class"),
    NUMBER(index),
    NUMBER(id),
    Untyped("priv_data"),
    RATIONAL(time_base),
    NUMBER(start_time),
    NUMBER(duration),
    NUMBER(nb_frames),
    NUMBER(disposition),
    NUMBER(discard),
    RATIONAL(sample_aspect_ratio),
    Metadata(),
    RATIONAL(avg_frame_rate),
    Opaque("attached_pic"),
    Untyped("side_data"),
    COUNT(nb_side_data),
    NUMBER(event_flags),
    RATIONAL(r_frame_rate),
    RecordPointer<&R::codecpar>("codecpar", &kCodecParametersType),
    RecordPointer<&R::codecpar>("codec", &kCodecParametersType),
    NUMBER(pts_wrap_bits),
};
} // namespace stream

namespace chapter {
using R = AVChapter;
// A chapter's title has no row, so "chapters[0].title" reaches the metadata entry.
constexpr TFieldMember kMembers[] = {
    NUMBER(id), RATIONAL(time_base), NUMBER(start), NUMBER(end), Metadata(),
};
} // namespace chapter

namespace program {
using R = AVProgram;
constexpr TFieldMember kMembers[] = {
    NUMBER(id),
    NUMBER(flags),
    NUMBER(discard),
    Untyped("stream_index"),
    COUNT(nb_stream_indexes),
    Metadata(),
    NUMBER(program_num),
    NUMBER(pmt_pid),
    NUMBER(pcr_pid),
    NUMBER(pmt_version),
    NUMBER(start_time),
    NUMBER(end_time),
    NUMBER(pts_wrap_reference),
    NUMBER(pts_wrap_behavior),
};
} // namespace program

namespace format_context {
using R = AVFormatContext;
// The count rows bound the arrays that Element indexes, so they must stay read-only. The order of
// the rows does not matter as long as no name occurs twice.
constexpr TFieldMember kMembers[] = {
    Untyped("av_class"),
    Untyped("iformat"),
    Untyped("oformat"),
    Untyped("priv_data"),
    Untyped("pb"),
    NUMBER(ctx_flags),
    COUNT(nb_streams),
    RecordArray<&R::streams, &R::nb_streams>("streams", &kStreamType),
    TEXT(url),
    {"filename", TFieldKind::Value, GetFilename, SetFilename},
    NUMBER(start_time),
    NUMBER(duration),
    NUMBER(bit_rate),
    NUMBER(packet_size),
    NUMBER(max_delay),
    NUMBER(flags),
    NUMBER(probesize),
    NUMBER(max_analyze_duration),
    Untyped("key"),
    COUNT(keylen),
    COUNT(nb_programs),
    RecordArray<&R::programs, &R::nb_programs>("programs", &kProgramType),
    CODEC_ID(video_codec_id),
    CODEC_ID(audio_codec_id),
    CODEC_ID(subtitle_codec_id),
    NUMBER(max_index_size),
    NUMBER(max_picture_buffer),
    COUNT(nb_chapters),
    RecordArray<&R::chapters, &R::nb_chapters>("chapters", &kChapterType),
    Metadata(),
    NUMBER(start_time_realtime),
    NUMBER(fps_probe_size),
    NUMBER(error_recognition),
    Opaque("interrupt_callback"),
    NUMBER(debug),
    NUMBER(max_interleave_delta),
    NUMBER(strict_std_compliance),
    NUMBER(event_flags),
    NUMBER(max_ts_probe),
    NUMBER(avoid_negative_ts),
    NUMBER(ts_id),
    NUMBER(audio_preload),
    NUMBER(max_chunk_duration),
    NUMBER(max_chunk_size),
    NUMBER(use_wallclock_as_timestamps),
    NUMBER(avio_flags),
    NUMBER(duration_estimation_method),
    NUMBER(skip_initial_bytes),
    NUMBER(correct_ts_overflow),
    NUMBER(seek2any),
    NUMBER(flush_packets),
    NUMBER(probe_score),
    NUMBER(format_probesize),
    TEXT(codec_whitelist),
    TEXT(format_whitelist),
    NUMBER(io_repositioned),
    Untyped("video_codec"),
    Untyped("audio_codec"),
    Untyped("subtitle_codec"),
    Untyped("data_codec"),
    NUMBER(metadata_header_padding),
    Untyped("opaque"),
    Untyped("control_message_cb"),
    NUMBER(output_ts_offset),
    Untyped("dump_separator"),
    CODEC_ID(data_codec_id),
    TEXT(protocol_whitelist),
    Untyped("io_open"),
    Untyped("io_close"),
    TEXT(protocol_blacklist),
    NUMBER(max_streams),
    NUMBER(skip_estimate_duration_from_pts),
    NUMBER(max_probe_packets),
    Untyped("io_close2"),
};
} // namespace format_context

#undef NUMBER
#undef COUNT
#undef TEXT
#undef CODEC_ID
#undef COLOURS
#undef RATIONAL

} // namespace

// This type and the next have no metadata function, so an unknown name below them, as in
// "codec.title", answers false instead of becoming a key.
const TRecordType kRationalType{"AVRational", rational::kMembers};
const TRecordType kCodecParametersType{"AVCodecParameters", codec_parameters::kMembers};
// From here on the types carry a dictionary: an unknown name is looked up in it on reading and
// stored in it on writing.
const TRecordType kFrameType{"AVFrame", frame::kMembers, MetadataOf<&AVFrame::metadata>};
const TRecordType kStreamType{"AVStream", stream::kMembers, MetadataOf<&AVStream::metadata>};
const TRecordType kChapterType{"AVChapter", chapter::kMembers, MetadataOf<&AVChapter::metadata>};
const TRecordType kProgramType{"AVProgram", program::kMembers, MetadataOf<&AVProgram::metadata>};
// The root for paths on a format context; a bare "title" reaches the container's own metadata,
// while "streams[0].title" reaches that stream's.
const TRecordType kFormatContextType{"AVFormatContext", format_context::kMembers,
                                     MetadataOf<&AVFormatContext::metadata>};

} // namespace pelvor::field_paths
