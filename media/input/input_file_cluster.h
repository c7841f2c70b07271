// What the rest of the system opens to decode something: one file, files played one after
// another (blocks of a play list), and files played side by side within a block (a video
// file with separate audio files), their packets interleaved by time. All files register
// in one stream list, so the decoders see one set of streams whatever file a packet comes
// from. Keep sections, when given, restrict playback to them and stitch them together.
//
// decode_packet runs on one thread at a time; the play list has its own lock; the post
// queue may be filled from another thread.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/input/ffmpeg_input_file.h"
#include "media/section_collection.h"

namespace pelvor {

class TFFmpegInputFileCluster;

// How much earlier than asked an accurate seek lands, in seconds, given the largest
// difference the files have shown between a requested and a served position.
double SeekPreRoll(double largest_seek_diff);

// Files that play side by side; blocks play one after another.
class TFFInputFileBlock {
public:
    explicit TFFInputFileBlock(TFFmpegInputFileCluster& owner) : FOwner(owner) {}
    const std::vector<std::shared_ptr<TFFmpegInputFile>>& files() const { return FFiles; }
    // The longest duration of its files, in seconds.
    double duration() const { return Fduration; }
    double seek_diff() const { return Fseek_diff; }
    int index() const;
    // The durations of the blocks before it.
    double time_ofs() const;
    TFFInputFileBlock* next() const;
    TFFInputFileBlock* prev() const;

private:
    friend class TFFmpegInputFileCluster;
    TFFmpegInputFileCluster& FOwner;
    std::vector<std::shared_ptr<TFFmpegInputFile>> FFiles;
    double Fduration = 0;
    double Fseek_diff = 0;
};

class TFFmpegInputFileCluster : public IMultimediaFile,
                                public std::enable_shared_from_this<TFFmpegInputFileCluster> {
public:
    using StreamPtr = TMultimediaStreamList::StreamPtr;

    TFFmpegInputFileCluster();
    ~TFFmpegInputFileCluster() override;
    TFFmpegInputFileCluster(const TFFmpegInputFileCluster&) = delete;
    TFFmpegInputFileCluster& operator=(const TFFmpegInputFileCluster&) = delete;

    // Puts the file into the block at play_index, into a new block appended when the index
    // is past the end or no block is current, else into the current block; answers its
    // index in that block. During playback the file is opened and sought to where playback is.
    int Add_file(const std::shared_ptr<TFFmpegInputFile>& file, int play_index);
    int Add_file(const std::string& name, int play_index);
    int Add_file(const std::string& name, int play_index,
                 std::shared_ptr<TFFmpegInputFile>& new_file);
    int Add_file(const std::string& name, int play_index,
                 std::shared_ptr<IFFmpegInputFile>& new_file) override;
    // Adds the files the options name through the registered input-file adapter (a disc
    // title's prototype); -1 without an adapter or when the options name nothing.
    int Build(const std::vector<std::string>& options);
    // Files cannot be taken out of a play list: -1.
    int Remove_file() { return -1; }
    void Clear();

    // Answer the number of files (streams) that succeeded.
    int open();
    int close();
    int open_decoders();
    int close_decoders();
    // Opening playback keeps the cluster alive until close_playback.
    bool open_playback();
    bool close_playback();
    // `position` in seconds on the cluster's timeline; answers the new state.
    EDecoderStatus seek(double position);
    EDecoderStatus decode_packet(StreamPtr& stream);
    bool read_packet(TPacket& packet, AVStream*& stream_record, StreamPtr& stream);

    bool insert_packet(const Tcached_AVpacket& packet) override;
    void cache_clear();
    int inc_outstanding() { return ++Foutstanding_count; }
    int dec_outstanding() { return --Foutstanding_count; }

    const std::shared_ptr<TMultimediaStreamList>& streams() const { return FStreams; }
    const TZelSectionCollection& sections() const { return FSections; }
    void set_sections(const TZelSectionCollection& sections) { FSections.Assign(sections); }
    const std::vector<std::string>& options() const { return Foptions; }
    void set_options(const std::vector<std::string>& lines) { Foptions = lines; }
    std::size_t block_count() const;
    TFFInputFileBlock* block(std::size_t index) const;
    // The current block's index, -1 without one.
    int play_index() const;
    double duration() const;
    EDecoderStatus state() const { return Fstate; }
    double demux_ts() const { return Fpacket_Ts; }
    int outstanding_count() const { return Foutstanding_count; }
    double frame_rate() const;
    double aspect_ratio() const;
    // How far the video streams have been read ahead of the audio streams.
    double video_advance() const;
    bool seek_accurate() const { return Fseek_accurate; }
    void set_seek_accurate(bool value) { Fseek_accurate = value; }

private:
    friend class TFFInputFileBlock;
    int OpenBlock(TFFInputFileBlock& block);
    void UpdateBlockTimes(TFFInputFileBlock& block) const;
    std::shared_ptr<TFFmpegInputFile> NextFile(TFFInputFileBlock& block);
    void SeekBlock(TFFInputFileBlock& block, double position, double section_offset,
                   const TFFmpegInputFile* only, bool& failed);
    bool TakeQueued(TPacket& packet, AVStream*& stream_record, StreamPtr& stream);
    double PacketTimeOffset() const;
    bool HaveSections() const { return FSections.KindCount(skKeep) > 0; }
    bool SectionDecision(const StreamPtr& stream, EDecoderStatus& status);
    bool Flush(StreamPtr& stream);
    // The first video stream that is played and larger than a thumbnail.
    const AVStream* FirstPictureStream(bool with_rate) const;

    mutable std::recursive_mutex FPlayListLock;
    std::vector<std::unique_ptr<TFFInputFileBlock>> FPlayList;
    std::shared_ptr<TMultimediaStreamList> FStreams;
    std::vector<std::string> Foptions;
    TZelSectionCollection FSections;
    int FFiles_opened = 0;
    std::atomic<int> Fplayback_opened{0};
    EDecoderStatus Fstate = DECSTAT_CLOSED;
    std::atomic<int> Foutstanding_count{0};
    std::mutex FPostQueueLock;
    std::deque<Tcached_AVpacket> FPostQueue;
    TFFInputFileBlock* Fcurrent_Block = nullptr;
    double Fpacket_Ts = 0;
    double Fseek_request = 0;
    bool Fseek_accurate = true;
    TZelSection* FCurrentSection = nullptr;
    std::shared_ptr<TFFmpegInputFileCluster> FPlaybackReference;
};

} // namespace pelvor
