// The vocabulary the media pipeline talks in: a demuxed file, a decodable source, an
// elementary stream and the list of them, the adapter that turns disc titles into sources,
// and the observers. Interfaces are abstract classes held by std::shared_ptr; a companion
// interface is reached with dynamic_cast.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/av_records.h"
#include "media/codec_seam.h"
#include "media/streams/preview_param.h"

namespace pelvor {

enum EAutoSelectMode {
    AUTOSELECT_NONE = 0,
    AUTOSELECT_ALL = 1,
    AUTOSELECT_PLAYBACK = 2,
    AUTOSELECT_PLAYBACK_NOSTT = 3,
    AUTOSELECT_PLAYBACK_AUDIO = 4,
};

enum ELoadedFilesKind { lfkNothing = 0, lfkFiles = 1, lfkHdStructure = 2, lfkDvd = 3 };

class IFFmpegInputFile;
class IHdProgressSink;
class IMultimediaFile;
class IMultimediaStream;
class TFileCluster;
struct TDemuxObjects;

// One FFmpeg stream and the input file that demuxes it (null for a free-standing stream).
// The file is named, not held: the file holds the stream list, not the other way round.
struct TExtAvStream {
    IFFmpegInputFile* owner = nullptr;
    AVStream* St = nullptr;
    friend bool operator==(const TExtAvStream&, const TExtAvStream&) = default;
};

// One packet kept in a stream's packet cache: a private copy of the demuxed packet, the
// stream it came from and the stream time when it was cached.
struct Tcached_AVpacket {
    TPacket av_pkt;
    AVStream* stream_ref = nullptr;
    double timestamp = 0;
    std::int64_t cache_pos = 0;
};

using IMultiMediaStreamSelection = std::vector<std::shared_ptr<IMultimediaStream>>;
using TPreviewParamProcessProc = std::function<void(TPreviewParam&)>;
// `remove` starts true; left true, the packet leaves the cache.
using TCachedEnumProc = std::function<void(const Tcached_AVpacket&, bool& remove)>;

// Operation codes an observer of a stream receives.
enum EStreamOperation {
    STREAMOP_REGISTERED = 0,
    STREAMOP_SELECTED = 1,
    STREAMOP_REMOVED = 2,
    STREAMOP_CURRENT_CHANGED = 3, // the value becomes store_packet's answer
    STREAMOP_CACHE = 5,           // whether to cache the packet; may be changed
    STREAMOP_DECODE = 6,          // whether to decode the packet; may be changed
};

class IMMStreamOperationNotify {
public:
    virtual ~IMMStreamOperationNotify() = default;
    virtual void StreamOperation(IMultimediaStream& stream, EStreamOperation code, bool& value,
                                 AVStream* av_stream) = 0;
};

// Declared for the preview windows; nothing in the core calls it.
class IPreviewPostBox {
public:
    virtual ~IPreviewPostBox() = default;
};

// A stretch of a source's timeline in seconds.
struct TTimeStretch {
    double start = 0;
    double length = 0;
};

struct TDeclaredSpan {
    double start = 0;
    double length = 0;
    // The stretches within it that the source declares held (a DVD still): a player shows the
    // picture before each, with no sound, while no data comes.
    std::vector<TTimeStretch> holds;
    // Where one of its parts ends and the next follows (a DVD cell's declared end): each part
    // was made apart, and its last sound frame may run past its pictures into the next part.
    std::vector<double> seams;
};

// One demuxed file (or file cluster read as one file).
class IFFmpegInputFile {
public:
    virtual ~IFFmpegInputFile() = default;
    virtual std::string filename() const = 0;
    virtual bool opened() const = 0;
    // "name=value" lines for the demuxer.
    virtual const std::vector<std::string>& options() const = 0;
    virtual void set_options(const std::vector<std::string>& lines) = 0;
    // Where a video or audio stream starts (its first packet's time, an audio one's first
    // sample heard) in seconds on the file's own clock, as the opening found it; NaN when it
    // read none of the stream's packets.
    virtual double stream_start(int /*stream_index*/) const {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Where its packets start as they are shown, and as they decode: the samples a decoder
    // drops and the packets an edit list cuts away included (what a stream copy keeps).
    virtual double packets_shown_from(int /*stream_index*/) const {
        return std::numeric_limits<double>::quiet_NaN();
    }
    virtual double packets_decoded_from(int /*stream_index*/) const {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Whether its reader passed over damaged data between the packets it handed out at `from`
    // and `to`, seconds on its timeline: the stretch lost what it held.
    virtual bool lost_within(double /*from*/, double /*to*/) const { return false; }
    // Whether a later section of its timeline begins between `from` and `to`: its clock started
    // again there (recordings joined), and the section before ended where its longest stream
    // did, so a stream that ended earlier lacks nothing of its recording up to the joint.
    virtual bool joint_within(double /*from*/, double /*to*/) const { return false; }
    // What the file's demuxer declares its own: where it starts on the file's timeline and its
    // whole length, seconds, lost stretches at either end included, and the stretches it
    // declares held. Empty when it declares nothing (the file is what its packets are).
    virtual std::optional<TDeclaredSpan> declared_span() const { return std::nullopt; }
};

// A decodable source: files played one after another.
class IMultimediaFile {
public:
    virtual ~IMultimediaFile() = default;
    // Takes a packet replayed from a stream's cache; answers whether it was accepted.
    virtual bool insert_packet(const Tcached_AVpacket& packet) = 0;
    // A new input file of the cluster's options and that name (which the adapter resolves)
    // at play_index; answers its index in its block and hands the file back.
    virtual int Add_file(const std::string& name, int play_index,
                         std::shared_ptr<IFFmpegInputFile>& new_file) = 0;
};

// Turns disc-title prototype names into sources; registered at start-up by the disc layer.
// A prototype name stands for one title of an analysed disc; any other text is a plain file
// name and passes through. Used from one thread at a time.
class IInputFileAdapter {
public:
    // Fired before a disc analysis starts; the handler may hand over another sink.
    using TOnStartLoading = std::function<void(IInputFileAdapter& sender, ELoadedFilesKind kind,
                                               IHdProgressSink*& sink)>;
    // Fired when that analysis ends, also when it raised.
    using TOnEndLoading = std::function<void(IInputFileAdapter& sender, bool success)>;

    virtual ~IInputFileAdapter() = default;
    virtual const TOnEndLoading& OnEndLoading() const = 0;
    virtual const TOnStartLoading& OnStartLoading() const = 0;
    virtual void SetOnEndLoading(TOnEndLoading handler) = 0;
    virtual void SetOnStartLoading(TOnStartLoading handler) = 0;
    // Borrowed; receives the progress of the analyses started here.
    virtual IHdProgressSink* ProgressSink() const = 0;
    virtual void SetProgressSink(IHdProgressSink* sink) = 0;

    // An existing plain file, or a prototype whose title can be found.
    virtual bool CheckPrototype(const std::string& prototype) = 0;
    virtual ELoadedFilesKind GetPrototypeKind(const std::string& prototype) = 0;
    virtual std::string GetPrototypeDisplayName(const std::string& prototype) = 0;
    virtual std::string GetPrototypeSorterPath(const std::string& prototype) = 0;
    // The disc's name from an analysis already made; empty otherwise.
    virtual std::string GetPrototypeSorterName(const std::string& prototype) = 0;
    virtual bool GetPrototypeSorterCoverPath(const std::string& prototype,
                                             std::string& cover_path) = 0;
    // Fills the cluster the reader reads and the objects its demuxer plays; false (nothing
    // changed) when a prototype's title is not found.
    virtual bool BuildFileCluster(const std::string& text, TDemuxObjects& objects,
                                  TFileCluster& cluster) = 0;
    // Adds the files the options name to the multimedia file; the sum of their indexes, -1
    // when the options name nothing.
    virtual int BuildMultimediaFile(IMultimediaFile& main,
                                    const std::vector<std::string>& options) = 0;
    // The prototypes of a picked path or list of paths (cleared first); false when nothing
    // usable was picked or the disc could not be analysed.
    virtual bool AddFile(const std::string& path, std::vector<std::string>& prototypes) = 0;
    virtual bool AddFiles(const std::vector<std::string>& paths,
                          std::vector<std::string>& prototypes) = 0;
    // Analyses a prototype's disc anew (it may have been changed); see the implementation.
    virtual bool Update(const std::string& prototype) = 0;
    // The numbers of the title sets of a prototype's disc that could not be read and whose
    // title VOBs hold more than the prototype's title: any of them may hold the disc's main
    // feature. Empty for a prototype of no disc, or whose disc lost nothing that large.
    virtual std::vector<int> GetPrototypeLargerLostTitleSets(const std::string& prototype) = 0;
};

// The process-wide adapter; null until the disc layer registers one.
void RegisterInputFileAdapter(std::shared_ptr<IInputFileAdapter> adapter);
std::shared_ptr<IInputFileAdapter> InputFileAdapter();

} // namespace pelvor
