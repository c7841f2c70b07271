/*
 * Keeps an ordered list of shared streams together with the observers that each added stream is
 * given. New input either joins an existing stream or becomes a new one, depending on how closely
 * it matches, and removing a stream's last entry takes the stream out of the list. FLock guards
 * the items, the observers and the autoselect mode. Public methods call one another while holding
 * it, so it has to be recursive. Work that runs callbacks or changes selection mostly goes over a
 * copy from Streams(), without the list lock.
 */
#include "media/streams/multimedia_stream_list.h"

#include <algorithm>

#include "foundation/debug_out.h"

namespace pelvor {

// The predicate runs with the list lock held, and many predicates then take the stream's own lock.
// The order is therefore list first, stream second; taking them the other way round in another
// thread could deadlock.
template <typename Predicate>
TMultimediaStreamList::StreamPtr TMultimediaStreamList::FirstWhere(Predicate predicate) const {
    std::lock_guard guard(FLock);
    auto found = std::find_if(FItems.begin(), FItems.end(),
                              [&](const StreamPtr& s) { return predicate(*s); });
    return found == FItems.end() ? nullptr : *found;
}

std::size_t TMultimediaStreamList::Count() const {
    std::lock_guard guard(FLock);
    return FItems.size();
}

TMultimediaStreamList::StreamPtr
TMultimediaStreamList::Getstream_by_index(std::size_t index) const {
    std::lock_guard guard(FLock);
    return index < FItems.size() ? FItems[index] : nullptr;
}

TMultimediaStreamList::StreamPtr
TMultimediaStreamList::Getstream_by_avstream(const AVStream* st) const {
    return find_stream(st);
}

std::size_t TMultimediaStreamList::getcount_by_type(AVMediaType type) const {
    std::lock_guard guard(FLock);
    return std::size_t(std::count_if(FItems.begin(), FItems.end(),
                                     [&](const StreamPtr& s) { return s->codec_type() == type; }));
}

TMultimediaStreamList::StreamPtr TMultimediaStreamList::getstream_by_type(AVMediaType type,
                                                                          std::size_t n) const {
    std::lock_guard guard(FLock);
    // n counts only streams of the wanted type, because && leaves it untouched for the others.
    // With video, audio, audio and a request for audio with n = 1, the first audio stream lowers n
    // to 0 and the second is returned.
    for (const StreamPtr& stream : FItems)
        if (stream->codec_type() == type && n-- == 0) return stream;
    return nullptr;
}

// Returns a copy whose shared pointers keep the streams alive even if they are removed from the
// list meanwhile, so callers can loop over it without the lock.
std::vector<TMultimediaStreamList::StreamPtr> TMultimediaStreamList::Streams() const {
    std::lock_guard guard(FLock);
    return FItems;
}

// ---- adding -------------------------------------------------------------------------

TMultimediaStreamList::StreamPtr TMultimediaStreamList::Add_stream(const TPreviewParam& pp) {
    auto stream = std::make_shared<TMultimediaStream>(pp);
    Add_stream(stream);
    return stream;
}

void TMultimediaStreamList::Add_stream(const StreamPtr& stream) {
    std::vector<std::shared_ptr<IMMStreamOperationNotify>> notifiers;
    {
        // The observers are copied in the same locked step that inserts the stream, then attached
        // after this guard ends. A caller such as FindOrAdd_stream still holds its own lock during
        // that attachment.
        std::lock_guard guard(FLock);
        FItems.push_back(stream);
        notifiers = FNotifiers;
    }
    for (const auto& notifier : notifiers)
        stream->AddOperationNotifier(notifier);
}

bool TMultimediaStreamList::FindOrAdd_stream(const TExtAvStream& avs, StreamPtr& stream) {
    // Held across both search and insertion, so two threads cannot each miss the entry and add it
    // twice. The stream parameter is set either way; true means it was newly made.
    std::lock_guard guard(FLock);
    stream = find_stream(avs);
    if (stream) return false;
    stream = std::make_shared<TMultimediaStream>(avs);
    Add_stream(stream);
    return true;
}

bool TMultimediaStreamList::FindOrAdd_stream(AVStream* st, StreamPtr& stream) {
    std::lock_guard guard(FLock);
    stream = find_stream(static_cast<const AVStream*>(st));
    if (stream) return false;
    stream = std::make_shared<TMultimediaStream>(st);
    Add_stream(stream);
    return true;
}

bool TMultimediaStreamList::FindOrAdd_stream(const StreamPtr& stream) {
    std::lock_guard guard(FLock);
    // Compares shared pointers, so a different stream object holding the same entries still counts
    // as new.
    if (find_stream(stream) >= 0) return false;
    Add_stream(stream);
    return true;
}

// Joins avs to the closest matching stream no weaker than level, or makes a new stream if none
// qualifies. Returns true only when a stream was made.
bool TMultimediaStreamList::FollowOrAdd_stream(const TExtAvStream& avs, TStreamMatch level,
                                               int stream_count, StreamPtr& stream) {
    std::lock_guard guard(FLock);
    StreamPtr best;
    TStreamMatch best_match = TStreamMatch::Incompatible;
    for (const StreamPtr& candidate : FItems) {
        // A stream that already holds something from this file is passed over, so it is not
        // extended with a second stream of the same file.
        if (candidate->contains(avs.owner)) continue;
        // A negative stream_count turns this filter off. With 1, only streams holding exactly one
        // entry can be extended.
        if (stream_count >= 0 && candidate->av_stream_count() != std::size_t(stream_count))
            continue;
        const TStreamMatch match = candidate->match(avs.St);
        // Lower TStreamMatch values are closer matches. Since >= rejects ties, the earliest of
        // equally good candidates wins.
        if (match == TStreamMatch::Incompatible || match > level || match >= best_match) continue;
        best = candidate;
        best_match = match;
    }
    if (!best) {
        stream = std::make_shared<TMultimediaStream>(avs);
        Add_stream(stream);
        return true;
    }
    stream = best;
    best->add(avs, level);
    return false;
}

// ---- look-ups -----------------------------------------------------------------------

int TMultimediaStreamList::find_stream(const StreamPtr& stream) const {
    std::lock_guard guard(FLock);
    auto found = std::find(FItems.begin(), FItems.end(), stream);
    return found == FItems.end() ? -1 : int(found - FItems.begin());
}

TMultimediaStreamList::StreamPtr TMultimediaStreamList::find_stream(std::intptr_t tag) const {
    return FirstWhere([&](const TMultimediaStream& s) { return s.Tag() == tag; });
}

TMultimediaStreamList::StreamPtr TMultimediaStreamList::find_stream(const AVStream* st) const {
    return FirstWhere([&](const TMultimediaStream& s) { return s.contains(st); });
}

TMultimediaStreamList::StreamPtr TMultimediaStreamList::find_stream(const TExtAvStream& avs) const {
    return FirstWhere([&](const TMultimediaStream& s) { return s.contains(avs); });
}

// Ranks the other streams in three tiers: Same returns at once, then the first SameLanguage, then
// the first SameFormat or Different, which count alike. For matches Different, SameLanguage,
// SameFormat in list order, the second stream is returned. Null means that nothing compatible was
// found.
TMultimediaStreamList::StreamPtr
TMultimediaStreamList::find_equivalent(const TExtAvStream& avs) const {
    std::lock_guard guard(FLock);
    StreamPtr language_only, any_kind;
    for (const StreamPtr& stream : FItems) {
        if (stream->contains(avs)) continue;
        switch (stream->match(avs.St)) {
        case TStreamMatch::Same:
            return stream;
        case TStreamMatch::SameLanguage:
            if (!language_only) language_only = stream;
            break;
        case TStreamMatch::SameFormat:
        case TStreamMatch::Different:
            if (!any_kind) any_kind = stream;
            break;
        case TStreamMatch::Incompatible:
            break;
        }
    }
    return language_only ? language_only : any_kind;
}

std::vector<TMultimediaStreamList::StreamPtr>
TMultimediaStreamList::find_Matching(const TExtAvStream& avs) const {
    std::lock_guard guard(FLock);
    std::vector<StreamPtr> found;
    for (const StreamPtr& stream : FItems)
        if (!stream->contains(avs.owner) && stream->match(avs.St) == TStreamMatch::Incompatible)
            found.push_back(stream);
    return found;
}

int TMultimediaStreamList::enum_avstream(const std::function<void(const TExtAvStream&)>& proc,
                                         int type) const {
    int calls = 0;
    // Both the stream list and each stream's entries are copies, so proc runs without the list
    // lock and may change the list without upsetting the loops.
    for (const StreamPtr& stream : Streams()) {
        // Any negative type means no filter, which includes AVMEDIA_TYPE_UNKNOWN (-1).
        if (type >= 0 && stream->codec_type() != type) continue;
        for (const TExtAvStream& avs : stream->entries()) {
            proc(avs);
            ++calls;
        }
    }
    return calls;
}

// ---- selection ----------------------------------------------------------------------

TMultimediaStreamList::StreamPtr TMultimediaStreamList::GetSelected(AVMediaType type) const {
    return FirstWhere(
        [&](const TMultimediaStream& s) { return s.codec_type() == type && s.selected(); });
}

// With a stream given, type is not consulted and only that stream is touched directly. A null
// stream deselects each stream of the type.
void TMultimediaStreamList::SetSelected(AVMediaType type, const StreamPtr& stream) {
    if (stream) {
        stream->set_selected(true);
        return;
    }
    for (const StreamPtr& item : Streams())
        if (item->codec_type() == type) item->set_selected(false);
}

EAutoSelectMode TMultimediaStreamList::autoselect_mode() const {
    std::lock_guard guard(FLock);
    return Fautoselect_mode;
}

void TMultimediaStreamList::set_autoselect_mode(EAutoSelectMode mode) {
    {
        // The lock covers only the comparison and the store, and is released before selection
        // changes reach the streams. Setting the mode already in force leaves the selection alone.
        std::lock_guard guard(FLock);
        if (mode == Fautoselect_mode) return;
        Fautoselect_mode = mode;
    }
    switch (mode) {
    case AUTOSELECT_PLAYBACK:
        for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE})
            if (StreamPtr first = GetSelected(type)) SetSelected(type, first);
        break;
    case AUTOSELECT_PLAYBACK_NOSTT:
        SetSelected(AVMEDIA_TYPE_SUBTITLE, nullptr);
        break;
    case AUTOSELECT_PLAYBACK_AUDIO:
        SetSelected(AVMEDIA_TYPE_VIDEO, nullptr);
        break;
    case AUTOSELECT_NONE:
    case AUTOSELECT_ALL:
        break;
    }
}

