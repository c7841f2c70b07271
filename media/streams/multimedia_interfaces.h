// The vocabulary the media pipeline talks in: a demuxed file, a decodable source, an
// elementary stream and the list of them, the adapter that turns disc titles into sources,
// and the observers. Interfaces are abstract classes held by std::shared_ptr; a companion
// interface is reached with dynamic_cast.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <functional>
#include <memory>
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
class IMultimediaFile;
class IMultimediaStream;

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

// One demuxed file (or file cluster read as one file).
class IFFmpegInputFile {
public:
    virtual ~IFFmpegInputFile() = default;
    virtual std::string filename() const = 0;
    virtual bool opened() const = 0;
};

// A decodable source: files played one after another.
class IMultimediaFile {
public:
    virtual ~IMultimediaFile() = default;
    // Takes a packet replayed from a stream's cache; answers whether it was accepted.
    virtual bool insert_packet(const Tcached_AVpacket& packet) = 0;
};

// Turns disc-title prototype names into sources; registered at start-up by the disc layer.
class IInputFileAdapter {
public:
    virtual ~IInputFileAdapter() = default;
    virtual bool CheckPrototype(const std::string& name) = 0;
};

// The process-wide adapter; null until the disc layer registers one.
void RegisterInputFileAdapter(std::shared_ptr<IInputFileAdapter> adapter);
std::shared_ptr<IInputFileAdapter> InputFileAdapter();

} // namespace pelvor
