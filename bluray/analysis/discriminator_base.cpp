/*
 * Does the part of a disc analysis that does not depend on the disc format: sending progress,
 * ordering titles, and keeping a list's maxima and check state. Progress goes through DoProgress,
 * which feeds the sink first and then the optional callback. TDscrBaseList owns its wrappers;
 * adding one can only raise the maxima, so they are updated in place, while deleting one rescans
 * those it had reached. An add also sorts by the stored comparison, so an index may refer to
 * another title afterwards.
 */
#include "bluray/analysis/discriminator_base.h"

#include <algorithm>
#include <stdexcept>

#include "bluray/project/hd_project_base.h"

namespace pelvor {

// The sink runs its pending events before this returns, so its handlers may execute in the middle
// of an analysis step. A negative state or step becomes a large unsigned number, -1 turning into
// 4294967295.
void TV2BaseDiscriminator::PostProgress(std::int32_t state, std::int32_t step, std::int32_t total,
                                        const std::string& text, std::uint8_t kind) {
    if (FHandle == nullptr) return;
    THdProgressRecord record;
    record.kind = kind;
    record.message = kHdMessageLoad;
    record.flag = static_cast<std::uint32_t>(state);
    record.done = static_cast<std::uint32_t>(step);
    record.total = total; // widened with its sign
    record.text = text;
    FHandle->Post(record);
    FHandle->ProcessPendingEvents();
}

void TV2BaseDiscriminator::DoProgress(std::int32_t state, std::int32_t step, std::int32_t total,
                                      const std::string& postText, const std::string& eventText,
                                      std::uint8_t kind, bool fire) {
    PostProgress(state, step, total, postText, kind);
    // The callback does not depend on the sink: with FHandle null nothing is posted, yet the event
    // still goes out when fire is true.
    if (fire && FOnProgress) FOnProgress(*this, state, step, total, eventText);
}

// FOnProgress and FOwnsProject are left alone, so the destination keeps its own callback and the
// derived class settles ownership. The sink is shared, as only its pointer is copied.
void TV2BaseDiscriminator::AssignTo(TV2BaseDiscriminator& destination) const {
    destination.FErrorCode = FErrorCode;
    destination.FHandle = FHandle;
    destination.FIsCheckSubttles = FIsCheckSubttles;
    destination.FisProtected = FisProtected;
    destination.FIsRipperMode = FIsRipperMode;
    destination.FName = FName;
    destination.FResultType = FResultType;
    destination.FSrcModelPath = FSrcModelPath;
}

EV2PlaylistKindSet AllPlaylistKinds() {
    const std::size_t count = EnumNames(EV2PlaylistKind{}).size();
    // One bit per kind: three names would give (1 << 3) - 1 = 7. The count must stay below 64, the
    // width of the shifted value.
    return EV2PlaylistKindSet::FromMask((std::uint64_t{1} << count) - 1);
}

std::uint8_t MovedLevel(std::uint8_t level, EMoveLevel mode) {
    switch (mode) {
    case EMoveLevel::kUp:
        // Level 0 stays 0, since subtracting from it would wrap to 255 in the unsigned byte.
        return level > 0 ? level - 1 : 0;
    case EMoveLevel::kSame:
        return level;
    case EMoveLevel::kDown:
        return level + 1;
    }
    return level;
}

int CompareBySdRatio(const TDscrBasePlaylistWrapper& a, const TDscrBasePlaylistWrapper& b) {
    if (a.FSdRatio > b.FSdRatio) return -1;
    return a.FSdRatio < b.FSdRatio ? 1 : 0;
}

TDscrBasePlaylistWrapper& TDscrBaseList::Entry(std::size_t index) const {
    if (index >= entries_.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return *entries_[index];
}

void TDscrBaseList::SetEntry(std::size_t index, std::unique_ptr<TDscrBasePlaylistWrapper> wrapper) {
    // Called only for its range check, so a bad index throws before anything is replaced.
    Entry(index);
    entries_[index] = std::move(wrapper);
    FStable = false;
}

void TDscrBaseList::AddEntry(std::unique_ptr<TDscrBasePlaylistWrapper> wrapper) {
    // The measures are read while wrapper still owns the entry; after the move into entries_ it is
    // null.
    FBestVideoCodec = std::max(FBestVideoCodec, wrapper->FVideoCodec);
    FBestAudioChannel = std::max(FBestAudioChannel, wrapper->FAudioChannels);
    FMaxSdRatio = std::max(FMaxSdRatio, wrapper->FSdRatio);
    FMaxDuration = std::max(FMaxDuration, wrapper->MaxDurationMeasure());
    FMaxSize = std::max(FMaxSize, wrapper->FSize);
    FMaxAudioStreams = std::max(FMaxAudioStreams, wrapper->FAudioStreamsCount);
    entries_.push_back(std::move(wrapper));
    Resort();
    FStable = false;
}

void TDscrBaseList::DeleteEntry(std::size_t index) {
    const TDscrBasePlaylistWrapper& entry = Entry(index);
    // Noted before the erase destroys the entry. With sizes 10 and 7, deleting the 10 triggers a
    // rescan that gives 7, while deleting the 7 leaves the maximum untouched.
    const bool sdRatio = entry.FSdRatio >= FMaxSdRatio;
    const bool channels = entry.FAudioChannels >= FBestAudioChannel;
    const bool codec = entry.FVideoCodec >= FBestVideoCodec;
    const bool duration = entry.MaxDurationMeasure() >= FMaxDuration;
    const bool size = entry.FSize >= FMaxSize;
    const bool audio = entry.FAudioStreamsCount >= FMaxAudioStreams;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    FStable = false;
    if (sdRatio) UpdateMaxSdRatio();
    if (channels) UpdateBestAudioChannel();
    if (codec) UpdateBestVideoCodec();
    if (duration) UpdateMaxDuration();
    if (size) UpdateMaxSize();
    if (audio) UpdateMaxAudioStreams();
}

void TDscrBaseList::SortWith(TDscrCompare compare) {
    compare_ = compare;
    Resort();
}

void TDscrBaseList::Resort() {
    if (compare_ == nullptr) return;
    std::ranges::stable_sort(entries_,
                             [this](const auto& a, const auto& b) { return compare_(*a, *b) < 0; });
}

namespace {

template <typename T, typename Measure>
T Highest(const std::vector<std::unique_ptr<TDscrBasePlaylistWrapper>>& entries, Measure measure) {
    // Starts from zero, which is also what an empty list yields.
    T best{};
    for (const auto& entry : entries)
        best = std::max<T>(best, measure(*entry));
    return best;
}

} // namespace

void TDscrBaseList::UpdateBestAudioChannel() {
    FBestAudioChannel = Highest<std::uint16_t>(entries_, [](auto& w) { return w.FAudioChannels; });
}
void TDscrBaseList::UpdateBestVideoCodec() {
    FBestVideoCodec = Highest<std::uint16_t>(entries_, [](auto& w) { return w.FVideoCodec; });
}
void TDscrBaseList::UpdateMaxDuration() {
    FMaxDuration = Highest<std::int64_t>(entries_, [](auto& w) { return w.MaxDurationMeasure(); });
}
void TDscrBaseList::UpdateMaxSdRatio() {
    FMaxSdRatio = Highest<double>(entries_, [](auto& w) { return w.FSdRatio; });
}
void TDscrBaseList::UpdateMaxSize() {
    FMaxSize = Highest<std::int64_t>(entries_, [](auto& w) { return w.FSize; });
}
void TDscrBaseList::UpdateMaxAudioStreams() {
    FMaxAudioStreams =
        Highest<std::uint8_t>(entries_, [](auto& w) { return w.FAudioStreamsCount; });
}

EHDCheckState TDscrBaseList::Enabled() const {
    if (entries_.empty()) return EHDCheckState::hdcsNo;
    const auto no = std::ranges::count_if(
        entries_, [](const auto& w) { return w->Enabled() == EHDCheckState::hdcsNo; });
    // An entry in state hdcsChilds counts as enabled here: one hdcsNo among three gives
    // hdcsChilds, but three hdcsChilds give hdcsYes.
    if (no == 0) return EHDCheckState::hdcsYes;
    return static_cast<std::size_t>(no) == entries_.size() ? EHDCheckState::hdcsNo
                                                           : EHDCheckState::hdcsChilds;
}

void TDscrBaseList::SetEnabled(EHDCheckState value) {
    if (value == EHDCheckState::hdcsChilds) return;
    for (auto& entry : entries_)
        entry->SetEnabled(value);
}

EHDCheckState CombineListStates(const std::vector<const TDscrBaseList*>& lists) {
    bool allNo = true;
    bool allYes = true;
    for (const TDscrBaseList* list : lists) {
        // An empty list answers hdcsNo, and without the skip it would turn an otherwise fully
        // enabled analysis into hdcsChilds.
        if (list == nullptr || list->Empty()) continue;
        const EHDCheckState state = list->Enabled();
        allNo = allNo && state == EHDCheckState::hdcsNo;
        allYes = allYes && state == EHDCheckState::hdcsYes;
    }
    // Tested first because with no entries at all both flags are still true.
    if (allNo) return EHDCheckState::hdcsNo;
    return allYes ? EHDCheckState::hdcsYes : EHDCheckState::hdcsChilds;
}

} // namespace pelvor
