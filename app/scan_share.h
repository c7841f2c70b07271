// How much of an import is done, as a share from 0 to 1 that never goes back. An import
// walks lists (a list file's lines, a folder's names, an image's files), one inside an item
// of another, and each item of a list holds an equal part of its list's part: ten folders
// of which four are walked and the fifth is half walked stand at 45 %. Where the whole of
// an item is counted before it is walked (a folder's entries at every depth), its part is
// shared by those entries instead, so folders of uneven size weigh what they hold.
#pragma once

#include <cstddef>
#include <vector>

namespace pelvor {

class TScanShare {
public:
    // No list is walked: the next import starts from nothing.
    bool Idle() const { return FLists.empty(); }
    void Restart();
    // A list of `Count` items starts inside the item being worked on.
    void Enter(std::size_t Count);
    // One item of the innermost list is done; nothing outside every list.
    void Step();
    // The innermost list ends.
    void Leave();
    // The item being worked on holds `Items` steps in all, at whatever depth: until the
    // matching Leave, each step is one of them, and lists entered inside divide nothing.
    void EnterMeasured(std::size_t Items);
    // True while a measured item is walked.
    bool Measuring() const { return FMeasured < FLists.size(); }
    // The share done; never less than the one answered before since the restart.
    double Share();

    // A list walked from its constructor to its destructor.
    class TList {
    public:
        TList(TScanShare& Share, std::size_t Count) : FShare(Share) { FShare.Enter(Count); }
        ~TList() { FShare.Leave(); }
        TList(const TList&) = delete;
        TList& operator=(const TList&) = delete;

    private:
        TScanShare& FShare;
    };
    // A measured item walked from its constructor to its destructor.
    class TMeasured {
    public:
        TMeasured(TScanShare& Share, std::size_t Items) : FShare(Share) {
            FShare.EnterMeasured(Items);
        }
        ~TMeasured() { FShare.Leave(); }
        TMeasured(const TMeasured&) = delete;
        TMeasured& operator=(const TMeasured&) = delete;

    private:
        TScanShare& FShare;
    };

private:
    struct TLevel {
        std::size_t Count = 0;
        std::size_t Done = 0;
    };
    std::vector<TLevel> FLists;
    // The level of the measured item being walked; past the end when none is.
    std::size_t FMeasured = static_cast<std::size_t>(-1);
    double FHighest = 0;
};

} // namespace pelvor
