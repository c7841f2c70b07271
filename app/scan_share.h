// How much of an import is done, as a share from 0 to 1 that never goes back. An import
// walks lists (a list file's lines, a folder's names, an image's files), one inside an item
// of another, and each item of a list holds an equal part of its list's part: ten folders
// of which four are walked and the fifth is half walked stand at 45 %.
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

private:
    struct TLevel {
        std::size_t Count = 0;
        std::size_t Done = 0;
    };
    std::vector<TLevel> FLists;
    double FHighest = 0;
};

} // namespace pelvor
