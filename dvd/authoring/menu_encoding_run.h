// Turns the menu pages a TV4Menu_Encoder holds for one title set into that title set's menu
// VOB: numbers the pages' program chains and sets their button commands, gives the title
// set's menu domain its copy of the pages, then encodes the pages one after the other, each
// played by its own TV4Menu_Player into its own TMMEncoder, one VOB per page and one cell per
// page part.
//
// The run is synchronous on the caller's thread; Cancel may be called from any other thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace pelvor {

class TDVDMux4_titleset;
class TMMEncoder;
class TMenu_Scene;
class TV4Menu_Encoder;

// A part of a page lasts a whole number of these groups of pictures.
inline constexpr double kPalMenuGopSeconds = 12.0 / 25.0;
inline constexpr double kNtscMenuGopSeconds = 15.0 * 1001.0 / 30000.0;

class TMenuEncodingRun {
public:
    // Both outlive the run; the pages' own mux is the menu domain written.
    explicit TMenuEncodingRun(TV4Menu_Encoder& pages) : FPages(pages) {}

    // Numbers the menu chains (the settings menus first, then each page's intro and main
    // chains, then what the button commands need), drops the transition pages nothing leads
    // to, numbers the VOBs after the pages' final places, gives the mux its copy of the pages
    // and sizes and rounds every page for the mux. `amux`, when given, becomes the pages'
    // mux. False, changing nothing, without a mux or while a run is in progress.
    bool prepare_encoding(TDVDMux4_titleset* amux = nullptr);

    // Prepares, then encodes every page into the mux's VOB. False when the preparation is
    // refused, a page's player does not open, a page's encode fails or the run is
    // cancelled: the menu domain then holds no page and its VOB file is gone.
    bool BuildVOBS();

    // Stops a run: the page being encoded is cancelled and no further page starts.
    void Cancel();
    // The last run ended because of Cancel.
    bool Cancelled() const { return FCancel_Requested.load(); }

private:
    bool EncodePage(TMenu_Scene& page);
    void AbandonMenuDomain();

    TV4Menu_Encoder& FPages;
    std::atomic<bool> FCancel_Requested{false};
    // The encoder of the page at work, for Cancel.
    std::mutex FEncoderLock;
    TMMEncoder* FPageEncoder = nullptr;
};

// The chain numbers, commands and VOB numbers of the pages as prepare_encoding gives them,
// without a mux: VOBs are numbered from first_vob_id. Answers the next free chain number.
std::uint16_t AssignMenuPgcs(TV4Menu_Encoder& pages, std::uint16_t first_vob_id);

// Every part of the page extended to whole groups of pictures of the TV system.
void RoundMenuPageToGops(TMenu_Scene& page, bool pal);

} // namespace pelvor
