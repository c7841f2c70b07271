/*
 * Runs a disc through libdvdnav one event at a time and folds the events into a list of cells and
 * a list of title starts. Each public function builds a fresh walker and calls Walk once; they
 * differ only in the buttons pressed and in whether title sectors are written out. A cell change
 * opens a new entry, and the sectors, seconds and stills that follow are added to the last entry,
 * so whatever comes before the first cell is not counted.
 */
#include "dvdnav_walk.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <dvdnav/dvdnav.h>
#include <fstream>

#include "foundation/byte_order.h"

namespace pelvor::testing {

namespace {

// About 1 GB of sectors: far more than any test disc plays before it stops.
constexpr long kMaxWalkEvents = 500'000;
constexpr double kNavTicksPerSecond = 90'000.0;
// A NAV pack's PCI packet start code and sub-stream, and its VOBU's presentation times.
constexpr std::size_t kPciStartCode = 0x26;
constexpr std::size_t kPciSubStream = 0x2C;
// The PCI data starts at 0x2D, right after the sub-stream byte at 0x2C; the two times are
// big-endian 32-bit fields 12 and 16 bytes into it.
constexpr std::size_t kPciStartTime = 0x2D + 12;
constexpr std::size_t kPciEndTime = 0x2D + 16;

bool IsNavPack(const std::uint8_t* sector) {
    return LoadBE32(sector + kPciStartCode) == 0x000001BF && sector[kPciSubStream] == 0;
}

// The unsigned subtraction stays right when the 32-bit clock wraps between the two times. From
// 90,000 to 135,000 is 45,000 ticks, or 0.5 s.
double VobuSeconds(std::uint32_t start, std::uint32_t end) {
    return double(end - start) / kNavTicksPerSecond;
}

// libdvdnav's errors show; its chatter (such as the banner about the missing decryption
// library) would bury a failing test's lines.
const dvdnav_logger_cb kNavErrorsOnly{
    [](void*, dvdnav_logger_level_t level, const char* format, va_list arguments) {
        if (level != DVDNAV_LOGGER_LEVEL_ERROR) return;
        std::fputs("libdvdnav: ", stderr);
        std::vfprintf(stderr, format, arguments);
        std::fputc('\n', stderr);
    }};

// Owns the libdvdnav handle, which holds the playing position, so a walker serves one walk.
class NavWalker {
public:
    explicit NavWalker(const std::filesystem::path& disc) {
        // A null handle marks a failed open: Walk then returns an error and the destructor has
        // nothing to close.
        if (dvdnav_open2(&nav_, nullptr, &kNavErrorsOnly, disc.c_str()) != DVDNAV_STATUS_OK)
            nav_ = nullptr;
    }
    ~NavWalker() {
        if (nav_) dvdnav_close(nav_);
    }
    NavWalker(const NavWalker&) = delete;
    NavWalker& operator=(const NavWalker&) = delete;

