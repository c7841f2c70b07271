/*
 * Answers a ProbeQuestion inside the process: it opens the file with libavformat and libavcodec
 * and writes the sections ffprobe would print. Run leads: it opens the file and its decoders,
 * marks the selected streams, reads the packets if they are to be shown or counted, and then
 * writes programs, streams, chapters and format. Reading comes before the streams because
 * ShowStream prints the counts it leaves in file_. The methods share one writer, so each Open of a
 * section needs its Close in nested order. What cannot be told alike is thrown as ProbeNotTold.
 */
#include "tests/media/probe_reading.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/hash.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "media/av_owners.h"

namespace pelvor::test {
namespace {

using S = ProbeSection;

// The product is taken in double and printed with six decimals: 3003 ticks of 1/90000 give
// "0.033367". A missing timestamp has to be sorted out before this call, as Time does.
std::string TimeText(std::int64_t ts, AVRational time_base) {
    char text[128];
    std::snprintf(text, sizeof text, "%f", double(ts) * av_q2d(time_base));
    return text;
}

// The two terms are printed as they stand, neither reduced nor divided, so an unset rate of 0/0
// comes out as "0/0".
std::string ProbeRatio(AVRational q, char separator) {
    return std::to_string(q.num) + separator + std::to_string(q.den);
}

// The pattern must hold exactly one conversion for an unsigned value, since the compiler cannot
// check a format passed in this way. "0x%04x" with 27 gives "0x001b".
std::string ProbeHex(const char* pattern, unsigned value) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// A display matrix as ffprobe prints it: three rows of three numbers after their offsets.
std::string DisplayMatrix(const std::uint8_t* data) {
    std::string text = "\n";
    char cell[32];
    for (int row = 0; row < 3; ++row) {
        // The label is the row's number, not a byte position: the rows start with 00000000,
        // 00000001 and 00000002.
        std::snprintf(cell, sizeof cell, "%08x: ", row);
        text += cell;
        for (int column = 0; column < 3; ++column) {
            // The entries are 32-bit numbers in the machine's own byte order, read row by row: row
            // 1, column 2 starts at byte 20. The cast to a signed type keeps negative entries
            // negative. The data must hold 36 bytes, which ShowSideData checks before calling.
            std::snprintf(cell, sizeof cell, " %11d",
                          std::int32_t(AV_RN32(data + 4 * (3 * row + column))));
            text += cell;
        }
        text += "\n";
    }
    return text;
}

// One opened file with ffprobe's per-stream state.
struct OpenedProbeFile {
    TAvInputContextPtr input;
    unsigned stream_count = 0; // the streams found on opening; later ones are never shown
    // Indexed by stream like the vectors below. An entry stays null where libavcodec has no
    // decoder for the stream, so each use has to test it.
    std::vector<TAvCodecContextPtr> decoders;
    std::vector<bool> selected;
    // Frames that came out of the decoders and packets that were read, both zero until ReadPackets
    // has run.
    std::vector<std::uint64_t> frames, packets;
};

// One object answers one question: Run is called once and leaves its counts and decoders in file_.
// The question is held by reference and must outlive the object.
class InProcessProbe {
public:
    InProcessProbe(const ProbeQuestion& question, FILE* out)
        : q_(question), w_(question.selection, question.format, out) {}
    int Run();

private:
    int Open();
    void ReadPackets();
    bool DecodeStep(const AVPacket& packet, AVFrame& frame, bool& packet_new);
    void Time(const char* key, std::int64_t ts, AVRational time_base, bool duration);
    void Timestamp(const char* key, std::int64_t ts, bool duration);
    void ShowPacket(const AVPacket& packet);
    void ShowSideData(const AVPacketSideData* side_data, int count, S list, S item);
    void ShowTags(const AVDictionary* tags, S section);
    void ShowPrograms();
    void ShowStream(unsigned index, bool in_program);
    void ShowStreamKind(const AVStream& stream, const AVCodecContext* decoder);
    void ShowDisposition(const AVStream& stream, S section);
    void ShowChapters();
    void ShowFormat();
    void DataHash(const char* key, const std::uint8_t* data, int size);

