// What the disc analyses share: the analysis with its progress reporting, the wrapper that
// stands for one title in the result lists, and the list with its running maxima, check
// state and order. The Blu-ray analysis builds on these (hd_discriminator.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bluray/database/hd_types.h"
#include "bluray/structure/hd_progress.h"

namespace pelvor {

// How the main-title walk reads a list: all of it, or the default walk.
enum class EParseMode { dscrpmAll, dscrpmDefault };

// All kinds a title can carry: the RemoveKind that clears them.
EV2PlaylistKindSet AllPlaylistKinds();

// How MoveEntry places the new wrapper: one level up, the same level, one level down.
enum class EMoveLevel { kUp = 0, kSame = 1, kDown = 2 };

// The level a moved wrapper takes; a wrapper at the top stays there when moved up.
std::uint8_t MovedLevel(std::uint8_t level, EMoveLevel mode);

class TV2BaseDiscriminator;

using TDiscProgressNotifyEvent =
    std::function<void(TV2BaseDiscriminator& sender, std::int32_t state, std::int32_t step,
                       std::int32_t total, const std::string& textMessage)>;

class TV2BaseDiscriminator {
public:
    virtual ~TV2BaseDiscriminator() = default;

    TDiscProgressNotifyEvent FOnProgress;
    std::uint16_t FErrorCode = 0;       // 0: the source was opened
    IHdProgressSink* FHandle = nullptr; // borrowed; none posts nothing
    bool FIsCheckSubttles = false;
    bool FisProtected = false;
    bool FIsRipperMode = false;
    std::string FName;
    bool FOwnsProject = false;
    EV2DiscriminatorTypeResultSet FResultType;
    std::string FSrcModelPath;

    bool isProtected() const { return FisProtected; }
    const std::string& name() const { return FName; }
    EV2DiscriminatorTypeResultSet ResultType() const { return FResultType; }

    virtual EHDCheckState Enabled() const = 0;
    virtual void SetEnabled(EHDCheckState value) = 0;
    virtual std::string SrcModelPath() const { return FSrcModelPath; }
    // Seconds of the enabled titles.
    virtual float GetEnabledDuration() const = 0;
    // Posts an owned progress record to the sink and lets its pending events run once.
    virtual void PostProgress(std::int32_t state, std::int32_t step, std::int32_t total,
                              const std::string& text, std::uint8_t kind);
    virtual bool Distribute(bool iRemoveExternalStreams, bool iRemoveBonusStreams,
                            bool iDeactivatePartsHolderWrapper) = 0;
    // Copies the analysis's own fields; EHdAssignError for a destination of another class.
    virtual void AssignTo(TV2BaseDiscriminator& destination) const;
    virtual std::string ClassName() const { return "TV2BaseDiscriminator"; }

    void DoProgress(std::int32_t state, std::int32_t step, std::int32_t total,
                    const std::string& postText, const std::string& eventText, std::uint8_t kind,
                    bool fire);
};

class TDscrBaseList;

// One title as an analysis sees it. Index-taking stream getters answer the empty value for
// a dummy or an index past the last stream.
class TDscrBasePlaylistWrapper {
public:
    explicit TDscrBasePlaylistWrapper(std::uint8_t iLevel) : FLevel(iLevel) {}
    virtual ~TDscrBasePlaylistWrapper() = default;
    TDscrBasePlaylistWrapper(const TDscrBasePlaylistWrapper&) = delete;
    TDscrBasePlaylistWrapper& operator=(const TDscrBasePlaylistWrapper&) = delete;

    std::int32_t FPrivateOrder = 0;
    std::uint16_t FAudioChannels = 0;
    std::uint16_t FAudioSpan[2] = {0xFFFF, 0};
    std::uint8_t FAudioStreamsCount = 0;
    bool FCorrupted = false;
    bool FDummy = false;
    EHDCheckState FEnabled = EHDCheckState::hdcsYes;
    EV2PlaylistKindSet FKindSet;
    std::string FKindSetToText;
    std::uint8_t FLevel = 0;
    double FSdRatio = 0;
    bool FSelected = false;
    std::int64_t FSize = 0;
    std::string FSourcePath;
    std::uint16_t FSttStreamsCount = 0;
    std::uint16_t FVideoCodec = 0;
    void* Data = nullptr; // free for the caller, not owned

    bool isDummy() const { return FDummy; }

