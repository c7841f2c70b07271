#include "dvd/demux/dvd_demuxer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dvd/demux/carried_sound_streams.h"
#include "dvd/demux/cell_data_span.h"
#include "dvd/demux/damaged_run_attribution.h"
#include "dvd/demux/dvd_demux_files.h"
#include "dvd/demux/dvd_demux_streams.h"
#include "dvd/demux/playback_list.h"
#include "dvd/demux/sector_ahead.h"
#include "dvd/demux/vob_sectors.h"
#include "dvd/demux/vob_set_stream.h"
#include "dvd/demux/vobu_clock.h"
#include "dvd/ifo/ifo.h"
#include "dvd/ifo/image_video_ts_folder.h"
#include "dvd/ifo/information_file_reading.h"
#include "dvd/ifo/source_dvd_controller.h"
#include "dvd/ifo/source_dvd_title.h"
#include "foundation/format.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "media/av_records.h"
#include "media/avio_stream.h"
#include "media/demux/dvd_input_format.h"
#include "media/demux_source.h"
#include "media/encoding/option_lines.h"
#include "media/ffmpeg_log.h"
#include "storage/file_cluster.h"
#include "storage/file_cluster_stream.h"
#include "storage/image_tree.h"

namespace pelvor {

namespace {

constexpr ::AVRational kPalFrame{1, 25};
constexpr ::AVRational kNtscFrame{1001, 30000};
constexpr ::AVRational kDvdSystemClock{1, 90000};
// How far past a damaged run what tells whose bytes it held is looked for.
constexpr std::uint32_t kLookaheadSectors = 512;
// The sectors of a VOBU at most: its longest healthy length at the highest rate a DVD reads.
constexpr std::uint32_t kVobuSectorsMost =
    std::uint32_t(kVobuLongest / 90000 * 10'080'000 / 8 / kVobSectorSize);

// Where a sector's PES payload goes: the stream, the bytes handed out, and for sound and
// sub-pictures the payload as the stream's ledger counts it.
struct TRoutedPayload {
    int index = -1;
    std::size_t offset = 0;
    std::size_t size = 0;
    std::span<const std::uint8_t> counted;
};

// The number an option line gives; `fallback` when there is none or it is no number.
int NumericOption(const std::vector<std::string>& options, std::string_view name, int fallback) {
    try {
        return std::stoi(OptionText(options, name, std::to_string(fallback)));
    } catch (const std::exception&) {
        return fallback;
    }
}

void SetMemberMetadata(AVFormatContext& context, const std::vector<std::string>& members) {
    if (members.size() < 2) return;
    metadata_set(&context.metadata, "file_cluster", std::to_string(members.size()), 0);
    for (std::size_t i = 0; i < members.size(); ++i)
        metadata_set(&context.metadata, "file" + std::to_string(i + 1), members[i], 0);
}

int Refuse(AVFormatContext& context, const char* text, int error = AVERROR(EINVAL)) {
    av_log(&context, AV_LOG_ERROR, "%s\n", text);
    return error;
}

class TDvdDemuxer : public IOwnDemuxer {
public:
    int ReadHeader(AVFormatContext& context, const TDemuxOpenRequest& request) override;
    int ReadPacket(AVFormatContext& context, AVPacket& packet) override;
    int Seek(AVFormatContext& context, int stream_index, std::int64_t timestamp,
             int flags) override;
    EStreamParsing NeedsParsing(int stream_index) const override;
    std::vector<int> TakeDataLoss() override;
    // A chain's times count from its own start, whatever of it can be read: its first frame
    // is frame 1 of the packets' clock (Deliver).
    std::optional<std::int64_t> DeclaredStart() const override {
        return av_rescale_q(1, FFrameDuration, AV_TIME_BASE_Q);
    }
    std::vector<TOwnDeclaredHold> DeclaredHolds() const override;
    std::vector<std::int64_t> DeclaredSeams() const override;

private:
    int LoadIfo(AVFormatContext& context, const std::string& path);
    int LoadImageIfo(AVFormatContext& context, const std::string& path,
                     const std::vector<std::string>& options);
    int OpenVobSet(AVFormatContext& context);
    int OpenImageVobSet(AVFormatContext& context);
    int ReadFromStream(AVFormatContext& context, std::unique_ptr<TStream> stream,
                       std::int64_t size);
    int BuildPlayback(AVFormatContext& context);
    void BuildFromChain();
    void FitCellsToData();
    int AddStreams(AVFormatContext& context);
    TCarriedSoundScan ScanForSound();
    void RouteStreams(AVFormatContext& context);
    bool StartVobu(std::uint32_t sector);
    bool IsOwn(const TNavPackInfo& nav, const TPlaybackEntry& cell) const;
    std::optional<TVobuNavTimes> NavTimes(const TPlaybackEntry& cell);
    std::int64_t StillBeforeCell() const;
    TVobuNavTimes LostVobuTimes(const TVobuNavTimes& next, std::uint32_t lost_from,
                                bool cell_first);
    bool ReadRestOfCellWithoutNav(std::uint32_t from, const TNavPackInfo& before);
    void NoteSector(std::uint32_t number, bool damaged);
    void NameDamagedSectors();
    std::optional<TRoutedPayload> Route(const TSectorPes& pes, const std::uint8_t* data) const;
    void WalkAfter(std::uint32_t resume, const std::function<bool(const TSectorAhead&)>& take);
    std::int64_t PlaceOnTimeline(std::int64_t pts, const AVStream& stream, bool video = false);
    bool VideoTimedAfter(std::uint32_t number);
    bool Deliver(AVFormatContext& context, TAvBufferRefPtr sector, std::uint32_t number,
                 AVPacket& packet);