    const ProbeQuestion& q_;
    ProbeTextWriter w_;
    OpenedProbeFile file_;
};

// Returns 0, or the negative libav error after logging its text. A decoder that exists but cannot
// be set up or opened is thrown instead, since the answer could not be finished.
int InProcessProbe::Open() {
    AVDictionary* options = nullptr;
    // This option belongs to the MPEG-TS demuxer. Other demuxers leave it unused in the
    // dictionary, which is freed below whether or not the opening worked.
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    AVFormatContext* opened = nullptr;
    int status = avformat_open_input(&opened, q_.file.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (status >= 0) {
        // Ownership is taken after a successful opening because avformat_open_input frees the
        // context itself when it fails. From here on a failing avformat_find_stream_info leaves
        // the context to file_.
        file_.input.reset(opened);
        status = avformat_find_stream_info(opened, nullptr);
    }
    if (status < 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(status, reason, sizeof reason);
        av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", q_.file.c_str(), reason);
        return status;
    }
    // Some formats add streams while packets are read, so nb_streams can grow later. The
    // per-stream vectors keep this size, and stream indexes from packets and programs are checked
    // against it.
    file_.stream_count = opened->nb_streams;
    file_.decoders.resize(opened->nb_streams);
    for (unsigned i = 0; i < opened->nb_streams; ++i) {
        const AVStream& stream = *opened->streams[i];
        const AVCodec* codec = stream.codecpar->codec_id == AV_CODEC_ID_PROBE
                                   ? nullptr
                                   : avcodec_find_decoder(stream.codecpar->codec_id);
        // A stream without a decoder is not an error: its slot stays null and ShowStream leaves
        // out or marks as missing what a decoder would have told.
        if (!codec) continue;
        TAvCodecContextPtr decoder(avcodec_alloc_context3(codec));
        if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0)
            throw ProbeNotTold("decoder set-up");
        // Packet times reach the decoder in the stream's time base, so the decoder is told of it
        // before it is opened.
        decoder->pkt_timebase = stream.time_base;
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
            throw ProbeNotTold("decoder open"); // ffprobe gives up whole here
        file_.decoders[i] = std::move(decoder);
    }
    return 0;
}

int InProcessProbe::Run() {
    // The root section is opened before the file, so a file that cannot be opened still yields an
    // empty root, along with the return value 1.
    w_.Open(S::Root);
    const int status = Open();
    if (status < 0) {
        w_.Close();
        return 1;
    }
    AVFormatContext* input = file_.input.get();
    file_.selected.assign(file_.stream_count, true);
    file_.frames.assign(file_.stream_count, 0);
    file_.packets.assign(file_.stream_count, 0);
    for (unsigned i = 0; i < file_.stream_count; ++i) {
        if (!q_.streams.empty()) {
            // The result is negative for a specifier that cannot be parsed, zero for no match and
            // positive for a match. With "v:0" the first video stream stays selected and the
            // others are cleared.
            const int match =
                avformat_match_stream_specifier(input, input->streams[i], q_.streams.c_str());
            if (match < 0) throw ProbeNotTold("stream specifier not told here");
            file_.selected[i] = match > 0;
        }
        // The demuxer may drop these packets but need not, so ReadPackets tests the selection
        // again.
        if (!file_.selected[i]) input->streams[i]->discard = AVDISCARD_ALL;
    }
    // Counting needs the same pass over the file as showing, but then no packet section is
    // written. This has to precede the streams, which print the counts, and it can happen just
    // once as it reads the input to its end.
    if (q_.selection.Shows(S::Packets) || q_.count_frames || q_.count_packets) {
        const bool shown = q_.selection.Shows(S::Packets);
        if (shown) w_.Open(S::Packets);
        ReadPackets();
        if (shown) w_.Close();
    }
    if (q_.selection.Shows(S::Programs)) ShowPrograms();
    if (q_.selection.Shows(S::Streams)) {
        w_.Open(S::Streams);
        for (unsigned i = 0; i < file_.stream_count; ++i)
            if (file_.selected[i]) ShowStream(i, false);
        w_.Close();
    }
    if (q_.selection.Shows(S::Chapters)) ShowChapters();
    if (q_.selection.Shows(S::Format)) ShowFormat();
    w_.Close();
    return 0;
}

// ffprobe's process_frame: one step of a stream's decoder, true while it gives frames or
// still has the packet to take.
bool InProcessProbe::DecodeStep(const AVPacket& packet, AVFrame& frame, bool& packet_new) {
    const unsigned index = unsigned(packet.stream_index);
    AVCodecContext* decoder = file_.decoders[index].get();
    const AVMediaType type = file_.input->streams[index]->codecpar->codec_type;
    bool got = false;
    // A stream that cannot be decoded, such as data or an attachment, uses up its packet at once,
    // so the result is false and the caller's loop ends.
    if (!decoder || (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO &&
                     type != AVMEDIA_TYPE_SUBTITLE)) {
        packet_new = false;
    } else if (type == AVMEDIA_TYPE_SUBTITLE) {
        AVSubtitle subtitle{};
        int got_subtitle = 0;
        // A subtitle packet is decoded in one call. If that gives a subtitle the step returns
        // true, and the next step, with no packet left, returns false and ends the loop.
        const int status = packet_new ? avcodec_decode_subtitle2(decoder, &subtitle, &got_subtitle,
                                                                 const_cast<AVPacket*>(&packet))
                                      : 0;
        packet_new = false;
        if (status < 0) return false;
        got = got_subtitle != 0;
        if (got) avsubtitle_free(&subtitle);
    } else {
        int status = 0;
        if (packet_new) {
            status = avcodec_send_packet(decoder, &packet);
            // The decoder takes no more input until a frame is fetched. packet_new stays true, so
            // the same packet is sent again in the next step, after the receive below has made
            // room.
            if (status == AVERROR(EAGAIN)) {
                status = 0;
            } else if (status >= 0 || status == AVERROR_EOF) {
                status = 0;
                packet_new = false;
            }
        }
        // Any other error drops the rest of this packet: false ends the caller's loop, and reading
        // goes on with the next packet.
        if (status < 0) return false;
        status = avcodec_receive_frame(decoder, &frame);
        // EAGAIN means the decoder wants more input and EOF that it is drained. Both are ordinary
        // ends that give no frame.
        if (status < 0 && status != AVERROR(EAGAIN) && status != AVERROR_EOF) return false;
        got = status >= 0;
        // Just the number of frames matters, so the picture or sound is released at once and the
        // frame can be reused.
        av_frame_unref(&frame);
    }
    if (got) ++file_.frames[index];
    // For a packet that holds one frame, the first step sends it, gets the frame and returns true.
    // The second finds nothing more and returns false. A decoder that delays its output returns
    // false at first and gives the frame with a later packet.
    return got || packet_new;
}

void InProcessProbe::ReadPackets() {
    AVFormatContext* input = file_.input.get();
    const TAvPacketPtr packet(av_packet_alloc());
    const TAvFramePtr frame(av_frame_alloc());
    // The end of the file and a read error end the loop alike, so a damaged file is answered with
    // what could be read up to there.
    while (av_read_frame(input, packet.get()) == 0) {
        const unsigned index = unsigned(packet->stream_index);
        // The bound is tested first, because a stream that turned up during reading has no entry
        // in selected, packets or decoders.
        if (index < file_.stream_count && file_.selected[index]) {
            if (q_.selection.Shows(S::Packets) || q_.count_packets) {
                if (q_.selection.Shows(S::Packets)) ShowPacket(*packet);
                // Packets are counted when they are shown too, so nb_read_packets has a value then
                // even without "-count_packets".
                ++file_.packets[index];
            }
            // The work is done in the loop's condition: DecodeStep is repeated on the same packet
            // until it has neither a frame nor an unsent packet. Without count_frames it is not
            // called at all.
            for (bool packet_new = true;
                 q_.count_frames && DecodeStep(*packet, *frame, packet_new);) {
            }
        }
        // The packet's buffer is released before the next read, for skipped streams as well. It
        // also leaves the packet empty for the draining below.
        av_packet_unref(packet.get());
    }
    // The frames the decoders still hold.
    for (unsigned i = 0; q_.count_frames && i < file_.stream_count; ++i) {
        // The packet has no data now, which tells a decoder that its stream has ended, so it hands
        // out the frames it held back. The stream index is set because DecodeStep finds the
        // decoder by it.
        packet->stream_index = int(i);
        for (bool packet_new = true; DecodeStep(*packet, *frame, packet_new);) {
        }
        // Flushing takes the decoder out of its drained state.
        if (file_.decoders[i]) avcodec_flush_buffers(file_.decoders[i].get());
    }
}

// A point in time is missing when it equals AV_NOPTS_VALUE, a duration when it is 0. So a start of
// 0 prints "0.000000", while a duration of 0 goes out as the optional "N/A".
void InProcessProbe::Time(const char* key, std::int64_t ts, AVRational time_base, bool duration) {
    if ((!duration && ts == AV_NOPTS_VALUE) || (duration && ts == 0))
        w_.Optional(key, "N/A");
    else
        w_.Text(key, TimeText(ts, time_base));
}

// Follows the same rule for a missing value as Time, but prints the raw ticks. The two are called
// in pairs for one value, so their tests have to agree.
void InProcessProbe::Timestamp(const char* key, std::int64_t ts, bool duration) {
    if ((!duration && ts == AV_NOPTS_VALUE) || (duration && ts == 0))
        w_.Optional(key, "N/A");
    else
        w_.Integer(key, ts);
}

void InProcessProbe::ShowPacket(const AVPacket& packet) {
    // The index needs no test here because ReadPackets has checked it against the stream count.
    const AVStream& stream = *file_.input->streams[packet.stream_index];
    w_.Open(S::Packet);
    const char* type = av_get_media_type_string(stream.codecpar->codec_type);
    w_.Text("codec_type", type ? type : "unknown");
    w_.Integer("stream_index", packet.stream_index);
    Timestamp("pts", packet.pts, false);
    Time("pts_time", packet.pts, stream.time_base, false);
    Timestamp("dts", packet.dts, false);
    Time("dts_time", packet.dts, stream.time_base, false);
    Timestamp("duration", packet.duration, true);
    Time("duration_time", packet.duration, stream.time_base, true);
    w_.Text("size", std::to_string(packet.size));
    // A demuxer sets the position to -1 when it does not know where in the file the packet began.
    if (packet.pos != -1)
        w_.Text("pos", std::to_string(packet.pos));
    else
        w_.Optional("pos", "N/A");
    // There are two characters whatever the flags are, so a plain key frame gives "K_" and a
    // packet with neither flag "__".
    w_.Text("flags", std::string{packet.flags & AV_PKT_FLAG_KEY ? 'K' : '_',
                                 packet.flags & AV_PKT_FLAG_DISCARD ? 'D' : '_'});
    if (packet.side_data_elems) {
        std::size_t size = 0;
        // This side data packs keys and values as strings one after another. They are unpacked
        // into a dictionary so that ShowTags can print them like any other tags, and the same
        // entry is still named in the side data list below.
        const std::uint8_t* strings =
            av_packet_get_side_data(&packet, AV_PKT_DATA_STRINGS_METADATA, &size);
        if (strings && size && q_.selection.Shows(S::PacketTags)) {
            AVDictionary* tags = nullptr;
            if (av_packet_unpack_dictionary(strings, size, &tags) >= 0)
                ShowTags(tags, S::PacketTags);
            av_dict_free(&tags);
        }
        ShowSideData(packet.side_data, packet.side_data_elems, S::PacketSideDataList,
                     S::PacketSideData);
    }
    DataHash("data_hash", packet.data, packet.size);
    w_.Close();
}

// Side data: the skipped samples' fields; the other types ffprobe gives fields of are not
// told here, unless no field but the type is asked.
void InProcessProbe::ShowSideData(const AVPacketSideData* side_data, int count, S list, S item) {
    static const std::set<AVPacketSideDataType> kTypesWithFields = {
        AV_PKT_DATA_DISPLAYMATRIX,       AV_PKT_DATA_STEREO3D,
        AV_PKT_DATA_SPHERICAL,           AV_PKT_DATA_MASTERING_DISPLAY_METADATA,
        AV_PKT_DATA_CONTENT_LIGHT_LEVEL, AV_PKT_DATA_DOVI_CONF,
        AV_PKT_DATA_AUDIO_SERVICE_TYPE};
    static const char* const kSkipFields[] = {"skip_samples", "discard_padding", "skip_reason",
                                              "discard_reason"};
    // The list is opened even for a count of 0, so both callers test for side data first.
    w_.Open(list);
    for (int i = 0; i < count; ++i) {
        const AVPacketSideData& data = side_data[i];
        const char* name = av_packet_side_data_name(data.type);
        w_.Open(item);
        w_.Text("side_data_type", name ? name : "unknown");
        // Nine numbers of four bytes make 36. A shorter matrix fails here and reaches the last
        // branch, since its type is in kTypesWithFields too.
        if (data.type == AV_PKT_DATA_DISPLAYMATRIX && data.size >= 9 * 4) {
            w_.Text("displaymatrix", DisplayMatrix(data.data));
            // ffprobe prints the angle as an integer, cut toward zero.
            w_.Integer("rotation", (long long)av_display_rotation_get(
                                       reinterpret_cast<const std::int32_t*>(data.data)));
        } else if (data.type == AV_PKT_DATA_CPB_PROPERTIES &&
                   data.size >= sizeof(AVCPBProperties)) {
            // The bytes are copied into a real structure because the side data is a plain byte
            // buffer.
            AVCPBProperties properties;
            std::memcpy(&properties, data.data, sizeof properties);
            w_.Integer("max_bitrate", properties.max_bitrate);
            w_.Integer("min_bitrate", properties.min_bitrate);
            w_.Integer("avg_bitrate", properties.avg_bitrate);
            w_.Integer("buffer_size", properties.buffer_size);
            // An unknown delay is stored as the largest unsigned 64-bit value, which this cast
            // turns into -1.
            w_.Integer("vbv_delay", (long long)properties.vbv_delay);
        } else if (data.type == AV_PKT_DATA_MPEGTS_STREAM_ID && data.size >= 1) {
            w_.Integer("id", data.data[0]);
        } else if (data.type == AV_PKT_DATA_SKIP_SAMPLES && data.size == 10) {
            // The ten bytes are two little-endian 32-bit numbers followed by two single bytes. A
            // first group of 40 04 00 00 in hexadecimal gives 1088 samples to skip.
            w_.Integer(kSkipFields[0], AV_RL32(data.data));
            w_.Integer(kSkipFields[1], AV_RL32(data.data + 4));
            w_.Integer(kSkipFields[2], AV_RL8(data.data + 8));
            w_.Integer(kSkipFields[3], AV_RL8(data.data + 9));
        } else if (kTypesWithFields.count(data.type) &&
                   !q_.selection.PrintsOnly(item, "side_data_type")) {
            throw ProbeNotTold("side data fields not told here");
        }
        w_.Close();
    }
    w_.Close();
}

void InProcessProbe::ShowTags(const AVDictionary* tags, S section) {
    // Without a dictionary no section is opened, not even an empty one.
    if (!tags) return;
    w_.Open(section);
    for (const AVDictionaryEntry* tag = nullptr;
         (tag = av_dict_get(tags, "", tag, AV_DICT_IGNORE_SUFFIX));) {
        const std::string value = tag->value;
        // ffprobe checks a tag's text as UTF-8; this reader takes plain ASCII only.
        for (const char c : value + tag->key)
            if (static_cast<unsigned char>(c) >= 0x80) throw ProbeNotTold("tag text not told here");
        w_.Text(tag->key, value);
    }
    w_.Close();
}

void InProcessProbe::ShowPrograms() {
    // A programme's own fields are not told here, only the streams it holds.
    if (q_.selection.Shows(S::ProgramTags) || !q_.selection.PrintsOnly(S::Program, {}))
        throw ProbeNotTold("program fields not told here");
    const AVFormatContext& input = *file_.input;
    w_.Open(S::Programs);
    for (unsigned p = 0; p < input.nb_programs; ++p) {
        const AVProgram* program = input.programs[p];
        if (!program) continue;
        w_.Open(S::Program);
        w_.Open(S::ProgramStreams);
        for (unsigned i = 0; i < program->nb_stream_indexes; ++i) {
            const unsigned index = program->stream_index[i];
            // A programme may name a stream that was found too late or was not selected. A stream
            // that belongs to two programmes is shown under both.
            if (index < file_.stream_count && file_.selected[index]) ShowStream(index, true);
        }
        w_.Close();
        w_.Close();
    }
    w_.Close();
}

// The fields are the same in both places: in_program chooses the names of the sections they are
// written under. The index must be below stream_count, as decoders, frames and packets are read
// with it.
void InProcessProbe::ShowStream(unsigned index, bool in_program) {
    const AVFormatContext& input = *file_.input;
    const AVStream& stream = *input.streams[index];
    const AVCodecParameters& codec = *stream.codecpar;
    const AVCodecContext* decoder = file_.decoders[index].get();
    w_.Open(in_program ? S::ProgramStream : S::Stream);
    w_.Integer("index", stream.index);
    // The descriptor comes from the codec's id, so the names are known even where no decoder is.
    if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.codec_id)) {
        w_.Text("codec_name", descriptor->name);
        w_.Text("codec_long_name", descriptor->long_name ? descriptor->long_name : "unknown");
    } else {
        w_.Optional("codec_name", "unknown");
        w_.Optional("codec_long_name", "unknown");
    }
    // A profile falls back in steps: its name, then its bare number if libavcodec has no name for
    // it, and the optional "unknown" if it was never set.
    if (const char* profile = avcodec_profile_name(codec.codec_id, codec.profile))
        w_.Text("profile", profile);
    else if (codec.profile != FF_PROFILE_UNKNOWN)
        w_.Text("profile", std::to_string(codec.profile));
    else
        w_.Optional("profile", "unknown");
    const char* type = av_get_media_type_string(codec.codec_type);
    w_.Text("codec_type", type ? type : "unknown");
    char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
    // The tag's bytes are read from the lowest up, so 0x31637661 is shown as "avc1". A tag of 0
    // gives "[0][0][0][0]" here and "0x0000" in the next field.
    w_.Text("codec_tag_string", av_fourcc_make_string(tag, codec.codec_tag));
    w_.Text("codec_tag", ProbeHex("0x%04x", codec.codec_tag));
    ShowStreamKind(stream, decoder);
    // The private data can be searched for options just when the codec has a class for it. Options
    // marked for export are values the decoder found in the stream, and they are printed under
    // their own names.
    if (decoder && decoder->codec->priv_class) {
        for (const AVOption* option = nullptr;
             (option = av_opt_next(decoder->priv_data, option));) {
            std::uint8_t* value = nullptr;
            if (!(option->flags & AV_OPT_FLAG_EXPORT) ||
                av_opt_get(decoder->priv_data, option->name, 0, &value) < 0)
                continue;
            // av_opt_get allocates the text, so it is freed after the writer has had it.
            w_.Text(option->name, reinterpret_cast<const char*>(value));
            av_free(value);
        }
    }
    // Formats with this flag have stream ids that mean something to a user, as in MPEG-TS, where
    // id 256 is shown as "0x100".
    if (input.iformat->flags & AVFMT_SHOW_IDS)
        w_.Text("id", ProbeHex("0x%x", unsigned(stream.id)));
    else
        w_.Optional("id", "N/A");
    w_.Text("r_frame_rate", ProbeRatio(stream.r_frame_rate, '/'));
    w_.Text("avg_frame_rate", ProbeRatio(stream.avg_frame_rate, '/'));
    w_.Text("time_base", ProbeRatio(stream.time_base, '/'));
    Timestamp("start_pts", stream.start_time, false);
    Time("start_time", stream.start_time, stream.time_base, false);
    // A stream of unknown length holds AV_NOPTS_VALUE, so its duration is tested like a point in
    // time and a real 0 is printed.
    Timestamp("duration_ts", stream.duration, false);
    Time("duration", stream.duration, stream.time_base, false);
    // Zero and negative values both stand for unknown here. The 0 passed below where there is no
    // decoder therefore comes out as "N/A".
    const auto positive = [this](const char* key, std::int64_t value) {
        if (value > 0)
            w_.Text(key, std::to_string(value));
        else
            w_.Optional(key, "N/A");
    };
    positive("bit_rate", codec.bit_rate);
    positive("max_bit_rate", decoder ? decoder->rc_max_rate : 0);
    positive("bits_per_raw_sample", decoder ? decoder->bits_per_raw_sample : 0);
    const auto counted = [this](const char* key, std::int64_t value) {
        if (value != 0)
            w_.Text(key, std::to_string(value));
        else
            w_.Optional(key, "N/A");
    };
    counted("nb_frames", stream.nb_frames);
    // Both counts were left by ReadPackets. If nothing was counted they are still 0 and come out
    // as "N/A".
    counted("nb_read_frames", std::int64_t(file_.frames[index]));
    counted("nb_read_packets", std::int64_t(file_.packets[index]));
    if (codec.extradata_size > 0) {
        w_.Integer("extradata_size", codec.extradata_size);
        DataHash("extradata_hash", codec.extradata, codec.extradata_size);
    }
    if (q_.selection.Shows(S::StreamDisposition) || q_.selection.Shows(S::ProgramStreamDisposition))
        ShowDisposition(stream, in_program ? S::ProgramStreamDisposition : S::StreamDisposition);
    if (q_.selection.Shows(S::StreamTags) || q_.selection.Shows(S::ProgramStreamTags))
        ShowTags(stream.metadata, in_program ? S::ProgramStreamTags : S::StreamTags);
    if (stream.nb_side_data)
        ShowSideData(stream.side_data, stream.nb_side_data, S::StreamSideDataList,
                     S::StreamSideData);
    w_.Close();
}

