/*
 * Reads Blu-ray and AVCHD titles for FFmpeg from a folder tree, a disc image or an already loaded
 * structure. ReadHeader turns the chosen playlists or clip into streams, timeline entries and a
 * cluster that joins the clips' stream files end to end, so a byte position identifies both clip
 * and title time. OpenReader then puts that cluster behind the context's pb, finds the packet
 * layout and builds the packet reader. ReadPacket and Seek work only after this, sharing the
 * timeline, clip offsets and layout. Clips must be appended before OpenReader, which gives the
 * cluster away.
 */
#include "media/demux/bluray/bd_demuxer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "bluray/database/clip_information_file.h"
#include "bluray/database/hd_paths.h"
#include "bluray/database/playlist_file.h"
#include "bluray/structure/hd_structure.h"
#include "foundation/host_file_lookup.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "media/av_records.h"
#include "media/avio_stream.h"
#include "media/demux/bluray/bd_stream_codings.h"
#include "media/demux/bluray/title_timeline.h"
#include "media/demux/bluray/ts_packet_reader.h"
#include "media/demux/bluray/video_access_units.h"
#include "media/demux_source.h"
#include "media/encoding/option_lines.h"
#include "storage/file_cluster.h"
#include "storage/file_cluster_stream.h"
#include "storage/file_system_wrappers.h"