    std::string FIfoPath;
    std::unique_ptr<TIfo> FIfo = std::make_unique<TIfo>();
    TPGC_Table* FChain = nullptr;
    std::shared_ptr<TVscDvdVtst> FTitle;
    // In an image: the title set's folder, what keeps the tree it reads alive, and its number.
    std::shared_ptr<const IVideoTsFolder> FImageFolder;
    std::shared_ptr<const void> FImageOwner;
    int FTitleSet = 1;
    TPlaybackList FPlayback;
    ::AVRational FFrameDuration = kPalFrame;
    TVobSectorSource FSectors;
    TVobuEntry FVobu;
    std::size_t FCell = 0;
    // The VOB and cell ids of the VOBU read at a cell's first sector, by cell.
    using TVobuIds = std::pair<std::uint16_t, std::uint8_t>;
    std::optional<std::pair<std::size_t, TVobuIds>> FCellFirstVobu;
    TVobuClock FClock{av_rescale_q(1, kPalFrame, kDvdSystemClock)};
    // Whether the current VOBU's video has sent a packet yet.
    bool FVobuVideoSeen = false;
    // Whether the current VOBU's NAV pack is the cell's own (not another angle's unit's).
    bool FVobuOwn = false;
    bool FEnded = false;
    // A run of damaged sectors, named once it ends.
    std::uint32_t FDamagedFrom = 0;
    std::uint32_t FDamagedCount = 0;
    // Where a VOBU's NAV pack was missing: that sector held no stream's bytes.
    std::optional<std::uint32_t> FMissingNavSector;
    // The NAV pack found after the missing one, whose VOBU runs on its own times.
    std::optional<std::uint32_t> FPendingNavSector;
    TDamagedRunAttribution FDamage;
    std::array<int, 256> FPrivateRoutes{}; // stream by private stream 1 substream id
    std::array<int, 8> FMpegAudioRoutes{}; // stream by MPEG audio stream number
    std::vector<int> FPayloadSkip;         // by stream: private header bytes after the id
    std::vector<EStreamParsing> FParsing;  // by stream
};

int TDvdDemuxer::LoadIfo(AVFormatContext& context, const std::string& path) {
    // The VOB set is found beside the file that was read, IFO or backup.
    const std::optional<TNamedIfo> named = IfoOfName(path);
    if (!named) return Refuse(context, "invalid IFO/BUP file");
    const auto folder = std::make_shared<THostVideoTsFolder>(named->folder);
    const std::string read = ReadInformationFile(*FIfo, folder, named->name);
    if (read.empty()) return Refuse(context, "invalid IFO/BUP file");
    FIfoPath = folder->PathOf(read).string();
    metadata_set(&context.metadata, "ifo", FIfoPath, 0);
    return 0;
}

int TDvdDemuxer::LoadImageIfo(AVFormatContext& context, const std::string& path,
                              const std::vector<std::string>& options) {
    std::string name;
    if (FTitle) {
        FImageFolder = FindImageVideoTsFolder(FTitle->LocalImageTree());
        FImageOwner = FTitle;
        FTitleSet = FTitle->BigIndex;
        name = FTitle->PhysicalSourcePath;
    } else {
        std::shared_ptr<const TImageTree> tree = ReadDvdImageTree(path);
        FImageFolder = FindImageVideoTsFolder(tree.get());
        FImageOwner = tree;
        FTitleSet = NumericOption(options, "vts", 1);
        name = Format("VTS_%.2d_0.IFO", FTitleSet);
    }
    if (!FImageFolder || FTitleSet < 0 || FTitleSet > kMaxDvdTitleSets ||
        ReadInformationFile(*FIfo, FImageFolder, name).empty())
        return Refuse(context, "invalid IFO/BUP file");
    FIfoPath = path;
    metadata_set(&context.metadata, "ifo", FIfoPath, 0);
    return 0;
}

int TDvdDemuxer::ReadFromStream(AVFormatContext& context, std::unique_ptr<TStream> stream,
                                std::int64_t size) {
    if (!ReplaceContextStream(context, std::move(stream))) return AVERROR(ENOMEM);
    FSectors.Attach(context.pb,
                    std::uint32_t(std::min<std::int64_t>(size / kVobSectorSize, UINT32_MAX)));
    return 0;
}

int TDvdDemuxer::OpenVobSet(AVFormatContext& context) {
    std::unique_ptr<TFileCluster> cluster =
        TFileCluster::CreateVobSetReaderCluster(FIfoPath, false);
    if (!cluster || cluster->Count() == 0)
        return Refuse(context, "Unable to load VOB file set. Can't continue.", AVERROR(EIO));
    std::vector<std::string> members;
    cluster->Get_FileList(members, false);
    SetMemberMetadata(context, members);
    const std::int64_t size = cluster->size();
    std::unique_ptr<TStream> stream;
    try {
        stream = std::make_unique<TFileClusterReadOnlyStream>(cluster.release(), true);
    } catch (const EStreamError&) {
        return Refuse(context, "Unable to load VOB file set. Can't continue.", AVERROR(EIO));
    }
    return ReadFromStream(context, std::move(stream), size);
}

int TDvdDemuxer::OpenImageVobSet(AVFormatContext& context) {
    auto stream = std::make_unique<TVobSetStream>(FImageFolder, FTitleSet, FImageOwner);
    if (stream->member_names().empty())
        return Refuse(context, "Unable to load VOB file set. Can't continue.", AVERROR(EIO));
    SetMemberMetadata(context, stream->member_names());
    const std::int64_t size = stream->GetSize();
    return ReadFromStream(context, std::move(stream), size);
}

int TDvdDemuxer::BuildPlayback(AVFormatContext& context) {
    const TTitle_Program_Chain_Table& chains = FIfo->VTS_PGCI_Table();
    if (chains.PGC_Tables_Count() == 0) return Refuse(context, "demux menu not yet implemented");
    const int pgc = FTitle ? FTitle->LittleIndex : 1;
    FChain = chains.GetVTS_PGC(pgc - 1);
    if (!FChain) return Refuse(context, "Requested PGC doesn't exists. There is nothing to demux.");
    const bool pal = FIfo->IsPal();
    FFrameDuration = pal ? kPalFrame : kNtscFrame;
    FClock = TVobuClock(av_rescale_q(1, FFrameDuration, kDvdSystemClock));
    if (FTitle)
        FPlayback.BuildFromTitle(*FTitle, FIfo->VTS_VOBU_ADMAP_Table(), pal ? 25 : 30000 / 1001.0);
    else
        BuildFromChain();
    // A VOB set shorter than the IFO says (a cut copy) plays as far as its data goes.
    if (const std::size_t cut = FPlayback.CutAt(FSectors.sector_count()))
        AvLogFormat(nullptr, AV_LOG_ERROR,
                    "VOB file set ends at sector %u, before the title does: %u cells cut at "
                    "the data's end\n",
                    FSectors.sector_count(), cut);
    FitCellsToData();
    const bool title_pal = FTitle ? FTitle->VideoStream.Standard == 1 : pal;
    context.duration = FPlayback.total_time() * AV_TIME_BASE / (title_pal ? 25 : 30);
    // A title under a whole second counts as empty; a chain only without time in its data
    // (the time its IFO states may be damaged).
    const bool empty = FTitle ? context.duration < AV_TIME_BASE
                              : FChain->NumberOfPrograms() == 0 || FPlayback.total_time() == 0;
    if (empty || FPlayback.cells().empty())
        return Refuse(context, "Empty PGC passed. There is nothing to demux.");
    for (const TPlaybackEntry& cell : FPlayback.cells())
        if (cell.first_sector > cell.last_sector)
            return Refuse(context, "Unable to load VOB file set. Can't continue.", AVERROR(EIO));
    return 0;
}

void TDvdDemuxer::BuildFromChain() {
    FPlayback.BuildFromChain(*FChain, FIfo->VTS_VOBU_ADMAP_Table(), 1);
    if (FChain->CellsWithRoom() < FChain->NumberOfCells())
        AvLogFormat(nullptr, AV_LOG_ERROR,
                    "the chain claims %d cells, its tables hold %d: a damaged count; the %d "
                    "are played\n",
                    FChain->NumberOfCells(), FChain->CellsWithRoom(), FChain->CellsWithRoom());
}

// The title lasts as long as its data does, never as long as its IFO alone says: a cell
// whose stated length its data does not bear out takes what the data covers, said once.
void TDvdDemuxer::FitCellsToData() {
    const std::int64_t frame = av_rescale_q(1, FFrameDuration, kDvdSystemClock);
    for (std::size_t index = 0; index < FPlayback.cells().size(); ++index) {
        const TPlaybackEntry& cell = FPlayback.cells()[index];
        const std::uint32_t borne =
            BorneOutCellTime(cell.playback_time, MeasureCellData(FSectors, cell, frame), frame);
        if (borne == cell.playback_time) continue;
        AvLogFormat(nullptr, AV_LOG_ERROR,
                    "cell %u: the IFO gives it %.3f s, its data %.3f s; it is read as long as "
                    "its data\n",
                    index + 1, double(cell.playback_time) * av_q2d(FFrameDuration),
                    double(borne) * av_q2d(FFrameDuration));
        FPlayback.SetCellTime(index, borne);
    }
}

int TDvdDemuxer::AddStreams(AVFormatContext& context) {
    const TIFOVideoAttributes& attributes =
        FIfo->VTS() ? FIfo->VTS_VOBS_Attributes() : FIfo->VMG_VOBS_Attributes();
    const bool pal = FIfo->IsPal();
    TDvdPicture picture{attributes.Width(), attributes.Height(), attributes.AspectRatio(), pal};
    if (FTitle)
        picture = {unsigned(FTitle->VideoStream.Width), unsigned(FTitle->VideoStream.Height),
                   FTitle->VideoStream.AspectRatio, pal};
    int result = AddDvdVideoStream(context, picture);
    TCarriedSoundScan scan = ScanForSound();
    const TCarriedSound carried = [&scan](int id) { return scan.Carries(std::uint16_t(id)); };
    if (result >= 0)
        result = FTitle ? AddTitleAudioStreams(context, *FTitle, carried)
                        : AddIfoAudioStreams(context, attributes, *FChain, carried);
    if (result >= 0)
        result = FTitle ? AddTitleSubpictureStreams(context, *FTitle, *FChain)
                        : AddIfoSubpictureStreams(context, attributes, *FChain, pal);
    if (result < 0) return result;
    RouteStreams(context);
    return 0;
}

// The title's cells read for the sound streams they carry; the reading position is the
// packets' and is set again by the next read.
TCarriedSoundScan TDvdDemuxer::ScanForSound() {
    std::vector<TSectorRange> cells;
    for (const TPlaybackEntry& cell : FPlayback.cells())
        cells.push_back({cell.first_sector, cell.last_sector});
    return TCarriedSoundScan(
        [this](std::uint32_t number, std::span<std::uint8_t> into) {
            const TAvBufferRefPtr sector = FSectors.Read(number);
            if (sector) std::memcpy(into.data(), sector->data, into.size());
            return bool(sector);
        },
        std::move(cells));
}

void TDvdDemuxer::RouteStreams(AVFormatContext& context) {
    FPrivateRoutes.fill(-1);
    FMpegAudioRoutes.fill(-1);
    for (AVStream* stream : Streams(&context)) {
        const AVCodecID codec = stream->codecpar->codec_id;
        FPayloadSkip.push_back(PrivateStreamHeaderSkip(codec));
        const bool whole = codec == AV_CODEC_ID_PCM_S16BE || codec == AV_CODEC_ID_PCM_DVD;
        FParsing.push_back(whole ? EStreamParsing::None : EStreamParsing::Full);
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            FDamage.AddSoundStream(codec != AV_CODEC_ID_MP2);
        else if (stream->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
            FDamage.AddSubPictureStream(unsigned(stream->id) & 31);
        else
            FDamage.AddPictureStream();
        if (stream->index == 0) continue;
        // MPEG audio goes by its stream number: a title of the source model names it by its
        // stream id byte (0xC0 + n), the IFO by its start code (0x1C0 + n).
        int* route = nullptr;
        if (codec == AV_CODEC_ID_MP2)
            route = &FMpegAudioRoutes[std::size_t(stream->id) & 7];
        else if (stream->id >= 0 && stream->id < 0x100)
            route = &FPrivateRoutes[std::size_t(stream->id)];
        if (route && *route < 0) *route = stream->index;
    }
}

int TDvdDemuxer::ReadHeader(AVFormatContext& context, const TDemuxOpenRequest& request) {
    // Menus are never played and only the first chain and angle 1 are: of the options
    // "menu", "pgc" and "angle" none has an effect.
    FTitle = request.objects.dvd_playlist;
    const std::string path = DvdDemuxPath(request.file_name);
    const bool image = IsIsoName(path);
    int result = image ? LoadImageIfo(context, path, request.options) : LoadIfo(context, path);
    if (result < 0) return result;
    const TIFOVideoAttributes& attributes =
        FIfo->VTS() ? FIfo->VTS_VOBS_Attributes() : FIfo->VMG_VOBS_Attributes();
    const unsigned width = attributes.Width();
    if (width != 352 && width != 720 && width != 704)
        return Refuse(
            context,
            "IFO file contain invalid video attributes. It is not reasonable to continue.");
    if ((result = image ? OpenImageVobSet(context) : OpenVobSet(context)) < 0 ||
        (result = BuildPlayback(context)) < 0)
        return result;
    // A damaged start plays from the first cell that has a navigation pack.
    for (FCell = 0; !StartVobu(FPlayback.cells()[FCell].first_sector);)
        if (++FCell == FPlayback.cells().size())
            return Refuse(context,
                          "unable to read 1st navigation pack. It is not reasonable to continue.");
    if ((result = AddStreams(context)) < 0) return result;
    // A cell's first picture shows a frame after its start on the timeline (the chain's
    // first frame is frame 1 of its packets' clock): its chapter starts on that picture.
    constexpr std::int64_t kFirstPictureFrames = 1;
    std::int64_t id = 0;
    if (FTitle) {
        const auto& chapters = FTitle->ChaptersOverview;
        // Marks past the data's end (an IFO stating more than the data holds) end with it.
        const std::int64_t total = FPlayback.total_time();
        const auto mark = [&](std::size_t i) {
            return i < chapters.Count()
                       ? std::min<std::int64_t>(chapters.Items(i).MarkTime(), total)
                       : total;
        };
        for (std::size_t i = 0; i < chapters.Count(); ++i)
            if (!AddChapter(context, ++id, FFrameDuration, mark(i) + kFirstPictureFrames,
                            mark(i + 1) + kFirstPictureFrames, {}))
                return AVERROR(ENOMEM);
    } else {
        for (const TPlaybackEntry& cell : FPlayback.cells())
            if (!AddChapter(context, ++id, FFrameDuration, cell.start_time + kFirstPictureFrames,
                            cell.end_time() + kFirstPictureFrames, {}))
                return AVERROR(ENOMEM);
    }
    return 0;
}

bool TDvdDemuxer::StartVobu(std::uint32_t sector) {
    const TPlaybackEntry& cell = FPlayback.cells()[FCell];
    FPendingNavSector.reset();
    FVobu.Init(sector);
    if (!FVobu.ReadNavigationPack(FSectors, cell.last_sector)) return false;
    FDamage.EnterVob(FVobu.nav.vob_id);
    // Where the NAV pack was lost, its VOBU still starts there.
    FDamage.EnterVobu(sector, FVobu.start_sector == sector ? &FVobu.nav : nullptr);
    FVobuVideoSeen = false;
    if (FVobu.start_sector == cell.first_sector)
        FCellFirstVobu = {FCell, {FVobu.nav.vob_id, FVobu.nav.cell_id}};
    const bool ours = IsOwn(FVobu.nav, cell);
    FVobuOwn = ours;
    std::optional<TVobuNavTimes> times = ours ? NavTimes(cell) : std::nullopt;
    // A VOBU starts with its NAV pack. Without it the packs up to the next one are still
    // read (a VOB's times run on across its VOBUs), on the next one's times, whose own hold
    // from its NAV pack on. Only the sectors that are no pack are damaged. When the next one
    // is another angle's unit, they are read on the clock before.
    if (FVobu.start_sector > sector && times) {
        FPendingNavSector = FVobu.start_sector;
        times = LostVobuTimes(*times, sector, sector == cell.first_sector);
    }
    FClock.Enter(times);
    if (FVobu.start_sector > sector) {
        AvLogFormat(nullptr, AV_LOG_ERROR,
                    "no navigation pack at sector %u: the packs up to sector %u are read on the "
                    "times %s\n",
                    sector, FVobu.start_sector, ours ? "of the next one" : "before them");
        FMissingNavSector = sector;
        if (!ours) FVobu.last_sector = FVobu.start_sector - 1;
        FVobu.cur_sector = sector;
    } else if (!ours) {
        // A unit interleaved from another angle or cell.
        FVobu.cur_sector = FVobu.last_sector + 1;
    }
    return true;
}

// Two witnesses name a cell's own VOBUs: the ids its IFO entry gives and those of the VOBU
// at its first sector (a cell's address is its own first unit, never another angle's). One
// damaged byte of either leaves the other; another angle's unit matches neither.
bool TDvdDemuxer::IsOwn(const TNavPackInfo& nav, const TPlaybackEntry& cell) const {
    const TVobuIds ids{nav.vob_id, nav.cell_id};
    const bool first_agrees =
        FCellFirstVobu && FCellFirstVobu->first == FCell && FCellFirstVobu->second == ids;
    return ids == TVobuIds{cell.vob_id, cell.cell_id} || first_agrees;
}

// A cell's first VOBU starts the cell, whatever its elapsed time says; a later one starts
// within the cell.
std::optional<TVobuNavTimes> TDvdDemuxer::NavTimes(const TPlaybackEntry& cell) {
    const bool first = FVobu.start_sector == cell.first_sector;
    const std::uint32_t elapsed =
        first ? 0 : std::min(FVobu.nav.cell_elapsed_time, cell.playback_time);
    return TVobuNavTimes{av_rescale_q(cell.start_time, FFrameDuration, kDvdSystemClock),
                         av_rescale_q(elapsed, FFrameDuration, kDvdSystemClock),
                         FVobu.nav.start_presentation_time,
                         FVobu.nav.end_presentation_time,
                         FirstVideoPts(FSectors, FVobu),
                         first ? StillBeforeCell() : 0};
}

// A cell's still is held from its end up to where the next cell, or the title, starts: time
// the disc declares, which no data fills.
std::vector<TOwnDeclaredHold> TDvdDemuxer::DeclaredHolds() const {
    const std::vector<TPlaybackEntry>& cells = FPlayback.cells();
    std::vector<TOwnDeclaredHold> holds;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::int64_t next =
            i + 1 < cells.size() ? cells[i + 1].start_time : FPlayback.total_time();
        const std::int64_t end = cells[i].end_time();
        if (next > end)
            holds.push_back({av_rescale_q(end + 1, FFrameDuration, AV_TIME_BASE_Q),
                             av_rescale_q(next - end, FFrameDuration, AV_TIME_BASE_Q)});
    }
    return holds;
}

// Each cell but the last ends where the next follows (after its still, if any); the packets'
// clock runs a frame ahead of the title's, as DeclaredStart says.
std::vector<std::int64_t> TDvdDemuxer::DeclaredSeams() const {
    const std::vector<TPlaybackEntry>& cells = FPlayback.cells();
    std::vector<std::int64_t> seams;
    for (std::size_t i = 0; i + 1 < cells.size(); ++i)
        seams.push_back(av_rescale_q(cells[i].end_time() + 1, FFrameDuration, AV_TIME_BASE_Q));
    return seams;
}

// The still a player holds at the end of the cell before the current one (90 kHz ticks).
std::int64_t TDvdDemuxer::StillBeforeCell() const {
    if (FCell == 0) return 0;
    const std::int64_t held =
        FPlayback.cells()[FCell].start_time - FPlayback.cells()[FCell - 1].end_time();
    return av_rescale_q(held, FFrameDuration, kDvdSystemClock);
}

// The times of the packs from `lost_from` up to the NAV pack read next, whose times `next`
// are: they run on its PES clock, so its base places them. Mid-cell they lie within a VOBU's
// longest before its start; in a cell's first VOBU, from where its elapsed time puts the
// cell's start on. That VOBU starts the cell: at its earliest picture, when that lies within
// a frame of that start (an elapsed time counts whole frames, film VOBUs start on any field).
TVobuNavTimes TDvdDemuxer::LostVobuTimes(const TVobuNavTimes& next, std::uint32_t lost_from,
                                         bool cell_first) {
    TVobuNavTimes lost = next;
    lost.lost = true;
    lost.first_video.reset(); // the next VOBU's, not theirs
    lost.end_ptm = next.start_ptm;
    const std::int64_t implied = std::int64_t{next.start_ptm} - next.elapsed;
    const std::int64_t from = cell_first ? implied : std::int64_t{next.start_ptm} - kVobuLongest;
    lost.start_ptm = std::uint32_t(std::clamp<std::int64_t>(from, 0, next.start_ptm));
    lost.elapsed = next.elapsed - (next.start_ptm - lost.start_ptm);
    if (!cell_first) return lost;
    lost.held_before = StillBeforeCell();
    const std::uint32_t last = std::uint32_t(std::min<std::uint64_t>(
        FVobu.start_sector - 1, std::uint64_t{lost_from} + kVobuSectorsMost));
    const std::optional<std::int64_t> earliest = EarliestVideoPtsBetween(FSectors, lost_from, last);
    if (earliest && *earliest <= next.start_ptm &&
        std::abs(*earliest - implied) <= av_rescale_q(1, FFrameDuration, kDvdSystemClock)) {
        lost.start_ptm = std::uint32_t(*earliest);
        lost.elapsed = 0;
    }
    return lost;
}

// The last VOBUs of a cell whose NAV packs are lost: their packs run on the PES clock of the
// VOBUs before them, as a mid-cell one's do.
bool TDvdDemuxer::ReadRestOfCellWithoutNav(std::uint32_t from, const TNavPackInfo& before) {
    const TPlaybackEntry& cell = FPlayback.cells()[FCell];
    if (!IsOwn(before, cell)) return false;
    AvLogFormat(nullptr, AV_LOG_ERROR,
                "no navigation pack from sector %u to the end of cell %u: its packs are read on "
                "the times before it\n",
                from, FCell + 1);
    FVobu.Init(from);
    FVobu.nav = before;
    FVobuOwn = false; // `before` is the last VOBU's: its unit's pointers are not this one's
    FVobu.last_sector = cell.last_sector;
    FMissingNavSector = from;
    FDamage.EnterVobu(from, nullptr);
    FVobuVideoSeen = true;
    FClock.Enter(std::nullopt);
    return true;
}

// Sectors that are no pack are skipped; each run of them is named once it ends.
void TDvdDemuxer::NoteSector(std::uint32_t number, bool damaged) {
    if (FDamagedCount > 0 && (!damaged || number != FDamagedFrom + FDamagedCount))
        NameDamagedSectors();
    if (!damaged) return;
    if (FDamagedCount++ == 0) FDamagedFrom = number;
}

// A run is named with the sub-picture units it is known to have held, which cost no picture.
void TDvdDemuxer::NameDamagedSectors() {
    if (FDamagedCount == 0) return;
    const std::uint32_t resume = FDamagedFrom + FDamagedCount;
    const bool nav_in_run =
        FMissingNavSector && *FMissingNavSector >= FDamagedFrom && *FMissingNavSector < resume;
    const std::vector<unsigned> units_lost =
        FDamage.Attribute({FDamagedFrom, FDamagedCount, FDamagedCount - (nav_in_run ? 1 : 0)},
                          [&](const auto& take) { WalkAfter(resume, take); });
    std::string held;
    for (const unsigned number : units_lost)
        held += Format(", a unit of sub-picture stream %u lost", number + 1);
    AvLogFormat(nullptr, AV_LOG_ERROR, "no pack at sector %u: %u damaged sectors skipped%s\n",
                FDamagedFrom, FDamagedCount, held.c_str());
    FDamagedCount = 0;
}

// The second read: the sectors of the cell after a damaged run, up to a bound.
void TDvdDemuxer::WalkAfter(std::uint32_t resume,
                            const std::function<bool(const TSectorAhead&)>& take) {
    const std::uint32_t end =
        std::min(FPlayback.cells()[FCell].last_sector, resume + kLookaheadSectors - 1);
    for (std::uint32_t number = resume; number <= end; ++number) {
        const TAvBufferRefPtr sector = FSectors.Read(number);
        if (!sector) return;
        const std::span<const std::uint8_t> bytes{sector->data, std::size_t(kVobSectorSize)};
        TSectorAhead ahead;
        ahead.sector = number;
        ahead.damaged = !StartsWithPackHeader(bytes);
        ahead.scr = PackScr(bytes);
        const std::optional<TNavPackInfo> nav = ahead.damaged ? std::nullopt : ParseNavPack(bytes);
        if (nav) ahead.nav = &*nav;
        const auto pes = ahead.damaged || nav ? std::nullopt : ParseSectorPes(bytes);
        const auto routed = pes ? Route(*pes, sector->data) : std::nullopt;
        if (routed && !routed->counted.empty()) {
            ahead.stream = std::size_t(routed->index);
            ahead.payload = routed->counted;
            ahead.pts = pes->pts;
        }
        if (!take(ahead)) return;
    }
}

std::vector<int> TDvdDemuxer::TakeDataLoss() {
    return FDamage.TakeLosses();
}

std::optional<TRoutedPayload> TDvdDemuxer::Route(const TSectorPes& pes,
                                                 const std::uint8_t* data) const {
    TRoutedPayload routed;
    routed.offset = pes.payload_offset;
    routed.size = pes.payload_size;
    if (pes.start_code == kVobPrivateStream1) {
        if (routed.size == 0) return std::nullopt;
        routed.index = FPrivateRoutes[data[routed.offset]];
        if (routed.index < 0 || FPayloadSkip[std::size_t(routed.index)] < 0) return std::nullopt;
        const std::size_t header = 1 + std::size_t(FPayloadSkip[std::size_t(routed.index)]);
        if (routed.size < header) return std::nullopt;
        routed.counted = {data + routed.offset, routed.size};
        routed.offset += header;
        routed.size -= header;
    } else if (pes.start_code >= kVobMpegAudioFirst && pes.start_code <= kVobMpegAudioLast) {
        routed.index = FMpegAudioRoutes[pes.start_code - kVobMpegAudioFirst];
        routed.counted = {data + routed.offset, routed.size};
    } else if (pes.start_code == kVobVideoStream) {
        routed.index = 0;
    }
    if (routed.index < 0 || routed.size == 0) return std::nullopt;
    // Sound is counted from its substream id on, a sub-picture by its unit's bytes.
    const std::size_t stream = std::size_t(routed.index);
    if (!FDamage.IsNoted(stream))
        routed.counted = {};
    else if (!FDamage.IsSound(stream))
        routed.counted = {data + routed.offset, routed.size};
    return routed;
}

bool TDvdDemuxer::Deliver(AVFormatContext& context, TAvBufferRefPtr sector, std::uint32_t number,
                          AVPacket& packet) {
    const auto pes = ParseSectorPes({sector->data, std::size_t(kVobSectorSize)});
    const auto routed = pes ? Route(*pes, sector->data) : std::nullopt;
    if (!routed) return false;
    const auto [index, offset, size, counted] = *routed;
    if (!FDamage.Keeps(std::size_t(index), pes->pts)) return false;
    if (!counted.empty()) FDamage.Note(std::size_t(index), counted, pes->pts);
    // The payload ends at most at the sector's end; what follows it is the packet's padding.
    std::memset(sector->data + offset + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    packet.buf = sector.release();
    packet.data = packet.buf->data + offset;
    packet.size = int(size);
    packet.stream_index = index;
    packet.pos = std::int64_t{number} * kVobSectorSize + std::int64_t(offset);

    // Every stream's PES times count on the one system clock: they share one base, so their
    // distances stay the ones the packs hold.
    const AVStream& stream = *context.streams[index];
    if (pes->start_code != kVobVideoStream) {
        // Every audio frame and sub-picture can be started at; the video's key pictures are
        // what the parser stage finds.
        packet.flags |= AV_PKT_FLAG_KEY;
        packet.pts = packet.dts = PlaceOnTimeline(pes->pts, stream);
        return true;
    }
    packet.pts = PlaceOnTimeline(pes->pts, stream, true);
    packet.dts = PlaceOnTimeline(pes->dts, stream, true);
    // A VOBU's video starts with a key picture. Untimed, it takes its time from the pictures
    // of its stream that carry one (a muxer may stamp only B pictures): the parser stage counts
    // their fields on from the pictures before, or back from the next one timed. Only when
    // the VOBU's video carries no time at all does it decode where the NAV pack puts it.
    const bool first = !std::exchange(FVobuVideoSeen, true);
    if (first && packet.pts == AV_NOPTS_VALUE && packet.dts == AV_NOPTS_VALUE &&
        !VideoTimedAfter(number))
        if (const auto decode = FClock.UntimedVideoDecode())
            packet.dts = av_rescale_q(*decode, kDvdSystemClock, stream.time_base);
    return true;
}

// Whether a video PES after `number` in the current VOBU carries a time, within the sectors a
// VOBU holds at most (its NAV pack's end address may be damaged).
bool TDvdDemuxer::VideoTimedAfter(std::uint32_t number) {
    const std::uint32_t last = std::uint32_t(
        std::min<std::uint64_t>(FVobu.last_sector, std::uint64_t{number} + kVobuSectorsMost));
    return number < last && FirstVideoPtsBetween(FSectors, number + 1, last).has_value();
}

// A PES time on the chain's timeline, in the stream's time base; none for a damaged one.
std::int64_t TDvdDemuxer::PlaceOnTimeline(std::int64_t pts, const AVStream& stream, bool video) {
    if (pts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    const std::optional<std::int64_t> at = FClock.Place(pts, video);
    return at ? av_rescale_q(*at, kDvdSystemClock, stream.time_base) : AV_NOPTS_VALUE;
}

int TDvdDemuxer::ReadPacket(AVFormatContext& context, AVPacket& packet) {
    while (!FEnded) {
        if (FVobu.valid() && FVobu.cur_sector <= FVobu.last_sector) {
            const std::uint32_t number = FVobu.cur_sector++;
            TAvBufferRefPtr sector = FSectors.Read(number);
            if (!sector) break;
            NoteSector(number, !StartsWithPackHeader({sector->data, std::size_t(kVobSectorSize)}));
            if (number == FPendingNavSector) {
                FDamage.EnterVobu(number, &FVobu.nav);
                FClock.Enter(NavTimes(FPlayback.cells()[FCell]));
                FPendingNavSector.reset();
            }
            if (Deliver(context, std::move(sector), number, packet)) return 0;
            continue;
        }
        NameDamagedSectors();
        const TPlaybackEntry* cell = &FPlayback.cells()[FCell];
        // At the end of an angle's interleaved unit its angle goes on at its next unit: the
        // other angles' units between are no sectors of the title, whatever state they are in.
        std::uint32_t next = FVobu.cur_sector;
        if (FVobuOwn) next = FVobu.NextUnitStart(cell->last_sector).value_or(next);
        if (next < cell->first_sector || next > cell->last_sector) {
            if (++FCell >= FPlayback.cells().size()) break;
            cell = &FPlayback.cells()[FCell];
            next = cell->first_sector;
        }
        const TNavPackInfo before = FVobu.nav;
        if (StartVobu(next) || ReadRestOfCellWithoutNav(next, before)) continue;
        // Nothing readable is left of this cell (damaged or cut): the next cell plays.
        AvLogFormat(nullptr, AV_LOG_ERROR,
                    "no navigation pack from sector %u to the end of cell %u: skipped\n", next,
                    FCell + 1);
        FVobu.cur_sector = cell->last_sector + 1;
        FDamage.LoseEveryStream();
        FClock.Forget();
    }
    NameDamagedSectors();
    FEnded = true;
    return AVERROR_EOF;
}

int TDvdDemuxer::Seek(AVFormatContext& context, int stream_index, std::int64_t timestamp,
                      int /*flags*/) {
    if (FPlayback.cells().empty()) return AVERROR(EIO);
    const ::AVRational time_base = stream_index >= 0 && unsigned(stream_index) < context.nb_streams
                                       ? context.streams[stream_index]->time_base
                                       : AV_TIME_BASE_Q;
    const auto found = FPlayback.Find(av_rescale_q(timestamp, time_base, FFrameDuration));
    if (!found) return AVERROR(EINVAL);
    if (found->cell == FCell && FVobu.valid() && found->sector == FVobu.start_sector) return 0;
    FCell = found->cell;
    FEnded = false;
    FDamagedCount = 0;
    FMissingNavSector.reset();
    FPendingNavSector.reset();
    FDamage.Forget();
    FClock.Forget();
    if (!StartVobu(found->sector)) {
        FEnded = true;
        return AVERROR(EPIPE);
    }
    return 0;
}

EStreamParsing TDvdDemuxer::NeedsParsing(int stream_index) const {
    if (stream_index < 0 || std::size_t(stream_index) >= FParsing.size()) return {};
    return FParsing[std::size_t(stream_index)];
}

// A VOB whose title set's information file and backup are both damaged is left to the
// program-stream demuxer; the log says so, and for a file the DVD demuxer will not open (no
// probe answers for it), which title set is lost. A backup read is said when the file opens.
void LogUnreadInformationFile(const std::string& path, const TNamedIfo& named) {
    LogInformationFileRead(named.name, {});
    if (Utf8UpperCase(FileExtPart(path)) == ".VOB")
        AvLogFormat(nullptr, AV_LOG_ERROR,
                    "DVD: %s is damaged and has no whole backup; %s is read as a plain program "
                    "stream",
                    named.name, path);
}

int ProbeDvd(const AVProbeData* data) {
    if (!data || !data->filename) return 0;
    const std::string path = DvdDemuxPath(data->filename);
    if (IsIsoName(path)) {
        const std::unique_ptr<TImageTree> tree = ReadDvdImageTree(path);
        return FindImageVideoTsFolder(tree.get()) ? AVPROBE_SCORE_MAX : 0;
    }
    const std::optional<TNamedIfo> named = IfoOfName(path);
    if (!named) return 0;
    const auto folder = std::make_shared<THostVideoTsFolder>(named->folder);
    TIfo ifo;
    const std::string read = ReadInformationFileQuietly(ifo, folder, named->name);
    if (read.empty()) {
        // A VOB without any information file beside it is no disc's: nothing to say.
        if (folder->FileExists(named->name) || folder->FileExists(BackupFileName(named->name)))
            LogUnreadInformationFile(path, *named);
        return 0;
    }
    const std::string ifo_path = folder->PathOf(read).string();
    const bool has_vobs = TFileCluster::CreateVobSetReaderCluster(ifo_path, false)->Count() > 0 ||
                          TFileCluster::CreateVobSetReaderCluster(ifo_path, true)->Count() > 0;
    return has_vobs ? AVPROBE_SCORE_MAX : 0;
}

std::unique_ptr<IOwnDemuxer> CreateDvdDemuxer() {
    return std::make_unique<TDvdDemuxer>();
}

} // namespace

void RegisterDvdDemuxer() {
    SetDvdDemuxerImplementation(ProbeDvd, CreateDvdDemuxer);
}

} // namespace pelvor
