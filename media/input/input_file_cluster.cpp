/*
 * Plays blocks of files as one timeline of decoded units. decode_packet drives the work:
 * read_packet takes a queued packet or the next one from the current block's files, and the packet
 * goes to its stream's decoder. When a block runs out, the decoders are drained before the next
 * block becomes current. seek turns a timeline position into a block and a place inside it,
 * landing early so that decode_packet can drop units up to the request. The current block and
 * section are raw pointers into collections held here, so they must be reset when those are
 * emptied.
 */
#include "media/input/input_file_cluster.h"

#include <algorithm>
#include <cmath>

#include "foundation/debug_out.h"

namespace pelvor {
namespace {

// Files added during playback start this far before where playback is.
constexpr double kAddedFileLeadIn = 5;
// A first keep section later than this is reached by a seek rather than by reading.
constexpr double kSeekToFirstSection = 8;
// Pre-roll bounds of an accurate seek, in seconds.
constexpr double kLeastPreRoll = 1;
// Caps the extra reading after a seek, however far off a file has once landed.
constexpr double kLargestPreRoll = 16;
// Smaller pictures are thumbnails or cover art, not the video.
constexpr int kSmallestPicture = 17;

// Subtitle and data streams may stay silent for long stretches, so SectionDecision waits for these
// two types alone before it leaves a section.
bool IsContinuousType(AVMediaType type) {
    return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

// Falls back to r_frame_rate when the average has no positive numerator, and answers 0 for an
// unknown rate, which FirstPictureStream tests for. A rate of 30000/1001 gives about 29.97.
double FrameRate(const AVStream& st) {
    const ::AVRational rate = st.avg_frame_rate.num > 0 ? st.avg_frame_rate : st.r_frame_rate;
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
}

} // namespace

// One second is added to the largest miss seen, then the bounds apply: a difference of 0 gives 1,
// 4 gives 5, and 20 gives 16.
double SeekPreRoll(double largest_seek_diff) {
    return std::min(kLargestPreRoll, std::max(kLeastPreRoll, largest_seek_diff + 1));
}

// ---- blocks ----

int TFFInputFileBlock::index() const {
    // The block is found by its address and not by a stored number, so the answer follows the list
    // as it is now; -1 means it is not in the list. The lock is recursive, as callers such as
    // next() already hold it.
    std::lock_guard guard(FOwner.FPlayListLock);
    const auto& list = FOwner.FPlayList;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return -1;
}

// With blocks of 10, 20 and 5 seconds the third starts at 30. The sum uses the durations as last
// updated, so it can shift while an earlier block's duration is still 0.
double TFFInputFileBlock::time_ofs() const {
    std::lock_guard guard(FOwner.FPlayListLock);
    double offset = 0;
    for (const auto& block : FOwner.FPlayList) {
        if (block.get() == this) break;
        offset += block->Fduration;
    }
    return offset;
}

// The lock spans both steps, so the index still fits the list when block() uses it. Past the last
// block, block() answers null.
TFFInputFileBlock* TFFInputFileBlock::next() const {
    std::lock_guard guard(FOwner.FPlayListLock);
    const int i = index();
    return i >= 0 ? FOwner.block(static_cast<std::size_t>(i) + 1) : nullptr;
}

TFFInputFileBlock* TFFInputFileBlock::prev() const {
    std::lock_guard guard(FOwner.FPlayListLock);
    const int i = index();
    // An index of 0 (the first block) and -1 (not in the list) both give null.
    return i > 0 ? FOwner.block(static_cast<std::size_t>(i) - 1) : nullptr;
}

// ---- the cluster ----

TFFmpegInputFileCluster::TFFmpegInputFileCluster()
    : FStreams(std::make_shared<TMultimediaStreamList>()) {}

// The stream list is shared and may outlive the cluster, so close() first detaches the streams
// from it, and then the list is emptied.
TFFmpegInputFileCluster::~TFFmpegInputFileCluster() {
    close();
    FStreams->Clear();
}

std::size_t TFFmpegInputFileCluster::block_count() const {
    std::lock_guard guard(FPlayListLock);
    return FPlayList.size();
}

// The pointer stays owned by the play list and is valid until Clear; appending more blocks does
// not move it, as each block is allocated on its own.
TFFInputFileBlock* TFFmpegInputFileCluster::block(std::size_t index) const {
    std::lock_guard guard(FPlayListLock);
    return index < FPlayList.size() ? FPlayList[index].get() : nullptr;
}

int TFFmpegInputFileCluster::play_index() const {
    std::lock_guard guard(FPlayListLock);
    return Fcurrent_Block ? Fcurrent_Block->index() : -1;
}

int TFFmpegInputFileCluster::Add_file(const std::shared_ptr<TFFmpegInputFile>& file,
                                      int play_index) {
    if (!file) return -1;
    std::lock_guard guard(FPlayListLock);
    TFFInputFileBlock* target = nullptr;
    // With two blocks, index 1 picks the second, while 7 appends a third whose index is 2, not 7.
    // A negative index means the current block.
    if (play_index >= 0 && static_cast<std::size_t>(play_index) < FPlayList.size()) {
        target = FPlayList[static_cast<std::size_t>(play_index)].get();
    } else if (play_index >= 0 || !Fcurrent_Block) {
        FPlayList.push_back(std::make_unique<TFFInputFileBlock>(*this));
        target = FPlayList.back().get();
    } else {
        target = Fcurrent_Block;
    }
    target->FFiles.push_back(file);
    const int position = static_cast<int>(target->FFiles.size()) - 1;
    // OpenBlock skips files that are already open, so during playback this opens the new file
    // without disturbing its neighbours.
    if (Fplayback_opened && OpenBlock(*target) > 0) {
        ++FFiles_opened;
        open_decoders();
        bool failed = false;
        // With the last packet at 42 the new file starts at 37; at 3 it starts at 0. Passing the
        // file limits the seek to it, so the others keep their reading position.
        SeekBlock(*target, std::clamp(Fpacket_Ts - kAddedFileLeadIn, 0.0, duration()), 0,
                  file.get(), failed);
    }
    // A file added during playback must not restart the play list.
    if (!Fcurrent_Block) Fcurrent_Block = FPlayList.front().get();
    return position;
}

int TFFmpegInputFileCluster::Add_file(const std::string& name, int play_index) {
    std::shared_ptr<TFFmpegInputFile> file;
    return Add_file(name, play_index, file);
}

int TFFmpegInputFileCluster::Add_file(const std::string& name, int play_index,
                                      std::shared_ptr<TFFmpegInputFile>& new_file) {
    new_file = std::make_shared<TFFmpegInputFile>();
    // The options are set before the file joins the play list, because during playback Add_file
    // opens it at once.
    new_file->set_options(Foptions);
    new_file->set_filename(name);
    return Add_file(new_file, play_index);
}

int TFFmpegInputFileCluster::Add_file(const std::string& name, int play_index,
                                      std::shared_ptr<IFFmpegInputFile>& new_file) {
    std::shared_ptr<TFFmpegInputFile> file;
    const int position = Add_file(name, play_index, file);
    new_file = file;
    return position;
}

int TFFmpegInputFileCluster::Build(const std::vector<std::string>& options) {
    const auto adapter = InputFileAdapter();
    return adapter ? adapter->BuildMultimediaFile(*this, options) : -1;
}

void TFFmpegInputFileCluster::Clear() {
    {
        std::lock_guard guard(FPlayListLock);
        // Files are held by shared pointers and may live on elsewhere, so they are closed here
        // rather than left to their destructors.
        for (const auto& block : FPlayList)
            for (const auto& file : block->FFiles)
                file->close();
        FPlayList.clear();
        // Both pointers would dangle once the blocks and sections are gone. A null current block
        // also makes the next Add_file append a new block.
        Fcurrent_Block = nullptr;
        FCurrentSection = nullptr;
    }
    // Must run while the streams are still listed, since it reaches their caches through the list.
    cache_clear();
    FSections.Clear();
    FStreams->Clear();
}

int TFFmpegInputFileCluster::OpenBlock(TFFInputFileBlock& block) {
    int opened = 0;
    block.Fduration = 0;
    const int index = block.index();
    for (const auto& file : block.FFiles) {
        // Makes a repeated open harmless: an open file is neither reopened nor counted again, so
        // the answer covers new files only.
        if (file->opened()) continue;
        // The shared list is handed over before opening, so the file has it when its streams
        // become known.
        file->Register_streamlist(FStreams);
        if (file->open(index)) ++opened;
    }
    UpdateBlockTimes(block);
    return opened;
}

// Only open files count. A file whose duration is unknown (NaN) adds nothing, so files of 60, NaN
// and 45 seconds make a block of 60.
void TFFmpegInputFileCluster::UpdateBlockTimes(TFFInputFileBlock& block) const {
    double longest = 0;
    double seek_diff = 0;
    for (const auto& file : block.FFiles) {
        if (!file->opened()) continue;
        if (!std::isnan(file->duration())) longest = std::max(longest, file->duration());
        seek_diff = std::max(seek_diff, file->seek_diff());
    }
    block.Fduration = longest;
    block.Fseek_diff = seek_diff;
}

int TFFmpegInputFileCluster::open() {
    std::lock_guard guard(FPlayListLock);
    // Section and block are chosen only on a first open; a later call that opens added files
    // leaves the playing position alone.
    if (FFiles_opened == 0) {
        FCurrentSection = FSections.GetSectionKindNumber(skKeep, 0);
        // Without a keep section the first section of another kind becomes current.
        if (!FCurrentSection && FSections.Count() > 0) FCurrentSection = FSections.Items(0);
    }
    for (const auto& block : FPlayList) {
        // Runs until some block opens a file: if the blocks open 0, 2 and 1 files, the second
        // becomes current and the third no longer changes that.
        if (FFiles_opened == 0) Fcurrent_Block = block.get();
        FFiles_opened += OpenBlock(*block);
    }
    Fstate = FFiles_opened > 0 ? DECSTAT_READY : DECSTAT_CLOSED;
    // Needs the cluster to be owned by a shared_ptr already; otherwise shared_from_this throws.
    const std::shared_ptr<IMultimediaFile> self = shared_from_this();
    for (const StreamPtr& stream : FStreams->Streams())
        stream->set_media(self);
    if (Fstate == DECSTAT_READY && FCurrentSection &&
        FCurrentSection->TimeIn() > kSeekToFirstSection)
        seek(0); // lands the pre-roll before the section's start
    return FFiles_opened;
}

// Decoders go before the files whose streams they work on. The play list itself stays, so open()
// can start again, and the zeroed count makes it choose section and block afresh.
int TFFmpegInputFileCluster::close() {
    std::lock_guard guard(FPlayListLock);
    close_decoders();
    for (const StreamPtr& stream : FStreams->Streams())
        stream->set_media(nullptr);
    int closed = 0;
    for (const auto& block : FPlayList)
        for (const auto& file : block->FFiles)
            if (file->opened() && file->close()) ++closed;
    FFiles_opened = 0;
    Fstate = DECSTAT_CLOSED;
    return closed;
}

int TFFmpegInputFileCluster::open_decoders() {
    int opened = 0;
    for (const StreamPtr& stream : FStreams->Streams())
        opened += stream->open_decoders() ? 1 : 0;
    return opened;
}

int TFFmpegInputFileCluster::close_decoders() {
    int closed = 0;
    for (const StreamPtr& stream : FStreams->Streams())
        closed += stream->close_decoders() ? 1 : 0;
    // close() comes here with the play list lock held, so code that holds the queue lock must not
    // then wait for the play list lock.
    std::lock_guard guard(FPostQueueLock);
    FPostQueue.clear();
    return closed;
}

bool TFFmpegInputFileCluster::open_playback() {
    // The atomic exchange lets one caller through; a second call gets false until playback is
    // closed or a failed reopen resets the flag.
    if (Fplayback_opened.exchange(1) != 0) return false;
    auto reopen = [this] {
        if (open() > 0 && open_decoders() > 0) return true;
        Fplayback_opened = 0;
        return false;
    };
    switch (Fstate) {
    case DECSTAT_CRASH:
    case DECSTAT_END:
    case DECSTAT_ERROR:
        close_decoders();
        // Needed before reopen: OpenBlock passes over files still open, which would then stay at
        // their old position and make the count 0.
        close();
        if (!reopen()) return false;
        break;
    case DECSTAT_CLOSED:
        if (FFiles_opened == 0 && !reopen()) return false;
        break;
    default:
        break;
    }
    // The cluster now holds itself, a cycle that only releasing this reference ends; dropping
    // every outside pointer does not destroy it.
    FPlaybackReference = shared_from_this();
    return true;
}

bool TFFmpegInputFileCluster::close_playback() {
    const bool was_open = Fplayback_opened.exchange(0) != 0;
    // Clear also empties the play list, so files must be added again before another playback.
    close();
    Clear();
    // Released last: it may be what keeps this object alive.
    const std::shared_ptr<TFFmpegInputFileCluster> reference =
        was_open ? std::move(FPlaybackReference) : nullptr;
    return true;
}

double TFFmpegInputFileCluster::duration() const {
    // With keep sections the timeline is the stitched one: sections of 20 and 30 seconds make 50,
    // however long the files are.
    if (HaveSections()) return FSections.Duration(skKeep);
    std::lock_guard guard(FPlayListLock);
    double total = 0;
    for (const auto& block : FPlayList)
        total += block->Fduration;
    return total;
}

bool TFFmpegInputFileCluster::insert_packet(const Tcached_AVpacket& packet) {
    // The copy is made before the lock is taken, so a thread filling the queue holds it just for
    // the push.
    Tcached_AVpacket copy;
    copy.av_pkt.Assign(*packet.av_pkt.get());
    copy.stream_ref = packet.stream_ref;
    copy.timestamp = packet.timestamp;
    copy.cache_pos = packet.cache_pos;
    std::lock_guard guard(FPostQueueLock);
    FPostQueue.push_back(std::move(copy));
    return true;
}

void TFFmpegInputFileCluster::cache_clear() {
    for (const StreamPtr& stream : FStreams->Streams())
        stream->cache_clear();
    std::lock_guard guard(FPostQueueLock);
    FPostQueue.clear();
}

bool TFFmpegInputFileCluster::TakeQueued(TPacket& packet, AVStream*& stream_record,
                                         StreamPtr& stream) {
    std::lock_guard guard(FPostQueueLock);
    if (FPostQueue.empty()) return false;
    Tcached_AVpacket queued = std::move(FPostQueue.front());
    FPostQueue.pop_front();
    packet = std::move(queued.av_pkt);
    stream_record = queued.stream_ref;
    // May find nothing if the stream has left the list meanwhile; decode_packet then skips the
    // packet.
    stream = FStreams->find_stream(queued.stream_ref);
    return true;
}

// Needs a current block. The shift takes file time to the cluster's timeline: in the first block,
// a section starting at 100 in the file with 20 seconds kept before it gives -80, so file time 105
// becomes 25.
double TFFmpegInputFileCluster::PacketTimeOffset() const {
    double offset = Fcurrent_Block->time_ofs();
    if (FCurrentSection) offset += FCurrentSection->GetOffset(skKeep) - FCurrentSection->TimeIn();
    return offset;
}

std::shared_ptr<TFFmpegInputFile> TFFmpegInputFileCluster::NextFile(TFFInputFileBlock& block) {
    // Durations are refreshed on each choice, since an open file may report a different one as
    // reading goes on.
    UpdateBlockTimes(block);
    std::shared_ptr<TFFmpegInputFile> chosen;
    for (const auto& file : block.FFiles) {
        if (!file->opened() || file->eof_reached()) continue;
        // NaN cannot be ordered against other times, so such a file is read first; after that its
        // time can be compared. This is what interleaves the files: the one furthest behind is
        // read next.
        if (std::isnan(file->packet_ts())) return file;
        // The later file wins a tie.
        if (!chosen || file->packet_ts() <= chosen->packet_ts()) chosen = file;
    }
    return chosen;
}

bool TFFmpegInputFileCluster::read_packet(TPacket& packet, AVStream*& stream_record,
                                          StreamPtr& stream) {
    // Queued packets go ahead of the files and are served even when no block is current.
    if (TakeQueued(packet, stream_record, stream)) return true;
    std::lock_guard guard(FPlayListLock);
    if (!Fcurrent_Block) return false;
    const double base_offset = PacketTimeOffset();
    for (;;) {
        const std::shared_ptr<TFFmpegInputFile> file = NextFile(*Fcurrent_Block);
        if (!file) return false;
        // A fresh copy for each try, so that whatever a failed read does to it cannot reach the
        // next file.
        double offset = base_offset;
        if (file->read_packet(packet, stream_record, offset, stream)) {
            Fpacket_Ts = file->packet_ts();
            UpdateBlockTimes(*Fcurrent_Block);
            return true;
        }
    }
}

// An empty packet asks a decoder for what it still holds. One unit is handed out per call, so
// decode_packet comes back until no stream answers with data.
bool TFFmpegInputFileCluster::Flush(StreamPtr& stream) {
    TPacket empty;
    for (const StreamPtr& candidate : FStreams->Streams()) {
        if (candidate->process(*empty.get(), candidate->av_stream()) != DECSTAT_DATA) continue;
        stream = candidate;
        return true;
    }
    return false;
}

// With keep sections: false to read on. A section whose end every video and audio stream
// has passed gives way to the next one (or to the end).
bool TFFmpegInputFileCluster::SectionDecision(const StreamPtr& stream, EDecoderStatus& status) {
    if (!FCurrentSection) return true;
    const double start = FCurrentSection->GetOffset(skKeep);
    const double end = start + FCurrentSection->Duration();
    bool any_before = false;
    bool all_beyond = true;
    bool any_continuous = false;
    for (const StreamPtr& candidate : FStreams->Streams()) {
        if (!IsContinuousType(candidate->codec_type())) continue;
        any_continuous = true;
        const double ts = candidate->zerobased_ts();
        any_before |= ts < start;
        all_beyond &= ts > end;
    }
    // Every stream must be strictly past the end: for a section from 20 to 50, video at 51 with
    // audio at 49 keeps it current. A stream still before the start, as after a seek, also holds
    // it.
    if (any_continuous && !any_before && all_beyond) {
        TZelSection* next = nullptr;
        if (!FCurrentSection->Next(skKeep, next) || !next) {
            status = DECSTAT_END;
            return true;
        }
        FCurrentSection = next;
        // Besides moving the files, this sets the request to the new section's start, so an
        // accurate seek's pre-roll is dropped on the way there.
        seek(next->GetOffset(skKeep));
        return false;
    }
    const double ts = stream->zerobased_ts();
    // Units outside the section are decoded but not handed out; both ends count as inside.
    return ts >= start && ts <= end;
}

EDecoderStatus TFFmpegInputFileCluster::decode_packet(StreamPtr& stream) {
    // An error state is not among these, so decoding may be tried again after a failed packet or
    // seek.
    if (Fstate == DECSTAT_CRASH || Fstate == DECSTAT_END || Fstate == DECSTAT_CLOSED) return Fstate;
    EDecoderStatus status = DECSTAT_READY;
    for (;;) {
        TPacket packet;
        AVStream* record = nullptr;
        StreamPtr source;
        const bool got = read_packet(packet, record, source);
        if (got && !source) continue; // a stream taken out of the list
        // A packet of no bytes is how a stream is told that it ends (Flush): one a demuxer
        // hands out (an MP4 sample whose size is 0) holds nothing to decode or copy, and
        // the stream reads on past it, as in ffmpeg.
        if (got && packet->size <= 0) continue;
        TFFInputFileBlock* current = Fcurrent_Block;
        // Worked out anew for each packet, as durations are refreshed while reading. If the second
        // block of 20 seconds follows one of 10, its end is 30.
        const double block_end = current ? current->time_ofs() + current->duration() : 0;
        // The stream's own offset is already in its time.
        if (got && !(source->zerobased_ts() > block_end)) {
            status = source->process(*packet.get(), record);
            if (status != DECSTAT_DATA) break;
            // Units before the position are dropped once decoded; a packet handed on as it
            // is (a stream copy) goes on, as the pictures after it need it: the key picture
            // before an edit list's cut point, or before the position sought.
            if (Fseek_accurate && source->need_decode() && source->zerobased_ts() < Fseek_request)
                continue;
            if (HaveSections() && !SectionDecision(source, status)) continue;
            stream = source;
            break;
        }
        // The block ended: every decoder gives out what it holds before the next block.
        if (Flush(stream)) {
            status = DECSTAT_DATA;
            break;
        }
        std::lock_guard guard(FPlayListLock);
        // Moves on only after Flush finds nothing more, so units of the old block come out before
        // those of the new one.
        Fcurrent_Block = Fcurrent_Block ? Fcurrent_Block->next() : nullptr;
        if (!Fcurrent_Block) {
            status = DECSTAT_END;
            break;
        }
    }
    Fstate = status;
    return status;
}

void TFFmpegInputFileCluster::SeekBlock(TFFInputFileBlock& block, double position,
                                        double section_offset, const TFFmpegInputFile* only,
                                        bool& failed) {
    // Beyond the block's duration the files are sent to its end, so a position past the whole list
    // lands at the end of the last block.
    const double within = std::clamp(position, 0.0, std::max(0.0, block.duration()));
    const double offset = block.time_ofs() + section_offset;
    for (const auto& file : block.FFiles) {
        if (only && file.get() != only) continue;
        if (file->opened() && !file->seek(offset, within)) failed = true;
    }
}

EDecoderStatus TFFmpegInputFileCluster::seek(double position) {
    if (Fstate == DECSTAT_CLOSED) return DECSTAT_CLOSED;
    std::lock_guard guard(FPlayListLock);
    // Kept as asked, on the cluster's timeline, before section mapping and pre-roll change the
    // position; decode_packet compares stream times with it.
    Fseek_request = position;
    double section_offset = 0;
    if (HaveSections()) {
        double file_time = std::max(0.0, position);
        if (TZelSection* section = FSections.FindFromZeroBasedPosition(file_time);
            section && section->Kind() == skKeep) {
            FCurrentSection = section;
            // The difference between stitched time and file time: position 25 found at file time
            // 105 gives -80, the same shift PacketTimeOffset works out.
            section_offset = position - file_time;
            position = file_time;
        }
    }
    if (Fseek_accurate || HaveSections()) {
        double largest_diff = 0;
        for (const auto& block : FPlayList)
            largest_diff = std::max(largest_diff, block->Fseek_diff);
        // The largest miss of any block is used, as the target block is not known yet. A request
        // for 100 with a miss of 2 goes to 97.
        position = std::max(0.0, position - SeekPreRoll(largest_diff));
    }
    bool failed = false;
    // Walks the blocks, taking off each duration. Position 25 over blocks of 10 and 20 leaves 15
    // for the second; exactly 10 goes to the start of the second, not the end of the first.
    for (const auto& block : FPlayList) {
        if (position >= 0) Fcurrent_Block = block.get();
        SeekBlock(*block, position, section_offset, nullptr, failed);
        position -= block->Fduration;
        if (position < 0) break;
    }
    // Packets read ahead belong to the old position and must not be decoded after the jump.
    cache_clear();
    // Also replaces an end state, so decode_packet works again after a seek back from the end.
    Fstate = failed ? DECSTAT_ERROR : DECSTAT_READY;
    return Fstate;
}

const AVStream* TFFmpegInputFileCluster::FirstPictureStream(bool with_rate) const {
    for (const StreamPtr& stream : FStreams->Streams()) {
        const AVStream* st = stream->av_stream();
        if (!st || st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        // Streams set to be discarded are not played, so they must not decide the picture's shape
        // or rate.
        if (stream->Discard() == AVDISCARD_ALL) continue;
        if (st->codecpar->width < kSmallestPicture || st->codecpar->height < kSmallestPicture)
            continue;
        if (with_rate && FrameRate(*st) == 0) continue;
        return st;
    }
    return nullptr;
}

double TFFmpegInputFileCluster::frame_rate() const {
    const AVStream* st = FirstPictureStream(true);
    return st ? FrameRate(*st) : 0;
}

double TFFmpegInputFileCluster::aspect_ratio() const {
    const AVStream* st = FirstPictureStream(false);
    if (!st) return 0;
    // Cannot divide by zero, as FirstPictureStream passes over pictures under the least size.
    const double picture = static_cast<double>(st->codecpar->width) / st->codecpar->height;
    const ::AVRational sar = st->codecpar->sample_aspect_ratio;
    // 720x576 with a sample ratio of 16/15 gives 1.25 * 1.067, about 1.33. An unset ratio is taken
    // as square samples.
    return sar.num > 0 && sar.den > 0 ? picture * av_q2d(sar) : picture;
}

// Compares the furthest stream of each type: video at 12.5 and audio at 12 give 0.5, and audio
// ahead gives a negative value. The answer is 0 until both have a time of 0 or more.
double TFFmpegInputFileCluster::video_advance() const {
    double video = -1;
    double audio = -1;
    for (const StreamPtr& stream : FStreams->Streams()) {
        if (stream->codec_type() == AVMEDIA_TYPE_VIDEO)
            video = std::max(video, stream->zerobased_ts());
        else if (stream->codec_type() == AVMEDIA_TYPE_AUDIO)
            audio = std::max(audio, stream->zerobased_ts());
    }
    return video >= 0 && audio >= 0 ? video - audio : 0;
}

} // namespace pelvor