// ---- removing -----------------------------------------------------------------------

bool TMultimediaStreamList::Remove_stream(std::size_t index) {
    std::lock_guard guard(FLock);
    if (index >= FItems.size()) return false;
    // A copy, not a reference: erase would invalidate a reference, and the stream must outlive it
    // for its observers to be detached below.
    const StreamPtr stream = FItems[index];
    FItems.erase(FItems.begin() + std::ptrdiff_t(index));
    for (const auto& notifier : FNotifiers)
        stream->RemoveOperationNotifier(notifier);
    return true;
}

int TMultimediaStreamList::Remove_stream(const StreamPtr& stream) {
    std::lock_guard guard(FLock);
    const int index = find_stream(stream);
    // The cast picks the overload that removes by position; the index stays valid because the lock
    // is still held.
    if (index >= 0) Remove_stream(std::size_t(index));
    return index;
}

// drop both tests a stream and removes the entry from it, and the first success ends the search.
// The index is returned only if that stream became empty and left the list; -1 means either no
// holder or a holder that still has entries. For a stream at index 2 with two entries, dropping
// the first gives -1 and dropping the second gives 2.
int TMultimediaStreamList::RemoveHolding(const std::function<bool(TMultimediaStream&)>& drop) {
    std::lock_guard guard(FLock);
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (!drop(*FItems[i])) continue;
        if (FItems[i]->av_stream_count() > 0) return -1;
        FItems.erase(FItems.begin() + std::ptrdiff_t(i));
        return int(i);
    }
    return -1;
}