    DiscWalk Walk(const std::vector<int>& presses, std::size_t max_cells,
                  std::ofstream* played = nullptr) {
        DiscWalk walk;
        if (!nav_) {
            walk.error = "libdvdnav cannot open the disc";
            return walk;
        }
        std::size_t pressed = 0;
        bool cell_started = false;
        for (long events = 0; events < kMaxWalkEvents; ++events) {
            std::int32_t event = 0;
            std::int32_t length = 0;
            if (dvdnav_get_next_block(nav_, block_, &event, &length) != DVDNAV_STATUS_OK) {
                walk.error = dvdnav_err_to_string(nav_);
                return walk;
            }
            switch (event) {
            case DVDNAV_STILL_FRAME:
                // For events other than sectors the block holds the event's own structure. A
                // length of 0xFF means an endless still, so held_seconds stays 0.
                if (const auto* still = reinterpret_cast<const dvdnav_still_event_t*>(block_);
                    !walk.cells.empty() && still->length < 0xFF)
                    walk.cells.back().held_seconds = still->length;
                // libdvdnav reports the same still again until it is skipped.
                dvdnav_still_skip(nav_);
                break;
            case DVDNAV_WAIT:
                dvdnav_wait_skip(nav_);
                break;
            case DVDNAV_BLOCK_OK:
                if (walk.cells.empty()) break;
                ++walk.cells.back().sectors;
                Keep(played);
                // An interleaved unit is read as one stretch: its later VOBUs' NAV packs come
                // as data.
                if (IsNavPack(block_))
                    walk.cells.back().seconds += VobuSeconds(LoadBE32(block_ + kPciStartTime),
                                                             LoadBE32(block_ + kPciEndTime));
                break;
            case DVDNAV_NAV_PACKET:
                if (walk.cells.empty()) break;
                ++walk.cells.back().sectors;
                Keep(played);
                if (pci_t* pci = dvdnav_get_current_nav_pci(nav_)) {
                    walk.cells.back().seconds +=
                        VobuSeconds(pci->pci_gi.vobu_s_ptm, pci->pci_gi.vobu_e_ptm);
                    // One press at most per started cell: with presses {2, 1}, button 2 goes to
                    // the first menu NAV pack with buttons, and button 1 waits for another cell
                    // change.
                    if (cell_started && pressed < presses.size() && !dvdnav_is_domain_vts(nav_) &&
                        pci->hli.hl_gi.btn_ns > 0) {
                        dvdnav_button_select_and_activate(nav_, pci, presses[pressed++]);
                        cell_started = false;
                    }
                }
                break;
            case DVDNAV_CELL_CHANGE:
                // Checked before adding, so the last wanted cell has played in full: with
                // max_cells 3 the walk ends at the fourth change.
                if (walk.cells.size() == max_cells) return walk;
                AddCell(walk, *reinterpret_cast<const dvdnav_cell_change_event_t*>(block_));
                cell_started = true;
                break;
            case DVDNAV_STOP:
                walk.stopped = true;
                return walk;
            default:
                break;
            }
        }
        walk.error = "no end after " + std::to_string(kMaxWalkEvents) + " events";
        return walk;
    }

private:
    // A title's sector, kept where the caller asked for what the titles play.
    void Keep(std::ofstream* played) {
        if (played && dvdnav_is_domain_vts(nav_))
            played->write(reinterpret_cast<const char*>(block_), DVD_VIDEO_LB_LEN);
    }

    // A title starts (again) at a cell of another title than the cell before, or at one that
    // does not come after it: a title plays its cells in order.
    void AddCell(DiscWalk& walk, const dvdnav_cell_change_event_t& change) {
        std::int32_t title = 0;
        std::int32_t chapter = 0;
        dvdnav_current_title_info(nav_, &title, &chapter);
        // Outside the title domain both numbers are forced to 0, which marks the cell as a menu's.
        if (!dvdnav_is_domain_vts(nav_)) title = chapter = 0;
        std::int32_t program_title = 0, chain = 0, program = 0;
        dvdnav_current_title_program(nav_, &program_title, &chain, &program);
        const PlayedCell* before = walk.cells.empty() ? nullptr : &walk.cells.back();
        // After cells 1, 2 and 3 of title 1, cell 1 again adds a second 1, as 3 >= 1; so does a
        // return from a menu, whose title is 0.
        if (title > 0 && (!before || before->title != title || before->cell >= change.cellN))
            walk.titles.push_back(title);
        std::int32_t button = 0;
        dvdnav_get_current_highlight(nav_, &button);
        // The values follow PlayedCell's field order; the three zeros are filled in by later
        // events.
        walk.cells.push_back({title, chapter, change.pgN, change.cellN, chain,
                              dvdnav_get_active_audio_stream(nav_), button, 0, 0.0, 0.0,
                              dvdnav_is_domain_vmgm(nav_) != 0});
    }

    dvdnav_t* nav_ = nullptr;
    std::uint8_t block_[DVD_VIDEO_LB_LEN] = {};
};

} // namespace

DiscWalk WalkFromFirstPlay(const std::filesystem::path& disc, std::size_t max_cells) {
    return NavWalker(disc).Walk({}, max_cells);
}

DiscWalk WalkKeepingTitleSectors(const std::filesystem::path& disc, std::size_t max_cells,
                                 const std::filesystem::path& played) {
    std::ofstream out(played, std::ios::binary | std::ios::trunc);
    return NavWalker(disc).Walk({}, max_cells, &out);
}

DiscWalk WalkPressingButtons(const std::filesystem::path& disc, const std::vector<int>& presses,
                             std::size_t max_cells) {
    return NavWalker(disc).Walk(presses, max_cells);
}

} // namespace pelvor::testing