    virtual std::uint16_t GetAudioStreamCodecId(std::size_t index) const = 0;
    virtual std::size_t AudioStreamCount() const = 0;
    virtual EHDCheckState GetAudioStreamEnabledState(std::size_t index) const = 0;
    virtual std::string GetAudioStreamDescription(std::size_t index) const = 0;
    virtual std::string GetAudioStreamLanguageCode(std::size_t index) const = 0;
    virtual std::uint16_t GetAudioStreamPID(std::size_t index) const = 0;
    virtual std::string GetAudioStreamShortDescription(std::size_t index) const = 0;
    virtual std::size_t ChildCount() const = 0;
    virtual float DurationInSeconds() const = 0;
    virtual std::string DurationToString() const = 0;
    virtual EHDCheckState Enabled() const = 0;
    virtual bool hasAngles() const = 0;
    virtual bool hasChildren() const = 0;
    virtual bool hasParts() const = 0;
    virtual bool hasVersions() const = 0;
    virtual bool IsContinuousPlay() const = 0;
    virtual std::int32_t Order() const = 0;
    virtual std::size_t PgStreamCount() const = 0;
    virtual EHDCheckState GetPgStreamEnabledState(std::size_t index) const = 0;
    virtual std::string GetPgStreamDescription(std::size_t index) const = 0;
    virtual std::uint16_t GetPgstreamPID(std::size_t index) const = 0;
    virtual std::string GetPgStreamShortDescription(std::size_t index) const = 0;
    virtual std::string GetPgStreamLanguageCode(std::size_t index) const = 0;
    virtual std::string SourcePath() const = 0;
    virtual std::string VideoFormatToString() const = 0;
    virtual std::size_t VideoStreamCount() const = 0;
    virtual EHDCheckState GetVideoStreamEnabledState(std::size_t index) const = 0;
    virtual std::string GetVideoStreamDescription(std::size_t index) const = 0;
    virtual std::uint16_t GetVideostreamPID(std::size_t index) const = 0;
    virtual std::string GetVideoStreamShortDescription(std::size_t index) const = 0;
    virtual void SetEnabled(EHDCheckState value) = 0;
    virtual void SetAudioStreamEnabledState(std::size_t index, EHDCheckState state) = 0;
    virtual void SetPgStreamEnabledState(std::size_t index, EHDCheckState state) = 0;
    virtual void SetVideoStreamEnabledState(std::size_t index, EHDCheckState state) = 0;
    // The measure a list keeps its longest of (microseconds for Blu-ray).
    virtual std::int64_t MaxDurationMeasure() const = 0;
};

// Negative when the first entry goes first.
using TDscrCompare = int (*)(const TDscrBasePlaylistWrapper&, const TDscrBasePlaylistWrapper&);

// Higher size-to-duration ratio first.
int CompareBySdRatio(const TDscrBasePlaylistWrapper& a, const TDscrBasePlaylistWrapper& b);

// An owning list of wrappers with the running maxima of their measures. Every add, delete or
// replacement makes it unstable; a pass that has finished with it marks it stable.
class TDscrBaseList {
public:
    TDscrBaseList() = default;
    virtual ~TDscrBaseList() = default;
    TDscrBaseList(const TDscrBaseList&) = delete;
    TDscrBaseList& operator=(const TDscrBaseList&) = delete;

    std::uint16_t FBestAudioChannel = 0;
    std::uint16_t FBestVideoCodec = 0;
    std::string FKindSetToText;
    double FMaxSdRatio = 0;
    std::int64_t FMaxSize = 0;
    std::int64_t FMaxDuration = 0;
    std::uint8_t FMaxAudioStreams = 0;
    EParseMode FParseMode = EParseMode::dscrpmDefault;
    EV2DiscriminatorTypeResultSet FResultType;
    bool FSorted = false;
    bool FStable = true;

    std::size_t Count() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }
    // std::out_of_range outside the list.
    TDscrBasePlaylistWrapper& Entry(std::size_t index) const;
    // Frees the entry it replaces and makes the list unstable.
    void SetEntry(std::size_t index, std::unique_ptr<TDscrBasePlaylistWrapper> wrapper);
    // Appends, raises the maxima and sorts with the list's order.
    void AddEntry(std::unique_ptr<TDscrBasePlaylistWrapper> wrapper);
    // Frees the entry and recomputes the maxima it reached.
    void DeleteEntry(std::size_t index);

    // Stores the order and sorts; none keeps insertion order. Sorts are stable.
    void SortWith(TDscrCompare compare);
    void Resort();
    TDscrCompare CompareFunction() const { return compare_; }
    // Forgets the order without sorting.
    void DropOrder() { compare_ = nullptr; }

    void UpdateBestAudioChannel();
    void UpdateBestVideoCodec();
    void UpdateMaxDuration();
    void UpdateMaxSdRatio();
    void UpdateMaxSize();
    void UpdateMaxAudioStreams();

    // Empty or all hdcsNo: hdcsNo; none hdcsNo: hdcsYes; else hdcsChilds.
    virtual EHDCheckState Enabled() const;
    // hdcsChilds does nothing; any other state goes to every entry.
    virtual void SetEnabled(EHDCheckState value);
    virtual std::string ClassName() const { return "TDscrBaseList"; }

private:
    std::vector<std::unique_ptr<TDscrBasePlaylistWrapper>> entries_;
    TDscrCompare compare_ = CompareBySdRatio;
};

// Enabled of an analysis or a dummy over lists: hdcsNo when every non-empty list answers
// hdcsNo (also when all are empty); hdcsYes when every non-empty one answers hdcsYes; else
// hdcsChilds.
EHDCheckState CombineListStates(const std::vector<const TDscrBaseList*>& lists);

} // namespace pelvor