void InProcessProbe::ShowStreamKind(const AVStream& stream, const AVCodecContext* decoder) {
    const AVCodecParameters& codec = *stream.codecpar;
    // A field is given as plain text when it has a name and is known, and otherwise as the
    // optional "unknown". A null name is therefore allowed.
    const auto named = [this](const char* key, const char* name, bool known) {
        if (name && known)
            w_.Text(key, name);
        else
            w_.Optional(key, "unknown");
    };
    if (codec.codec_type == AVMEDIA_TYPE_VIDEO) {
        w_.Integer("width", codec.width);
        w_.Integer("height", codec.height);
        // These values live in the decoder, not in the stream's parameters, so without a decoder
        // the fields are left out altogether.
        if (decoder) {
            w_.Integer("coded_width", decoder->coded_width);
            w_.Integer("coded_height", decoder->coded_height);
            w_.Integer("closed_captions",
                       !!(decoder->properties & FF_CODEC_PROPERTY_CLOSED_CAPTIONS));
            w_.Integer("film_grain", !!(decoder->properties & FF_CODEC_PROPERTY_FILM_GRAIN));
        }
        w_.Integer("has_b_frames", codec.video_delay);
        // The ratio is chosen from what the container and the codec say. A numerator of 0 means
        // unknown, and then the display ratio cannot be worked out either.
        const AVRational sar = av_guess_sample_aspect_ratio(
            file_.input.get(), const_cast<AVStream*>(&stream), nullptr);
        if (sar.num) {
            w_.Text("sample_aspect_ratio", ProbeRatio(sar, ':'));
            AVRational dar{};
            // The picture's size is multiplied by the pixel ratio and reduced: 720x576 with 16:15
            // gives 11520:8640, which is 4:3. Widening to 64 bits first keeps the products from
            // overflowing, and the last argument bounds both terms.
            av_reduce(&dar.num, &dar.den, std::int64_t(codec.width) * sar.num,
                      std::int64_t(codec.height) * sar.den, 1024 * 1024);
            w_.Text("display_aspect_ratio", ProbeRatio(dar, ':'));
        } else {
            w_.Optional("sample_aspect_ratio", "N/A");
            w_.Optional("display_aspect_ratio", "N/A");
        }
        named("pix_fmt", av_get_pix_fmt_name(AVPixelFormat(codec.format)), true);
        w_.Integer("level", codec.level);
        named("color_range", av_color_range_name(codec.color_range),
              codec.color_range != AVCOL_RANGE_UNSPECIFIED);
        named("color_space", av_color_space_name(codec.color_space),
              codec.color_space != AVCOL_SPC_UNSPECIFIED);
        named("color_transfer", av_color_transfer_name(codec.color_trc),
              codec.color_trc != AVCOL_TRC_UNSPECIFIED);
        named("color_primaries", av_color_primaries_name(codec.color_primaries),
              codec.color_primaries != AVCOL_PRI_UNSPECIFIED);
        // ffprobe names an unspecified chroma location, unlike the colour fields.
        named("chroma_location", av_chroma_location_name(codec.chroma_location), true);
        static const std::map<AVFieldOrder, const char*> kFieldOrders = {
            {AV_FIELD_PROGRESSIVE, "progressive"},
            {AV_FIELD_TT, "tt"},
            {AV_FIELD_BB, "bb"},
            {AV_FIELD_TB, "tb"},
            {AV_FIELD_BT, "bt"}};
        const auto order = kFieldOrders.find(codec.field_order);
        // An order that is not in the table, such as AV_FIELD_UNKNOWN, passes a null name and so
        // prints "unknown".
        named("field_order", order == kFieldOrders.end() ? nullptr : order->second, true);
        if (decoder) w_.Integer("refs", decoder->refs);
    } else if (codec.codec_type == AVMEDIA_TYPE_AUDIO) {
        named("sample_fmt", av_get_sample_fmt_name(AVSampleFormat(codec.format)), true);
        w_.Text("sample_rate", std::to_string(codec.sample_rate));
        w_.Integer("channels", codec.ch_layout.nb_channels);
        char layout[128] = {};
        // With an unspecified order the number of channels is known but not their places, so
        // nothing is described and the layout is "unknown".
        if (codec.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_describe(&codec.ch_layout, layout, sizeof layout);
        named("channel_layout", layout, codec.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC);
        // This is 0 for codecs without a fixed sample size, such as AAC, and the 0 is printed as
        // it is.
        w_.Integer("bits_per_sample", av_get_bits_per_sample(codec.codec_id));
    } else if (codec.codec_type == AVMEDIA_TYPE_SUBTITLE) {
        const auto size = [this](const char* key, int value) {
            if (value)
                w_.Integer(key, value);
            else
                w_.Optional(key, "N/A");
        };
        size("width", codec.width);
        size("height", codec.height);
    }
}

void InProcessProbe::ShowDisposition(const AVStream& stream, S section) {
    // An array keeps the entries in the order they are printed. Each one is written whether set or
    // not, so a default stream has default=1 and a 0 for every flag it lacks.
    static const std::pair<int, const char*> kDispositions[] = {
        {AV_DISPOSITION_DEFAULT, "default"},
        {AV_DISPOSITION_DUB, "dub"},
        {AV_DISPOSITION_ORIGINAL, "original"},
        {AV_DISPOSITION_COMMENT, "comment"},
        {AV_DISPOSITION_LYRICS, "lyrics"},
        {AV_DISPOSITION_KARAOKE, "karaoke"},
        {AV_DISPOSITION_FORCED, "forced"},
        {AV_DISPOSITION_HEARING_IMPAIRED, "hearing_impaired"},
        {AV_DISPOSITION_VISUAL_IMPAIRED, "visual_impaired"},
        {AV_DISPOSITION_CLEAN_EFFECTS, "clean_effects"},
        {AV_DISPOSITION_ATTACHED_PIC, "attached_pic"},
        {AV_DISPOSITION_TIMED_THUMBNAILS, "timed_thumbnails"},
        {AV_DISPOSITION_CAPTIONS, "captions"},
        {AV_DISPOSITION_DESCRIPTIONS, "descriptions"},
        {AV_DISPOSITION_METADATA, "metadata"},
        {AV_DISPOSITION_DEPENDENT, "dependent"},
        {AV_DISPOSITION_STILL_IMAGE, "still_image"}};
    w_.Open(section);
    for (const auto& [flag, name] : kDispositions)
        w_.Integer(name, !!(stream.disposition & flag));
    w_.Close();
}

void InProcessProbe::ShowChapters() {
    const AVFormatContext& input = *file_.input;
    w_.Open(S::Chapters);
    for (unsigned i = 0; i < input.nb_chapters; ++i) {
        const AVChapter& chapter = *input.chapters[i];
        w_.Open(S::Chapter);
        w_.Integer("id", chapter.id);
        w_.Text("time_base", ProbeRatio(chapter.time_base, '/'));
        // The bounds are given twice, in ticks and in seconds: with a time base of 1/1000 a start
        // of 1500 is followed by "1.500000".
        w_.Integer("start", chapter.start);
        Time("start_time", chapter.start, chapter.time_base, false);
        w_.Integer("end", chapter.end);
        Time("end_time", chapter.end, chapter.time_base, false);
        if (q_.selection.Shows(S::ChapterTags)) ShowTags(chapter.metadata, S::ChapterTags);
        w_.Close();
    }
    w_.Close();
}

// "-show_data_hash": the algorithm's name, a colon and the digest in hexadecimal.
void InProcessProbe::DataHash(const char* key, const std::uint8_t* data, int size) {
    // Without "-show_data_hash" the field is left out, so callers need not test for it.
    if (q_.hash.empty()) return;
    AVHashContext* hash = nullptr;
    if (av_hash_alloc(&hash, q_.hash.c_str()) < 0) throw ProbeNotTold("unknown hash");
    av_hash_init(hash);
    av_hash_update(hash, data, std::size_t(size));
    // Each byte of the digest takes two digits, and one more place ends the string: MD5's 16 bytes
    // fill 32 digits and the terminator.
    char digest[AV_HASH_MAX_SIZE * 2 + 1] = {};
    av_hash_final_hex(hash, reinterpret_cast<std::uint8_t*>(digest), sizeof digest);
    // The name is libavutil's own spelling, not the one from the command. The lookup ignores case,
    // so "md5" is answered with "MD5:".
    w_.Text(key, std::string(av_hash_get_name(hash)) + ":" + digest);
    av_hash_freep(&hash);
}

void InProcessProbe::ShowFormat() {
    const AVFormatContext& input = *file_.input;
    // An input without an I/O context has no size to ask for, and avio_size is negative where the
    // size cannot be found. Both end as "N/A" below.
    const std::int64_t size = input.pb ? avio_size(input.pb) : -1;
    w_.Open(S::Format);
    for (const char c : std::string(input.url))
        if (static_cast<unsigned char>(c) >= 0x80) throw ProbeNotTold("file name not told here");
    w_.Text("filename", input.url);
    w_.Integer("nb_streams", input.nb_streams);
    w_.Integer("nb_programs", input.nb_programs);
    w_.Text("format_name", input.iformat->name);
    if (input.iformat->long_name)
        w_.Text("format_long_name", input.iformat->long_name);
    else
        w_.Optional("format_long_name", "unknown");
    // The whole file's times are in microseconds, unlike the streams' own time bases: 1400000
    // gives "1.400000".
    Time("start_time", input.start_time, AV_TIME_BASE_Q, false);
    Time("duration", input.duration, AV_TIME_BASE_Q, true);
    if (size >= 0)
        w_.Text("size", std::to_string(size));
    else
        w_.Optional("size", "N/A");
    if (input.bit_rate > 0)
        w_.Text("bit_rate", std::to_string(input.bit_rate));
    else
        w_.Optional("bit_rate", "N/A");
    w_.Integer("probe_score", input.probe_score);
    if (q_.selection.Shows(S::FormatTags)) ShowTags(input.metadata, S::FormatTags);
    w_.Close();
}

} // namespace

// Returns 0 for a finished answer and 1 when the file could not be opened. ProbeNotTold is not
// caught here, so the caller has to be ready for it, and for some output having been written by
// then.
int AnswerProbeQuestion(const ProbeQuestion& question, FILE* out) {
    return InProcessProbe(question, out).Run();
}

} // namespace pelvor::test
