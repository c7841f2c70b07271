#include "media/demux/bluray/bd_demuxer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "bluray/database/clip_information_file.h"
#include "bluray/database/hd_paths.h"
#include "bluray/database/host_file_lookup.h"
#include "bluray/database/playlist_file.h"
#include "media/av_records.h"
#include "media/avio_stream.h"
#include "media/demux/bluray/bd_stream_codings.h"
#include "media/demux/bluray/title_timeline.h"
#include "media/demux/bluray/ts_packet_reader.h"
#include "media/demux_source.h"
#include "storage/file_cluster.h"
#include "storage/file_cluster_stream.h"

namespace pelvor {

namespace {

namespace fs = std::filesystem;

constexpr int kBdProbeBytes = 1024;
constexpr int kBdPacketClock = 90000;

std::string UpperExtension(std::string_view name) {
    std::string extension = fs::path(std::string(name)).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return extension;
}

bool StartsWithTag(const AVProbeData& data, const char* tag) {
    if (data.buf_size <= 7 || std::memcmp(data.buf, tag, 4) != 0) return false;
    return std::all_of(data.buf + 4, data.buf + 8,
                       [](std::uint8_t c) { return c >= '0' && c <= '9'; });
}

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
    return known ? AVPROBE_SCORE_MAX : 0;
}

// The value of a "KEY=value" option line; empty when there is none.
std::string BdOptionValue(const std::vector<std::string>& options, std::string_view key) {
    for (const std::string& line : options)
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
            line[key.size()] == '=')
            return line.substr(key.size() + 1);
    return {};
}

// One clip of the title as its files give it.
struct TBdClip {
    THdClipInformationFile information;
    std::string stream_path;
    std::int64_t offset = 0; // in the string of clip files
};

class TBdDemuxer : public IOwnDemuxer {
public:
    int ReadHeader(AVFormatContext& context, const TDemuxOpenRequest& request) override;
    int ReadPacket(AVFormatContext& context, AVPacket& packet) override;
    int Seek(AVFormatContext& context, int stream_index, std::int64_t timestamp,
             int flags) override;
    EStreamParsing NeedsParsing(int stream_index) const override;

private:
    int OpenClip(const std::string& clip_information_path);
    int OpenPlaylist(AVFormatContext& context, const std::string& path);
    int OpenLoneClip(AVFormatContext& context, const std::string& clip_information_path);
    int OpenIndex(AVFormatContext& context, const std::string& path,
                  const std::vector<std::string>& options);
    int AddStreamsOfClip(AVFormatContext& context, const THdClipInformationFile& clip);
    int AddStream(AVFormatContext& context, std::uint16_t pid, std::uint8_t coding_type,
                  const TStreamAttributeType* attribute, bool discard_truehd);
    int OpenReader(AVFormatContext& context);

    std::vector<TBdClip> FClips;
    std::unique_ptr<TFileCluster> FCluster = std::make_unique<TFileCluster>();
    std::int64_t FClusterSize = 0;
    TTitleTimeline FTimeline;
    std::vector<TTsStreamRoute> FRoutes;
    std::unique_ptr<TTsPacketReader> FReader;
    TTsPacketLayout FLayout;
    std::vector<EStreamParsing> FParsing; // by stream index
};

int TBdDemuxer::OpenClip(const std::string& clip_information_path) {
    TBdClip clip;
    const std::string found = FindHostPathIgnoringCase(clip_information_path);
    if (found.empty() || clip.information.Load(found, true) != 0) return AVERROR(EIO);
    if (clip.information.blkSequenceInfo.Items.empty()) return AVERROR(EIO);
    clip.stream_path = FindHostPathIgnoringCase(ClipInfPathToStreamPath(found));
    std::error_code error;
    const std::uintmax_t size = fs::file_size(clip.stream_path, error);
    if (clip.stream_path.empty() || error) return AVERROR(EIO);
    if (!FCluster->AddFileAtom(clip.stream_path, 0)) return AVERROR(EIO);
    clip.offset = FClusterSize;
    FClusterSize += std::int64_t(size);
    FClips.push_back(std::move(clip));
    return 0;
}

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
    FParsing.push_back(parsing);
    stream->id = pid;
    stream->time_base = {1, kBdPacketClock};
    stream->pts_wrap_bits = 33;
    TTsStreamRoute route{pid, stream->index};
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

