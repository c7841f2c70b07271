// Turns the menu pages a TV4Menu_Encoder holds for one title set into that title set's menu
// VOB: numbers the pages' program chains and sets their button commands, gives the title
// set's menu domain its copy of the pages, then encodes the pages one after the other, each
// played by its own TV4Menu_Player into its own TMMEncoder, one VOB per page and one cell per
// page part.
//
// The run is synchronous on the caller's thread; Cancel may be called from any other thread.
#pragma once

#include <atomic>
#include <mutex>

namespace pelvor {

class TDVDMux4_titleset;
class TMMEncoder;
class TMenu_Scene;
class TV4Menu_Encoder;

class TMenuEncodingRun {
public:
    // Both outlive the run; the pages' own mux is the menu domain written.
    explicit TMenuEncodingRun(TV4Menu_Encoder& pages) : FPages(pages) {}

    // Numbers the menu chains (1 the entry; from 3, or 4 when a page starts titles: the
    // audio and subtitle settings menus, each page's intro and main chains, then what the
    // button commands need), drops the transition pages nothing leads to, sizes every page
    // for the mux and rounds its parts to whole GOPs, then gives the mux the pages, which
    // numbers their VOBs after their final places and keeps a copy. `amux`, when given,
    // becomes the pages' mux. False, changing nothing, without a mux or while a run is in
    // progress; false when the mux has no VOB ids left for the pages.
    bool prepare_encoding(TDVDMux4_titleset* amux = nullptr);

    // Prepares, then encodes every page into the mux's VOB. False when the preparation is
    // refused, a page's player does not open, a page's encode fails or the run is
    // cancelled: the menu domain then holds no page and its VOB file is gone.
    bool BuildVOBS();

    // Stops the run for good: the page being encoded is cancelled and no further page
    // starts; a run not started yet answers false at once (a cancel may come from another
    // thread just before the run starts, and must not be lost).
    void Cancel();
    // Cancel was called: a run answered false because of it.
    bool Cancelled() const { return FCancel_Requested.load(); }

private:
    bool EncodePage(TMenu_Scene& page);
    void AbandonMenuDomain();
    void SetPageEncoder(TMMEncoder* encoder);

    TV4Menu_Encoder& FPages;
    std::atomic<bool> FCancel_Requested{false};
    // The encoder of the page at work, for Cancel.
    std::mutex FEncoderLock;
    TMMEncoder* FPageEncoder = nullptr;
};

} // namespace pelvor