int TMultimediaStreamList::Remove_stream(const AVStream* st) {
    return RemoveHolding([&](TMultimediaStream& s) { return s.remove(st); });
}

int TMultimediaStreamList::Remove_stream(const TExtAvStream& avs) {
    return RemoveHolding([&](TMultimediaStream& s) { return s.remove(avs); });
}

void TMultimediaStreamList::Clear() {
    // A nonzero previous count means another Clear is under way, perhaps further up this same call
    // chain. This call then undoes its increment and returns, possibly before the list is empty.
    if (FClear_lock.fetch_add(1) != 0) {
        FClear_lock.fetch_sub(1);
        return;
    }
    try {
        // Streams are deselected and their decoders closed before the list lets go of them,
        // because others may still hold pointers to them.
        for (const StreamPtr& stream : Streams()) {
            stream->set_selected(false);
            stream->close_decoders();
        }
        std::lock_guard guard(FLock);
        FItems.clear();
    } catch (...) {
        // Swallowing the exception lets control reach the decrement below; otherwise every later
        // Clear would return early. Items stay in the list if a stream threw before the clear.
        DebugOut("Exception raised while cleearing multimedia stream list");
    }
    FClear_lock.fetch_sub(1);
}

// ---- observers ----------------------------------------------------------------------

int TMultimediaStreamList::register_streamop_notifier(
    const std::shared_ptr<IMMStreamOperationNotify>& n) {
    if (!n) return 0;
    {
        std::lock_guard guard(FLock);
        // An observer registered twice is stored once, but is still offered to every stream below;
        // the result counts the streams that accepted it.
        if (std::find(FNotifiers.begin(), FNotifiers.end(), n) == FNotifiers.end())
            FNotifiers.push_back(n);
    }
    int accepted = 0;
    for (const StreamPtr& stream : Streams())
        accepted += stream->AddOperationNotifier(n);
    return accepted;
}

// A null n revokes every registered observer. The result counts successful detachments per stream
// and observer, so two observers on three streams can give 6.
int TMultimediaStreamList::revoke_streamop_notifier(
    const std::shared_ptr<IMMStreamOperationNotify>& n) {
    std::vector<std::shared_ptr<IMMStreamOperationNotify>> revoked;
    {
        std::lock_guard guard(FLock);
        if (n) {
            std::erase(FNotifiers, n);
            revoked.push_back(n);
        } else {
            revoked.swap(FNotifiers);
        }
    }
    int removed = 0;
    for (const StreamPtr& stream : Streams())
        for (const auto& notifier : revoked)
            removed += stream->RemoveOperationNotifier(notifier);
    return removed;
}

} // namespace pelvor