int TBdDemuxer::AddStreamsOfClip(AVFormatContext& context, const THdClipInformationFile& clip) {
    for (const TblkStreamCodingInfo& coding : clip.blkProgramInfo.Streams)
        if (const int result = AddStream(context, coding.StreamPID, coding.StreamCodingType,
                                         coding.blkStreamCodingType.get(), false);
            result < 0)
            return result;
    return 0;
}

int TBdDemuxer::OpenPlaylist(AVFormatContext& context, const std::string& path) {
    THdPlayList playlist;
    const std::uint16_t loaded = playlist.Load(path);
    if (loaded != 0 && loaded != kPlayListForeignExtension) return AVERROR(EIO);
    std::vector<TTitlePlayItem> items;
    for (const TPlayItem& item : playlist.blkPlayList.PlayItems) {
        if (const int result =
                OpenClip(PlaylistPathToClipInfPath(path, item.ClipinformationFileName));
            result < 0)
            return result;
        items.push_back({int(FClips.size() - 1), item.InTime, item.OutTime, FClips.back().offset});
        const TblkSTNTable& table = item.blkSTNTable;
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
    std::vector<TTitleMark> marks;
    for (const TPlayListMark& mark : playlist.blkPlayListMarks.Items)
        marks.push_back({mark.RefToPlayItemId, mark.MarkTimeStamp});
    FTimeline.AddPlaylist(items, marks);
    return 0;
}

int TBdDemuxer::OpenLoneClip(AVFormatContext& context, const std::string& clip_information_path) {
    if (const int result = OpenClip(clip_information_path); result < 0) return result;
    const TSTCSequence& sequence = FClips[0].information.blkSequenceInfo.Items[0];
    FTimeline.AddClip(0, sequence.PresentationStartTime, sequence.PresentationEndTime, 0);
    return AddStreamsOfClip(context, FClips[0].information);
}

int TBdDemuxer::OpenIndex(AVFormatContext& context, const std::string& path,
                          const std::vector<std::string>& options) {
    if (const std::string name = BdOptionValue(options, "MPLS"); !name.empty())
        return OpenPlaylist(context, FindHostPathIgnoringCase(PlaylistPathFromIndex(
                                         path, fs::path(name).stem().string())));
    if (const std::string name = BdOptionValue(options, "CLPI"); !name.empty())
        return OpenLoneClip(context, ClipInfPathFromIndex(path, fs::path(name).stem().string()));
    // Every playlist in name order, one after another on the title's time.
    const fs::path folder = FindHostPathIgnoringCase(
        fs::path(PlaylistPathFromIndex(path, "00000")).parent_path().string());
    std::vector<fs::path> playlists;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string extension = UpperExtension(entry.path().string());
        if (extension == ".MPLS" || extension == ".MPL") playlists.push_back(entry.path());
    }
    if (error || playlists.empty()) return AVERROR(EIO);
    std::sort(playlists.begin(), playlists.end());
    for (const fs::path& playlist : playlists)
        if (const int result = OpenPlaylist(context, playlist.string()); result < 0) return result;
    return 0;
}

int TBdDemuxer::OpenReader(AVFormatContext& context) {
    std::unique_ptr<TStream> stream;
    try {
        stream = std::make_unique<TFileClusterReadOnlyStream>(FCluster.release(), true);
    } catch (const EStreamError&) {
        return AVERROR(EIO);
    }
    if (!ReplaceContextStream(context, std::move(stream))) return AVERROR(EIO);
    std::uint8_t block[kBdProbeBytes];
    const int read = avio_read(context.pb, block, kBdProbeBytes);
    const auto layout = ProbeTsPacketLayout({block, std::size_t(std::max(read, 0))});
    if (!layout) {
        av_log(&context, AV_LOG_ERROR, "M2TS file doesn't seem to contain valid packets\n");
        return AVERROR_INVALIDDATA;
    }
    if (avio_seek(context.pb, 0, SEEK_SET) != 0) return AVERROR(EIO);
    FLayout = *layout;
    FReader = std::make_unique<TTsPacketReader>(*layout, FRoutes, [this](std::int64_t position) {
        const TOffsetEntry* entry = FTimeline.FindByOffset(position);
        return entry ? entry->pts : 0;
    });
    return 0;
}

