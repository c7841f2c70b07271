// The IFO side of the title-set re-allocation: its sector fields against a folder layout.
#include "dvd/ifo/ifo.h"
#include "dvd/ifo/title_set_reallocator.h"

namespace pelvor {
namespace {

// Writes a field that differs from the layout; true when it did.
template <typename Get, typename Set> bool Update(Get get, Set set, std::uint32_t value) {
    if (get() == value) return false;
    set(value);
    return true;
}

} // namespace

bool TIfo::ReallocateVTS() {
    const TTitleSetReAllocator layout(std::filesystem::path(FileName()).parent_path());
    return ReallocateVTS(layout);
}

bool TIfo::ReallocateVTS(const TTitleSetReAllocator& Layout) {
    const int ts = VTS() ? FTsIndex : 0;
    bool changed = false;
    const std::uint32_t lastIfo = Layout.GetLastSectorOfVTSI(ts);
    changed |= Update([&] { return LastIfoSector(); },
                      [&](std::uint32_t v) { SetLastIfoSector(v); }, lastIfo);
    // A zero start sector means the domain has no such VOBs; it stays zero.
    const std::uint32_t menu = lastIfo + 1;
    if (StartSectorOfMenuVob() != 0)
        changed |= Update([&] { return StartSectorOfMenuVob(); },
                          [&](std::uint32_t v) { SetStartSectorOfMenuVob(v); }, menu);
    if (VTS()) {
        const std::uint32_t title = menu + Layout.GetVTSM_VOBS_Size(ts);
        if (StartSectorOfTitleVob() != 0)
            changed |= Update([&] { return StartSectorOfTitleVob(); },
                              [&](std::uint32_t v) { SetStartSectorOfTitleVob(v); }, title);
    }
    const std::uint32_t last = Layout.GetLastSectorOfVTS(ts) - Layout.GetFirstSectorOfVTS(ts);
    changed |=
        Update([&] { return LastSector(); }, [&](std::uint32_t v) { SetLastSector(v); }, last);
    if (!VTS()) {
        TVMG_PTT_SRPT_Table& titles = VMG_PTT_SRPT();
        for (int i = 0; i < titles.NumberOfTitles(); ++i) {
            const int n = titles.GetVideoTitleSetNumber(i);
            const std::uint32_t s =
                n >= 1 && n <= Layout.TsCount() ? Layout.GetFirstSectorOfVTS(n) : 0;
            changed |= Update([&] { return titles.GetTitleSetStartingSector(i); },
                              [&](std::uint32_t v) { titles.SetTitleSetStartingSector(i, v); }, s);
        }
    }
    return changed;
}

} // namespace pelvor