namespace pelvor {

namespace {

namespace fs = std::filesystem;

constexpr int kBdProbeBytes = 1024;
// Ticks per second of the title's time. Stream time bases, the duration, chapters and seek targets
// all use it, so 450000 ticks are 5 seconds.
constexpr int kBdPacketClock = 90000;
// How far a damaged start (a zeroed beginning) is read past for the packet layout.
constexpr std::int64_t kBdLayoutSearch = 16 << 20;
// How many PES packets from the start are looked through for H.264 parameter sets.
constexpr int kParameterSetSearch = 2000;

// Keeps the dot: "00001.m2ts" gives ".M2TS", and a name without an extension gives an empty
// string. The lambda takes unsigned char because std::toupper is undefined for most negative
// values, which a plain char holding a non-ASCII byte can have.
std::string UpperExtension(std::string_view name) {
    std::string extension = fs::path(std::string(name)).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return extension;
}

// Matches a four-letter tag followed by four ASCII digits, such as "MPLS0200". The size test comes
// first because eight bytes are read; a shorter buffer is no match.
bool StartsWithTag(const AVProbeData& data, const char* tag) {
    if (data.buf_size <= 7 || std::memcmp(data.buf, tag, 4) != 0) return false;
    return std::all_of(data.buf + 4, data.buf + 8,
                       [](std::uint8_t c) { return c >= '0' && c <= '9'; });
}

// The extension picks the test, and the content or the surroundings must confirm it; an extension
// alone scores 0. A stream file counts only when clip information is found at the matching path,
// otherwise the file is left for other demuxers to claim.
int ProbeBd(const AVProbeData* data) {
    if (!data || !data->filename) return 0;
    const std::string extension = UpperExtension(data->filename);
    const std::string_view path = StripVevavuPrefix(data->filename);
    bool known = false;
    if (extension == ".BDM" || extension == ".BDMV")
        known = StartsWithTag(*data, "INDX") || StartsWithTag(*data, "MOBJ");
    else if (extension == ".MPL" || extension == ".MPLS")
        known = StartsWithTag(*data, "MPLS");
    else if (extension == ".CPI" || extension == ".CLPI")
        known = StartsWithTag(*data, "HDMV");
    else if (extension == ".M2TS" || extension == ".MTS")
        known = data->buf_size > 195 && IsClipInfFile(StreamPathToClipInfPath(path));
    else if (extension == ".ISO")
        known = THdStructure::CreateSpecializedStructureHD(std::string(path), nullptr) != nullptr;
    return known ? AVPROBE_SCORE_MAX : 0;
}

// The packet layout from the first block that shows one; blocks without a sync byte (a
// zeroed start) are passed silently.
std::optional<TTsPacketLayout> FindPacketLayout(AVIOContext& pb) {
    std::uint8_t block[kBdProbeBytes];
    // At most 16384 blocks of 1024 bytes are tried. A full block that has a 0x47 but gives no
    // layout doesn't end the search, since that value can turn up by chance. The read position is
    // left behind the last block, so OpenReader has to seek back to 0.
    for (std::int64_t at = 0; at < kBdLayoutSearch; at += kBdProbeBytes) {
        const int read = avio_read(&pb, block, kBdProbeBytes);
        if (read <= 0) break;
        const std::span<const std::uint8_t> bytes(block, std::size_t(read));
        if (std::find(bytes.begin(), bytes.end(), 0x47) == bytes.end()) continue;
        if (const auto layout = ProbeTsPacketLayout(bytes)) {
            if (at > 0)
                av_log(nullptr, AV_LOG_ERROR,
                       "M2TS: no transport packets in the first %lld bytes (damaged start)\n",
                       static_cast<long long>(at));
            return layout;
        }
        if (read < kBdProbeBytes) break;
    }
    return std::nullopt;
}

// Players start at key pictures only; every audio and subtitle packet is one, as FFmpeg's
// demuxers flag them.
void FlagKeyPacket(const AVFormatContext& context, AVPacket& packet) {
    const AVCodecParameters& parameters = *context.streams[packet.stream_index]->codecpar;
    // The codec type is tested first, so a payload is searched for a key picture on video streams
    // only.
    if (parameters.codec_type != AVMEDIA_TYPE_VIDEO ||
        StartsKeyPicture(parameters.codec_id, {packet.data, std::size_t(packet.size)}))
        packet.flags |= AV_PKT_FLAG_KEY;
}

// A 3D clip of a structure names its interleaved SSIF file; the title is read from the base
// view's stream file, whose packet numbers the clip's entry points count (as from a folder).
std::string BaseStreamLocation(const std::string& location) {
    if (UpperExtension(location) != ".SSIF") return location;
    return ClipInfPathToStreamPath(SsifPathToClipInfPath(location));
}

// One clip of the title: its information (read here, or the structure's) and where its stream
// file starts in the string of clip files.
struct TBdClip {
    // Set for clips that OpenClipFile reads. It stays empty for clips of a structure, whose
    // information belongs to that structure.
    std::unique_ptr<THdClipInformationFile> loaded;
    // Points into `loaded` or into a structure held by FHandedStructure or FImageSources, so those
    // must live as long as the clips are used.
    const THdClipInformationFile* information = nullptr;
    std::int64_t offset = 0;
};

// Opens the clip a play item names; 0 or an FFmpeg error.
using TBdClipOpener = std::function<int(const std::string& clip_name)>;

class TBdDemuxer : public IOwnDemuxer {
public:
    int ReadHeader(AVFormatContext& context, const TDemuxOpenRequest& request) override;
    int ReadPacket(AVFormatContext& context, AVPacket& packet) override;
    int Seek(AVFormatContext& context, int stream_index, std::int64_t timestamp,
             int flags) override;
    EStreamParsing NeedsParsing(int stream_index) const override;
    const char* HandOverFormat() const override { return "mpegts"; }

private:
    int OpenFiles(AVFormatContext& context, const std::string& path,
                  const std::vector<std::string>& options);
    // A stream file named by itself whose clip information failed (`failure`) is a transport
    // stream all the same: FFmpeg's demuxer reads it, and the log names the damaged file.
    int HandOverStreamFile(AVFormatContext& context, const TDemuxOpenRequest& request, int failure);
    int OpenStructure(AVFormatContext& context, THdStructure& structure,
                      const std::vector<std::string>& options);
    // A clip of a folder tree by the path of its clip information file.
    int OpenClipFile(const std::string& clip_information_path);
    // A clip of a structure, its stream found where the structure's source keeps it.
    int OpenStructureClip(THdStructure& structure, const std::string& clip_name);
    int AppendClip(const THdClipInformationFile& information, TFileAtom* atom,
                   const std::string& stream_name);
    // Logs the clip's stream file that failed, by name; AVERROR(EIO).
    int StreamFileFailed(const std::string& stream_name, const char* why);
    TFileEntry* ImageEntryOf(const THdClipInformationFile& information);
    int OpenPlaylistFile(AVFormatContext& context, const std::string& path);
    int AddPlaylist(AVFormatContext& context, const THdPlayList& playlist,
                    const TBdClipOpener& open_clip);
    // The clip just opened, read alone.
    int AddLoneClip(AVFormatContext& context);
    int AddStreamsOfClip(AVFormatContext& context, const THdClipInformationFile& clip);
    int AddStream(AVFormatContext& context, std::uint16_t pid, std::uint8_t coding_type,
                  const TStreamAttributeType* attribute, bool discard_truehd);
    int OpenReader(AVFormatContext& context);
    // H.264 carries its parameter sets in the stream only; a muxer copying it wants them as
    // extradata, where FFmpeg's transport-stream demuxer puts them. Reads from the start and
    // goes back to it.
    int FindParameterSets(AVFormatContext& context);
    // Whether a packet is decoded at or after its play item's out-time, where the next item
    // or the title's end takes over.
    bool PastItsPlayItem(const AVPacket& packet) const;
    // Where the clip's key frame at or before a clip time (90 kHz) starts in the cluster.
    std::int64_t KeyFramePosition(int clip_index, std::int64_t clip_time) const;

