// The ordered streams of one media source. A stream of a following file either follows a
// compatible stream already in the list or becomes a new one. The list answers look-ups,
// keeps selections, hands its observers on to every stream and clears itself once at a time.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "media/streams/multimedia_stream.h"

namespace pelvor {

class TMultimediaStreamList {
public:
    using StreamPtr = std::shared_ptr<TMultimediaStream>;

    std::size_t Count() const;
    StreamPtr Getstream_by_index(std::size_t index) const;
    StreamPtr Getstream_by_avstream(const AVStream* st) const;
    std::size_t getcount_by_type(AVMediaType type) const;
    // The n-th stream (from 0) of that type; null when there are fewer.
    StreamPtr getstream_by_type(AVMediaType type, std::size_t n) const;
    std::vector<StreamPtr> Streams() const;

    // Adding. The list's observers are registered on every stream it takes.
    StreamPtr Add_stream(const TPreviewParam& pp);
    void Add_stream(const StreamPtr& stream);
    // True when a stream was created for the pair (or the FFmpeg stream).
    bool FindOrAdd_stream(const TExtAvStream& avs, StreamPtr& stream);
    bool FindOrAdd_stream(AVStream* st, StreamPtr& stream);
    bool FindOrAdd_stream(const StreamPtr& stream);
    // The best-matching stream of another file with `stream_count` entries (any count when
    // negative) follows with the pair when its match is at most `level`, and takes it: the
    // pair plays after the stream's other entries, whatever language or format it has (a
    // stream found but left without the pair would leave the file's stream unread). True
    // when a new stream was made instead.
    bool FollowOrAdd_stream(const TExtAvStream& avs, TStreamMatch level, int stream_count,
                            StreamPtr& stream);

    // Look-ups.
    int find_stream(const StreamPtr& stream) const;
    StreamPtr find_stream(std::intptr_t tag) const;
    StreamPtr find_stream(const AVStream* st) const;
    StreamPtr find_stream(const TExtAvStream& avs) const;
    StreamPtr find_equivalent(const TExtAvStream& avs) const;
    // Streams of other files that cannot take the pair.
    std::vector<StreamPtr> find_Matching(const TExtAvStream& avs) const;
    // Calls proc with every entry of every stream of the type (-1: all); answers the calls.
    int enum_avstream(const std::function<void(const TExtAvStream&)>& proc, int type) const;

    // Selection.
    StreamPtr GetSelected(AVMediaType type) const;
    // Null deselects every stream of the type.
    void SetSelected(AVMediaType type, const StreamPtr& stream);
    EAutoSelectMode autoselect_mode() const;
    void set_autoselect_mode(EAutoSelectMode mode);

    // Removing.
    bool Remove_stream(std::size_t index);
    int Remove_stream(const StreamPtr& stream);
    // The stream holding it drops the entry; when it then holds none it leaves the list and
    // the answer is its former position, else -1.
    int Remove_stream(const AVStream* st);
    int Remove_stream(const TExtAvStream& avs);
    // Deselects, closes the decoders and empties the list; a Clear started while one runs
    // returns at once.
    void Clear();

    // Observers; the answers count the streams that accepted or dropped the observer.
    int register_streamop_notifier(const std::shared_ptr<IMMStreamOperationNotify>& n);
    int revoke_streamop_notifier(const std::shared_ptr<IMMStreamOperationNotify>& n);

private:
    template <typename Predicate> StreamPtr FirstWhere(Predicate predicate) const;
    int RemoveHolding(const std::function<bool(TMultimediaStream&)>& drop);

    mutable std::recursive_mutex FLock;
    std::vector<StreamPtr> FItems;
    std::vector<std::shared_ptr<IMMStreamOperationNotify>> FNotifiers;
    std::atomic<int> FClear_lock{0};
    EAutoSelectMode Fautoselect_mode = AUTOSELECT_NONE;
};

} // namespace pelvor