int TBdDemuxer::ReadHeader(AVFormatContext& context, const TDemuxOpenRequest& request) {
    const std::string path(StripVevavuPrefix(request.file_name));
    const std::string extension = UpperExtension(path);
    int result = AVERROR(EIO);
    if (extension == ".MPL" || extension == ".MPLS") {
        result = OpenPlaylist(context, path);
    } else if (extension == ".CPI" || extension == ".CLPI") {
        result = OpenLoneClip(context, path);
    } else if (extension == ".M2TS" || extension == ".MTS") {
        result = OpenLoneClip(context, StreamPathToClipInfPath(path));
    } else if (extension == ".BDM" || extension == ".BDMV") {
        result = OpenIndex(context, path, request.options);
    }
    // Stereoscopic interleaved files and images have no rule here: the open fails.
    if (result < 0) return result;
    if (const std::int64_t duration = FTimeline.duration(); duration > 0)
        context.duration = av_rescale(duration, AV_TIME_BASE, kBdPacketClock);
    for (const TTitleChapter& chapter : FTimeline.chapters())
        if (!AddChapter(context, chapter.id, {1, kBdPacketClock}, chapter.start, chapter.end,
                        chapter.title))
            return AVERROR(ENOMEM);
    return OpenReader(context);
}

int TBdDemuxer::ReadPacket(AVFormatContext& context, AVPacket& packet) {
    return FReader ? FReader->ReadPacket(*context.pb, packet) : AVERROR_EOF;
}

// The entry points of the clip's first map that has any.
const THDEntryPointsCollection* FirstEntryPoints(const THdClipInformationFile& clip) {
    for (const TStreamPIDEntry& entry : clip.blkCPI.Entries)
        if (entry.EntryPointsCollection.Count()) return &entry.EntryPointsCollection;
    return nullptr;
}

int TBdDemuxer::Seek(AVFormatContext& context, int stream_index, std::int64_t timestamp,
                     int /*flags*/) {
    if (!FReader) return AVERROR(EIO);
    const ::AVRational time_base = stream_index >= 0 && unsigned(stream_index) < context.nb_streams
                                       ? context.streams[stream_index]->time_base
                                       : AV_TIME_BASE_Q;
    const TClipPosition at =
        FTimeline.ClipPositionAt(av_rescale_q(timestamp, time_base, {1, kBdPacketClock}));
    if (!at.entry) return AVERROR(EIO);
    const TBdClip& clip = FClips.at(std::size_t(at.entry->clip_index));
    std::int64_t position = clip.offset;
    if (const THDEntryPointsCollection* points = FirstEntryPoints(clip.information))
        // The key frame at or before the time: the map answers the last point below its key.
        if (const TEntryPoint* point = points->GetByPTS(at.clip_time + 1))
            position += std::int64_t(point->SPNEPStart) * FLayout.packet_size;
    const std::int64_t clip_end = std::size_t(at.entry->clip_index) + 1 < FClips.size()
                                      ? FClips[std::size_t(at.entry->clip_index) + 1].offset
                                      : FClusterSize;
    if (position >= clip_end) position = clip.offset; // a map pointing past its clip
    if (avio_seek(context.pb, position, SEEK_SET) != position) return AVERROR(EIO);
    FReader->Reset();
    return 0;
}

EStreamParsing TBdDemuxer::NeedsParsing(int stream_index) const {
    if (stream_index < 0 || std::size_t(stream_index) >= FParsing.size()) return {};
    return FParsing[std::size_t(stream_index)];
}

std::unique_ptr<IOwnDemuxer> CreateBdDemuxer() {
    return std::make_unique<TBdDemuxer>();
}

} // namespace

const TOwnInputFormat kBdInputFormat = {
    .name = "AVCHD/BDMV",
    .long_name = "Any file in a Blu-Ray/AVCHD structure",
    .extensions = "bdmv,mpls,clpi,m2ts,ssif,bdm,mpl,cpi,mts,iso",
    .flags = AVFMT_SHOW_IDS,
    .probe = ProbeBd,
    .create = CreateBdDemuxer,
};

} // namespace pelvor