    // Image trees the clips' stream files are read from, by their structure's source; they
    // outlive the cluster stream, which the context frees before this demuxer goes.
    std::map<std::string, std::unique_ptr<THdStructure>> FImageSources;
    // Held for as long as the demuxer lives, because the clips point at information inside it. It
    // also tells HandOverStreamFile that the title didn't come from a file name.
    std::shared_ptr<THdStructure> FHandedStructure;
    std::vector<TBdClip> FClips;
    // Filled while clips are opened, then released to the context's stream in OpenReader; null
    // from there on.
    std::unique_ptr<TFileCluster> FCluster = std::make_unique<TFileCluster>();
    // Sum of the stream file sizes appended so far, and so the offset of the next clip.
    std::int64_t FClusterSize = 0;
    TTitleTimeline FTimeline;
    std::vector<TTsStreamRoute> FRoutes;
    std::unique_ptr<TTsPacketReader> FReader;
    // Set in OpenReader. KeyFramePosition needs its packet size and must not be called before.
    TTsPacketLayout FLayout;
    std::vector<EStreamParsing> FParsing; // by stream index
    bool FCutToPlayItems = false;         // a clip read alone is read whole
    bool FStreamFileFailed = false;       // the open failed at a stream file, not its information
};

int TBdDemuxer::StreamFileFailed(const std::string& stream_name, const char* why) {
    // Lets HandOverStreamFile tell this failure from damaged clip information, so the log doesn't
    // blame the wrong file.
    FStreamFileFailed = true;
    av_log(nullptr, AV_LOG_ERROR, "M2TS: stream file %s %s\n", stream_name.c_str(), why);
    return AVERROR(EIO);
}

// Records the clip whose stream file the caller has just added to the cluster, so FClips follows
// the order of the cluster's members. An error here has to end the open, as the cluster could then
// hold a member that no clip matches. A clip named by two play items is appended twice, each time
// with its own offset.
int TBdDemuxer::AppendClip(const THdClipInformationFile& information, TFileAtom* atom,
                           const std::string& stream_name) {
    // AddLoneClip takes Items[0] without a check of its own and relies on this test.
    if (information.blkSequenceInfo.Items.empty()) return AVERROR(EIO);
    // An empty member would leave the cluster's spans open-ended.
    if (!atom || atom->GetFileSize() <= 0)
        return StreamFileFailed(stream_name, "cannot be opened or is empty");
    // A stream file shorter than its clip information counts ends its title early: a cut on
    // a packet boundary shows nowhere else.
    constexpr std::int64_t kSourcePacketSize = 192;
    // The cast makes the product 64 bits wide. A count of 10000 packets declares 1920000 bytes; a
    // shorter file is only logged and then used at its real size.
    const std::int64_t declared =
        std::int64_t(information.blkClipInfo.NumberOfSourcePackets) * kSourcePacketSize;
    if (atom->GetFileSize() < declared)
        av_log(nullptr, AV_LOG_ERROR,
               "M2TS file cut: %lld bytes of the %lld its clip information counts\n",
               static_cast<long long>(atom->GetFileSize()), static_cast<long long>(declared));
    TBdClip& clip = FClips.emplace_back();
    clip.information = &information;
    // After clips of 1920000 and 960000 bytes, a third one starts at 2880000. The real file sizes
    // are summed, not the declared ones, because the offsets have to agree with the joined files.
    clip.offset = FClusterSize;
    FClusterSize += atom->GetFileSize();
    return 0;
}

// Loads the information, derives the stream file's path from the path really found, and appends
// the two as one clip. Both are looked up without regard to case, since a tree's names may differ
// in case on a case-sensitive file system.
int TBdDemuxer::OpenClipFile(const std::string& clip_information_path) {
    auto information = std::make_unique<THdClipInformationFile>();
    const std::string found = FindHostPathIgnoringCase(clip_information_path);
    if (found.empty() || information->Load(found, true) != 0) return AVERROR(EIO);
    const std::string expected_stream = ClipInfPathToStreamPath(found);
    const std::string stream_path = FindHostPathIgnoringCase(expected_stream);
    if (stream_path.empty()) return StreamFileFailed(expected_stream, "not found");
    const int result = AppendClip(*information, FCluster->AddFileAtom(stream_path, 0), stream_path);
    // AppendClip kept the object's address. Moving the unique_ptr passes on ownership without
    // moving the object, so that address stays valid, even when FClips grows later. On failure no
    // clip was added and the information is dropped.
    if (result == 0) FClips.back().loaded = std::move(information);
    return result;
}

// Builds the image tree once for each OriginalStructurePath and then looks the stream file up by
// its name alone, without folders. A source that fails is reset, which leaves an empty slot in the
// map, so the next clip that names it tries again.
TFileEntry* TBdDemuxer::ImageEntryOf(const THdClipInformationFile& information) {
    std::unique_ptr<THdStructure>& source = FImageSources[information.OriginalStructurePath];
    if (!source) {
        source =
            THdStructure::CreateSpecializedStructureHD(information.OriginalStructurePath, nullptr);
        if (!source || source->BuildImageTree() != 0 || !source->ImageTree()) {
            source.reset();
            return nullptr;
        }
    }
    return source->ImageTree()->FindAnyFileEntry(
        Utf8ToUtf16(FileNamePart(BaseStreamLocation(information.SourceM2TSLocation))));
}

// A regular file at the clip's location on the host is preferred; failing that, the stream is
// sought inside the image. Missing clip information returns the error without setting
// FStreamFileFailed, as no stream file was tried.
int TBdDemuxer::OpenStructureClip(THdStructure& structure, const std::string& clip_name) {
    const THdClipInformationFile* information = structure.ClipInf.FindByClipInfFileName(clip_name);
    if (!information) return AVERROR(EIO);
    const std::string location = BaseStreamLocation(information->SourceM2TSLocation);
    const std::string host = FindHostPathIgnoringCase(location);
    std::error_code error;
    if (!host.empty() && fs::is_regular_file(host, error))
        return AppendClip(*information, FCluster->AddFileAtom(host, 0), host);
    TFileEntry* entry = ImageEntryOf(*information);
    if (!entry) return StreamFileFailed(location, "not found");
    return AppendClip(*information, FCluster->AddInterfacedFileAtom(CreateFileEntryIntf(entry), 0),
                      location);
}

// Creates the stream for a PID and the route that leads its packets there. The first description
// of a PID wins and later ones return 0, so a playlist whose ten items all list the same video PID
// still gets one video stream.
int TBdDemuxer::AddStream(AVFormatContext& context, std::uint16_t pid, std::uint8_t coding_type,
                          const TStreamAttributeType* attribute, bool discard_truehd) {
    if (std::any_of(FRoutes.begin(), FRoutes.end(),
                    [pid](const TTsStreamRoute& r) { return r.pid == pid; }))
        return 0;
    AVStream* stream = avformat_new_stream(&context, nullptr);
    if (!stream) return AVERROR(ENOMEM);
    if (!DescribeBdStream(*stream, coding_type, attribute)) return AVERROR(EIO);
    // Audio and subtitles are passed whole, their first header filling the parameters.
    const EStreamParsing parsing = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                                       ? EStreamParsing::None
                                       : EStreamParsing::Headers;
    // FParsing grows by one entry for each stream created, here and for the companion below,
    // because NeedsParsing reads it by stream index. A stream added without its entry would shift
    // the answers for those after it.
    FParsing.push_back(parsing);
    stream->id = pid;
    stream->time_base = {1, kBdPacketClock};
    // MPEG timestamps are 33 bits wide: at 90 kHz they wrap after 8589934592 ticks, about 26.5
    // hours.
    stream->pts_wrap_bits = 33;
    TTsStreamRoute route{pid, stream->index};
    // One PID feeds two streams here, with both indexes in a single route. If the TrueHD stream is
    // number 1, its AC-3 companion is 2 and the next new PID gets 3. Playlists ask for the TrueHD
    // stream to be discarded at first, a clip read alone doesn't.
    if (coding_type == kBdCodingTrueHd) {
        // The AC-3 core travels on the same PID under its own extended stream id.
        if (discard_truehd) stream->discard = AVDISCARD_ALL;
        AVStream* companion = avformat_new_stream(&context, nullptr);
        if (!companion) return AVERROR(ENOMEM);
        companion->id = pid;
        companion->time_base = stream->time_base;
        companion->pts_wrap_bits = 33;
        companion->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        companion->codecpar->codec_id = AV_CODEC_ID_AC3;
        av_dict_copy(&companion->metadata, stream->metadata, 0);
        route.substream_index = companion->index;
        FParsing.push_back(parsing);
    }
    FRoutes.push_back(route);
    return 0;
}

// Takes the streams from the clip's own program information, as there is no playlist table to
// choose them. The same AddStream rule applies: a repeated PID adds nothing.
int TBdDemuxer::AddStreamsOfClip(AVFormatContext& context, const THdClipInformationFile& clip) {
    for (const TblkStreamCodingInfo& coding : clip.blkProgramInfo.Streams)
        if (const int result = AddStream(context, coding.StreamPID, coding.StreamCodingType,
                                         coding.blkStreamCodingType.get(), false);
            result < 0)
            return result;
    return 0;
}

// Opens each play item's clip, notes its times and cluster offset, and adds the streams its table
// lists. `open_clip` decides whether clips come from a folder or a structure, and must leave the
// new clip last in FClips. With several playlists this runs once for each, and the clips keep
// collecting in the same cluster.
int TBdDemuxer::AddPlaylist(AVFormatContext& context, const THdPlayList& playlist,
                            const TBdClipOpener& open_clip) {
    std::vector<TTitlePlayItem> items;
    for (const TPlayItem& item : playlist.blkPlayList.PlayItems) {
        if (const int result = open_clip(item.ClipinformationFileName); result < 0) return result;
        items.push_back({int(FClips.size() - 1), item.InTime, item.OutTime, FClips.back().offset});
        const TblkSTNTable& table = item.blkSTNTable;
        // Streams are created in this order: video, audio, then PG. Entries from the table's other
        // lists get no stream, and later items add only PIDs not seen before.
        for (const auto* rows : {&table.PrimaryVideoStreamEntries, &table.PrimaryAudioStreamEntries,
                                 &table.PGStreamEntries})
            for (const TStreamInfoPair& row : *rows) {
                if (row.StreamEntry.seType != 1) continue; // the play item's own clip only
                if (const int result =
                        AddStream(context, row.StreamPID(), row.StreamAttribute.StreamCodingType,
                                  row.StreamAttribute.StreamAttributeDefinition.get(), true);
                    result < 0)
                    return result;
            }
    }
    if (items.empty()) return AVERROR(EIO);
    // From here on, OpenReader skips the data before each item's key frame and ReadPacket drops
    // packets past its out-time.
    FCutToPlayItems = true;
    std::vector<TTitleMark> marks;
    for (const TPlayListMark& mark : playlist.blkPlayListMarks.Items)
        marks.push_back({mark.RefToPlayItemId, mark.MarkTimeStamp});
    FTimeline.AddPlaylist(items, marks);
    return 0;
}

int TBdDemuxer::OpenPlaylistFile(AVFormatContext& context, const std::string& path) {
    THdPlayList playlist;
    const std::uint16_t loaded = playlist.Load(path);
    // A load that ends with kPlayListForeignExtension is accepted like 0, and the playlist is used
    // as read.
    if (loaded != 0 && loaded != kPlayListForeignExtension) return AVERROR(EIO);
    return AddPlaylist(context, playlist, [&](const std::string& name) {
        return OpenClipFile(PlaylistPathToClipInfPath(path, name));
    });
}

// Has to follow a successful open, as it takes the last clip in FClips. The first sequence alone
// supplies the start and end time. FCutToPlayItems stays false, so no data is skipped and no
// packet dropped.
int TBdDemuxer::AddLoneClip(AVFormatContext& context) {
    const TBdClip& clip = FClips.back();
    const TSTCSequence& sequence = clip.information->blkSequenceInfo.Items[0];
    FTimeline.AddClip(int(FClips.size() - 1), sequence.PresentationStartTime,
                      sequence.PresentationEndTime, clip.offset);
    return AddStreamsOfClip(context, *clip.information);
}

// An MPLS option wins over a CLPI option; with neither, the structure's playlists are added one
// after another in its own order. A requested name that isn't found is an error and doesn't fall
// back to the whole structure.
int TBdDemuxer::OpenStructure(AVFormatContext& context, THdStructure& structure,
                              const std::vector<std::string>& options) {
    const auto open_clip = [&](const std::string& name) {
        return OpenStructureClip(structure, name);
    };
    // Taking the stem lets the option hold "00001.mpls" or just "00001".
    if (const std::string name = OptionText(options, "MPLS"); !name.empty()) {
        const THdPlayList* playlist =
            structure.PlayLists.FindByPlaylistName(fs::path(name).stem().string());
        return playlist ? AddPlaylist(context, *playlist, open_clip) : AVERROR(EIO);
    }
    if (const std::string name = OptionText(options, "CLPI"); !name.empty()) {
        const int result = open_clip(fs::path(name).stem().string());
        return result < 0 ? result : AddLoneClip(context);
    }
    if (structure.PlayLists.Count() == 0) return AVERROR(EIO);
    for (std::size_t i = 0; i < structure.PlayLists.Count(); ++i)
        if (const int result = AddPlaylist(context, structure.PlayLists.GetItem(i), open_clip);
            result < 0)
            return result;
    return 0;
}

// The extension leads to a playlist, a single clip, or a whole disc by image or index file. For an
// index file, an MPLS option returns at once, while a CLPI option only sets the clip path and
// shares the branch for single clips. Without either, control runs on to the folder listing at the
// end.
int TBdDemuxer::OpenFiles(AVFormatContext& context, const std::string& path,
                          const std::vector<std::string>& options) {
    const std::string extension = UpperExtension(path);
    if (extension == ".MPL" || extension == ".MPLS") return OpenPlaylistFile(context, path);
    std::string clip_information_path;
    if (extension == ".CPI" || extension == ".CLPI") clip_information_path = path;
    if (extension == ".M2TS" || extension == ".MTS")
        clip_information_path = StreamPathToClipInfPath(path);
    if (extension == ".BDM" || extension == ".BDMV") {
        if (const std::string name = OptionText(options, "MPLS"); !name.empty())
            return OpenPlaylistFile(context, FindHostPathIgnoringCase(PlaylistPathFromIndex(
                                                 path, fs::path(name).stem().string())));
        if (const std::string name = OptionText(options, "CLPI"); !name.empty())
            clip_information_path = ClipInfPathFromIndex(path, fs::path(name).stem().string());
    }
    if (!clip_information_path.empty()) {
        const int result = OpenClipFile(clip_information_path);
        return result < 0 ? result : AddLoneClip(context);
    }
    if (extension == ".ISO") {
        // The image's whole structure, read once and kept: its tree serves the stream files.
        std::unique_ptr<THdStructure> image =
            THdStructure::CreateSpecializedStructureHD(path, nullptr);
        if (!image) return AVERROR(EIO);
        // Has to be set before Load, so that the tree is still there when ImageEntryOf looks up
        // the stream files.
        image->IsFreeImageTreeOnLoadEnd = false;
        constexpr std::uint8_t kLoadAllPlaylists = 2;
        constexpr std::uint8_t kWithClipInformation = 2;
        if (image->Load(kLoadAllPlaylists, kWithClipInformation) != 0) return AVERROR(EIO);
        // Stored under `src`, where ImageEntryOf finds it again for clips whose
        // OriginalStructurePath is the same, without building a second tree. The map owns the
        // object, so the reference holds and the clips can point into it.
        THdStructure& structure = *(FImageSources[image->src] = std::move(image));
        return OpenStructure(context, structure, options);
    }
    // Stereoscopic interleaved files have no rule here: the open fails.
    if (extension != ".BDM" && extension != ".BDMV") return AVERROR(EIO);
    // Every playlist in name order, one after another on the title's time.
    const fs::path folder = FindHostPathIgnoringCase(
        fs::path(PlaylistPathFromIndex(path, "00000")).parent_path().string());
    std::vector<fs::path> playlists;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string playlist_extension = UpperExtension(entry.path().string());
        if (playlist_extension == ".MPLS" || playlist_extension == ".MPL")
            playlists.push_back(entry.path());
    }
    if (error || playlists.empty()) return AVERROR(EIO);
    // A directory iterator gives no fixed order, and the order here decides where each playlist
    // lies on the title's time.
    std::sort(playlists.begin(), playlists.end());
    for (const fs::path& playlist : playlists)
        if (const int result = OpenPlaylistFile(context, playlist.string()); result < 0)
            return result;
    return 0;
}

// Runs once, after the clips, streams and timeline are complete. The order of steps matters: the
// cluster stream must be in the context before the layout can be read through pb, and the routes
// must be final when the reader is built.
int TBdDemuxer::OpenReader(AVFormatContext& context) {
    std::unique_ptr<TStream> stream;
    try {
        stream = std::make_unique<TFileClusterReadOnlyStream>(FCluster.release(), true);
    } catch (const EStreamError&) {
        return AVERROR(EIO);
    }
    if (!ReplaceContextStream(context, std::move(stream))) return AVERROR(EIO);
    const auto layout = FindPacketLayout(*context.pb);
    if (!layout) {
        av_log(&context, AV_LOG_ERROR, "M2TS file doesn't seem to contain valid packets\n");
        return AVERROR_INVALIDDATA;
    }
    if (avio_seek(context.pb, 0, SEEK_SET) != 0) return AVERROR(EIO);
    // Comes before the skipped ranges are worked out, because KeyFramePosition multiplies packet
    // numbers by this layout's packet size.
    FLayout = *layout;
    // The callback gives the `pts` of the timeline entry that holds a byte position, or 0 where
    // there is none. It may capture `this` because the demuxer owns the reader.
    FReader = std::make_unique<TTsPacketReader>(*layout, FRoutes, [this](std::int64_t position) {
        const TOffsetEntry* entry = FTimeline.FindByOffset(position);
        return entry ? entry->pts : 0;
    });
    if (FCutToPlayItems) {
        // A play item is read from the key frame at or before its in-time.
        std::vector<TTsByteRange> skipped;
        // For an entry at offset 1920000 whose key frame lies at 2112000, the 192000 bytes between
        // them are skipped. An entry that starts on its key frame adds no range.
        for (const TOffsetEntry& entry : FTimeline.entries())
            if (const std::int64_t start = KeyFramePosition(entry.clip_index, entry.in_time);
                start > entry.offset)
                skipped.push_back({entry.offset, start});
        FReader->SetSkippedRanges(std::move(skipped));
    }
    return FindParameterSets(context);
}

// Reads packets through FReader until each H.264 stream without extradata has its sets, the packet
// limit is reached or reading fails. A stream whose sets weren't found simply stays without
// extradata, and the open still succeeds.
int TBdDemuxer::FindParameterSets(AVFormatContext& context) {
    std::vector<AVStream*> wanted;
    for (AVStream* stream : Streams(&context))
        if (stream->codecpar->codec_id == AV_CODEC_ID_H264 && !stream->codecpar->extradata)
            wanted.push_back(stream);
    TPacket packet;
    for (int n = 0; n < kParameterSetSearch && !wanted.empty(); ++n) {
        // The same packet is used for each pass, so the data of the last one is released first.
        av_packet_unref(packet.get());
        if (FReader->ReadPacket(*context.pb, *packet.get()) < 0) break;
        const auto stream =
            std::find(wanted.begin(), wanted.end(), context.streams[packet->stream_index]);
        if (stream == wanted.end()) continue;
        const std::vector<std::uint8_t> sets =
            H264ParameterSets({packet->data, std::size_t(packet->size)});
        if (sets.empty()) continue;
        AVCodecParameters& parameters = *(*stream)->codecpar;
        // FFmpeg wants zeroed padding behind extradata, which av_mallocz provides and
        // extradata_size leaves out. The buffer must come from FFmpeg's allocator, as the codec
        // parameters free it.
        parameters.extradata =
            static_cast<std::uint8_t*>(av_mallocz(sets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!parameters.extradata) return AVERROR(ENOMEM);
        std::copy(sets.begin(), sets.end(), parameters.extradata);
        parameters.extradata_size = int(sets.size());
        wanted.erase(stream);
    }
    // The seek rewinds the bytes and Reset the reader; without both, ReadPacket wouldn't begin at
    // the title's start.
    if (avio_seek(context.pb, 0, SEEK_SET) != 0) return AVERROR(EIO);
    FReader->Reset();
    return 0;
}

int TBdDemuxer::HandOverStreamFile(AVFormatContext& context, const TDemuxOpenRequest& request,
                                   int failure) {
    const std::string path(StripVevavuPrefix(request.file_name));
    const std::string extension = UpperExtension(path);
    // With a handed structure, or any file other than a stream file, there is no single transport
    // stream to pass on, so the first error goes back to the caller.
    if (FHandedStructure || (extension != ".M2TS" && extension != ".MTS")) return failure;
    // The stream file that failed was named in the log as it failed.
    if (!FStreamFileFailed)
        av_log(&context, AV_LOG_ERROR,
               "M2TS: clip information %s is damaged; the stream file is read without it\n",
               FindHostPathIgnoringCase(StreamPathToClipInfPath(path)).c_str());
    return kOwnDemuxerHandOver;
}

int TBdDemuxer::ReadHeader(AVFormatContext& context, const TDemuxOpenRequest& request) {
    // A handed structure is shared with its maker: it is read, never changed.
    FHandedStructure = request.objects.hd_object;
    const int result = FHandedStructure
                           ? OpenStructure(context, *FHandedStructure, request.options)
                           : OpenFiles(context, std::string(StripVevavuPrefix(request.file_name)),
                                       request.options);
    // Only a failure to open the title's files can lead to a handover. Errors from OpenReader,
    // which may already have replaced the context's stream, are returned as they are.
    if (result < 0) return HandOverStreamFile(context, request, result);
    // A duration of 8100000 ticks becomes 90000000 microseconds, or 90 seconds. Without a positive
    // duration the context's field is left alone.
    if (const std::int64_t duration = FTimeline.duration(); duration > 0)
        context.duration = av_rescale(duration, AV_TIME_BASE, kBdPacketClock);
    for (const TTitleChapter& chapter : FTimeline.chapters())
        if (!AddChapter(context, chapter.id, {1, kBdPacketClock}, chapter.start, chapter.end,
                        chapter.title))
            return AVERROR(ENOMEM);
    return OpenReader(context);
}

// With raw_pts 900000, in-time 180000 and out-time 630000, the item ends at 1350000: a packet at
// that time is past it, one at 1349999 isn't. The pts is used only when there is no dts. A packet
// with neither, or at a position outside the timeline, is kept.
bool TBdDemuxer::PastItsPlayItem(const AVPacket& packet) const {
    const TOffsetEntry* entry = FTimeline.FindByOffset(packet.pos);
    const std::int64_t time = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    return entry && time != AV_NOPTS_VALUE &&
           time >= entry->raw_pts + entry->out_time - entry->in_time;
}

// Reads on until a packet lies within its play item. One that is past the out-time is dropped
// without ending the title, since packets of other streams or of the next item may follow. An
// error or the end of the stream is passed on from the reader.
int TBdDemuxer::ReadPacket(AVFormatContext& context, AVPacket& packet) {
    if (!FReader) return AVERROR_EOF;
    for (;;) {
        const int result = FReader->ReadPacket(*context.pb, packet);
        if (result < 0) return result;
        if (!FCutToPlayItems || !PastItsPlayItem(packet)) {
            FlagKeyPacket(context, packet);
            return 0;
        }
        av_packet_unref(&packet);
    }
}

// The entry points of the clip's first map that has any.
const THDEntryPointsCollection* FirstEntryPoints(const THdClipInformationFile& clip) {
    for (const TStreamPIDEntry& entry : clip.blkCPI.Entries)
        if (entry.EntryPointsCollection.Count()) return &entry.EntryPointsCollection;
    return nullptr;
}

// Looks the time up in the clip's entry points and turns the packet number found there into a byte
// position in the cluster. A clip without entry points gives its own start. The time counts on the
// clip's clock, not the title's.
std::int64_t TBdDemuxer::KeyFramePosition(int clip_index, std::int64_t clip_time) const {
    const TBdClip& clip = FClips.at(std::size_t(clip_index));
    std::int64_t position = clip.offset;
    if (const THDEntryPointsCollection* points = FirstEntryPoints(*clip.information)) {
        // Before the first point the clip is read from its start.
        const std::vector<TEntryPoint>& map = points->Items;
        // Finds the first point later than the wanted time, so the one before it is the answer.
        // With points at 90000, 180000 and 270000, a time of 200000 stops at 270000 and takes
        // 180000; a time of exactly 180000 takes that point too. The points must be in ascending
        // order.
        const auto after = std::upper_bound(
            map.begin(), map.end(), clip_time,
            [](std::int64_t time, const TEntryPoint& point) { return time < point.PTSEPStart; });
        // Packet numbers count from the clip's own start: in a clip at offset 1920000, packet 1000
        // of 192 bytes lies at 2112000.
        if (after != map.begin())
            position += std::int64_t((after - 1)->SPNEPStart) * FLayout.packet_size;
    }
    // A clip ends where the next one begins, and the last one at the end of the cluster.
    const std::int64_t clip_end = std::size_t(clip_index) + 1 < FClips.size()
                                      ? FClips[std::size_t(clip_index) + 1].offset
                                      : FClusterSize;
    return position < clip_end ? position : clip.offset; // a map pointing past its clip
}

// Goes from the stream's time to title time, from there to a clip and its time, and then to a key
// frame's byte position. The flags have no effect: the target is the key frame at or before the
// time, or the clip's start when its map offers none.
int TBdDemuxer::Seek(AVFormatContext& context, int stream_index, std::int64_t timestamp,
                     int /*flags*/) {
    if (!FReader) return AVERROR(EIO);
    // Without a valid stream index the timestamp is in microseconds, as FFmpeg defines it, so
    // 5000000 becomes 450000 ticks.
    const ::AVRational time_base = stream_index >= 0 && unsigned(stream_index) < context.nb_streams
                                       ? context.streams[stream_index]->time_base
                                       : AV_TIME_BASE_Q;
    const TClipPosition at =
        FTimeline.ClipPositionAt(av_rescale_q(timestamp, time_base, {1, kBdPacketClock}));
    if (!at.entry) return AVERROR(EIO);
    const std::int64_t position = KeyFramePosition(at.entry->clip_index, at.clip_time);
    // avio_seek returns the new position or a negative error, so any other value than the one
    // asked for is a failure. The reader is reset only once the seek has worked.
    if (avio_seek(context.pb, position, SEEK_SET) != position) return AVERROR(EIO);
    FReader->Reset();
    return 0;
}

// An index outside the list gives the enum's zero value instead of reading past the vector.
EStreamParsing TBdDemuxer::NeedsParsing(int stream_index) const {
    if (stream_index < 0 || std::size_t(stream_index) >= FParsing.size()) return {};
    return FParsing[std::size_t(stream_index)];
}

std::unique_ptr<IOwnDemuxer> CreateBdDemuxer() {
    return std::make_unique<TBdDemuxer>();
}

} // namespace

// AVFMT_SHOW_IDS makes FFmpeg show stream ids, which AddStream sets to the PID. A TrueHD stream
// and its AC-3 companion therefore show the same id.
const TOwnInputFormat kBdInputFormat = {
    .name = "AVCHD/BDMV",
    .long_name = "Any file in a Blu-Ray/AVCHD structure",
    .extensions = "bdmv,mpls,clpi,m2ts,ssif,bdm,mpl,cpi,mts,iso",
    .flags = AVFMT_SHOW_IDS,
    .probe = ProbeBd,
    .create = CreateBdDemuxer,
};

} // namespace pelvor
